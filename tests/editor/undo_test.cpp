#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/find.h"
#include "editor/text_buffer.h"
#include "editor_fixtures.h"
#include "key_script.h"

namespace bh::editor {
namespace undo_test {

using testing::caret_at;
using testing::CountingListener;
using testing::lines_of;
using testing::load_text;
using testing::ManualClock;
using testing::selection;
using Lines = std::vector<std::string>;

struct JournalTest : ::testing::Test {
  TextBuffer buffer;
  ManualClock clock;
  void SetUp() override { buffer.set_clock(clock.function()); }
  void type(std::string_view text) { buffer_insert(buffer, text); }
  std::vector<std::string> entry_texts() const {
    std::vector<std::string> texts;
    for (const UndoEntry& entry : buffer.journal().undo_entries()) texts.push_back(entry.text);
    return texts;
  }
};

TEST_F(JournalTest, TypedBytesMergeWithinTheWindow) {
  type("a");
  clock.advance(200);
  type("b");
  clock.advance(500);  // exactly the window still merges
  type("c");
  clock.advance(501);
  type("d");
  EXPECT_EQ(entry_texts(), (std::vector<std::string>{"abc", "d"}));
  // Both entries share the group, so one undo removes all four.
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{""});
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{0, 0}));
}

TEST_F(JournalTest, LineFeedStartsAnEntryAndTheNextByteJoinsIt) {
  type("x");
  type("\n");
  type("y");
  EXPECT_EQ(entry_texts(), (std::vector<std::string>{"x", "\ny"}));
}

TEST_F(JournalTest, WhatDoesNotMerge) {
  struct Case {
    const char* name;
    void (*between)(JournalTest&);
  };
  const Case cases[] = {
      {"caret moved elsewhere", [](JournalTest& t) { t.buffer.primary() = caret_at(0, 0); }},
      {"new group", [](JournalTest& t) { t.buffer.journal().advance_group(); }},
      {"window passed", [](JournalTest& t) { t.clock.advance(501); }},
      {"previous entry a delete",
       [](JournalTest& t) {
         t.buffer.primary() = selection({0, 0}, {0, 1});
         delete_selection(t.buffer);
         t.buffer.primary() = caret_at(0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer fresh;
    std::swap(buffer, fresh);
    buffer.set_clock(clock.function());
    type("ab");
    type("c");  // merges: the multi-byte entry is an insert at the caret
    c.between(*this);
    std::size_t before = buffer.journal().undo_entries().size();
    type("z");
    EXPECT_EQ(buffer.journal().undo_entries().size(), before + 1);
  }
}

TEST_F(JournalTest, MultiByteInsertNeverMergesIntoThePrevious) {
  type("a");
  type("bc");
  EXPECT_EQ(entry_texts(), (std::vector<std::string>{"a", "bc"}));
}

TEST_F(JournalTest, GroupsUndoAndRedoAsOneStep) {
  type("one");
  buffer.journal().advance_group();
  type(" two");
  buffer.primary() = selection({0, 0}, {0, 3});
  delete_selection(buffer);
  buffer.journal().advance_group();
  type("three");
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{" two"});
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"one"});
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{0, 3}));
  redo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{" two"});
  EXPECT_EQ(buffer.primary().caret(), (TextPosition{0, 0}));
  redo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"three two"});
}

TEST_F(JournalTest, AnyRecordedEditClearsTheRedoList) {
  type("a");
  buffer.journal().advance_group();
  type("b");
  undo(buffer);
  ASSERT_EQ(buffer.journal().redo_entries().size(), 1u);
  type("c");
  EXPECT_TRUE(buffer.journal().redo_entries().empty());
  redo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"ac"});
}

TEST_F(JournalTest, UndoOnAnEmptyJournalCallsNoListener) {
  CountingListener listener;
  listener.attach(buffer);
  undo(buffer);
  redo(buffer);
  EXPECT_EQ(listener.calls, 0);
  type("x");
  undo(buffer);
  EXPECT_EQ(listener.calls, 2);
}

TEST_F(JournalTest, TheLimitDropsTheOldestEntries) {
  for (int i = 0; i < 1001; ++i) {
    buffer.journal().advance_group();
    type(i == 0 ? "first" : "x");
  }
  const auto& entries = buffer.journal().undo_entries();
  ASSERT_EQ(entries.size(), UNDO_LIMIT);
  EXPECT_EQ(entries.front().text, "x");
  for (std::size_t i = 0; i < UNDO_LIMIT; ++i) undo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"first"});
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"first"});
}

