// The activity bar and the tab strip.

#include "ui/window_bars.h"

#include <gtest/gtest.h>

#include "support/ui_recording.h"

namespace bh::ui {
namespace window_bars_test {

using config::ThemeColor;
using test::RecordedQuad;
using test::theme_color;

// Keeps one frame open for the whole test body, so a test may draw several times and read
// everything back before TearDown ends the frame. Text runs pile up until a test clears them.
class WindowBarsTest : public ::testing::Test {
 protected:
  void SetUp() override { ui.begin_frame(); }
  void TearDown() override { ui.end_frame(); }
  // Filters the recorded quads and keeps their drawing order. The tests index into the result, so
  // it has to be read before a second draw adds more icons.
  std::vector<RecordedQuad> icons() const {
    std::vector<RecordedQuad> out;
    for (const RecordedQuad& q : ui.quads()) {
      if (ui.is_icon(q)) out.push_back(q);
    }
    return out;
  }
  // The strip laid out in the interface font as the frame does, then drawn from it.
  void draw_strip(const project::TabList& tabs, const TabStripState& state, float x, float y, float width) {
    // Tab widths come from measuring titles in the font slot given here, so the expected positions
    // below count 7 points a character.
    lay_out_tab_strip(strip, tabs, x, y, width, [&](std::string_view text) {
      return text_width(ui.context(), render::SLOT_UI, text);
    });
    return draw_tab_strip(ui.context(), tabs, state, strip);
  }
  test::RecordingUi ui;
  // Filled by draw_strip before each drawing, since the drawing takes its tab positions from here.
  TabStripLayout strip;
};

// Builds tabs that own a copy of their title and an empty buffer. It neither marks a tab dirty nor
// picks an active one; a test that needs either does so itself.
project::TabList make_tabs(std::initializer_list<std::string_view> titles) {
  project::TabList tabs;
  for (std::string_view title : titles) {
    auto tab = std::make_unique<project::Tab>();
    tab->title = std::string(title);
    tab->path = "/p/" + tab->title;
    tab->buffer = std::make_unique<editor::TextBuffer>();
    tabs.append(std::move(tab));
  }
  return tabs;
}

TEST_F(WindowBarsTest, ActivityBarWithoutAProjectIsDimAndNeverHighlighted) {
  ActivityBarState state;
  // An item is hovered on purpose: with no project open this must leave no trace in the shapes
  // counted below.
  state.hover = 2;
  draw_activity_bar(ui.context(1000, 700), state, left_activity_bar_layout(700));
  const std::vector<RecordedQuad> drawn = icons();
  ASSERT_EQ(drawn.size(), 5u);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(drawn[k].color().a, 0.4f);
  EXPECT_FLOAT_EQ(drawn[4].color().a, 1);  // the settings icon
  EXPECT_FLOAT_EQ(drawn[4].y(), 700 - 60);
  // Seven shapes in all; a hover highlight would make an eighth.
  EXPECT_EQ(ui.shapes().size(), 2u + 5u);  // background, edge line and the icons: no highlight

  // The settings item shows its hover whether or not a project is open.
  state.hover = ACTIVITY_SETTINGS_ID;
  // This draws into the same frame, so the shapes now hold both bars. The band looked for starts
  // at 636, 4 above the settings icon at 640.
  draw_activity_bar(ui.context(1000, 700), state, left_activity_bar_layout(700));
  const auto shapes = ui.shapes();
  EXPECT_TRUE(std::any_of(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
    return q.y() == 700 - 64 && q.color() == theme_color(ThemeColor::controls_bg_hover);
  }));
}

TEST_F(WindowBarsTest, ActivityBarHighlightsTheViewAndShowsDigitsWithCtrlAlone) {
  ActivityBarState state;
  state.project_open = true;
  state.sidebar_open = true;
  state.view = project::SidebarView::search;
  state.ctrl_held = true;
  draw_activity_bar(ui.context(1000, 700), state, left_activity_bar_layout(700));
  // Four digits for five items: the settings item gets none.
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"1", "2", "3", "4"}));
  const auto shapes = ui.shapes();
  // The highlight is found by its corner radius and colour together, not by its place in the
  // drawing order.
  const auto selected = std::find_if(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
    return q.radius() == 4 && q.color() == theme_color(ThemeColor::file_tree_selected_bg);
  });
  ASSERT_NE(selected, shapes.end());
  // That is 148, the top of the fourth band: bands start at 40 and follow each other every 36.
  EXPECT_FLOAT_EQ(selected->y(), 44 + 3 * 36 - 4);

  // Without this the digits of the first drawing would still be listed and the check for no texts
  // would fail.
  ui.recorder.runs.clear();
  state.alt_held = true;
  draw_activity_bar(ui.context(1000, 700), state, left_activity_bar_layout(700));
  EXPECT_TRUE(ui.texts().empty());
}

