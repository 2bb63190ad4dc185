#pragma once
// The two activity bars under the pointer: the left bar's items open a sidebar view or
// the settings page, the right bar's icons toggle a right-hand panel view; their hover for
// the drawing and their tooltips. Each reads the bar as the frame laid it out.

#include <cstdint>
#include <optional>

#include "app/input/chrome_hit.h"
#include "project/workspace_file.h"
#include "ui/window_bars.h"
#include "ui/workbench_state.h"

namespace bh::app {

struct App;

// The left bar's hit codes: its items' ids from 256. They share one range with the find
// bar's codes; the operation that gives a code tells them apart.
inline constexpr std::uint16_t STRIP_FILES = 256;
inline constexpr std::uint16_t STRIP_ACTORS = 257;
inline constexpr std::uint16_t STRIP_LOCATIONS = 258;
inline constexpr std::uint16_t STRIP_SEARCH = 259;
inline constexpr std::uint16_t STRIP_SETTINGS = 263;

// The left strip's item under a point, or 0; the view of the right strip's icon under it.
std::uint16_t left_strip_hit(const ui::ActivityBarLayout& strip, float x, float y) noexcept;
std::optional<project::RightPanelView> right_strip_hit(const ui::ActivityBarLayout& strip, float x, float y) noexcept;

std::optional<TooltipTarget> left_strip_tooltip(const ui::ActivityBarLayout& strip, float x, float y) noexcept;
std::optional<TooltipTarget> right_strip_tooltip(const ui::ActivityBarLayout& strip, float x, float y) noexcept;

// A press: true when it was on a bar. Without a project only the settings item answers.
bool activity_bar_press(App& app, float x, float y);
// The item under the pointer, as the bars' drawing numbers the items.
void activity_bar_hover(ui::WorkbenchState& workbench, float x, float y);

}  // namespace bh::app
