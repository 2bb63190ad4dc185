#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/text_buffer.h"
#include "editor_fixtures.h"

namespace bh::editor {
namespace buffer_test {

using testing::caret_at;
using testing::CountingListener;
using testing::lines_of;
using testing::load_text;
using testing::selection;
using Lines = std::vector<std::string>;

TEST(TextBuffer, NewBufferHoldsOneEmptyLineAndOneCursor) {
  TextBuffer buffer;
  EXPECT_EQ(lines_of(buffer), Lines{""});
  ASSERT_EQ(buffer.cursors().size(), 1u);
  EXPECT_EQ(buffer.primary(), Cursor{});
  EXPECT_TRUE(buffer.journal().recording());
  EXPECT_EQ(buffer.journal().group(), 0u);
}

TEST(TextBuffer, InsertDropsCarriageReturnsAndRecordsCleanText) {
  TextBuffer buffer;
  CountingListener listener;
  listener.attach(buffer);
  buffer_insert(buffer, "a\r\nb");
  EXPECT_EQ(lines_of(buffer), (Lines{"a", "b"}));
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{1, 1}));
  ASSERT_EQ(buffer.journal().undo_entries().size(), 1u);
  const UndoEntry& entry = buffer.journal().undo_entries().back();
  EXPECT_EQ(entry.text, "a\nb");
  EXPECT_EQ(entry.kind, EditKind::insert);
  EXPECT_EQ(listener.calls, 1);
}

TEST(TextBuffer, InsertingOnlyCarriageReturnsStillCallsListeners) {
  TextBuffer buffer;
  CountingListener listener;
  listener.attach(buffer);
  buffer_insert(buffer, "\r\r");
  EXPECT_EQ(lines_of(buffer), Lines{""});
  EXPECT_TRUE(buffer.journal().undo_entries().empty());
  EXPECT_EQ(listener.calls, 1);
}

TEST(TextBuffer, InsertClampsTheCaretSoUndoRemovesTheText) {
  TextBuffer buffer;
  load_text(buffer, "0123456789");
  buffer.primary() = caret_at(0, 50);
  buffer_insert(buffer, "xy");
  EXPECT_EQ(lines_of(buffer), Lines{"0123456789xy"});
  EXPECT_EQ(buffer.journal().undo_entries().back().column, 10u);
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"0123456789"});
}

TEST(TextBuffer, CaretPastTheLastLineInsertsOnTheLastLine) {
  TextBuffer buffer;
  load_text(buffer, "ab\ncd");
  buffer.primary() = caret_at(9, 9);
  buffer_insert(buffer, "!");
  EXPECT_EQ(lines_of(buffer), (Lines{"ab", "cd!"}));
}