TEST_F(WindowBarsTest, TabWidthIsTheTitleTheMarkerAndPadding) {
  project::TabList tabs;
  auto tab = std::make_unique<project::Tab>();
  tab->title = "a.vesk";
  tab->dirty = true;
  tabs.append(std::move(tab));
  auto other = std::make_unique<project::Tab>();
  other->title = "b.vesk";
  tabs.append(std::move(other));
  // The first tab is active, so the second one's title is expected dimmed to 0.6.
  tabs.set_active(0);
  TabStripState state;
  // The second tab's cross is hovered while the first one's is not, which gives the two alphas
  // compared at the end.
  state.hovered_close = 1;
  draw_strip(tabs, state, 298, 36, 654);
  // Title 42, marker 7 and 48 for padding and cross make 97. The second title therefore starts at
  // 298 + 97 + 1 + 12 = 408, the 1 being the gap between tabs.
  const float width = 6 * 7 + 7 + 48;
  EXPECT_TRUE(ui.drew("*"));
  EXPECT_FLOAT_EQ(ui.run("*")->x, 298 + 12 + 6 * 7);
  const TextRun* second = nullptr;
  // The pointer refers into the recorder's list, so nothing may be drawn or cleared before the
  // checks below are done.
  for (const TextRun& run : ui.recorder.runs) {
    if (run.text == "b.vesk") second = &run;
  }
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->x, 298 + width + 1 + 12);
  EXPECT_FLOAT_EQ(second->color.a, 0.6f);
  const std::vector<RecordedQuad> closes = icons();
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_FLOAT_EQ(closes[0].x(), 298 + width - 20);
  EXPECT_FLOAT_EQ(closes[0].color().a, 0.6f);
  EXPECT_FLOAT_EQ(closes[1].color().a, theme_color(ThemeColor::tab_bar_text).a);  // hovered
}

TEST_F(WindowBarsTest, DraggingShowsTheDropBar) {
  project::TabList tabs = make_tabs({"one", "two", "three"});
  TabStripState state;
  state.dragged = 0;
  state.drop_position = 2;
  draw_strip(tabs, state, 100, 36, 600);
  const std::vector<RecordedQuad> shapes = ui.shapes();
  // The size singles out the bar: 2 wide and 32 high, which leaves 2 points free above and below
  // in a strip 36 high.
  const auto found = std::find_if(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
    return q.width() == 2 && q.height() == 32;
  });
  ASSERT_NE(found, shapes.end());
  const RecordedQuad bar = *found;
  // The 55 is 7 + 48: room for the marker is kept although these tabs are not marked dirty. Each
  // tab takes 77 with its gap, so the third starts at 254 and the bar, from 253 to 255, is centred
  // on that edge.
  EXPECT_FLOAT_EQ(bar.x(), 100 + (3 * 7 + 55 + 1) + (3 * 7 + 55 + 1) - 1);
  EXPECT_FLOAT_EQ(bar.y(), 38);
}

// An item's band holds its left and top edges and not its right and bottom ones.
TEST(ActivityBar, ItemBandsLeaveTheirFarEdgesOut) {
  const ActivityBarLayout bar = left_activity_bar_layout(800);
  // The first item's band spans 14 to 34 across and 40 to 68 down, the second's 76 to 104.
  struct Case {
    float x;
    float y;
    std::optional<std::size_t> item;
  } cases[] = {
      {14, 40, 0}, {33.5f, 67.5f, 0}, {34, 50, std::nullopt}, {20, 68, std::nullopt},
      {13.5f, 50, std::nullopt}, {20, 39.5f, std::nullopt}, {14, 76, 1}, {34, 90, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at " << c.x << ", " << c.y);
    EXPECT_EQ(activity_item_at(bar, c.x, c.y), c.item);
  }
}

// Every byte 10 wide: a tab titled "ab" is 20 + 10 + 48 = 78 wide.
TEST(TabStrip, HitsFollowTheLaidOutGeometry) {
  project::TabList tabs = make_tabs({"ab", "cde"});
  constexpr float LEFT = 100, TOP = 50;
  TabStripLayout strip;
  lay_out_tab_strip(strip, tabs, LEFT, TOP, 600,
                    [](std::string_view text) { return 10.0f * static_cast<float>(text.size()); });
  // Tab 0 spans [100, 178); tab 1 starts one point later, at 179, and is 88 wide.
  const float centre_x = 100 + 78 - 14;
  // Half of the strip's height of 36, so the circle around the cross is centred at 164, 68. Its
  // radius is 10 and the rim counts as inside: 174 closes, 174.01 presses.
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
    SCOPED_TRACE(::testing::Message() << "at " << c.x << ", " << c.y);
    // tab_bar_hit writes the press into the tab list, so it is reset for each case; a press left
    // from the case before would break the next check.
    tabs.press = project::TabPress{};
    EXPECT_EQ(tab_bar_hit(strip, tabs, c.x, c.y), c.hit);
    // A hit on the cross or on nothing must not record a press, or a later move could be taken for
    // a drag of that tab.
    EXPECT_EQ(tabs.press.set, c.hit.kind == TabHitKind::press);
    if (c.hit.kind == TabHitKind::press) {
      EXPECT_EQ(tabs.press.index, c.hit.index);
      EXPECT_EQ(tabs.press.x, c.x);
    }
    // tab_at_point knows no cross: a point on it still belongs to the tab, and only a miss gives
    // no index.
    const std::optional<std::size_t> under = tab_at_point(strip, c.x, c.y);
    EXPECT_EQ(under, c.hit.kind == TabHitKind::none ? std::nullopt : std::optional<std::size_t>(c.hit.index));
  }
  // A drag lands before the first tab whose middle lies right of the pointer, or on the last.
  EXPECT_EQ(tab_drop_position(strip, 138.9f), 0u);
  // The first tab's middle is 100 + 39 = 139. A pointer exactly there is past it, so the second
  // tab, with its middle at 223, is next.
  EXPECT_EQ(tab_drop_position(strip, 139), 1u);
  EXPECT_EQ(tab_drop_position(strip, 900), 1u);
}

}  // namespace window_bars_test
}  // namespace bh::ui
