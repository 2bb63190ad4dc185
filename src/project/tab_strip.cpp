#include "project/tab_strip.h"

namespace bh::project {

namespace {

// Visits the tabs from `last` down to `first` (both included, `skip` left out): clean tabs
// close, and each unsaved one replaces the question asked so far; the question's tab moves
// down with every clean tab closed before it afterwards.
TabClosePlan plan_downwards(const TabList& tabs, std::size_t first, std::size_t last, std::optional<std::size_t> skip) {
  TabClosePlan plan;
  if (tabs.empty() || first > last) return plan;
  for (std::size_t i = last + 1; i-- > first;) {
    if (i == skip) continue;
    if (tabs[i].dirty) {
      plan.ask = i;
      continue;
    }
    plan.close.push_back(i);
    if (plan.ask && *plan.ask > i) --*plan.ask;
  }
  return plan;
}

}  // namespace

float tab_width(std::string_view title, const geometry::MeasureText& measure) {
  return measure(title) + measure(UNSAVED_MARKER) + 2 * TAB_SIDE_PADDING;
}

TabHit tab_bar_hit(TabList& tabs, float x, float y, float left, float top, const geometry::MeasureText& measure) {
  if (y < top || y >= top + TAB_STRIP_HEIGHT) return {};
  float tab_left = left;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const float width = tab_width(tabs[i].title, measure);
    if (x >= tab_left && x < tab_left + width) {
      const float dx = x - (tab_left + width - TAB_CLOSE_INSET);
      const float dy = y - (top + TAB_STRIP_HEIGHT / 2);
      if (dx * dx + dy * dy <= TAB_CLOSE_RADIUS * TAB_CLOSE_RADIUS) return {TabHitKind::close, i};
      tabs.press = TabPress{i, true, x};
      return {TabHitKind::press, i};
    }
    tab_left += width + TAB_GAP;
  }
  return {};
}

std::optional<std::size_t> tab_at_point(const TabList& tabs, float x, float y, float left, float top,
                                        const geometry::MeasureText& measure) {
  if (y < top || y >= top + TAB_STRIP_HEIGHT) return std::nullopt;
  float tab_left = left;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const float width = tab_width(tabs[i].title, measure);
    if (x >= tab_left && x < tab_left + width) return i;
    tab_left += width + TAB_GAP;
  }
  return std::nullopt;
}

TabClosePlan plan_close_others(const TabList& tabs, std::size_t target) {
  if (tabs.empty()) return {};
  return plan_downwards(tabs, 0, tabs.size() - 1, target);
}

TabClosePlan plan_close_to_right(const TabList& tabs, std::size_t target) {
  if (target + 1 >= tabs.size()) return {};
  return plan_downwards(tabs, target + 1, tabs.size() - 1, std::nullopt);
}

TabClosePlan plan_close_to_left(const TabList& tabs, std::size_t target) {
  TabClosePlan plan;
  for (std::size_t i = 0; i < target && i < tabs.size(); ++i) {
    if (tabs[i].dirty) {
      plan.ask = 0;
      break;
    }
    plan.close.push_back(0);
  }
  return plan;
}

}  // namespace bh::project
