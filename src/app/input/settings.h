#pragma once
// The Settings page's input. While the page is open it takes every event (after the
// global hotkeys, which it holds back): the pointer picks categories and controls and
// places the text fields' carets, the wheel scrolls the content, keys capture a hotkey's
// chord or edit the focused field, Escape or a press outside the panel closes it. Every
// change is applied to the running program at once (settings_apply.h).

#include "platform/events.h"

namespace bh::app {

struct App;

// True while the page is open: the event was its, whatever it did with it.
bool handle_settings_panel_event(App& app, const platform::InputEvent& event);

}  // namespace bh::app