// Insertions and deletions across line splits and joins, each undone again.
TEST(TextBuffer, EditsAcrossLinesAndTheirUndo) {
  struct Case {
    const char* name;
    const char* text;
    Cursor cursor;
    const char* insert;  // nullptr: delete the selection
    Lines expected;
    TextPosition caret;
  };
  const Case cases[] = {
      {"split in the middle", "abcd", caret_at(0, 2), "\n", {"ab", "cd"}, {1, 0}},
      {"split at the start", "abcd", caret_at(0, 0), "\n", {"", "abcd"}, {1, 0}},
      {"split at the end", "abcd", caret_at(0, 4), "\n", {"abcd", ""}, {1, 0}},
      {"multi-line paste", "abcd", caret_at(0, 1), "1\n2\n3", {"a1", "2", "3bcd"}, {2, 1}},
      {"paste ending in a line feed", "ab", caret_at(0, 1), "x\n", {"ax", "b"}, {1, 0}},
      {"delete within a line", "abcdef", selection({0, 4}, {0, 1}), nullptr, {"aef"}, {0, 1}},
      {"delete a line feed", "ab\ncd", selection({0, 2}, {1, 0}), nullptr, {"abcd"}, {0, 2}},
      {"delete across lines", "abcd\nefgh\nijkl\nmnop", selection({1, 2}, {3, 1}), nullptr, {"abcd", "efnop"},
       {1, 2}},
      {"delete everything", "ab\ncd", selection({1, 2}, {0, 0}), nullptr, {""}, {0, 0}},
      {"delete with the anchor past the text", "ab\ncd", selection({0, 1}, {7, 7}), nullptr, {"a"}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer;
    load_text(buffer, c.text);
    Lines original = lines_of(buffer);
    buffer.primary() = c.cursor;
    if (c.insert) {
      buffer_insert(buffer, c.insert);
    } else {
      EXPECT_TRUE(delete_selection(buffer));
      EXPECT_FALSE(buffer.primary().has_selection());
    }
    EXPECT_EQ(lines_of(buffer), c.expected);
    EXPECT_EQ(buffer.primary().caret(), c.caret);
    undo(buffer);
    EXPECT_EQ(lines_of(buffer), original);
    redo(buffer);
    EXPECT_EQ(lines_of(buffer), c.expected);
  }
}

TEST(TextBuffer, DeleteRecordsTheRemovedPieces) {
  TextBuffer buffer;
  load_text(buffer, "abcd\nefgh\nijkl\nmnop");
  buffer.primary() = selection({3, 1}, {1, 2});
  ASSERT_TRUE(delete_selection(buffer));
  const UndoEntry& entry = buffer.journal().undo_entries().back();
  EXPECT_EQ(entry.kind, EditKind::remove);
  EXPECT_EQ(entry.text, "gh\nijkl\nm");
  EXPECT_EQ((TextPosition{entry.line, entry.column}), (TextPosition{1, 2}));
  undo(buffer);
  // Undo brings the selection back as it was.
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{1, 2}));
  EXPECT_EQ(buffer.primary().anchor(), (TextPosition{3, 1}));
}

TEST(TextBuffer, EmptySelectionDeletesNothingButCountsAsDeleted) {
  TextBuffer buffer;
  load_text(buffer, "abc");
  CountingListener listener;
  listener.attach(buffer);
  buffer.primary() = selection({0, 1}, {0, 1});
  EXPECT_TRUE(delete_selection(buffer));
  EXPECT_EQ(lines_of(buffer), Lines{"abc"});
  EXPECT_FALSE(buffer.primary().has_selection());
  EXPECT_TRUE(buffer.journal().undo_entries().empty());
  EXPECT_EQ(listener.calls, 1);

  buffer.primary() = caret_at(0, 1);
  EXPECT_FALSE(delete_selection(buffer));
  EXPECT_EQ(listener.calls, 1);
}

TEST(TextBuffer, RangeText) {
  TextBuffer buffer;
  load_text(buffer, "abc\ndef\nghi");
  EXPECT_EQ(range_text(buffer, {0, 2}, {2, 1}), "c\ndef\ng");
  EXPECT_EQ(range_text(buffer, {1, 1}, {1, 99}), "ef");
  EXPECT_EQ(range_text(buffer, {1, 1}, {1, 1}), std::nullopt);
  EXPECT_EQ(range_text(buffer, {0, 3}, {1, 0}), "\n");
  EXPECT_EQ(buffer_text(buffer), "abc\ndef\nghi");
}

TEST(TextBuffer, ReadOnlyBufferRefusesEveryEdit) {
  TextBuffer buffer;
  load_text(buffer, "keep");
  buffer.set_read_only(true);
  CountingListener listener;
  listener.attach(buffer);
  std::uint32_t group = buffer.journal().group();
  buffer.primary() = selection({0, 0}, {0, 4});
  buffer_insert(buffer, "x");
  EXPECT_FALSE(delete_selection(buffer));
  replace_content(buffer, "other");
  advance_edit_group(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"keep"});
  EXPECT_TRUE(buffer.journal().undo_entries().empty());
  EXPECT_EQ(buffer.journal().group(), group);
  EXPECT_EQ(listener.calls, 0);
}

