// The window chrome under the pointer: the activity strips and their tooltips, the tab
// strip's presses and drags, the splitters' limits, panel scrollbars and the tooltip's
// request.

#include "app/input/chrome_hit.h"

#include <gtest/gtest.h>

#include "app/input/activity_bar.h"
#include "app/input/editor_pointer.h"
#include "app/input/find_bar.h"
#include "app/pointer_fixture.h"
#include "project/tab_strip.h"
#include "ui/chrome.h"
#include "ui/popups.h"
#include "ui/welcome.h"

namespace bh::app {
namespace chrome_hit_test {

using testing::PointerFixture;

TEST(StripHit, IconsByTheirBounds) {
  const float c = 640;  // a window 1000 x 700: the gear's row
  const ui::ActivityBarLayout left_strip = ui::left_activity_bar_layout(700);
  const ui::ActivityBarLayout right_strip = ui::right_activity_bar_layout(1000, 700);
  struct Case {
    float x, y;
    std::uint16_t left;
  };
  const Case cases[] = {
      {14, 40, STRIP_FILES},
      {33.5f, 67.5f, STRIP_FILES},
      {34, 60, 0},
      {20, 68, 0},
      {13.9f, 50, 0},
      {34.1f, 50, 0},
      {20, 70, 0},
      {20, 76, STRIP_ACTORS},
      {20, 139.5f, STRIP_LOCATIONS},
      {20, 140, 0},
      {20, 175.5f, STRIP_SEARCH},
      {20, 176, 0},
      {20, c - 4, STRIP_SETTINGS},
      {20, c + 23.5f, STRIP_SETTINGS},
      {20, c + 24, 0},
      {20, c + 25, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.x << ", " << k.y);
    EXPECT_EQ(left_strip_hit(left_strip, k.x, k.y), k.left);
  }
  const float left = 952;
  EXPECT_EQ(right_strip_hit(right_strip, left + 14, 44), project::RightPanelView::story);
  EXPECT_EQ(right_strip_hit(right_strip, left + 33.5f, 99.5f), project::RightPanelView::test_view);
  EXPECT_EQ(right_strip_hit(right_strip, left + 20, 70), std::nullopt);
  EXPECT_EQ(right_strip_hit(right_strip, left + 34, 90), std::nullopt);  // the far edges are outside
  EXPECT_EQ(right_strip_hit(right_strip, left + 20, 100), std::nullopt);
  EXPECT_EQ(right_strip_hit(right_strip, left + 20, 207.5f), project::RightPanelView::locale);
  EXPECT_EQ(right_strip_hit(right_strip, left + 20, c), std::nullopt);  // no settings on the right

  const auto gear = left_strip_tooltip(left_strip, 20, c + 10);
  ASSERT_TRUE(gear.has_value());
  EXPECT_EQ(gear->text, "Settings");
  EXPECT_FLOAT_EQ(gear->y, c);
  const auto flow = right_strip_tooltip(right_strip, left + 20, 160);
  ASSERT_TRUE(flow.has_value());
  EXPECT_EQ(flow->text, "Flow Graph");
  EXPECT_FLOAT_EQ(flow->x, left + 14);
  EXPECT_FLOAT_EQ(flow->y, 152);
}

TEST(TooltipRequest, SameTextWhileWaitingKeepsItsFirstStartTime) {
  ui::Tooltip tooltip;
  TooltipRequest request;
  const TooltipTarget files{"Files", 14, 44, 20, 20};
  set_tooltip_target(tooltip, request, nullptr, files, ui::TooltipPlacement::right, 1000);
  EXPECT_EQ(tooltip.state, 1);
  set_tooltip_target(tooltip, request, nullptr, files, ui::TooltipPlacement::right, 1300);
  EXPECT_EQ(request.request_ms, 1000);
  const TooltipTarget search{"Search", 14, 152, 20, 20};
  set_tooltip_target(tooltip, request, nullptr, search, ui::TooltipPlacement::right, 1400);
  EXPECT_EQ(request.request_ms, 1400);
  EXPECT_EQ(tooltip.text, "Search");
  clear_tooltip_target(request);
  EXPECT_TRUE(request.dismiss);
  set_tooltip_target(tooltip, request, nullptr, search, ui::TooltipPlacement::right, 1500);
  EXPECT_FALSE(request.dismiss);
  EXPECT_EQ(request.request_ms, 1400);
}

TEST(ScrollbarGeometry, ThumbAndPresses) {
  const ScrollTrack track{100, 400, 1600};  // a thumb of 100 over a 300-point run
  const ScrollThumb top = scrollbar_thumb(track, 0);
  EXPECT_FLOAT_EQ(top.start, 100);
  EXPECT_FLOAT_EQ(top.length, 100);
  EXPECT_FLOAT_EQ(scrollbar_thumb(track, 1200).start, 400);
  EXPECT_FLOAT_EQ(scrollbar_thumb({0, 400, 100000}, 0).length, 20);  // never below 20

  const auto on_thumb = scrollbar_press(track, 0, 130);
  ASSERT_TRUE(on_thumb.has_value());
  EXPECT_FLOAT_EQ(on_thumb->grab, 30);
  EXPECT_FALSE(on_thumb->scroll.has_value());
  const auto below = scrollbar_press(track, 0, 300);  // the thumb centres on the press
  ASSERT_TRUE(below.has_value());
  EXPECT_FLOAT_EQ(below->grab, 50);
  ASSERT_TRUE(below->scroll.has_value());
  EXPECT_FLOAT_EQ(*below->scroll, 150.0f / 300 * 1200);
  EXPECT_FLOAT_EQ(scrollbar_drag_scroll(track, 50, 1000), 1200);       // clamped to the end
  EXPECT_FALSE(scrollbar_press({100, 400, 400}, 0, 150).has_value());  // the content fits
}

class ChromeTest : public PointerFixture {
 protected:
  void open_tabs() {
    for (const char* name : {"one.vesk", "two.vesk", "three.vesk"}) {
      bh::test::write_text_file(dir.file(name), name);
      ASSERT_TRUE(open_path_in_tab(app, dir.file(name)).ok());
    }
  }
  float border() const { return static_cast<float>(app.chrome.editor_frame.border_width); }
  float strip_left() const { return app.chrome.editor_frame.rect.x + border(); }
  float strip_top() const { return app.chrome.editor_frame.rect.y + border(); }
  // The width of a tab in the fixed interface font: 7 per character, "*" and 48.
  static float tab_width(std::string_view title) { return 7.0f * static_cast<float>(title.size() + 1) + 48; }
  std::string title(std::size_t i) const { return app.docs.tabs[i].title; }
};

TEST_F(ChromeTest, TabStripPressesByItsBounds) {
  open_tabs();
  const float second = strip_left() + tab_width("one.vesk") + 1;
  press(second + 2, strip_top());
  release(second + 2, strip_top());
  EXPECT_EQ(app.docs.tabs.active_index(), 1u);
  press(strip_left() + 2, strip_top() + 35.9f);
  release(strip_left() + 2, strip_top() + 35.9f);
  EXPECT_EQ(app.docs.tabs.active_index(), 0u);
  press(second + 2, strip_top() + 36);  // below the strip: the editor text
  release(second + 2, strip_top() + 36);
  EXPECT_EQ(app.docs.tabs.active_index(), 0u);
  // The close circle: 14 in from the right edge, radius 10.
  const float close_x = second + tab_width("two.vesk") - 14;
  click(close_x + 6, strip_top() + 18 + 8);
  ASSERT_EQ(app.docs.tabs.size(), 2u);
  EXPECT_EQ(title(1), "three.vesk");
}

// Along the strip: a tab spans [left, left + width), the next begins one point after it,
// and the point between them belongs to no tab.
TEST_F(ChromeTest, TabStripXBoundsAndTheGap) {
  open_tabs();
  const float first = tab_width("one.vesk"), y = strip_top() + 2;  // above the close circles
  struct Case {
    float dx;
    std::size_t active;  // the third tab stays active when the press hits no tab
  };
  const Case cases[] = {
      {-0.5f, 2}, {0, 0}, {first - 0.1f, 0}, {first, 2}, {first + 0.9f, 2}, {first + 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    activate_tab(app, 2);
    click(strip_left() + c.dx, y);
    EXPECT_EQ(app.docs.tabs.active_index(), c.active);
  }
}

TEST_F(ChromeTest, TabDragStartsPastFivePointsAndReorders) {
  open_tabs();
  const float x = strip_left() + 10, y = strip_top() + 10;
  press(x, y);
  motion(x + 5, y);
  EXPECT_FALSE(app.workbench.tab_strip.dragged.has_value());
  release(x + 5, y);
  EXPECT_EQ(title(0), "one.vesk");

  press(x, y);
  motion(x + 6, y);
  ASSERT_TRUE(app.workbench.tab_strip.dragged.has_value());
  // Left of the second tab's middle: it lands there, the tabs between shift down.
  const float end = strip_left() + tab_width("one.vesk") + tab_width("two.vesk") / 2 - 5;
  motion(end, y);
  release(end, y);
  EXPECT_EQ(title(0), "two.vesk");
  EXPECT_EQ(title(1), "one.vesk");
  EXPECT_EQ(app.docs.tabs.active_index(), 1u);
  EXPECT_FALSE(app.workbench.tab_strip.dragged.has_value());
}

TEST_F(ChromeTest, SplittersStayWithinTheirLimits) {
  app.project.project_root = dir.path();
  app.chrome.sidebar_open = true;
  app.chrome.story_panel_open = true;
  app.chrome.story_panel_width = 300;
  place_panel_frames(app.chrome, app.project, app.timers, 1600, 1000);
  const float edge = app.chrome.sidebar_frame.rect.x + app.chrome.sidebar_frame.rect.width;
  struct Case {
    float to;
    std::int32_t width;
  };
  for (const Case c : {Case{edge + 1000, 600}, Case{10, 100}, Case{48 + 320.7f, 320}}) {
    SCOPED_TRACE(c.to);
    const float from = app.chrome.sidebar_frame.rect.x + app.chrome.sidebar_frame.rect.width;
    press(from + 4, 300);
    ASSERT_TRUE(app.input.pointer.splitter.has_value());
    motion(c.to, 300);
    release(c.to, 300);
    EXPECT_EQ(app.chrome.sidebar_width, c.width);
    const geometry::Rect& sidebar = app.chrome.sidebar_frame.rect;
    EXPECT_FLOAT_EQ(app.chrome.editor_frame.rect.x, sidebar.x + sidebar.width);
  }
  const float right = app.chrome.right_panel_frame.rect.x;
  press(right - 5, 300);
  motion(200, 300);
  release(200, 300);
  EXPECT_FLOAT_EQ(app.chrome.story_panel_width, 600);
  EXPECT_FLOAT_EQ(app.chrome.right_panel_frame.rect.x + app.chrome.right_panel_frame.rect.width, 1600 - 48);
  EXPECT_FALSE(splitter_hit(app.chrome, right - 200).has_value());
}

TEST_F(ChromeTest, ActivityBarsOpenSettingsAndToggleTheRightPanel) {
  press(20, 50);  // Files without a project: nothing
  release(20, 50);
  EXPECT_FALSE(app.chrome.sidebar_open);
  click(20, app.chrome.window_height - 60 + 10);
  EXPECT_TRUE(app.workbench.settings.open);
  app.workbench.settings.open = false;

  app.project.project_root = dir.path();
  const float strip = app.chrome.window_width - 48;
  app.chrome.right_panel_view = project::RightPanelView::flow_graph;
  click(strip + 20, 50);  // Story: switches the view and opens the panel
  EXPECT_TRUE(app.chrome.story_panel_open);
  EXPECT_EQ(app.chrome.right_panel_view, project::RightPanelView::story);
  click(strip + 20, 50);  // the view already shown: closes it
  EXPECT_FALSE(app.chrome.story_panel_open);
  click(strip + 20, 50);
  EXPECT_TRUE(app.chrome.story_panel_open);
  motion(strip + 20, 160);  // the flow graph's icon, as the bar's drawing numbers it
  EXPECT_EQ(app.workbench.activity_hover, 8);
  motion(20, 50);
  EXPECT_EQ(app.workbench.activity_hover, 0);
}

}  // namespace chrome_hit_test
}  // namespace bh::app

namespace bh::app {
namespace chrome_hit_test {

class FindBarTest : public PointerFixture {
 protected:
  void SetUp() override {
    PointerFixture::SetUp();
    show_text("aa Aa aa");
    editor::FindState& find = app.editor_pane.editor.find;
    find.open = true;
    find.needle.text = "aa";
    editor::refresh_matches(find, app.editor_pane.editor.buffer->lines());
  }
  // The bar's geometry in the fixed interface font: em 7.
  float bar_x() const { return app.chrome.editor_frame.rect.x; }
  float bar_y() const { return app.chrome.editor_frame.rect.y + 36; }
  float buttons_x() const {
    const float field = app.chrome.editor_frame.rect.width - 23 * 7 - 32;
    return bar_x() + 8 + field + 8 + 6 * 7 + 8 * 7;
  }
  ui::FindBarLayout bar(bool replace_row) const {
    return ui::find_bar_layout(bar_x(), bar_y(), app.chrome.editor_frame.rect.width, 7, 20, replace_row);
  }
};

TEST_F(FindBarTest, ButtonsStepThroughTheMatchesAndTogglesRefreshThem) {
  editor::FindState& find = app.editor_pane.editor.find;
  ASSERT_EQ(find.matches.size(), 3u);  // "Aa" matches without case
  const float y = bar_y() + 14;
  click(buttons_x() + 21, y);  // next
  EXPECT_EQ(find.current, 1u);
  click(buttons_x() + 20.9f, y);  // still previous
  click(buttons_x(), y);
  EXPECT_EQ(find.current, 2u);  // wrapped from 0 to the last
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().caret(), (editor::TextPosition{0, 8}));
  click(buttons_x() - 8 * 7 - 6 * 7, y);  // match case
  EXPECT_TRUE(find.case_sensitive);
  EXPECT_EQ(find.matches.size(), 2u);
  motion(buttons_x() + 43, y);
  EXPECT_EQ(find.hovered_button, 2);
  const auto tip = find_bar_tooltip(find, bar(false));
  ASSERT_TRUE(tip.has_value());
  EXPECT_EQ(tip->text, "Close");
  click(bar_x() + 8 + 4 + 7 * 1 + 1, y);  // on the field, right of its first character's middle
  EXPECT_TRUE(find.focus);
  EXPECT_EQ(find.needle.caret, 1u);
  click(buttons_x() + 43, y);
  EXPECT_FALSE(find.open);
}

// A click in the text takes the keys from the bar, as the caret it places says: the next
// key undoes the bar's Replace All and typed text goes into the document, not the needle.
TEST_F(FindBarTest, AClickInTheTextTakesTheKeysFromTheBar) {
  editor::FindState& find = app.editor_pane.editor.find;
  click(bar_x() + 8 + 4 + 7 * 2, bar_y() + 14);  // the needle's field
  ASSERT_TRUE(find.focus);
  find.replace_row = true;
  find.replacement.set_text("b");
  run_find_bar_code({app.renderer.get(), app.docs, app.editor_pane, app.workbench, app.chrome.editor_frame},
                    FIND_REPLACE_ALL);
  ASSERT_EQ(testing::text_of(app), "b b b");
  lay_out();
  const geometry::Rect text = editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor);
  click(static_cast<float>(text.x + text.width / 2), static_cast<float>(text.y + 100));  // below the line: its end
  EXPECT_FALSE(find.focus);
  testing::press(app, "ctrl+z");
  EXPECT_EQ(testing::text_of(app), "aa Aa aa");
  testing::type_text(app, "!");
  EXPECT_NE(testing::text_of(app).find('!'), std::string::npos) << testing::text_of(app);
  EXPECT_EQ(find.needle.text, "aa");
}

// Every control's tooltip opens below the bar: with the replace row shown, those of the
// top row open below it too, never over the Replace and Replace All buttons.
TEST_F(FindBarTest, TooltipsNeverCoverTheReplaceRow) {
  editor::FindState& find = app.editor_pane.editor.find;
  find.replace_row = true;
  const ui::FindBarLayout laid_out = bar(true);
  for (std::uint8_t id = 0; id < 7; ++id) {
    SCOPED_TRACE(static_cast<int>(id));
    find.hovered_button = id;
    const std::optional<TooltipTarget> tip = find_bar_tooltip(find, laid_out);
    ASSERT_TRUE(tip.has_value());
    ui::Tooltip tooltip;
    tooltip.anchor_x = tip->x;
    tooltip.anchor_y = tip->y;
    tooltip.anchor_width = tip->width;
    tooltip.anchor_height = tip->height;
    const geometry::Rect shown = ui::place_tooltip(tooltip, 80, 24, 1000, 700);
    EXPECT_GE(shown.y, bar_y() + 2 * ui::FIND_ROW_HEIGHT);
  }
}

}  // namespace chrome_hit_test
}  // namespace bh::app

