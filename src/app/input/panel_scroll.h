#pragma once
// The three panels' scrolling by the pointer: a press on a panel's scrollbar and the drag
// of its thumb, and the wheel, each panel within its own content (the editor a little
// past its last row, the welcome screen and the side panels to their end).

#include <optional>

#include "app/input/pointer_state.h"

namespace bh::app {

struct App;

// new = min(max(offset + delta, 0), max(content - viewport + lh x allowance, 0)), with the
// allowance in lines: how far a panel may scroll past its content's end.
void scroll_clamp(float& offset, float delta, float content, float viewport, float lh = 0,
                  float allowance = 0) noexcept;

// A press on a panel's scrollbar strip (its right 8 points) while its content is taller
// than its view; true when it took the press.
bool press_scrollbar(App& app, FocusedPanel area, float x, float y);
// The held thumb follows the pointer.
void drag_scrollbar(App& app);
// A wheel turn of `amount` notches over a panel, positive towards the content's end.
void wheel_scroll(App& app, FocusedPanel area, float amount);

}  // namespace bh::app
