#pragma once
// The overlays of the workbench as the event handler and the commands reach them: the
// Settings panel, the guided tour, the command palette with quick open, the modal dialog,
// the context menus and the menu bar, and the activity bars, plus the commands that open
// an overlay or jump through the symbol index (definitions, references, rename).
//
// While one of the first six is open it holds the keyboard: no hotkey fires and each
// consumes every event (a context menu may let a click through). Their own input handling
// lives with each overlay; these are the entry points the event handler calls in its
// fixed order. The modal dialog's entry point here gives a prompt its typed text and
// editing keys, submits it with Return and closes any dialog with Escape.

#include "platform/events.h"

namespace bh::app {

struct App;

bool settings_panel_open(const App& app);
bool tour_active(const App& app);
bool palette_open(const App& app);
bool context_menu_open(const App& app);
bool menu_dropdown_open(const App& app);
// Any of the six overlays that hold the keyboard, the modal dialog among them.
bool overlay_open(const App& app);

// Each consumes the event (the caller returns after it).
void settings_panel_event(App& app, const platform::InputEvent& event);
void tour_event(App& app, const platform::InputEvent& event);
void palette_event(App& app, const platform::InputEvent& event);
void modal_event(App& app, const platform::InputEvent& event);
// True when the event was consumed; a click outside an open context menu closes it and
// goes on to what lies under it.
bool context_menu_event(App& app, const platform::InputEvent& event);
// The menu bar (Escape closes an open dropdown) and the activity bars.
bool menu_bar_event(App& app, const platform::InputEvent& event);
bool activity_bar_event(App& app, const platform::InputEvent& event);

// The commands that open an overlay or jump.
void open_settings_panel(App& app);
void open_command_palette(App& app);
void build_quick_open_list(App& app);
void goto_definition_command(App& app);
void find_references_command(App& app);
void rename_symbol_command(App& app);

}  // namespace bh::app
