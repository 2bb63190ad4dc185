#pragma once
// Translation of one windowing-library event into an InputEvent. Private to the platform
// layer (and its tests, which build library events by hand).

#include <SDL.h>

#include "platform/events.h"

namespace bh::platform::detail {

// Text and file names in the result point into `event`, which must outlive their use.
InputEvent translate_event(const SDL_Event& event);

// SIGHUP and SIGQUIT come out of the next poll_event as one quit event (the library
// does the same for SIGINT and SIGTERM). A signal the process was started ignoring, as
// under nohup, stays ignored.
void install_quit_signals();

}  // namespace bh::platform::detail
