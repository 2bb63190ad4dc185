#pragma once
// What the tab context menu's range closes do to the tab list. The strip's geometry and
// its hit tests belong to the interface that draws it (ui/window_bars.h).

#include <cstddef>
#include <optional>
#include <vector>

#include "project/tabs.h"

namespace bh::project {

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