TEST_F(JournalTest, TheGroupBeingRecordedIsNeverCut) {
  for (int i = 0; i < 10; ++i) {
    buffer.journal().advance_group();
    type("old");
  }
  // Typing without a command in between is one group, however long it goes on.
  buffer.journal().advance_group();
  const std::string typed(UNDO_LIMIT + 200, 'y');
  for (std::size_t i = 0; i < typed.size(); ++i) {
    clock.advance(1000);  // no merging: every byte its own entry
    type("y");
  }
  // The old groups went whole to make room; the long one is kept past the limit.
  EXPECT_EQ(buffer.journal().undo_entries().size(), typed.size());
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"oldoldoldoldoldoldoldoldoldold"});
  redo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"oldoldoldoldoldoldoldoldoldold" + typed});
  // The next group makes room by dropping the long one whole, never a part of it.
  buffer.journal().advance_group();
  type("z");
  EXPECT_EQ(buffer.journal().undo_entries().size(), 1u);
  undo(buffer);
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"oldoldoldoldoldoldoldoldoldold" + typed});
}

// Commands with more edits than the journal's limit, after enough earlier commands to
// fill it: every undo goes back to exactly the text before one command and every redo to
// exactly the text after it, however many of the oldest commands the limit dropped.
constexpr std::size_t MANY = UNDO_LIMIT + 500;
TEST(UndoLimit, EveryUndoAndRedoRestoresTheTextOfOneWholeCommand) {
  struct Case {
    const char* name;
    void (*command)(testing::TestView&);
  };
  const Case cases[] = {
      {"Replace All of more matches than the limit",
       [](testing::TestView& t) {
         FindState find;
         find.open = true;
         find.needle.set_text("tok");
         find.replacement.set_text("TOK");
         const Result<std::size_t> replaced = replace_all_matches(find, t.buffer);
         ASSERT_TRUE(replaced.ok());
         EXPECT_EQ(*replaced, MANY);
       }},
      {"a paste of many lines over a selection",
       [](testing::TestView& t) {
         t.clipboard.text.clear();
         for (std::size_t i = 0; i < MANY; ++i) t.clipboard.text += "pasted\n";
         t.buffer.primary() = selection({1, 0}, {1, 8});
         t.keys("<C-v>");
       }},
      {"typing at more cursors than the limit",
       [](testing::TestView& t) {
         std::vector<Cursor> cursors;
         for (std::size_t i = 0; i < MANY; ++i) cursors.push_back(caret_at(2 + i, 2));
         t.buffer.cursors() = cursors;
         t.keys("x");
       }},
  };
  std::string start = "head\n";
  for (std::size_t i = 0; i < MANY; ++i) start += "tok ";
  for (std::size_t i = 0; i < MANY; ++i) start += "\nline";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestView t(false);
    t.load(start);
    // The text after every command, oldest first. Each paste over the first line records a
    // deletion and an insertion, so the journal fills with groups of two.
    std::vector<std::string> texts = {start};
    for (std::size_t i = 0; i < UNDO_LIMIT; ++i) {
      t.clipboard.text = "head" + std::to_string(i);
      t.buffer.primary() = selection({0, 0}, {0, t.buffer.line_length(0)});
      t.keys("<C-v>");
      texts.push_back(buffer_text(t.buffer));
    }
    c.command(t);
    texts.push_back(buffer_text(t.buffer));
    ASSERT_NE(texts.back(), texts[texts.size() - 2]);

    std::size_t at = texts.size() - 1;
    std::size_t undone = 0;
    while (!t.buffer.journal().undo_entries().empty()) {
      undo(t.buffer);
      ++undone;
      ASSERT_GT(at, 0u);
      --at;
      // Compared as a truth, not printed: the texts run to many kilobytes.
      ASSERT_TRUE(buffer_text(t.buffer) == texts[at]) << "undo " << undone << " left a text no command made";
    }
    EXPECT_GE(undone, 1u) << "the newest command is kept whole";
    for (std::size_t i = 0; i < undone; ++i) {
      redo(t.buffer);
      ++at;
      ASSERT_TRUE(buffer_text(t.buffer) == texts[at]) << "redo " << i + 1 << " left a text no command made";
    }
  }
}

