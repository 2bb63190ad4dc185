// The editor pane under the pointer: text positions on the cell grid, the regions of the
// pane, the gutter's width, presses that place, extend and add carets, a drag selection,
// and the wheel.

#include "app/input/editor_pointer.h"

#include <gtest/gtest.h>

#include "analysis/project_analysis.h"
#include "app/input/chrome_hit.h"
#include "app/pointer_fixture.h"
#include "app/workspace/projects.h"
#include "app/loop/tick.h"

namespace bh::app {
namespace editor_pointer_test {

using testing::PointerFixture;

class EditorPointerTest : public PointerFixture {
 protected:
  // The left edge of the text and the top of row `row`, with a gutter of `gutter` cells.
  float text_x(float cells, float gutter = 7) const {
    return static_cast<float>(editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor).x) + 10 + gutter * 8 + cells * 8;
  }
  float row_y(float row) const { return static_cast<float>(editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor).y) + 10 + row * 18 + 9; }
  editor::TextPosition caret() const { return app.editor_pane.editor.buffer->primary().caret(); }
};

TEST_F(EditorPointerTest, PointsMapToBytesOnTheCellGrid) {
  show_text(
      "\xC3\xA9"
      "a\n\tb\nlast");
  struct Case {
    float cells;
    float row;
    editor::TextPosition expected;
  };
  const Case cases[] = {
      {0.49f, 0, {0, 0}},                   // left half of "é"
      {0.5f, 0, {0, 2}},                    // its right half: after the two bytes
      {1.2f, 0, {0, 2}},                    // left of "a"'s middle
      {1.6f, 0, {0, 3}},                    // past it: the line's end
      {-3, 0, {0, 0}},                      // in the gutter: the row's first column
      {1.99f, 1, {1, 0}},                   // the tab is 4 cells: its left half
      {2.06f, 1, {1, 1}},                   // beyond 16 points into it: after the tab
      {9, 1, {1, 2}},     {0, 40, {2, 0}},  // below the last row: the last line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cells << " cells, row " << c.row);
    const EditorHit pane = editor_hit(app.renderer.get(), app.docs, app.editor_pane, app.workbench);
    const auto hit = editor_point_position(pane, text_x(c.cells), row_y(c.row));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, c.expected);
  }
}

TEST_F(EditorPointerTest, RegionsOfThePaneAndTheGutterWidth) {
  std::string many;
  for (int i = 0; i < 9998; ++i) many += "x\n";
  show_text(many + "x");  // 9,999 lines: a gutter of 7 cells
  const geometry::Rect rect = editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor);
  EXPECT_EQ(editor_region_at(app.workbench.layouts.editor_pane, text_x(-0.5f), row_y(1)), EditorRegion::gutter);
  EXPECT_EQ(editor_region_at(app.workbench.layouts.editor_pane, text_x(0.5f), row_y(1)), EditorRegion::text);
  EXPECT_EQ(editor_region_at(app.workbench.layouts.editor_pane, text_x(1), static_cast<float>(rect.y) + 9), EditorRegion::top_margin);
  EXPECT_EQ(editor_region_at(app.workbench.layouts.editor_pane, text_x(1), static_cast<float>(rect.y + rect.height) - 24), EditorRegion::status_line);
  app.editor_pane.editor.minimap = true;
  lay_out();
  EXPECT_EQ(editor_region_at(app.workbench.layouts.editor_pane, static_cast<float>(rect.x + rect.width) - 32, row_y(1)), EditorRegion::minimap);

  editor::buffer_insert(*app.editor_pane.editor.buffer, "\nx");  // 10,000 lines: 8 cells
  lay_out();
  EXPECT_EQ(editor_region_at(app.workbench.layouts.editor_pane, text_x(0.5f), row_y(1)), EditorRegion::gutter);
  app.editor_pane.editor.vim.line_numbers = config::VimLineNumbers::none;  // 4 cells
  lay_out();
  EXPECT_EQ(editor_region_at(app.workbench.layouts.editor_pane, text_x(-2.5f), row_y(1)), EditorRegion::text);
}

