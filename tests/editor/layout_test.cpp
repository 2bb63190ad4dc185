#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/line_layout.h"
#include "editor_fixtures.h"

namespace bh::editor {
namespace layout_test {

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

// A stamped dialogue line of the sample story: it breaks after its last blank that fits,
// or before the cell that does not fit when a row has no blank; the stamp is one cell, its
// "@", and no row begins inside it. A continuation row starts at the line's next byte
// (it is drawn from the text's left edge, unindented).
TEST(LineLayout, AStampedLineBreaksAtItsBlanksAndNeverInsideItsStamp) {
  const std::string text =
      "    :Fisher: \"Storm's coming. You'll want oil for the lamp.\" #weather @K7Q2M9XA-3FJ8D1PL";
  const std::uint64_t stamp = text.find('@');
  const CollapsedSpan spans[] = {{0, stamp, 18}};
  struct Case {
    float cells;
    Breaks breaks;
  };
  const Case cases[] = {
      {71, {}},
      {70, {70}},                // the stamp's "@" alone on the next row, with its ID
      {64, {61}},                // "#weather @" on the next row
      {56, {54}},
      {20, {13, 30, 50, 70}},
      {8, {4, 12, 13, 21, 22, 30, 37, 42, 50, 54, 61, 69}},  // "#weather" fills a row: the blank after it does not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    LineLayout layout;
    auto lines = lines_from({text});
    rebuild_line_layout(layout, lines, c.cells * 10, 10, spans);
    EXPECT_EQ(breaks_of(layout, 0), c.breaks);
  }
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
  buffer_insert(buffer, "x");
  layout.note_buffer_change(buffer.line_count());
  ensure_line_layout(layout, buffer.lines());
  EXPECT_TRUE(layout.is_hidden(5));

  // A new line anywhere opens them all, even when the layout is read only later.
  buffer_insert(buffer, "\n");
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
  lines[0] = TextLine(std::string(30, 'y'));
  layout.note_buffer_change(lines.size());
  EXPECT_TRUE(layout.stale());
  ensure_line_layout(layout, lines);
  EXPECT_FALSE(layout.stale());
  EXPECT_EQ(breaks_of(layout, 0), (Breaks{10, 20}));
  EXPECT_EQ(layout.row_count(), 5u);
}

// The layout as it stands, line by line, for comparing two of them.
struct LayoutRows {
  std::vector<Breaks> breaks;
  std::vector<std::uint64_t> first_rows;
  std::vector<bool> hidden;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> folds;
  friend bool operator==(const LayoutRows&, const LayoutRows&) = default;
};

LayoutRows rows_of(const LineLayout& layout) {
  LayoutRows rows;
  for (std::uint64_t line = 0; line < layout.line_count(); ++line) {
    rows.breaks.push_back(breaks_of(layout, line));
    rows.hidden.push_back(layout.is_hidden(line));
  }
  rows.first_rows = layout.first_rows();
  rows.folds = layout.folds();
  return rows;
}

// The spans of the stamps in the text as it stands, the way the tokens find them: the pane
// hands the layout a new list after every edit, and as a quote typed on one line turns the
// stamps of the lines below into string text, lines the edit never touched wrap anew.
std::vector<CollapsedSpan> stamps_of(const TextBuffer& buffer) {
  std::vector<CollapsedSpan> spans;
  bool quoted = false;
  for (std::uint64_t line = 0; line < buffer.line_count(); ++line) {
    const std::string_view text = buffer.line_text(line);
    bool found = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] == '"') quoted = !quoted;
      if (text[at] != '@' || quoted || found || text.size() - at < 18) continue;
      spans.push_back({line, at, 18});
      found = true;
    }
  }
  return spans;
}

// After any run of edits, the layout that wraps only the changed lines again equals one
// built from scratch for the same text, spans, width and folds: typed text, line feeds,
// pastes of several lines, deletions across lines, undo and redo, several edits between
// two builds, folds kept by edits within a line and dropped by the others.
TEST(LineLayout, UpdatingAfterEditsEqualsAWholeRebuild) {
  const std::vector<std::string> pieces = {
      "x", " ", "\t", "\n", "a long run of words that wraps at the width of the pane here ",
      "@ABCDEFGH-12345678", "one\ntwo three four five six seven eight nine ten\n\nend", "\xC3\xA9\xC3\xA9",
      std::string(70, 'w'), "\"",
  };
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    TextBuffer buffer;
    std::string text;
    for (int i = 0; i < 30; ++i) text += pieces[random() % pieces.size()] + (i % 3 == 0 ? "\n" : "");
    testing::load_text(buffer, text);
    const float width = round % 7 == 0 ? 0.0f : 200.0f + static_cast<float>(round % 5) * 60;
    LineLayout updated;
    updated.tab_width = 1 + round % 4;
    update_line_layout(updated, buffer, width, 10, stamps_of(buffer));
    for (int step = 0; step < 40; ++step) {
      if (random() % 9 == 0 && buffer.line_count() > 3) {
        const std::uint64_t start = random() % (buffer.line_count() - 2);
        add_fold(updated, start, start + 1 + random() % 2, buffer.lines());
      }
      for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
        testing::random_edit(buffer, random, pieces);
        updated.note_buffer_change(buffer.line_count());
      }
      const std::vector<CollapsedSpan> spans = stamps_of(buffer);
      update_line_layout(updated, buffer, width, 10, spans);
      LineLayout whole;
      whole.tab_width = updated.tab_width;
      for (const auto& [start, end] : updated.folds()) add_fold(whole, start, end, buffer.lines());
      rebuild_line_layout(whole, buffer.lines(), width, 10, spans);
      ASSERT_EQ(rows_of(updated), rows_of(whole)) << ::testing::PrintToString(testing::lines_of(buffer));
    }
  }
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

}  // namespace layout_test
}  // namespace bh::editor
