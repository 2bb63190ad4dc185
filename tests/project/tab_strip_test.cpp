// The range closes of the tab strip's context menu.

#include "project/tab_strip.h"

#include <gtest/gtest.h>

namespace bh::project {
namespace tab_strip_test {

TabList make_tabs(std::initializer_list<std::pair<std::string_view, bool>> tabs_and_dirty) {
  TabList tabs;
  for (auto [title, dirty] : tabs_and_dirty) {
    auto tab = std::make_unique<Tab>();
    tab->title = std::string(title);
    tab->path = "/p/" + std::string(title);
    tab->buffer = std::make_unique<editor::TextBuffer>();
    tab->dirty = dirty;
    tabs.append(std::move(tab));
  }
  return tabs;
}

TEST(TabStrip, RangeClosesCloseCleanTabsAndAskAboutOneUnsavedTab) {
  struct Case {
    const char* name;
    TabList tabs;
    TabClosePlan (*plan)(const TabList&, std::size_t);
    std::size_t target;
    std::vector<std::size_t> close;
    std::optional<std::size_t> ask;
  };
  Case cases[] = {
      // [target, clean, dirty, clean]: both clean tabs close and the question names the
      // unsaved tab at its index once the clean tab before it is gone.
      {"right", make_tabs({{"t", false}, {"a", false}, {"d", true}, {"b", false}}), plan_close_to_right, 0,
       {3, 1}, 1},
      {"right of the last", make_tabs({{"a", false}, {"t", false}}), plan_close_to_right, 1, {}, std::nullopt},
      // Two unsaved tabs: the question left open is the leftmost one's.
      {"others", make_tabs({{"d1", true}, {"a", false}, {"t", false}, {"d2", true}}), plan_close_others, 2, {1},
       0},
      {"others all clean", make_tabs({{"a", false}, {"t", false}, {"b", false}}), plan_close_others, 1, {2, 0},
       std::nullopt},
      {"left", make_tabs({{"a", false}, {"b", false}, {"t", false}}), plan_close_to_left, 2, {0, 0}, std::nullopt},
      // An unsaved first tab stops the closing and is asked about.
      {"left stopped", make_tabs({{"d", true}, {"a", false}, {"t", false}}), plan_close_to_left, 2, {}, 0},
      {"left after one", make_tabs({{"a", false}, {"d", true}, {"t", false}}), plan_close_to_left, 2, {0}, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabClosePlan plan = c.plan(c.tabs, c.target);
    EXPECT_EQ(plan.close, c.close);
    EXPECT_EQ(plan.ask, c.ask);
  }
}

}  // namespace tab_strip_test
}  // namespace bh::project
