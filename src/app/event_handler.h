#pragma once
// The event handler: every platform event the main loop translates (quit and terminating
// excepted) reaches `handle_event`, which offers it to its consumers in a fixed order.
// The core takes window-size events, key-downs and typed text; everything else goes on to
// the workbench. A key-down first meets the early vim mappings and the live hotkey table
// (a matched hotkey only leaves its command in the editor's pending slot, for the next
// tick) and then the focused panel; typed text goes to the focused panel. Until the
// workbench's panels exist, the editor pane is the only panel that takes keys.

#include "app/app.h"
#include "config/actions.h"
#include "editor/editor_view.h"
#include "platform/events.h"

namespace bh::app {

void handle_event(App& app, const platform::InputEvent& event);

// A platform key event as the editor sees it: unknown scancodes and key codes become 0,
// the 13 modifier flags keep their bits.
editor::EditorKeyEvent to_editor_key_event(const platform::KeyEvent& key) noexcept;

// What the hotkeys' focus rules see of the keyboard focus.
config::HotkeyFocus hotkey_focus(const App& app) noexcept;

}  // namespace bh::app
