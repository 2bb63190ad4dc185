#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/cursor_edits.h"
#include "editor_fixtures.h"

namespace bh::editor {
namespace {

using testing::caret_at;
using testing::lines_of;
using testing::load_text;
using testing::selection;
using Lines = std::vector<std::string>;
using Carets = std::vector<TextPosition>;

Carets carets_of(const TextBuffer& buffer) {
  Carets carets;
  for (const Cursor& cursor : buffer.cursors()) carets.push_back(cursor.caret());
  return carets;
}

TEST(MultiCursor, InsertAtEveryCursor) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Cursor> cursors;
    const char* insert;
    Lines expected;
    Carets carets;
  };
  const Case cases[] = {
      {"line feeds on one line", "abcdefgh", {caret_at(0, 5), caret_at(0, 2)}, "\n", {"ab", "cde", "fgh"},
       {{1, 0}, {2, 0}}},
      {"two bytes on one line", "ab cd", {caret_at(0, 1), caret_at(0, 4)}, "xy", {"axyb cxyd"}, {{0, 3}, {0, 8}}},
      {"different lines", "ab\ncd\nef", {caret_at(2, 1), caret_at(0, 1)}, "-", {"a-b", "cd", "e-f"},
       {{0, 2}, {2, 2}}},
      {"multi-line text", "ab\ncd", {caret_at(0, 1), caret_at(1, 1)}, "1\n2", {"a1", "2b", "c1", "2d"},
       {{1, 1}, {3, 1}}},
      {"two carets at one place", "ab", {caret_at(0, 1), caret_at(0, 1)}, "x", {"axxb"}, {{0, 2}, {0, 3}}},
      {"a later anchor moves with the text", "abc", {caret_at(0, 0), selection({0, 1}, {0, 3})}, "xy",
       {"xyabcxy"}, {{0, 2}, {0, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer;
    load_text(buffer, c.text);
    buffer.cursors() = c.cursors;
    {
      EditGroup group(buffer);
      ASSERT_TRUE(insert_at_cursors(buffer, c.insert).ok());
    }
    EXPECT_EQ(lines_of(buffer), c.expected);
    EXPECT_EQ(carets_of(buffer), c.carets);
    undo(buffer);
    EXPECT_EQ(buffer_text(buffer), c.text);
    EXPECT_EQ(buffer.cursors(), c.cursors);
  }
}

TEST(MultiCursor, DeleteEverySelection) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Cursor> cursors;
    Lines expected;
    Carets carets;
  };
  const Case cases[] = {
      {"two on one line", "abcdefgh", {selection({0, 1}, {0, 3}), selection({0, 7}, {0, 5})}, {"adeh"},
       {{0, 1}, {0, 3}}},
      {"a cursor after a multi-line selection", "l0\nabcdef\nxxxx\nyyyyyyy",
       {selection({1, 2}, {3, 1}), caret_at(3, 4)}, {"l0", "abyyyyyy"}, {{1, 2}, {1, 5}}},
      {"touching selections become one cursor", "abcdef", {selection({0, 1}, {0, 3}), selection({0, 3}, {0, 5})},
       {"af"}, {{0, 1}}},
      {"cursors without selection stay", "abcdef", {caret_at(0, 6), selection({0, 0}, {0, 2})}, {"cdef"},
       {{0, 0}, {0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer;
    load_text(buffer, c.text);
    buffer.cursors() = c.cursors;
    EXPECT_TRUE(delete_selections_at_cursors(buffer));
    EXPECT_EQ(lines_of(buffer), c.expected);
    EXPECT_EQ(carets_of(buffer), c.carets);
  }
}

TEST(MultiCursor, NothingToDeleteReportsFalse) {
  TextBuffer buffer;
  load_text(buffer, "abc");
  buffer.cursors() = {caret_at(0, 1), caret_at(0, 2)};
  EXPECT_FALSE(delete_selections_at_cursors(buffer));
  EXPECT_TRUE(buffer.journal().undo_entries().empty());
}

TEST(MultiCursor, ReadOnlyBufferMovesNoCursor) {
  TextBuffer buffer;
  load_text(buffer, "abc\ndef");
  buffer.set_read_only(true);
  buffer.cursors() = {caret_at(0, 1), caret_at(1, 1)};
  ASSERT_TRUE(insert_at_cursors(buffer, "\n").ok());
  EXPECT_EQ(lines_of(buffer), (Lines{"abc", "def"}));
  EXPECT_EQ(carets_of(buffer), (Carets{{0, 1}, {1, 1}}));
}

TEST(MultiCursor, UndoAndRedoRestoreEveryCursor) {
  TextBuffer buffer;
  load_text(buffer, "one\ntwo\nthree");
  buffer.cursors() = {caret_at(1, 3), caret_at(0, 3), selection({2, 0}, {2, 5})};
  {
    EditGroup group(buffer);
    delete_selections_at_cursors(buffer);
    ASSERT_TRUE(insert_at_cursors(buffer, "!").ok());
  }
  EXPECT_EQ(lines_of(buffer), (Lines{"one!", "two!", "!"}));
  Carets after = carets_of(buffer);
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), (Lines{"one", "two", "three"}));
  ASSERT_EQ(buffer.cursors().size(), 3u);
  EXPECT_EQ(buffer.cursors()[0], caret_at(1, 3));
  EXPECT_EQ(buffer.cursors()[1], caret_at(0, 3));
  EXPECT_EQ(buffer.cursors()[2], selection({2, 0}, {2, 5}));
  redo(buffer);
  EXPECT_EQ(lines_of(buffer), (Lines{"one!", "two!", "!"}));
  EXPECT_EQ(carets_of(buffer), after);
}

// With the journal full, an edit at more cursors than the journal's limit still undoes as
// one whole step and puts every cursor back.
TEST(MultiCursor, UndoStaysWholeAtTheJournalLimit) {
  const std::size_t cursor_count = UNDO_LIMIT + 500;
  std::string text;
  for (std::size_t i = 0; i < cursor_count; ++i) text += "line\n";
  TextBuffer buffer;
  load_text(buffer, text);
  buffer.primary() = caret_at(cursor_count, 0);
  for (std::size_t i = 0; i < UNDO_LIMIT; ++i) {
    EditGroup group(buffer);
    ASSERT_TRUE(buffer_insert(buffer, "#").ok());
  }
  std::string filled = buffer_text(buffer);
  std::vector<Cursor> cursors;
  for (std::size_t i = 0; i < cursor_count; ++i) cursors.push_back(caret_at(i, 2));
  buffer.cursors() = cursors;
  {
    EditGroup group(buffer);
    ASSERT_TRUE(insert_at_cursors(buffer, "x").ok());
  }
  EXPECT_EQ(buffer.line_text(7), "lixne");
  undo(buffer);
  EXPECT_EQ(buffer_text(buffer), filled);
  EXPECT_EQ(buffer.cursors(), cursors);
  redo(buffer);
  EXPECT_EQ(buffer.line_text(cursor_count - 1), "lixne");
  EXPECT_EQ(buffer.cursors().size(), cursor_count);
  EXPECT_EQ(buffer.cursors().back().caret(), (TextPosition{cursor_count - 1, 3}));
}

TEST(Cursors, SortAndMergeKeepsOnePerCaret) {
  std::vector<Cursor> cursors = {caret_at(2, 0), caret_at(0, 5), selection({0, 0}, {0, 5}), caret_at(1, 1)};
  sort_and_merge_cursors(cursors);
  EXPECT_EQ(carets_of([&] {
              TextBuffer b;
              b.cursors() = cursors;
              return b;
            }()),
            (Carets{{0, 5}, {1, 1}, {2, 0}}));
}

TEST(Cursors, AddAndPlace) {
  TextBuffer buffer;
  load_text(buffer, "abc\ndef");
  buffer.primary() = caret_at(0, 1);
  EXPECT_FALSE(add_cursor_at(buffer, {0, 1}));
  EXPECT_TRUE(add_cursor_at(buffer, {1, 2}));
  ASSERT_EQ(buffer.cursors().size(), 2u);
  buffer.next_occurrence.word = "abc";

  // Shift-click without an anchor selects from the old caret.
  place_primary_cursor(buffer, {1, 1}, PlaceMode::extend);
  EXPECT_EQ(buffer.cursors().size(), 1u);
  EXPECT_TRUE(buffer.next_occurrence.word.empty());
  EXPECT_EQ(buffer.primary(), selection({0, 1}, {1, 1}));
  // A plain click anchors at the caret, for a drag to extend from.
  place_primary_cursor(buffer, {0, 3}, PlaceMode::move);
  EXPECT_EQ(buffer.primary(), selection({0, 3}, {0, 3}));
}

TEST(Cursors, CaretStepsOverUtf8AndLineEnds) {
  TextBuffer buffer;
  load_text(buffer, "a\xE2\x82\xAC" "b\nc");  // a, the euro sign (three bytes), b
  struct Case {
    const char* name;
    TextPosition from;
    bool right;
    TextPosition to;
  };
  const Case cases[] = {
      {"right over a three-byte character", {0, 1}, true, {0, 4}},
      {"left over a three-byte character", {0, 4}, false, {0, 1}},
      {"right at a line end wraps", {0, 5}, true, {1, 0}},
      {"left at a line start wraps", {1, 0}, false, {0, 5}},
      {"right at the very end stays", {1, 1}, true, {1, 1}},
      {"left at the very start stays", {0, 0}, false, {0, 0}},
      {"left from inside a character", {0, 3}, false, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    buffer.primary() = caret_at(c.from.line, c.from.column);
    buffer.primary().remembered_column = 7;
    c.right ? caret_step_right(buffer) : caret_step_left(buffer);
    EXPECT_EQ(buffer.primary().caret(), c.to);
    EXPECT_FALSE(buffer.primary().remembered_column);
  }
}

TEST(Cursors, BackspaceCharRemovesOneCharacterOrJoins) {
  TextBuffer buffer;
  load_text(buffer, "ab\n\xC3\xA9x");
  buffer.primary() = caret_at(1, 2);
  EXPECT_TRUE(backspace_char(buffer));
  EXPECT_EQ(lines_of(buffer), (Lines{"ab", "x"}));
  EXPECT_TRUE(backspace_char(buffer));
  EXPECT_EQ(lines_of(buffer), (Lines{"abx"}));
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{0, 2}));
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), (Lines{"ab", "\xC3\xA9x"}));
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{1, 2}));
  buffer.primary() = caret_at(0, 0);
  EXPECT_FALSE(backspace_char(buffer));
}

}  // namespace
}  // namespace bh::editor
