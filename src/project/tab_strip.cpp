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
