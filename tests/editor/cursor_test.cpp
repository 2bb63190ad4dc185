/*
 * Checks edits made at several cursors at once, caret movement, and the undo and redo of both. The
 * table tests load a text, set the buffer's cursors, run one edit and compare lines and carets
 * with literals. Edits that are to be undone together sit in a block with an EditGroup, which ends
 * before undo is called. The randomised test at the end keeps two stacks of recorded steps beside
 * the buffer's journal, moves a step from one to the other on undo and redo, and compares the
 * buffer with the recorded text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/cursor_edits.h"
#include "editor/typed_input.h"
#include "editor_fixtures.h"

namespace bh::editor {
namespace cursor_test {

using testing::caret_at;
using testing::carets_of;
using testing::lines_of;
using testing::load_text;
using testing::selection;
using Lines = std::vector<std::string>;
using Carets = std::vector<TextPosition>;

TEST(MultiCursor, InsertAtEveryCursor) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Cursor> cursors;
    const char* insert;
    Lines expected;
    Carets carets;
  };
  // Carets are expected in document order, also where the cursors are listed backwards. An insert
  // pushes later carets on its line: with "xy" at columns 1 and 4 the first ends at 1 + 2 = 3, the
  // second at 4 + 2 + 2 = 8. Two carets at one place insert one "x" apiece and end at 2 and 3. A
  // selection is not replaced: the text goes in at its caret, so "abc" stays whole in "xyabcxy".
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
      // The inserts at the different cursors share this group, so the single undo below takes them
      // back together.
      EditGroup group(buffer);
      insert_at_cursors(buffer, c.insert);
    }
    EXPECT_EQ(lines_of(buffer), c.expected);
    EXPECT_EQ(carets_of(buffer), c.carets);
    undo(buffer);
    EXPECT_EQ(buffer_text(buffer), c.text);
    // Undo must bring back the cursors in their listed order and with their anchors, not just the
    // caret places.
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
  // A call that deletes nothing must not leave an undo step behind.
  EXPECT_TRUE(buffer.journal().undo_entries().empty());
}

TEST(MultiCursor, ReadOnlyBufferMovesNoCursor) {
  TextBuffer buffer;
  load_text(buffer, "abc\ndef");
  buffer.set_read_only(true);
  buffer.cursors() = {caret_at(0, 1), caret_at(1, 1)};
  // A line feed would move both carets to a new line, so a caret that moved without its edit would
  // show here.
  insert_at_cursors(buffer, "\n");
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
    // The third cursor's word was deleted just before, so its "!" lands on an empty line. Both
    // edits belong to one group and go back with one undo.
    insert_at_cursors(buffer, "!");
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

// An edit at more cursors than the journal's limit is kept whole, the older groups going
// to make room: undo puts every cursor and every line back, redo every cursor forward.
TEST(MultiCursor, UndoRestoresEveryCursorAcrossTheJournalLimit) {
  // 500 more cursors than the journal's limit, so the group alone exceeds it.
  const std::size_t cursor_count = UNDO_LIMIT + 500;
  std::string text;
  for (std::size_t i = 0; i < cursor_count; ++i) text += "line\n";
  TextBuffer buffer;
  load_text(buffer, text);
  // The text ends in a line feed, so there is an empty line after the last "line". The filler
  // edits go there and leave the compared lines alone.
  buffer.primary() = caret_at(cursor_count, 0);
  // Fills the journal with older groups, which the large edit then has to push out.
  for (std::size_t i = 0; i < UNDO_LIMIT; ++i) {
    EditGroup group(buffer);
    buffer_insert(buffer, "#");
  }
  std::vector<Cursor> cursors;
  for (std::size_t i = 0; i < cursor_count; ++i) cursors.push_back(caret_at(i, 2));
  buffer.cursors() = cursors;
  {
    EditGroup group(buffer);
    insert_at_cursors(buffer, "x");
  }
  // One entry per cursor and none of the filler: the older groups went, and the newest was not
  // cut.
  EXPECT_EQ(buffer.journal().undo_entries().size(), cursor_count);
  undo(buffer);
  // If the group had lost its 500 oldest entries, the lines at one end would keep their "x" after
  // the undo. Both ends are looked at, so the order in which the cursors were edited does not
  // matter.
  EXPECT_EQ(buffer.line_text(0), "line");
  EXPECT_EQ(buffer.line_text(499), "line");
  EXPECT_EQ(buffer.line_text(cursor_count - 1), "line");
  EXPECT_EQ(buffer.cursors(), cursors);
  redo(buffer);
  EXPECT_EQ(buffer.line_text(0), "lixne");
  EXPECT_EQ(buffer.line_text(cursor_count - 1), "lixne");
  EXPECT_EQ(buffer.cursors().size(), cursor_count);
  EXPECT_EQ(buffer.cursors().back().caret(), (TextPosition{cursor_count - 1, 3}));
}

TEST(Cursors, SortAndMergeKeepsOnePerCaret) {
  std::vector<Cursor> cursors = {caret_at(2, 0), caret_at(0, 5), selection({0, 0}, {0, 5}), caret_at(1, 1)};
  sort_and_merge_cursors(cursors);
  // carets_of takes a buffer, so the merged cursors are put into a temporary one. Two of the four
  // cursors share the caret {0, 5}, which leaves three.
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
  // A caret already stands there, so nothing is added; the size of 2 below counts the primary and
  // the one real addition.
  EXPECT_FALSE(add_cursor_at(buffer, {0, 1}));
  EXPECT_TRUE(add_cursor_at(buffer, {1, 2}));
  ASSERT_EQ(buffer.cursors().size(), 2u);
  // Set by hand so that the test can see placing the cursor clear it.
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
  // The literal is split because a hex escape takes in as many hex digits as follow, and 'b' is
  // one. In bytes, the euro sign fills columns 1 to 3, 'b' is at 4 and the line ends at 5.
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
    // Any value will do: a step has to clear it, also in the cases where the caret stays put.
    buffer.primary().remembered_column = 7;
    c.right ? caret_step_right(buffer) : caret_step_left(buffer);
    EXPECT_EQ(buffer.primary().caret(), c.to);
    EXPECT_FALSE(buffer.primary().remembered_column);
  }
}

TEST(Cursors, BackspaceCharRemovesOneCharacterOrJoins) {
  TextBuffer buffer;
  // The two escapes are one two-byte character, so the caret at column 2 stands right after it.
  // The first backspace removes both bytes, the second joins the lines.
  load_text(buffer, "ab\n\xC3\xA9x");
  buffer.primary() = caret_at(1, 2);
  EXPECT_TRUE(backspace_char(buffer));
  EXPECT_EQ(lines_of(buffer), (Lines{"ab", "x"}));
  EXPECT_TRUE(backspace_char(buffer));
  EXPECT_EQ(lines_of(buffer), (Lines{"abx"}));
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{0, 2}));
  // One undo takes back both backspaces, the join included.
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), (Lines{"ab", "\xC3\xA9x"}));
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{1, 2}));
  buffer.primary() = caret_at(0, 0);
  EXPECT_FALSE(backspace_char(buffer));
}

}  // namespace cursor_test
}  // namespace bh::editor

namespace bh::editor {
namespace cursor_test {

// Carets and selections; typing drops an anchor that equals its caret (an empty
// selection is no selection there), so such an anchor counts as none.
bool same_places(const std::vector<Cursor>& a, const std::vector<Cursor>& b) {
  auto anchor = [](const Cursor& c) { return c.anchor() == c.caret() ? std::nullopt : c.anchor(); };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].caret() != b[i].caret() || anchor(a[i]) != anchor(b[i])) return false;
  }
  return true;
}

// Random edits at random sets of cursors, each one undo step: undo must give back exactly
// the text and cursors before the step and redo the text after it, also once the journal
// is past its limit.
TEST(MultiCursorRandomised, UndoAndRedoRestoreEveryStep) {
  // A step holds the text on both sides but the cursors only before it, so redo is checked by text
  // alone. The group is the oldest one the step wrote, and decides when the step has left the
  // journal.
  struct Step {
    std::uint32_t group;
    std::string before, after;
    std::vector<Cursor> cursors_before;
  };
  // The fixed seed repeats the same sequence on each run, so a failing step number can be
  // reproduced.
  std::mt19937 random(99);
  // Gives 0 to bound - 1 and needs a bound above zero. Callers pass a line's length plus one,
  // which also allows the place after its last byte.
  auto pick = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
  TextBuffer buffer;
  testing::load_text(buffer, "alpha beta\ngamma (delta)\n\n\"quoted\" text\nlast line here");
  std::vector<Step> undo_steps, redo_steps;
  const char* typed[] = {"x", "(", ")", "\"", "{", "\n", "ab", "\t", "]"};

  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    std::vector<Cursor> cursors;
    std::size_t count = 1 + pick(6);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t line = pick(buffer.line_count());
      Cursor cursor = caret_at(line, pick(buffer.line_length(line) + 1));
      // About one cursor in three gets an anchor, on its own line or the next, held to the last
      // line. On the same line it may fall before, after or on the caret.
      if (pick(3) == 0) {
        std::uint64_t anchor_line = std::min<std::uint64_t>(line + pick(2), buffer.line_count() - 1);
        cursor.set_anchor({anchor_line, pick(buffer.line_length(anchor_line) + 1)});
      }
      cursors.push_back(cursor);
    }
    // Of ten values, 0 to 4 type, 5 and 6 delete selections, 7 inserts two lines, 8 undoes and 9
    // redoes.
    int action = static_cast<int>(pick(10));
    if (action >= 8) {
      bool is_undo = action == 8;
      auto& from = is_undo ? undo_steps : redo_steps;
      auto& to = is_undo ? redo_steps : undo_steps;
      is_undo ? undo(buffer) : redo(buffer);
      // With no recorded step the call is still made, but there is nothing to compare it with.
      if (!from.empty()) {
        ASSERT_EQ(buffer_text(buffer), is_undo ? from.back().before : from.back().after);
        if (is_undo) {
          ASSERT_TRUE(same_places(buffer.cursors(), from.back().cursors_before));
        }
        to.push_back(std::move(from.back()));
        from.pop_back();
      }
      continue;
    }
    buffer.cursors() = cursors;  // selections may overlap: the edits must still leave valid cursors
    Step record{0, buffer_text(buffer), "", buffer.cursors()};
    std::uint64_t entries_before = buffer.journal().next_entry_number();
    {
      EditGroup group(buffer);
      record.group = buffer.journal().group();
      if (action < 5) {
        insert_typed_text(buffer, typed[pick(std::size(typed))]);
      } else if (action < 7) {
        delete_selections_at_cursors(buffer);
      } else {
        insert_at_cursors(buffer, "1\n2");
      }
    }
    record.after = buffer_text(buffer);
    for (const Cursor& cursor : buffer.cursors()) {
      ASSERT_LT(cursor.line, buffer.line_count());
      ASSERT_LE(cursor.column, buffer.line_length(cursor.line));
    }
    // An action that wrote no entry, such as deleting without a selection, is no undo step. It
    // must leave the recorded redo steps alone too.
    if (buffer.journal().next_entry_number() == entries_before) continue;
    redo_steps.clear();
    // Typing inside a step opens groups of its own; the step is the range of them.
    const auto& entries = buffer.journal().undo_entries();
    std::uint32_t first_group = record.group;
    // Walks back from the newest entry while the groups belong to this step and ends on the oldest
    // of them. With groups 39, 41, 41 and a step opened as 40, the result is 41, since 40 wrote
    // nothing.
    for (auto it = entries.rbegin(); it != entries.rend() && it->group >= record.group; ++it) first_group = it->group;
    record.group = first_group;
    undo_steps.push_back(std::move(record));
    // Steps that start before the journal's oldest entry can no longer be undone in full. If that
    // entry has group 120, recorded steps from group 119 and below are dropped.
    while (!undo_steps.empty() && !entries.empty() && undo_steps.front().group < entries.front().group) {
      undo_steps.erase(undo_steps.begin());
    }
  }
  // Makes sure the run was long enough to go past the limit, or the dropping of old steps would
  // not have been tried.
  EXPECT_GT(buffer.journal().next_entry_number(), UNDO_LIMIT);
}

}  // namespace cursor_test
}  // namespace bh::editor
