#pragma once
// The editor area's tab strip under the pointer, as the frame laid it out: a press
// activates or closes a tab, the close circle's hover, and the drag that reorders the
// tabs.

#include <cstddef>
#include <optional>

#include "project/tabs.h"
#include "ui/window_bars.h"
#include "ui/workbench_state.h"

namespace bh::app {

struct App;

// The tab whose close circle (near the tab's right edge, in the middle of the strip)
// holds the point.
std::optional<std::size_t> tab_close_hit(const ui::TabStripLayout& strip, float x, float y) noexcept;

// A pressed tab starts to drag once the pointer is further than the threshold from the
// press horizontally; while it drags, the drop position is the first tab whose middle lies
// right of x, or the last tab.
inline constexpr float TAB_DRAG_THRESHOLD = 5;
void tab_drag_move(ui::TabStripState& state, const project::TabList& tabs, const ui::TabStripLayout& strip, float x);
// The button went up: a dragged tab moves to its drop position, which is returned for
// the caller to make it the active tab; the press and the drag are forgotten either way.
std::optional<std::size_t> tab_drag_end(ui::TabStripState& state, project::TabList& tabs);
// The press ended without its release (an overlay took it): the drag goes, no tab moves.
void cancel_tab_drag(ui::TabStripState& state, project::TabList& tabs) noexcept;

// A press within the strip's height: a tab becomes the active one, or its close circle
// asks to close it.
void tab_strip_press(App& app, float x, float y);
// Pointer motion: a pressed tab's drag and the hovered close circle.
void tab_strip_hover(ui::WorkbenchState& workbench, const project::TabList& tabs, float x, float y);
// The button went up: a dragged tab lands and becomes the active one.
void tab_strip_release(App& app);

}  // namespace bh::app