TEST_F(EditorPointerTest, PressesPlaceExtendAndDragTheSelection) {
  show_text("alpha beta\ngamma");
  click(text_x(2), row_y(0));
  EXPECT_EQ(caret(), (editor::TextPosition{0, 2}));
  EXPECT_FALSE(app.editor_pane.editor.buffer->primary().has_selection());

  press(text_x(6), row_y(0));
  motion(text_x(3), row_y(1));
  release(text_x(3), row_y(1));
  const editor::Cursor& cursor = app.editor_pane.editor.buffer->primary();
  EXPECT_EQ(cursor.caret(), (editor::TextPosition{1, 3}));
  ASSERT_TRUE(cursor.has_selection());
  EXPECT_EQ(*cursor.anchor(), (editor::TextPosition{0, 6}));
  EXPECT_EQ(app.input.keyboard_focus, FocusedPanel::editor);
}

TEST_F(EditorPointerTest, TheWheelScrollsThreeLinesPerUnitWithinTheDocument) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line\n";
  show_text(text);
  const float x = text_x(2), y = row_y(3);
  wheel(x, y, -1);  // towards the end of the document
  EXPECT_FLOAT_EQ(app.chrome.editor_frame.scroll, 3 * 18);
  wheel(x, y, 2);
  EXPECT_FLOAT_EQ(app.chrome.editor_frame.scroll, 0);
  // The frame records the inset above the text, which the wheel takes off the viewport.
  app.chrome.editor_frame.top_inset = static_cast<float>(editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor).y) - app.chrome.editor_frame.rect.y;
  wheel(x, y, -1000);
  const float viewport = app.chrome.editor_frame.rect.height - app.chrome.editor_frame.top_inset;
  EXPECT_FLOAT_EQ(app.chrome.editor_frame.scroll, 201 * 18 - viewport + 44) << "past the rows by the text's margins";
  EXPECT_TRUE(app.input.pointer.scrolled);
  // So the last row is in view: revealing the caret there scrolls no further.
  const float end = app.chrome.editor_frame.scroll;
  app.editor_pane.editor.buffer->primary().set_caret({200, 0});
  reveal_caret(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.renderer.get());
  EXPECT_FLOAT_EQ(app.chrome.editor_frame.scroll, end);
}

TEST_F(EditorPointerTest, APressTakesTheHoverPopupDown) {
  const std::string root = dir.path() + "/p";
  bh::test::write_text_file(root + "/.brackle/project.json", R"({"name": "p"})");
  open_project(app, root, root);
  show_text("var gold = 1\n");
  analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
  ASSERT_NE(analysis, nullptr);
  analysis::HoverInfo& hover = analysis->hover();
  const auto shown = [&] {
    hover.lines = {{"gold: number", {}}};
    hover.state = analysis::HoverState::shown;
  };
  app_tick(app, 1000);
  shown();
  app_tick(app, 1016);
  ASSERT_EQ(hover.state, analysis::HoverState::shown) << "nothing else takes it down";
  click(text_x(1), row_y(0));
  app_tick(app, 1032);
  EXPECT_NE(hover.state, analysis::HoverState::shown);
  app.services.analysis->join_workers();
}

TEST_F(EditorPointerTest, PointerShapeFollowsWhatLiesUnderIt) {
  show_text("=== start {\n}\n");
  motion(text_x(3), row_y(1));
  EXPECT_EQ(app.input.cursor_set, PointerCursor::text);
  motion(text_x(-6.5f), row_y(1));  // the gutter, no marker on this line
  EXPECT_EQ(app.input.cursor_set, PointerCursor::arrow);
}

}  // namespace editor_pointer_test
}  // namespace bh::app

namespace bh::app {
namespace editor_pointer_test {

TEST_F(EditorPointerTest, StatusLineLinksTakeThePress) {
  show_text("line\n");
  const geometry::Rect rect = editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor);
  const float status_y = static_cast<float>(rect.y + rect.height) - 24;
  ui::EditorPaneState& pane = app.workbench.editor_pane;
  pane.diagnostic_region = ui::StatusRegion{{400, status_y, 16, 24}, "Unknown name", 0};
  click(416, status_y + 10);  // the right edge is outside
  EXPECT_FALSE(app.editor_pane.editor.active_clipboard().read_text().has_value());
  click(415.5f, status_y + 10);
  EXPECT_EQ(app.editor_pane.editor.active_clipboard().read_text(), "Unknown name");
  pane.keymap_error_region = ui::StatusRegion{{100, status_y, 200, 24}, {}, 7};
  click(150, status_y + 5);
  EXPECT_EQ(app.editor_pane.editor.pending.take(), editor::QueuedCommand(editor::PendingCommand::edit_vimrc, 7));
}

}  // namespace editor_pointer_test
}  // namespace bh::app
