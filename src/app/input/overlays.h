#pragma once
// The overlays' share of the event handler: the guided tour, the command palette, the
// modal dialog, the context menu and the menu bar. `handle_event` offers every event to
// them in this order, after the window-size and drop events and the global hotkeys and
// before the panels; each returns whether it consumed the event.
//
// The tour, the palette and an open dialog take every event that reaches them, whether or
// not it does anything, so nothing underneath sees it; while one of them is open the
// global hotkeys are held back (`blocking_overlay_open`). The context menu and the menu
// bar take only the events they use: a press outside them closes them and goes on.
//
// Each function does nothing and returns false when its overlay is closed.

#include "app/app.h"
#include "platform/events.h"

namespace bh::app {

bool handle_tour_event(App& app, const platform::InputEvent& event);
bool handle_palette_event(App& app, const platform::InputEvent& event);
bool handle_modal_event(App& app, const platform::InputEvent& event);
bool handle_context_menu_event(App& app, const platform::InputEvent& event);
bool handle_menu_bar_event(App& app, const platform::InputEvent& event);

// The tour, the palette or a dialog is open: each takes every event.
bool blocking_overlay_open(const Overlays& overlays) noexcept;

// The caret position in a single-line field's text for a pointer `x` points right of the
// field's text start (unscrolled; the field's scroll is added back), measured in the
// field's font: before the first character whose middle lies past it, or the end.
std::size_t field_caret_at(render::Renderer* renderer, const editor::TextField& field, float x);

}  // namespace bh::app