// Thousands of random edits, undos and redos on a buffer and on a plain string model,
// which must agree after every step. The model keeps one snapshot per undo group.
TEST(UndoRandomised, BufferAgreesWithAStringModel) {
  struct Step {
    std::uint32_t group;
    std::string text;  // the text before the group's first edit (undo) or after it (redo)
  };
  std::mt19937 random(1234);
  auto pick = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };

  TextBuffer buffer;
  ManualClock clock;
  buffer.set_clock(clock.function());
  std::string model;
  std::vector<Step> undo_steps, redo_steps;

  // A position past the last line stands on the last line, keeping its column.
  auto offset_of = [&](TextPosition p) {
    std::size_t offset = 0;
    for (std::uint64_t line = 0; line < p.line; ++line) {
      std::size_t feed = model.find('\n', offset);
      if (feed == std::string::npos) break;
      offset = feed + 1;
    }
    std::size_t end = model.find('\n', offset);
    if (end == std::string::npos) end = model.size();
    return std::min<std::size_t>(offset + p.column, end);
  };
  auto random_position = [&]() {
    std::uint64_t line = pick(buffer.line_count() + 1);  // sometimes one past the end
    return TextPosition{line, pick(buffer.line_length(line) + 3)};
  };
  const char* pieces[] = {"a", "b", "\n", "xyz", "\r\n", "é", "1\n2\n3", "", " "};

  for (int step = 0; step < 6000; ++step) {
    SCOPED_TRACE(step);
    if (pick(4) == 0) buffer.journal().advance_group();
    clock.advance(static_cast<std::int64_t>(pick(700)));
    std::string before = model;
    std::uint64_t entries_before = buffer.journal().next_entry_number();
    const std::uint64_t dropped_before = buffer.journal().oldest_entry_number();
    std::uint32_t group = buffer.journal().group();
    int action = static_cast<int>(pick(10));
    bool edited = action < 7 || (action == 7 && pick(8) == 0);
    if (action < 4) {
      TextPosition at = random_position();
      std::string text = pieces[pick(std::size(pieces))];
      buffer.primary() = caret_at(at.line, at.column);
      buffer_insert(buffer, text);
      std::string clean;
      for (char c : text) {
        if (c != '\r') clean.push_back(c);
      }
      model.insert(offset_of(at), clean);
    } else if (action < 7) {
      TextPosition a = random_position(), b = random_position();
      buffer.primary() = selection(a, b);
      delete_selection(buffer);
      std::size_t from = std::min(offset_of(a), offset_of(b)), to = std::max(offset_of(a), offset_of(b));
      model.erase(from, to - from);
    } else if (edited) {
      std::string text = "replaced\ncontent " + std::to_string(step);
      replace_content(buffer, text);
      model = text;
      group = buffer.journal().group() - 1;  // the group replace_content opened
    } else if (action < 9) {
      // Groups the model forgot (below) are never undone.
      if (!undo_steps.empty()) undo(buffer);
      if (!undo_steps.empty()) {
        redo_steps.push_back({undo_steps.back().group, model});
        model = undo_steps.back().text;
        undo_steps.pop_back();
      }
    } else {
      redo(buffer);
      if (!redo_steps.empty()) {
        undo_steps.push_back({redo_steps.back().group, model});
        model = redo_steps.back().text;
        redo_steps.pop_back();
      }
    }
    bool recorded = edited && buffer.journal().next_entry_number() != entries_before;
    if (edited && (recorded || model != before)) redo_steps.clear();
    if (recorded && (undo_steps.empty() || undo_steps.back().group != group)) undo_steps.push_back({group, before});
    // The journal drops its oldest groups whole at its limit. The model forgets those
    // groups, and only those: every group the journal still holds undoes to its snapshot.
    const auto& entries = buffer.journal().undo_entries();
    if (buffer.journal().oldest_entry_number() != dropped_before) {
      while (!undo_steps.empty() && (entries.empty() || undo_steps.front().group < entries.front().group)) {
        undo_steps.erase(undo_steps.begin());
      }
    }
    ASSERT_EQ(buffer_text(buffer), model);
    const Cursor& cursor = buffer.primary();
    ASSERT_LT(cursor.line, buffer.line_count());
    ASSERT_LE(cursor.column, buffer.line_length(cursor.line));
  }
  // The run went past the journal's limit, so dropping old entries was exercised too.
  EXPECT_GT(buffer.journal().next_entry_number(), UNDO_LIMIT);
}

}  // namespace undo_test
}  // namespace bh::editor
