#pragma once
// Where the panel areas sit in the window. Until the workbench lays out its panels, the
// editor area spans the window between the two activity strips, below the top bar, and
// the sidebar and the right-hand panel are closed (zero wide) at its edges.

#include <cstdint>

#include "app/app.h"

namespace bh::app {

// Places the three panel frames for a window of this size in points, in the current
// theme's colours, and remembers the size for the frame.
void place_panel_frames(App& app, float width, float height);

// The window changed size. The renderer's window is asked for its size in points; without
// a window (or when the platform cannot say) the event's own width and height are used.
// Sizes of 0 or less leave the layout as it is.
void update_panel_layout(App& app, std::int32_t event_width, std::int32_t event_height);

// The part of the editor area that shows text: the editor area above the status line.
Rect editor_text_rect(const App& app) noexcept;

// The code font's line height, or 14 points while the code atlas is missing.
float code_line_height(const App& app) noexcept;

// Scrolls the editor area so that the primary caret's line is in view.
void reveal_caret(App& app);

}  // namespace bh::app