namespace bh::app {
namespace chrome_hit_test {

class ContextMenuTest : public PointerFixture {
 protected:
  void right_click(float x, float y) {
    button(true, x, y, 1, 3);
    button(false, x, y, 1, 3);
  }
  std::string first_item() const {
    const auto& items = app.overlays.context_menu.items;
    return items.empty() ? std::string() : std::string(items.front().label);
  }
};

TEST_F(ContextMenuTest, ARightPressOpensTheMenuOfWhatLiesUnderIt) {
  show_text("line\n");
  // In the gutter, even with no symbol index: the bookmark menu.
  const geometry::Rect text = editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor);
  right_click(static_cast<float>(text.x) + 14, static_cast<float>(text.y) + 20);
  ASSERT_TRUE(app.overlays.context_menu.open);
  EXPECT_EQ(first_item(), "Toggle Bookmark");
  app.overlays.context_menu.open = false;
  right_click(static_cast<float>(text.x) + 10 + 56 + 12, static_cast<float>(text.y) + 20);
  EXPECT_EQ(first_item(), "Cut");
  EXPECT_FALSE(app.project.speaker_target.has_value());
  app.overlays.context_menu.open = false;
  right_click(app.chrome.editor_frame.rect.x + 20, app.chrome.editor_frame.rect.y + 18);  // the tab
  EXPECT_EQ(first_item(), "Close");
  EXPECT_EQ(app.docs.tab_menu_target, 0u);
}

TEST_F(ContextMenuTest, ARightPressOnATreeRowSelectsItAlone) {
  app.project.project_root = dir.path();
  app.chrome.sidebar_open = true;
  place_panel_frames(app.chrome, app.project, app.timers, 1000, 700);
  app.project.file_tree.rows = {{"a.vesk", dir.file("a.vesk"), 0, false, false},
                        {"b.vesk", dir.file("b.vesk"), 0, false, false},
                        {"c.vesk", dir.file("c.vesk"), 0, false, false}};
  app.project.file_tree.marked = {0, 2};
  const float row_two = app.chrome.sidebar_frame.rect.y + 1 + 44 + 2 * 20 + 5;
  right_click(100, row_two);
  ASSERT_TRUE(app.overlays.context_menu.open);
  EXPECT_EQ(first_item(), "New File");
  EXPECT_EQ(app.project.file_tree.marked, (std::vector<std::size_t>{2}));
  EXPECT_EQ(app.project.file_menu_target, dir.file("c.vesk"));
  ASSERT_EQ(app.overlays.context_menu.items.size(), 11u);
  EXPECT_TRUE(app.overlays.context_menu.items[2].separator);
}

}  // namespace chrome_hit_test
}  // namespace bh::app

