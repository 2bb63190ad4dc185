#pragma once
// The Test panel under the pointer: the runs field and the Run Test button of its control
// row, as the frame laid the row out.

#include <optional>

#include "app/input/right_view_pointer.h"
#include "runner/goto_request.h"

namespace bh::app {

struct App;

// The view's share of the right-hand panel's table: a press on the field places its
// caret, one on the button runs the test.
std::optional<runner::GotoRequest> press_test_view(App& app, float x, float y);
void hover_test_view(const RightViewPointer& at, float x, float y);

}  // namespace bh::app
