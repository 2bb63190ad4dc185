#pragma once
// Which part of the workbench has the keys. It follows the event handler's order: the
// Settings page, the tour, the palette and a dialog take the keys while open, an open menu
// holds them, and then the focused panel gives them to its field (the Search view's query,
// the Test panel's "Runs:" field, the State panel's filter or the value being edited) or
// to the editor pane, whose find bar takes them while it has the focus. Typed text goes
// where this says, and only the field it names draws a caret.

#include "ui/draw_context.h"

namespace bh::app {

struct App;

ui::KeyHolder key_holder(const App& app) noexcept;

}  // namespace bh::app