namespace bh::app {
namespace chrome_hit_test {

class WelcomePointerTest : public PointerFixture {
 protected:
  ui::WelcomeLayout layout() {
    lay_out_views(app);
    return app.workbench.layouts.welcome;
  }
};

TEST_F(WelcomePointerTest, HoverAndPressesOnTheButtonsAndCards) {
  app.project.recent_projects.rows = {{"Moor", "", dir.file("moor"), 0, false},
                                      {"Gull", "", dir.file("gull"), 0, false}};
  const ui::WelcomeLayout l = layout();
  motion(l.x - 14, l.buttons[2].y + 31.9f);  // the buttons reach 14 past the column
  EXPECT_EQ(app.workbench.welcome_button, ui::WelcomeTarget::take_tour);
  EXPECT_EQ(app.input.cursor_set, PointerCursor::hand);
  motion(l.x + 5, l.cards[1].y + 5);
  ASSERT_TRUE(app.project.recent_projects.hover.has_value());
  EXPECT_EQ(app.project.recent_projects.hover->row, 1u);
  EXPECT_EQ(app.workbench.welcome_button, ui::WelcomeTarget::none);
  click(l.x - 10, l.buttons[2].y + 5);
  EXPECT_TRUE(app.overlays.tour.active);
  app.overlays.tour.active = false;
  // The remove button drops the project from recents.json and reloads the list from it.
  click(l.remove_button(0).x + 5, l.remove_button(0).y + 5);
  EXPECT_TRUE(app.project.recent_projects.rows.empty());
  EXPECT_TRUE(app.project.recent_projects.loaded);
}

}  // namespace chrome_hit_test
}  // namespace bh::app