TEST(TextBuffer, NotRecordingEditsWithoutHistoryOrListeners) {
  TextBuffer buffer;
  CountingListener listener;
  listener.attach(buffer);
  buffer.journal().set_recording(false);
  buffer_insert(buffer, "file\ntext");
  buffer.primary() = selection({0, 0}, {0, 2});
  EXPECT_TRUE(delete_selection(buffer));
  buffer.journal().set_recording(true);
  EXPECT_EQ(lines_of(buffer), (Lines{"le", "text"}));
  EXPECT_TRUE(buffer.journal().undo_entries().empty());
  EXPECT_EQ(listener.calls, 0);
}

TEST(TextBuffer, ReplaceContentIsOneStepOfItsOwn) {
  TextBuffer buffer;
  testing::ManualClock clock;
  buffer.set_clock(clock.function());
  std::string forty_lines;
  for (int i = 0; i < 45; ++i) forty_lines += "line\n";
  load_text(buffer, forty_lines);
  buffer.primary() = selection({2, 1}, {40, 3});

  std::string twelve_lines = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nlast";
  replace_content(buffer, twelve_lines);
  EXPECT_EQ(buffer.line_count(), 12u);
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{11, 3}));
  EXPECT_EQ(buffer.primary().anchor(), (TextPosition{2, 1}));

  // A character typed right after the replacement is a step of its own.
  buffer.primary() = caret_at(0, 1);
  buffer_insert(buffer, "!");
  undo(buffer);
  EXPECT_EQ(buffer_text(buffer), twelve_lines);
  undo(buffer);
  EXPECT_EQ(buffer_text(buffer), forty_lines);
  // The cursors come back as they stood before the replacement.
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{40, 3}));
  EXPECT_EQ(buffer.primary().anchor(), (TextPosition{2, 1}));
  redo(buffer);
  EXPECT_EQ(buffer_text(buffer), twelve_lines);
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{11, 3}));
}

TEST(TextBuffer, ListenerRemovalDropsEveryEntryOfThatContext) {
  TextBuffer buffer;
  CountingListener first, second;
  first.attach(buffer);
  second.attach(buffer);
  first.attach(buffer);
  buffer.remove_listeners(&first);
  ASSERT_EQ(buffer.listeners().size(), 1u);
  buffer_insert(buffer, "x");
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(second.calls, 1);
}

// The lines changed since a revision: one edit's run, several merged, nothing for the
// revision the text still has, and none for a revision the buffer does not know.
TEST(TextBuffer, ChangesSinceARevision) {
  TextBuffer buffer;
  load_text(buffer, "0\n1\n2\n3\n4\n5");
  const std::uint64_t loaded = buffer.revision();
  EXPECT_EQ(buffer.changes_since(loaded), LineChange{});

  buffer.primary() = caret_at(4, 1);
  buffer_insert(buffer, "x\ny\nz");  // line 4 becomes lines 4 to 6
  EXPECT_EQ(buffer.changes_since(loaded), (LineChange{4, 5, 7}));
  const std::uint64_t pasted = buffer.revision();

  buffer.primary() = selection({1, 0}, {2, 1});  // lines 1 and 2 become line 1
  EXPECT_TRUE(delete_selection(buffer));
  EXPECT_EQ(buffer.changes_since(pasted), (LineChange{1, 3, 2}));
  // Merged: lines 1 to 4 of the loaded text are lines 1 to 5 now.
  EXPECT_EQ(buffer.changes_since(loaded), (LineChange{1, 5, 6}));

  undo(buffer);
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), (Lines{"0", "1", "2", "3", "4", "5"}));
  const std::optional<LineChange> back = buffer.changes_since(loaded);
  ASSERT_TRUE(back);
  EXPECT_LE(back->first, 4u);
  EXPECT_EQ(back->old_end - back->first, back->new_end - back->first);

  TextBuffer other;
  EXPECT_FALSE(buffer.changes_since(other.revision()));
  EXPECT_FALSE(other.changes_since(pasted));
  EXPECT_FALSE(buffer.changes_since(0));
  // A copy shares the history it was made with, and numbers its own edits apart.
  TextBuffer copy = buffer;
  EXPECT_EQ(copy.changes_since(pasted), buffer.changes_since(pasted));
  buffer_insert(copy, "q");
  EXPECT_NE(copy.revision(), buffer.revision());
  EXPECT_FALSE(buffer.changes_since(copy.revision()));

  // Swapping whole texts leaves no reader able to take either text for an edit of its own.
  const std::uint64_t before_swap = buffer.revision();
  buffer.swap_text(copy);
  EXPECT_EQ(lines_of(copy), (Lines{"0", "1", "2", "3", "4", "5"}));
  EXPECT_EQ(buffer.text_size(), buffer_text(buffer).size());
  EXPECT_FALSE(buffer.changes_since(before_swap));
  EXPECT_FALSE(buffer.changes_since(loaded));
  EXPECT_EQ(buffer.changes_since(buffer.revision()), LineChange{});
}

