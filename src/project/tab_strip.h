#pragma once
// The tab strip as data: the geometry its hit tests share with the drawing, and what the
// tab context menu's range closes do. A tab's width is its title plus the unsaved marker
// "*" (reserved whether or not the tab is unsaved) plus 24 on each side, both texts
// measured in the interface font; tabs stand 1 apart from the strip's left edge, and each
// has a close circle of radius 10 centred 14 from its right edge in the middle of the
// 36-high strip.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "geometry/geometry.h"
#include "project/tabs.h"

namespace bh::project {

inline constexpr float TAB_STRIP_HEIGHT = 36.0f;
inline constexpr float TAB_SIDE_PADDING = 24.0f;
inline constexpr float TAB_GAP = 1.0f;
inline constexpr float TAB_CLOSE_RADIUS = 10.0f;
inline constexpr float TAB_CLOSE_INSET = 14.0f;  // from the tab's right edge to the circle's centre
inline constexpr std::string_view UNSAVED_MARKER = "*";

float tab_width(std::string_view title, const geometry::MeasureText& measure);

enum class TabHitKind : std::uint8_t { none, press, close };
struct TabHit {
  TabHitKind kind = TabHitKind::none;
  std::size_t index = 0;
  friend bool operator==(const TabHit&, const TabHit&) = default;
};

// The tab and part under a point, for a strip whose left and top edges are given. A point
// whose squared distance from a close circle's centre is at most 100 hits the close
// button; any other point inside a tab presses it and is recorded in the list's press
// record. Points outside [top, top + 36) hit nothing.
TabHit tab_bar_hit(TabList& tabs, float x, float y, float left, float top, const geometry::MeasureText& measure);
// The tab under a point, close buttons included (for the context menu).
std::optional<std::size_t> tab_at_point(const TabList& tabs, float x, float y, float left, float top,
                                        const geometry::MeasureText& measure);

// What a range close of the tab menu does: the tabs to close without asking, in this order
// (each index valid at its turn), and the one unsaved tab whose unsaved-changes question
// is left open, at its index once those tabs are closed.
struct TabClosePlan {
  std::vector<std::size_t> close;
  std::optional<std::size_t> ask;
};

// "Close Others": every tab but the target, from the last to the first.
TabClosePlan plan_close_others(const TabList& tabs, std::size_t target);
// "Close to Right": the tabs after the target, from the last down.
TabClosePlan plan_close_to_right(const TabList& tabs, std::size_t target);
// "Close to Left": the first tab of the strip, once for every tab left of the target; an
// unsaved first tab stops the closing and is asked about.
TabClosePlan plan_close_to_left(const TabList& tabs, std::size_t target);

}  // namespace bh::project
