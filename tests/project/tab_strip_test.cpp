// The tab strip's hit geometry and the range closes of its context menu.

#include "project/tab_strip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bh::project {
namespace {

// Every byte 10 pixels wide: a tab titled "ab" is 20 + 10 + 48 = 78 wide.
const geometry::MeasureText TEN_PER_BYTE = [](std::string_view text) { return 10.0f * static_cast<float>(text.size()); };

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

TEST(TabStrip, HitsFollowTheDrawnGeometry) {
  TabList tabs = make_tabs({{"ab", false}, {"cde", false}});
  constexpr float LEFT = 100, TOP = 50;
  // Tab 0 spans [100, 178); tab 1 starts one pixel later, at 179, and is 88 wide.
  const float centre_x = 100 + 78 - 14;
  const float centre_y = TOP + 18;
  struct Case {
    float x;
    float y;
    TabHit hit;
  } cases[] = {
      {centre_x + 10, centre_y, {TabHitKind::close, 0}},  // exactly on the circle
      {centre_x, centre_y - 10, {TabHitKind::close, 0}},
      {centre_x + 10.01f, centre_y, {TabHitKind::press, 0}},
      {100, TOP, {TabHitKind::press, 0}},
      {177.9f, TOP + 35.9f, {TabHitKind::press, 0}},
      {178.5f, centre_y, {}},  // the gap between two tabs
      {179, centre_y, {TabHitKind::press, 1}},
      {179 + 88 - 14, centre_y, {TabHitKind::close, 1}},
      {120, TOP + 36, {}},  // the strip ends 36 below its top
      {120, TOP - 0.5f, {}},
      {99.5f, centre_y, {}},
      {400, centre_y, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
    tabs.press = TabPress{};
    EXPECT_EQ(tab_bar_hit(tabs, c.x, c.y, LEFT, TOP, TEN_PER_BYTE), c.hit);
    EXPECT_EQ(tabs.press.set, c.hit.kind == TabHitKind::press);
    if (c.hit.kind == TabHitKind::press) {
      EXPECT_EQ(tabs.press.index, c.hit.index);
      EXPECT_EQ(tabs.press.x, c.x);
    }
    const std::optional<std::size_t> under = tab_at_point(tabs, c.x, c.y, LEFT, TOP, TEN_PER_BYTE);
    EXPECT_EQ(under, c.hit.kind == TabHitKind::none ? std::nullopt : std::optional<std::size_t>(c.hit.index));
  }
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

}  // namespace
}  // namespace bh::project
