/*
 * Checks the search over a buffer's lines and the find bar built on top of it. A search turns
 * lines, a needle and options into matches of line, byte column and length. The bar keeps such a
 * list with a current index; an edit only marks the list stale, and ensure_matches() renews it
 * when it is next read. The tests on the fixture start with open(), which connects buffer, layout
 * and bar through a listener.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/find.h"
#include "editor_fixtures.h"

namespace bh::editor {
namespace find_test {

using testing::caret_at;
using testing::lines_of;
using testing::load_text;
using Lines = std::vector<std::string>;
using Matches = std::vector<FindMatch>;

TEST(FindMatches, OptionsAndEdges) {
  struct Case {
    const char* name;
    const char* text;
    const char* needle;
    FindOptions options;
    Matches expected;
  };
  FindOptions plain;
  FindOptions exact;
  exact.case_sensitive = true;
  FindOptions word;
  word.whole_word = true;
  FindOptions first_only;
  first_only.first_match_per_line = true;
  FindOptions range;
  range.first_line = 1;
  range.end_line = 2;
  range.restrict_to_range = true;
  FindOptions range_past_end = range;
  range_past_end.end_line = 99;
  // For whole words, letters, digits and the underscore count as part of a word: "endless", "_end"
  // and "end2" fail, while "(end)" matches at column 6. In "xend end" the candidate at column 1 is
  // refused and the search goes on to find the one at 5. Lengths are bytes, so the accented letter
  // has length 2.
  const Case cases[] = {
      {"matches never overlap", "aaaa", "aa", plain, {{0, 0, 2}, {0, 2, 2}}},
      {"ASCII letters fold", "foo FOO fOo", "Foo", plain, {{0, 0, 3}, {0, 4, 3}, {0, 8, 3}}},
      {"candidates of both cases interleave", "aAbAaB", "ab", plain, {{0, 1, 2}, {0, 4, 2}}},
      {"non-ASCII letters match only themselves", "\xC3\xA9 \xC3\x89", "\xC3\xA9", plain, {{0, 0, 2}}},
      {"case-sensitive", "foo Foo", "Foo", exact, {{0, 4, 3}}},
      {"whole word", "end; (end) endless _end end2 end", "end", word, {{0, 0, 3}, {0, 6, 3}, {0, 29, 3}}},
      {"whole word retries one byte on", "xend end", "end", word, {{0, 5, 3}}},
      {"first match per line", "a a a\na", "a", first_only, {{0, 0, 1}, {1, 0, 1}}},
      {"restricted to a range of lines", "x\nx\nx", "x", range, {{1, 0, 1}}},
      {"a range end past the text searches to the end", "x\nx\nx", "x", range_past_end, {{1, 0, 1}, {2, 0, 1}}},
      {"short lines are skipped", "ab\nabc", "abc", plain, {{1, 0, 3}}},
      {"an empty needle finds nothing", "abc", "", plain, {}},
      {"a punctuation needle", "a.b.c", ".", plain, {{0, 1, 1}, {0, 3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer;
    load_text(buffer, c.text);
    EXPECT_EQ(find_matches(buffer.lines(), c.needle, c.options), c.expected);
  }
}

// Stands in for the view: one listener passes each buffer change on to both the match list and the
// layout.
struct FindBarTest : ::testing::Test {
  TextBuffer buffer;
  LineLayout layout;
  FindState find;

  static void on_change(void* context) {
    auto* self = static_cast<FindBarTest*>(context);
    self->find.note_buffer_change();
    self->layout.note_buffer_change(self->buffer.line_count());
  }
  // The order matters: the listener is added after loading, so the load does not count as an edit,
  // and the matches are computed last, once text and needle are both in place.
  void open(const char* text, const char* needle, const char* replacement = "") {
    load_text(buffer, text);
    buffer.add_listener({this, &FindBarTest::on_change});
    rebuild_line_layout(layout, buffer.lines(), 0, 10);
    find.open = true;
    find.needle.set_text(needle);
    find.replacement.set_text(replacement);
    refresh_matches(find, buffer.lines());
  }
};

TEST_F(FindBarTest, ReplaceAllIsOneUndoStepAndNeverRematches) {
  open("a a\nxa", "a", "aa");
  buffer.primary() = caret_at(0, 1);
  buffer_insert(buffer, "b");  // typing before the command stays its own step
  // The typed "b" has moved the later matches on its line, so the list is renewed before the
  // replacement uses it.
  refresh_matches(find, buffer.lines());
  auto replaced = replace_all_matches(find, buffer);
  ASSERT_TRUE(replaced.ok());
  EXPECT_EQ(*replaced, 3u);
  // Each "a" becomes "aa" exactly once. The replacement contains the needle, so searching the
  // inserted text again would never end; a new search afterwards finds six.
  EXPECT_EQ(lines_of(buffer), (Lines{"aab aa", "xaa"}));
  EXPECT_EQ(find.current, 0u);
  ensure_matches(find, buffer.lines());
  EXPECT_EQ(find.matches.size(), 6u);
  undo(buffer);
  // One undo takes back all three replacements but leaves the "b" typed before them.
  EXPECT_EQ(lines_of(buffer), (Lines{"ab a", "xa"}));
  redo(buffer);
  EXPECT_EQ(lines_of(buffer), (Lines{"aab aa", "xaa"}));
}

TEST_F(FindBarTest, ReplaceAllOnAReadOnlyBufferFails) {
  open("a a", "a", "b");
  buffer.set_read_only(true);
  auto replaced = replace_all_matches(find, buffer);
  ASSERT_FALSE(replaced.ok());
  // The caller gets an error and not a count of zero, so it can tell a refusal from a text without
  // matches.
  EXPECT_EQ(replaced.error(), Error::ReadOnly);
  EXPECT_EQ(lines_of(buffer), Lines{"a a"});
}

TEST_F(FindBarTest, ReplaceCurrentSelectsTheNextMatch) {
  open("one two one two one", "one", "1");
  find.current = 1;
  replace_current_match(find, buffer, layout);
  EXPECT_EQ(lines_of(buffer), Lines{"one two 1 two one"});
  ASSERT_EQ(find.matches.size(), 2u);
  EXPECT_EQ(find.current, 1u);
  // The matches stood at columns 0, 8 and 16. Replacing three bytes with one moves the last to 14,
  // and index 1, unchanged, now points to it.
  EXPECT_EQ(buffer.primary(), testing::selection({0, 14}, {0, 17}));
  // Replacing the last match keeps the index in range.
  replace_current_match(find, buffer, layout);
  // One match is left, so index 1 would lie past the end and goes back to 0.
  EXPECT_EQ(find.current, 0u);
  EXPECT_EQ(buffer.primary(), testing::selection({0, 0}, {0, 3}));
  undo(buffer);
  EXPECT_EQ(lines_of(buffer), Lines{"one two 1 two one"});
}

TEST_F(FindBarTest, MatchesFollowTheBufferWhenNextRead) {
  open("x\nx", "x");
  ASSERT_EQ(find.matches.size(), 2u);
  find.current = 1;
  buffer.primary() = testing::selection({0, 0}, {1, 1});
  delete_selection(buffer);
  // The old list is still there at this point, with matches on lines that are gone; only the flag
  // warns a reader.
  EXPECT_TRUE(find.matches_stale);
  ensure_matches(find, buffer.lines());
  EXPECT_TRUE(find.matches.empty());
  EXPECT_EQ(find.current, 0u);
  // A closed bar does not follow the buffer.
  find.open = false;
  buffer_insert(buffer, "x");
  EXPECT_FALSE(find.matches_stale);
}

// After any run of edits, the list brought up to date from the changed lines equals a
// search of the whole text, and the current index stays below the count; a needle or an
// option changed behind the list's back makes it search everything again.
TEST_F(FindBarTest, UpdatedMatchesEqualAWholeSearch) {
  const std::vector<std::string> pieces = {"x", "ab", "AB", "\n", "ab ab\nxab_", "  ", "b\na", "-ab-"};
  std::mt19937 random(5);
  open("ab\nxx ab\n\nAB ab abab\nend", "ab");
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
      testing::random_edit(buffer, random, pieces);
    }
    // The options and the needle change without any notice to the list, so the update itself has
    // to see that its earlier matches no longer apply.
    if (step % 37 == 0) find.whole_word = !find.whole_word;
    if (step % 53 == 0) find.case_sensitive = !find.case_sensitive;
    if (step % 71 == 0) find.needle.set_text(step % 2 == 0 ? "a" : "ab");
    // The index may come out as much as two past the last match, which tests the limit checked at
    // the end of the step.
    find.current = random() % (find.matches.size() + 2);
    const std::uint64_t current = find.current;
    find.matches_stale = true;  // as the buffer's listener marks it
    // Takes the buffer and not just its lines, which lets the update work from the lines the
    // buffer reports as changed.
    ensure_matches(find, buffer);
    FindOptions options;
    options.case_sensitive = find.case_sensitive;
    options.whole_word = find.whole_word;
    ASSERT_EQ(find.matches, find_matches(buffer.lines(), find.needle.text, options));
    EXPECT_EQ(find.current, find.matches.empty() ? 0 : std::min<std::uint64_t>(current, find.matches.size() - 1));
  }
}

TEST_F(FindBarTest, SelectingAMatchOpensTheFoldThatHidesIt) {
  open("head\nbody\nfoo\nbody\ntail foo\nx\ny", "foo");
  add_fold(layout, 0, 3, buffer.lines());
  add_fold(layout, 1, 2, buffer.lines());
  add_fold(layout, 4, 6, buffer.lines());
  select_current_match(find, buffer, layout);
  EXPECT_EQ(buffer.primary(), testing::selection({2, 0}, {2, 3}));
  EXPECT_FALSE(layout.is_hidden(2));  // both folds around the match opened
  EXPECT_EQ(layout.folds().size(), 1u);
  EXPECT_EQ(layout.fold_end(4), 6u);
  EXPECT_TRUE(find.scroll_to_caret);
}

TEST_F(FindBarTest, SelectMatchAtOrAfterWraps) {
  open("ab ab\nab", "ab");
  struct Case {
    TextPosition from;
    std::uint64_t current;
  };
  // The matches start at (0,0), (0,3) and (1,0). A start exactly on a match takes that match,
  // (0,1) goes on to index 1, and (1,1) is past the last one and wraps to index 0.
  const Case cases[] = {{{0, 0}, 0}, {{0, 1}, 1}, {{0, 3}, 1}, {{1, 0}, 2}, {{1, 1}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.column + 10 * c.from.line);
    select_match_at_or_after(find, buffer, layout, c.from);
    EXPECT_EQ(find.current, c.current);
    const FindMatch& match = find.matches[c.current];
    // Anchor and caret are both at the start of the match, so nothing is selected, unlike
    // select_current_match(), which spans it.
    EXPECT_EQ(buffer.primary(), testing::selection({match.line, match.column}, {match.line, match.column}));
  }
}

TEST_F(FindBarTest, TypingIntoTheNeedleRecomputesMatches) {
  open("abc abd", "");
  find_bar_text_input(find, buffer, "ab");
  EXPECT_EQ(find.matches.size(), 2u);
  // Line breaks are left out of the one-line field, so the needle becomes "abd", which matches
  // only at column 4.
  find_bar_text_input(find, buffer, "d\r\n");
  EXPECT_EQ(find.needle.text, "abd");
  EXPECT_EQ(find.matches, (Matches{{0, 4, 3}}));
  // Text now goes to the replacement field, and the match list must stay as it was.
  find.focused_field = FindField::replacement;
  find_bar_text_input(find, buffer, "x");
  EXPECT_EQ(find.replacement.text, "x");
  EXPECT_EQ(find.matches.size(), 1u);
}

}  // namespace find_test
}  // namespace bh::editor
