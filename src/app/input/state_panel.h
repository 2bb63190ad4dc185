#pragma once
// The State panel under the pointer: its bar's buttons and picker, the search field and
// the rows' value selectors, by the bar the frame laid out; a click on a row's source
// returns the place to open, and a failed save shows its dialog.

#include <optional>

#include "app/input/right_view_pointer.h"
#include "runner/goto_request.h"

namespace bh::app {

struct App;

// The view's share of the right-hand panel's table.
std::optional<runner::GotoRequest> press_state_view(App& app, float x, float y);
void hover_state_view(const RightViewPointer& at, float x, float y);

}  // namespace bh::app
