#pragma once
// Translation of one windowing-library event into an InputEvent. Private to the platform
// layer (and its tests, which build library events by hand).

#include <SDL.h>

#include "platform/events.h"

namespace bh::platform::detail {

// Text and file names in the result point into `event`, which must outlive their use.
InputEvent translate_event(const SDL_Event& event);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT come out of the next poll_event as one terminating
// event: the system (or the terminal) ending the program, told apart from the user's own
// quit (the window's close button), which is a quit event. The library's own handlers,
// which would turn SIGINT and SIGTERM into quit events, are switched off. A signal the
// process was started ignoring, as under nohup, stays ignored.
void install_end_signals();

}  // namespace bh::platform::detail
