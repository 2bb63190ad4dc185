// Word wrap, the panel rectangles, the editor's text rectangle, display rows and ordered
// selections.

#include "ui/text_layout.h"

#include <gtest/gtest.h>

#include "support/ui_recording.h"

namespace bh::ui {
namespace text_layout_test {

TEST(TextWrapBreak, BreaksAfterTheLastSpaceOrBeforeTheCharacterThatDoesNotFit) {
  test::RecordingUi ui;
  render::GlyphAtlas* atlas = ui.renderer().atlases[render::SLOT_UI].get();  // 7 points a character
  struct Case {
    std::string_view text;
    float width;
    std::size_t expected;
  };
  const Case cases[] = {
      {"hello world", 8 * 7, 5},  // room for the first word, the space and two letters
      {"abcdefgh", 3 * 7, 3},     // no space: before the fourth letter
      {"abcdefgh", 100, 8},       // everything fits
      {"abcdefgh", 3, 1},         // one character wider than the row still takes it
      {"a\xc3\xa9" "bc", 2.5f * 7, 3},  // a break never falls inside a character
      {"", 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_wrap_break(atlas, c.text, 0, c.text.size(), c.width), c.expected);
  }
  // From a start inside the text, and without an atlas.
  EXPECT_EQ(text_wrap_break(atlas, "hello world again", 6, 17, 7 * 7), 11u);
  EXPECT_EQ(text_wrap_break(nullptr, "hello world", 0, 11, 1), 11u);
}

TEST(TextWrapBreak, CountsKerningBetweenCharacters) {
  test::RecordingUi ui;
  // Kerning is read when the atlas is made, so a fresh atlas with the pair.
  auto font = std::make_unique<render::testing::FixedFont>();
  font->advance_pixels = 10;
  font->kerning_pairs[{U'A', U'V'}] = -4;
  std::vector<std::unique_ptr<platform::Font>> chain;
  chain.push_back(std::move(font));
  ASSERT_TRUE(render::atlas_create_with_fonts(ui.renderer(), render::SLOT_UI, std::move(chain), 15).ok());
  render::GlyphAtlas* atlas = ui.renderer().atlases[render::SLOT_UI].get();
  EXPECT_EQ(text_wrap_break(atlas, "AVAV", 0, 4, 36), 4u);  // 10 + 6 + 10 + 6 = 32 fits
  EXPECT_EQ(text_wrap_break(atlas, "AAAA", 0, 4, 36), 3u);
}

TEST(TourTextRows, BreakAtTheLastSpaceAsTheCardHeightCountsThem) {
  test::RecordingUi ui;  // 7 points a character: 50 fit in 352
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"", {""}},
      {"short", {"short"}},
      {std::string(40, 'a') + " " + std::string(20, 'b'), {std::string(40, 'a'), std::string(20, 'b')}},
      {std::string(60, 'x'), {std::string(50, 'x'), std::string(10, 'x')}},  // no space: before the 51st
      {"Let's walk through the main areas of the interface and the editor, then stop.",
       {"Let's walk through the main areas of the interface", "and the editor, then stop."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> rows;
    for (const TextRow& row : tour_text_rows(ui.renderer(), c.text)) rows.push_back(c.text.substr(row.start, row.end - row.start));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(rows.size(), render::measure_multiline_text(ui.renderer(), c.text));
  }
}

TEST(PanelLayout, PlacesThePanelsBetweenTheBars) {
  const PanelLayout layout = panel_layout(1000, 700, 250, 0);
  EXPECT_EQ(layout.sidebar, (geometry::Rect{48, 36, 250, 640}));
  EXPECT_EQ(layout.editor, (geometry::Rect{298, 36, 654, 640}));
  EXPECT_EQ(layout.right_panel, (geometry::Rect{952, 36, 0, 640}));
  const PanelLayout both = panel_layout(1600, 1000, 0, 400);
  EXPECT_EQ(both.editor, (geometry::Rect{48, 36, 1104, 940}));
  EXPECT_EQ(both.right_panel, (geometry::Rect{1152, 36, 400, 940}));
}

// A window too narrow for both panels keeps the editor 200 points wide: the right-hand
// panel narrows first, then the sidebar; nothing overlaps and every width stays positive.
TEST(PanelLayout, TheEditorKeepsItsWidthByNarrowingThePanels) {
  struct Case {
    std::int32_t window, sidebar, right;
    std::int32_t shown_sidebar, shown_right;
  };
  const Case cases[] = {
      {1100, 250, 600, 250, 554},  // the right-hand panel gives what is missing
      {900, 250, 600, 250, 354},
      {640, 0, 600, 0, 344},
      {640, 600, 300, 344, 0},     // then the sidebar
      {1200, 250, 600, 250, 600},  // room for all three
      {200, 250, 600, 0, 0},       // narrower than the bars: no panel at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.window << " " << c.sidebar << " " << c.right);
    const PanelLayout layout = panel_layout(c.window, 600, c.sidebar, c.right);
    EXPECT_EQ(layout.sidebar.width, c.shown_sidebar);
    EXPECT_EQ(layout.right_panel.width, c.shown_right);
    EXPECT_EQ(layout.editor.x, 48 + c.shown_sidebar);
    EXPECT_EQ(layout.right_panel.x, layout.editor.x + layout.editor.width);
    EXPECT_EQ(layout.right_panel.x + layout.right_panel.width, c.window - 48);
    EXPECT_GE(layout.editor.width, std::min(MIN_EDITOR_WIDTH, c.window - 96));
  }
}

TEST(EditorContentRect, LiesBelowTheTabStripAndTheFindBar) {
  const geometry::Rect area{298, 36, 654, 640};
  EXPECT_EQ(editor_content_rect(area, 0, find_bar_height(false, false)), (geometry::Rect{298, 72, 654, 604}));
  EXPECT_EQ(editor_content_rect(area, 1, find_bar_height(true, false)), (geometry::Rect{299, 101, 652, 574}));
  // The replace row too: 92 points plus the border below the area's top.
  EXPECT_EQ(editor_content_rect(area, 2, find_bar_height(true, true)).y, 36 + 92 + 2);
}

TEST(VisualRowOf, CountsWrapRowsAndFoldsAndClampsPastTheEnd) {
  std::vector<editor::TextLine> lines(20, editor::TextLine{"short"});
  lines[10] = editor::TextLine(std::string(100, 'x'));  // wraps at 40 and 80 with 40 one-point cells
  editor::LineLayout layout;
  editor::rebuild_line_layout(layout, lines, 40, 1);
  ASSERT_EQ(layout.wrap_breaks(10).size(), 2u);
  const std::uint64_t first = layout.first_rows()[10];
  EXPECT_EQ(visual_row_of(layout, 10, 80), first + 2);
  EXPECT_EQ(visual_row_of(layout, 10, 79), first + 1);
  editor::add_fold(layout, 2, 6, lines);
  EXPECT_EQ(visual_row_of(layout, 4, 3), visual_row_of(layout, 2, 0));
  EXPECT_EQ(visual_row_of(layout, 7, 0), visual_row_of(layout, 2, 0) + 1);
  EXPECT_EQ(visual_row_of(layout, 20, 0), layout.first_rows().back());
  EXPECT_EQ(visual_row_of(editor::LineLayout{}, 3, 0), 0u);
}

TEST(SelectionRange, OrdersAnchorAndCaret) {
  editor::Cursor cursor;
  EXPECT_FALSE(selection_range(cursor).has_value());
  cursor.set_caret({3, 2});
  cursor.set_anchor({3, 5});
  EXPECT_EQ(selection_range(cursor), (SelectionRange{{3, 2}, {3, 5}}));
  cursor.set_anchor({1, 9});
  EXPECT_EQ(selection_range(cursor), (SelectionRange{{1, 9}, {3, 2}}));
  cursor.anchor_column.reset();  // half an anchor is none
  EXPECT_FALSE(selection_range(cursor).has_value());
}

}  // namespace text_layout_test
}  // namespace bh::ui