TEST(TextBuffer, ChangesLongAgoAreForgotten) {
  TextBuffer buffer;
  const std::uint64_t start = buffer.revision();
  for (int i = 0; i < 3000; ++i) buffer_insert(buffer, "x");
  EXPECT_FALSE(buffer.changes_since(start));
  const std::uint64_t recent = buffer.revision();
  buffer_insert(buffer, "\n");
  EXPECT_EQ(buffer.changes_since(recent), (LineChange{0, 1, 2}));
}

// A loaded text is kept once: its lines view it until each is edited, and a copy of the
// buffer, its undo and its edits read the same lines as a buffer of owned lines would.
TEST(TextBuffer, LoadedLinesViewTheTextUntilEdited) {
  auto buffer = std::make_unique<TextBuffer>();
  buffer->load_text("one\r\ntwo\n\nthree");
  EXPECT_EQ(lines_of(*buffer), (Lines{"one", "two", "", "three"}));
  EXPECT_EQ(buffer->text_size(), 14u);
  ASSERT_NE(buffer->loaded_text(), nullptr);
  EXPECT_EQ(*buffer->loaded_text(), "one\ntwo\n\nthree") << "carriage returns are dropped";
  EXPECT_EQ(*buffer->loaded_text(), buffer_text(*buffer));
  for (const TextLine& line : buffer->lines()) EXPECT_FALSE(line.owned());

  buffer->primary() = caret_at(1, 1);
  buffer_insert(*buffer, "X");
  EXPECT_EQ(buffer->loaded_text(), nullptr) << "an edited text is no longer the loaded one";
  EXPECT_TRUE(buffer->lines()[1].owned());
  EXPECT_FALSE(buffer->lines()[3].owned());

  // A copy keeps the viewed text alive after the buffer it was copied from is gone.
  TextBuffer copy = *buffer;
  buffer.reset();
  EXPECT_EQ(lines_of(copy), (Lines{"one", "tXwo", "", "three"}));
  undo(copy);
  EXPECT_EQ(lines_of(copy), (Lines{"one", "two", "", "three"}));
  // Joining and splitting lines that view the text, and removing them all.
  copy.raw_remove({0, 2}, {3, 1});
  EXPECT_EQ(lines_of(copy), (Lines{"onhree"}));
  copy.raw_insert({0, 2}, "e\n\nt");
  EXPECT_EQ(lines_of(copy), (Lines{"one", "", "three"}));
  copy.raw_remove({0, 0}, copy.end_position());
  EXPECT_EQ(lines_of(copy), Lines{""});
  EXPECT_EQ(copy.text_size(), 0u);

  TextBuffer empty;
  empty.load_text("");
  EXPECT_EQ(lines_of(empty), Lines{""});
  ASSERT_NE(empty.loaded_text(), nullptr);
  EXPECT_EQ(*empty.loaded_text(), "");
  empty.raw_insert({0, 0}, "a");
  EXPECT_EQ(lines_of(empty), Lines{"a"});
}

