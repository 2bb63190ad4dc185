#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/line_layout.h"
#include "editor_fixtures.h"

namespace bh::editor {
namespace {

using Breaks = std::vector<std::uint64_t>;

std::vector<TextLine> lines_from(std::vector<std::string> texts) {
  std::vector<TextLine> lines;
  for (std::string& text : texts) lines.push_back(TextLine{std::move(text)});
  return lines;
}

Breaks breaks_of(const LineLayout& layout, std::uint64_t line) {
  auto breaks = layout.wrap_breaks(line);
  return Breaks(breaks.begin(), breaks.end());
}

TEST(LineLayout, WrapBreaks) {
  struct Case {
    const char* name;
    std::string text;
    float width;
    Breaks breaks;
  };
  const std::string letters(25, 'x');
  const Case cases[] = {
      {"after the last blank that fits", "aaaa bbbb cccc", 60, {5, 10}},
      {"a blank exactly at the edge still fits", "aaaa bbbb cccc", 100, {10}},
      {"no blank: before the byte that does not fit", letters, 100, {10, 20}},
      {"no blank, narrow", letters, 60, {6, 12, 18, 24}},
      {"a tab is tab_width cells", "\tab", 50, {1}},
      {"a two-byte character is one cell", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 30, {6}},
      {"a row holds at least one cell", "\tx", 10, {1}},
      {"no width: no wrapping", letters, 0, {}},
      {"fits exactly", "xxxxxx", 60, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineLayout layout;
    layout.tab_width = 4;
    auto lines = lines_from({c.text});
    rebuild_line_layout(layout, lines, c.width, 10);
    EXPECT_EQ(breaks_of(layout, 0), c.breaks);
    EXPECT_EQ(layout.row_count(), c.breaks.size() + 1);
  }
}

TEST(LineLayout, CollapsedSpanMeasuresOnlyItsFirstByte) {
  // Five letters, an 18-byte stamp, five letters: 11 cells fit in 11 cells.
  std::string text = "abcde@ABCDEFGH-12345678fghij";
  auto lines = lines_from({text, text});
  CollapsedSpan spans[] = {{1, 5, 18}};
  LineLayout layout;
  rebuild_line_layout(layout, lines, 110, 10, spans);
  EXPECT_FALSE(breaks_of(layout, 0).empty());
  EXPECT_TRUE(breaks_of(layout, 1).empty());
}

TEST(LineLayout, FirstRowsCountWrappedRowsAndSkipHiddenLines) {
  auto lines = lines_from({"head", "xxxxxxxxxxxxxxx", "body", "body", "tail"});
  LineLayout layout;
  rebuild_line_layout(layout, lines, 100, 10);
  EXPECT_EQ(layout.first_rows(), (Breaks{0, 1, 3, 4, 5, 6}));
  add_fold(layout, 0, 3, lines);
  EXPECT_TRUE(layout.is_hidden(1));
  EXPECT_TRUE(layout.is_hidden(3));
  EXPECT_FALSE(layout.is_hidden(0));
  EXPECT_FALSE(layout.is_hidden(4));
  EXPECT_EQ(layout.first_rows(), (Breaks{0, 1, 1, 1, 1, 2}));
  EXPECT_EQ(display_row_of(layout, {2, 3}), 0u);
  EXPECT_EQ(display_row_of(layout, {4, 1}), 1u);
}

TEST(LineLayout, DisplayRowOfAWrappedLine) {
  auto lines = lines_from({"a", "aaaa bbbb cccc"});
  LineLayout layout;
  rebuild_line_layout(layout, lines, 60, 10);
  EXPECT_EQ(display_row_of(layout, {1, 4}), 1u);
  EXPECT_EQ(display_row_of(layout, {1, 5}), 2u);  // a caret at a break starts the next row
  EXPECT_EQ(display_row_of(layout, {1, 14}), 3u);
}

TEST(LineLayout, ChangingTheLineCountDropsEveryFold) {
  TextBuffer buffer;
  testing::load_text(buffer, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
  LineLayout layout;
  rebuild_line_layout(layout, buffer.lines(), 0, 10);
  add_fold(layout, 3, 8, buffer.lines());
  for (std::uint64_t line = 4; line <= 8; ++line) EXPECT_TRUE(layout.is_hidden(line));
  EXPECT_FALSE(layout.is_hidden(3));

  // An edit on one line keeps the folds.
  buffer.primary() = testing::caret_at(0, 1);
  ASSERT_TRUE(buffer_insert(buffer, "x").ok());
  layout.note_buffer_change(buffer.line_count());
  ensure_line_layout(layout, buffer.lines());
  EXPECT_TRUE(layout.is_hidden(5));

  // A new line anywhere opens them all, even when the layout is read only later.
  ASSERT_TRUE(buffer_insert(buffer, "\n").ok());
  layout.note_buffer_change(buffer.line_count());
  EXPECT_TRUE(layout.folds().empty());
  ensure_line_layout(layout, buffer.lines());
  EXPECT_FALSE(layout.is_hidden(5));
  EXPECT_EQ(layout.row_count(), 11u);
}

TEST(LineLayout, StaleLayoutIsRebuiltOnceWhenRead) {
  auto lines = lines_from({"short", "xxxxxxxxxxxxxxx"});
  LineLayout layout;
  rebuild_line_layout(layout, lines, 100, 10);
  EXPECT_FALSE(layout.stale());
  lines[0].text = std::string(30, 'y');
  layout.note_buffer_change(lines.size());
  EXPECT_TRUE(layout.stale());
  ensure_line_layout(layout, lines);
  EXPECT_FALSE(layout.stale());
  EXPECT_EQ(breaks_of(layout, 0), (Breaks{10, 20}));
  EXPECT_EQ(layout.row_count(), 5u);
}

TEST(Folding, FoldAndUnfoldAtTheCaret) {
  auto lines = lines_from(std::vector<std::string>(12, "x"));
  const FoldRange foldable[] = {{1, 10}, {2, 6}, {3, 5}, {3, 5}};
  LineLayout layout;
  rebuild_line_layout(layout, lines, 0, 10);

  fold_at_cursor(layout, foldable, 4, lines);  // the innermost range around the caret
  EXPECT_EQ(layout.fold_end(3), 5u);
  fold_at_cursor(layout, foldable, 4, lines);  // folded already: nothing
  EXPECT_EQ(layout.folds().size(), 1u);
  fold_at_cursor(layout, foldable, 11, lines);  // no range: nothing
  EXPECT_EQ(layout.folds().size(), 1u);
  fold_at_cursor(layout, foldable, 2, lines);
  EXPECT_EQ(layout.fold_end(2), 6u);

  // The caret on a hidden line opens the smallest fold hiding it.
  unfold_at_cursor(layout, 4, lines);
  EXPECT_FALSE(layout.fold_end(3));
  EXPECT_TRUE(layout.is_hidden(4));  // still hidden by 2..6
  unfold_at_cursor(layout, 2, lines);  // a fold that starts at the caret
  EXPECT_TRUE(layout.folds().empty());
  EXPECT_FALSE(layout.is_hidden(4));
  unfold_at_cursor(layout, 2, lines);
  EXPECT_TRUE(layout.folds().empty());
}

TEST(Folding, RevealOpensOnlyTheFoldsHidingTheLine) {
  auto lines = lines_from(std::vector<std::string>(12, "x"));
  LineLayout layout;
  rebuild_line_layout(layout, lines, 0, 10);
  add_fold(layout, 1, 10, lines);
  add_fold(layout, 3, 5, lines);
  add_fold(layout, 7, 5, lines);  // start not below end: ignored
  EXPECT_EQ(layout.folds().size(), 2u);
  reveal_folded_line(layout, 0, lines);  // not hidden: nothing
  EXPECT_EQ(layout.folds().size(), 2u);
  reveal_folded_line(layout, 8, lines);  // hidden by the outer fold only
  EXPECT_FALSE(layout.fold_end(1));
  EXPECT_EQ(layout.fold_end(3), 5u);
  add_fold(layout, 1, 10, lines);
  reveal_folded_line(layout, 4, lines);  // hidden twice: both open
  EXPECT_TRUE(layout.folds().empty());
  EXPECT_FALSE(layout.is_hidden(4));
}

TEST(Folding, GutterWidth) {
  EXPECT_EQ(gutter_cells(false, 123456), 4u);
  EXPECT_EQ(gutter_cells(true, 99), 7u);
  EXPECT_EQ(gutter_cells(true, 12345), 8u);
}

}  // namespace
}  // namespace bh::editor
