#pragma once
// The Locale panel under the pointer: its buttons' hover for the drawing, and a press,
// which the workbench's locale commands carry out.

#include <optional>

#include "app/input/right_view_pointer.h"
#include "runner/goto_request.h"

namespace bh::app {

struct App;

// The view's share of the right-hand panel's table.
std::optional<runner::GotoRequest> press_locale_view(App& app, float x, float y);
void hover_locale_view(const RightViewPointer& at, float x, float y);

}  // namespace bh::app