// Lines that view a loaded text or a large insert read the same as a plain text edited
// the same way, through copies of the buffer that outlive the one they were copied from.
TEST(TextBuffer, ViewedLinesFollowAPlainTextThroughEdits) {
  std::mt19937 random(5);
  const auto piece = [&](std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text += std::string(random() % 12, static_cast<char>('a' + i % 26)) + "\n";
    return text + "z";
  };
  std::string model = piece(200);
  auto buffer = std::make_unique<TextBuffer>();
  buffer->load_text(model);
  const auto offset = [&](TextPosition at) {
    std::size_t offset = 0;
    for (std::uint64_t line = 0; line < at.line; ++line) offset += buffer->line_length(line) + 1;
    return offset + at.column;
  };
  const auto position = [&] {
    const std::uint64_t line = random() % buffer->line_count();
    return TextPosition{line, random() % (buffer->line_length(line) + 1)};
  };
  const std::string pasted = piece(50);
  model.insert(0, pasted);
  buffer->raw_insert({0, 0}, pasted);
  EXPECT_FALSE(buffer->lines()[10].owned()) << "the whole lines of a large insert view one copy of it";
  EXPECT_TRUE(buffer->lines()[0].owned());
  for (int step = 0; step < 400; ++step) {
    if (random() % 2 == 0) {
      const TextPosition at = position();
      const std::string text = piece(random() % 3 == 0 ? 40 + random() % 40 : random() % 3);
      model.insert(offset(at), text);
      buffer->raw_insert(at, text);
    } else {
      TextPosition a = position(), b = position();
      if (b < a) std::swap(a, b);
      model.erase(offset(a), offset(b) - offset(a));
      buffer->raw_remove(a, b);
    }
    if (step % 50 == 49) {
      auto copy = std::make_unique<TextBuffer>(*buffer);
      buffer = std::move(copy);  // the buffer copied from is gone
    }
    ASSERT_EQ(buffer_text(*buffer), model) << "step " << step;
    ASSERT_EQ(buffer->text_size(), model.size());
  }
}

// A loaded text swapped into another buffer goes on being read there.
TEST(TextBuffer, SwappedLoadedTextStaysReadable) {
  TextBuffer shown;
  buffer_insert(shown, "typed");
  {
    TextBuffer fresh;
    fresh.load_text("first\nsecond");
    shown.swap_text(fresh);
    EXPECT_EQ(lines_of(fresh), Lines{"typed"});
    EXPECT_EQ(fresh.loaded_text(), nullptr);
  }
  EXPECT_EQ(lines_of(shown), (Lines{"first", "second"}));
  ASSERT_NE(shown.loaded_text(), nullptr);
  EXPECT_EQ(*shown.loaded_text(), "first\nsecond");
}

// Every empty line gives its readers a pointer to no bytes, never a null one: the layout
// and the searches hand a line's text to memchr and memcmp, for which a null pointer is
// undefined even with a size of 0.
TEST(TextLine, AnEmptyLineNeverViewsANullPointer) {
  TextLine moved_from("gone");
  TextLine taker(std::move(moved_from));
  TextBuffer loaded;
  loaded.load_text("first\n\nthird\n");
  const std::pair<const char*, std::string_view> cases[] = {
      {"a new line", TextLine().text()},
      {"a view of nothing", TextLine::view_of(std::string_view()).text()},
      {"a moved-from line", moved_from.text()},
      {"an empty loaded line", loaded.line_text(1)},
      {"the loaded text's last, empty line", loaded.line_text(3)},
      {"a line past the end", loaded.line_text(4)},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_TRUE(text.empty()) << name;
    EXPECT_NE(text.data(), nullptr) << name;
  }
}

}  // namespace buffer_test
}  // namespace bh::editor
