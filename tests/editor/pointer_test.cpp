// Mouse presses in the text and in the gutter, after the application mapped the point.
#include <gtest/gtest.h>

#include "editor/pointer.h"
#include "key_script.h"

namespace bh::editor {
namespace pointer_test {

using testing::TestView;

TEST(Pointer, ClickPlacesExtendsOrAddsACaret) {
  TestView t(false);
  t.load("ab|cd\nefgh");
  // The result tells whether the click opened a fold; placing or extending a caret gives false.
  EXPECT_FALSE(click_place_cursor(t.view, {1, 2}, false, /*extend=*/true, /*add=*/false));
  EXPECT_EQ(t.buffer.primary().anchor(), (TextPosition{0, 2})) << "Shift-click selects from the old caret";
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{1, 2}));

  // The first call adds a second caret beside the primary, and the second call finds one already
  // at that spot, so the count stays at 2.
  click_place_cursor(t.view, {0, 1}, false, false, /*add=*/true);
  click_place_cursor(t.view, {0, 1}, false, false, /*add=*/true);
  EXPECT_EQ(t.buffer.cursors().size(), 2u) << "a Ctrl-click where a caret stands adds nothing";

  click_place_cursor(t.view, {9, 99}, false, false, false);
  EXPECT_EQ(t.buffer.cursors().size(), 1u) << "a plain click keeps only the primary";
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{1, 4})) << "a point past the text lands at its end";
  EXPECT_TRUE(t.view.drag_selecting);
  editor_mouse_release(t.view);
  EXPECT_FALSE(t.view.drag_selecting);
  EXPECT_FALSE(t.buffer.primary().has_selection()) << "a click without a drag leaves no selection";

  click_place_cursor(t.view, {0, 0}, false, false, false);
  // The press put the anchor at column 0. Moving only the caret stands in for the drag, and the
  // release must then find the two ends apart and leave them alone.
  t.buffer.primary().set_caret({0, 3});  // the drag moved the caret
  editor_mouse_release(t.view);
  EXPECT_EQ(t.buffer.primary().anchor(), (TextPosition{0, 0})) << "a drag keeps its selection";
}

TEST(Pointer, AClickOnAFoldPlaceholderOpensTheFold) {
  TestView t(false);
  t.load("|a {\nb\n}\nc");
  add_fold(t.view.layout, 0, 2, t.buffer.lines());
  ASSERT_TRUE(t.view.layout.is_hidden(1));
  EXPECT_TRUE(click_place_cursor(t.view, {0, 3}, /*on_fold_placeholder=*/true, false, false));
  EXPECT_FALSE(t.view.layout.is_hidden(1));
  // The placeholder flag alone is not enough: with no fold left on the line, the click is handled
  // as an ordinary one.
  EXPECT_FALSE(click_place_cursor(t.view, {0, 3}, true, false, false)) << "no fold there any more: the caret moves";
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{0, 3}));
}

TEST(Pointer, GutterFoldsRunsAndSelects) {
  TestView t(false);
  t.load("|bough intro {\n  x\n}\ntail");
  t.view.foldable = {{0, 2}};
  retokenize_document(t.view.tokens, t.buffer);
  const float cell = 10;
  const float gutter = static_cast<float>(gutter_cells(true, t.buffer.line_count())) * cell;  // 7 cells
  // With 7 cells of width 10 the gutter is 70 wide, so this is x = 65, the middle of the seventh
  // cell.
  const float last_cell = gutter - cell / 2;

  EXPECT_TRUE(gutter_click(t.view, 0, last_cell, cell, false)) << "the last cell folds";
  EXPECT_TRUE(t.view.layout.is_hidden(1));
  EXPECT_TRUE(gutter_click(t.view, 0, last_cell, cell, false)) << "and on a folded header unfolds";
  EXPECT_FALSE(t.view.layout.is_hidden(1));

  // The selection runs from column 0 to 4, the whole of "tail" without its line feed.
  EXPECT_FALSE(gutter_click(t.view, 3, last_cell, cell, false));
  EXPECT_EQ(t.buffer.primary().anchor(), (TextPosition{3, 0})) << "no foldable range there: the line is selected";
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{3, 4}));

  EXPECT_FALSE(gutter_click(t.view, 0, cell, cell, /*alt=*/true));
  ASSERT_TRUE(t.view.run_request);
  EXPECT_EQ(t.view.run_request->line, 0u);
  EXPECT_TRUE(t.view.run_request->test) << "Alt asks for a test run";
  // Cleared so that the next check cannot be met by the request left from this click.
  t.view.run_request.reset();
  EXPECT_FALSE(gutter_click(t.view, 1, cell, cell, false));
  EXPECT_FALSE(t.view.run_request) << "a line without a bough head selects instead";
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{1, 3}));
}

}  // namespace pointer_test
}  // namespace bh::editor
