#pragma once
// The event handler: every platform event the main loop translates (quit and terminating
// excepted) reaches `handle_event`, which offers it to its consumers in a fixed order:
// window sizes, dropped files, the global hotkeys (only while no overlay holds the
// keyboard; a matched hotkey only leaves its command in the editor's pending slot for the
// next tick), the shortcut helper's tracking, the overlays (each consumes every event while
// it is open), the menus and activity bars, and last the focused panel for keys and typed
// text. The Search view's query, the Story and Test panels and the editor pane (with an
// active tab) take keys; pointer events go on to the workbench.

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
config::HotkeyFocus hotkey_focus(const project::RightPanelView& right_panel_view, const std::optional<FocusedPanel>& keyboard_focus) noexcept;

// An overlay that holds the keyboard is open (the Settings page, the tour, the palette, a
// dialog, a context menu or an open menu of the menu bar): no hotkey fires.
bool keyboard_overlay_open(const Overlays& overlays, const ui::WorkbenchState& workbench) noexcept;

}  // namespace bh::app
