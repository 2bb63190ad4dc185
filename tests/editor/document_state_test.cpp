// Change marks against the saved text, and the word under the caret.

#include "editor/document_state.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace bh::editor {
namespace document_state_test {

// Splits at line feeds and drops them, so there is one more line than feeds: "a\n" gives "a" and
// an empty line, and an empty text gives one empty line.
std::vector<editor::TextLine> lines_of(std::string_view text) {
  std::vector<editor::TextLine> lines;
  for (std::size_t start = 0;;) {
    const std::size_t feed = text.find('\n', start);
    // Without a further feed the length is npos, and substr then takes the rest of the text.
    lines.push_back({std::string(text.substr(start, feed == std::string_view::npos ? feed : feed - start))});
    if (feed == std::string_view::npos) return lines;
    start = feed + 1;
  }
}

// One entry per current line and one more gap than lines: gap i lies before line i, the last one
// after the final line. In lines, 1 means added and 2 modified; in gaps, 1 means saved lines are
// missing there.
struct Marks {
  std::vector<std::uint8_t> lines;
  std::vector<std::uint8_t> gaps;
  friend bool operator==(const Marks&, const Marks&) = default;
  friend void PrintTo(const Marks& marks, std::ostream* out) {
    // The cast matters because a stream would write a std::uint8_t as a character. A changed
    // middle line of three prints as "020 / 0000".
    for (std::uint8_t mark : marks.lines) *out << int(mark);
    *out << " / ";
    for (std::uint8_t mark : marks.gaps) *out << int(mark);
  }
};

Marks marks_of(std::string_view saved, std::string_view now) {
  Marks marks;
  compute_change_marks(saved, lines_of(now), marks.lines, marks.gaps);
  return marks;
}

TEST(ChangeMarks, MarkAddedModifiedAndDeletedLines) {
  struct Case {
    const char* name;
    std::string_view saved;
    std::string_view now;
    Marks expected;
  };
  // Within a changed run, old and new lines are paired from the top. Two lines turned into three
  // give two modified and one added; three turned into two give two modified and a deletion mark
  // in the gap after them.
  const Case cases[] = {
      {"unchanged", "a\nb\nc", "a\nb\nc", {{0, 0, 0}, {0, 0, 0, 0}}},
      {"one line changed", "a\nb\nc", "a\nB\nc", {{0, 2, 0}, {0, 0, 0, 0}}},
      {"one line inserted", "a\nb\nc", "a\nb\nnew\nc", {{0, 0, 1, 0}, {0, 0, 0, 0, 0}}},
      {"two middle lines deleted", "a\nb\nc\nd", "a\nd", {{0, 0}, {0, 1, 0}}},
      {"last line deleted", "a\nb\nc", "a\nb", {{0, 0}, {0, 0, 1}}},
      {"two lines become three", "a\nb\nc\nd", "a\nX\nY\nZ\nd", {{0, 2, 2, 1, 0}, {0, 0, 0, 0, 0, 0}}},
      {"three lines become two", "a\nb\nc\nd\ne", "a\nX\nY\ne", {{0, 2, 2, 0}, {0, 0, 0, 1, 0}}},
      {"everything new", "a", "b\nc", {{2, 1}, {0, 0, 0}}},
      {"empty saved text", "", "a\n", {{1, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(marks_of(c.saved, c.now), c.expected);
  }
  Marks empty;
  // A list without lines differs from an empty text, which has one empty line. It still has one
  // gap, and that carries the deletion.
  compute_change_marks("a\nb", {}, empty.lines, empty.gaps);
  EXPECT_EQ(empty, (Marks{{}, {1}}));
}

TEST(ChangeMarks, TooManyDifferencesMarkEveryLineModified) {
  std::string saved, now;
  // No line occurs on both sides, so the difference is 3000 deletions and 3000 insertions, far
  // above the 2000 steps at which the reference search below gives up.
  for (int i = 0; i < 3000; ++i) {
    saved += (i > 0 ? "\nold " : "old ") + std::to_string(i);
    now += (i > 0 ? "\nnew " : "new ") + std::to_string(i);
  }
  const Marks marks = marks_of(saved, now);
  EXPECT_EQ(marks.lines, std::vector<std::uint8_t>(3000, LINE_MODIFIED));
  EXPECT_EQ(marks.gaps, std::vector<std::uint8_t>(3001, 0));
}

// The search as first written: the whole diagonal array copied into the trace before
// every step, no lines set aside at either end. The marks of the lean search must be the
// same for every input.
Marks reference_marks(std::string_view saved, std::string_view now) {
  const std::vector<editor::TextLine> old_lines = lines_of(saved);
  const std::vector<editor::TextLine> new_lines = lines_of(now);
  const auto n = static_cast<long>(old_lines.size()), m = static_cast<long>(new_lines.size());
  Marks marks{std::vector<std::uint8_t>(static_cast<std::size_t>(m), 0),
              std::vector<std::uint8_t>(static_cast<std::size_t>(m + 1), 0)};
  // Diagonals k = x - y run from -(n + m) to n + m; the offset makes them valid indexes.
  const long offset = n + m;
  std::vector<long> v(static_cast<std::size_t>(2 * (n + m) + 1), 0);
  std::vector<std::vector<long>> trace;
  const long limit = std::min<long>(n + m, 2000);
  long found = -1;
  for (long d = 0; d <= limit && found < 0; ++d) {
    // Copied before round d changes it, so entry d holds the furthest points after d - 1 edits,
    // which is what the walk back needs.
    trace.push_back(v);
    for (long k = -d; k <= d; k += 2) {
      // Diagonal k is reached by an insertion from k + 1, which keeps x, or by a deletion from k -
      // 1, which adds one to x. The one further along wins: with 3 below and 5 above, x is 5. A
      // tie goes to the deletion, and this choice decides which of several equally short scripts
      // is found.
      long x = (k == -d || (k != d && v[k - 1 + offset] < v[k + 1 + offset])) ? v[k + 1 + offset] : v[k - 1 + offset] + 1;
      long y = x - k;
      while (x < n && y < m && old_lines[x] == new_lines[y]) ++x, ++y;
      v[k + offset] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  // Past the limit no script is built: the lines all count as modified and the gaps stay clear.
  if (found < 0) {
    std::fill(marks.lines.begin(), marks.lines.end(), 2);
    return marks;
  }
  std::string script;  // e, i, d
  long x = n, y = m;
  for (long d = found; d >= 1; --d) {
    const std::vector<long>& tv = trace[static_cast<std::size_t>(d)];
    const long k = x - y;
    // Repeats the forward choice on the same values, tie included, so the walk follows the path
    // that was found.
    const long p = (k == -d || (k != d && tv[k - 1 + offset] < tv[k + 1 + offset])) ? k + 1 : k - 1;
    const long px = tv[p + offset], py = px - p;
    while (x > px && y > py) script += 'e', --x, --y;
    // With the equal lines stepped back over, one edit is left in this round. A deletion moved x,
    // an insertion moved only y.
    if (x != px) {
      script += 'd';
      --x;
    } else {
      script += 'i';
      --y;
    }
  }
  while (x > 0 && y > 0) script += 'e', --x, --y;
  // The walk ran from the end of both texts to the start, so the script has to be turned round
  // before it is read.
  std::reverse(script.begin(), script.end());
  long i = 0, a = 0, dl = 0, f = 0;
  const auto close = [&] {
    for (long j = 0; j < a; ++j) marks.lines[static_cast<std::size_t>(f + j)] = j < std::min(a, dl) ? 2 : 1;
    if (dl > a) marks.gaps[static_cast<std::size_t>(i)] = 1;
    a = dl = 0;
  };
  for (char op : script) {
    if (op == 'e') {
      if (a + dl > 0) close();
      ++i;
      continue;
    }
    // The first edit of a run fixes where its new lines start; deletions do not advance i.
    if (a + dl == 0) f = i;
    if (op == 'i') ++a, ++i;
    else ++dl;
  }
  // A run at the end of the text has no equal line after it to close it. When the last line was
  // deleted, i equals m here, which is why there are m + 1 gaps.
  if (a + dl > 0) close();
  return marks;
}

TEST(ChangeMarks, AgreeWithTheFullTraceSearchOnRandomEdits) {
  std::mt19937 random(7);
  const auto random_text = [&](int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
      if (i > 0) text += '\n';
      text += static_cast<char>('a' + random() % 3);  // few distinct lines: many ties
    }
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    // At most 12 lines a side means at most 24 edits, so the search limit plays no part here.
    const std::string saved = random_text(1 + static_cast<int>(random() % 12));
    const std::string now = random_text(1 + static_cast<int>(random() % 12));
    SCOPED_TRACE(::testing::PrintToString(saved) + " -> " + ::testing::PrintToString(now));
    ASSERT_EQ(marks_of(saved, now), reference_marks(saved, now));
  }
}

// The marks kept up to date from the lines a buffer changed and from the saved text's
// version equal the marks computed from scratch: lines typed, pasted and deleted between
// two frames, a save now and then (a new version), and a saved text replaced under an
// unchanged version 0, which is never trusted.
TEST(ChangeMarks, KeptHashesAgreeWithAFreshComputation) {
  std::mt19937 random(3);
  const std::string pieces[] = {"a", "b", "c", "\n", "a\nb", "\nc\n"};
  editor::TextBuffer buffer;
  editor::buffer_insert(buffer, "a\nb\nc\na\nb\nc\na");
  std::string saved = editor::buffer_text(buffer);
  std::uint64_t version = 1;
  // Kept across the steps on purpose: it carries what the last call learned, so a change it missed
  // would show as a difference from the fresh marks.
  ChangeMarkHashes hashes;
  for (int step = 0; step < 1500; ++step) {
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
      const std::uint64_t line = random() % buffer.line_count();
      const std::uint64_t column = random() % (buffer.line_length(line) + 1);
      buffer.primary().set_caret({line, column});
      if (random() % 3 == 0) {
        const std::uint64_t end_line = std::min<std::uint64_t>(buffer.line_count() - 1, line + random() % 3);
        buffer.primary().set_anchor({end_line, std::min<std::uint64_t>(column, buffer.line_length(end_line))});
        editor::delete_selection(buffer);
      } else {
        editor::buffer_insert(buffer, pieces[random() % std::size(pieces)]);
      }
    }
    if (step % 50 == 0) {
      saved = editor::buffer_text(buffer);
      // The saves at steps 0, 100 and 200 get version 0, those at 50 and 150 version 1. Each save
      // thus has another number than the one before it.
      version = step % 100 == 0 ? 0 : version + 1;
    }
    const std::string now = editor::buffer_text(buffer);
    SCOPED_TRACE(::testing::PrintToString(saved) + " -> " + ::testing::PrintToString(now));
    Marks kept;
    compute_change_marks(hashes, saved, version, buffer, kept.lines, kept.gaps);
    ASSERT_EQ(kept, marks_of(saved, now));
  }
}

TEST(WordUnderCaret, TakesTheWordAtOrJustBeforeTheCaret) {
  struct Case {
    std::string_view line;
    std::uint64_t column;
    std::string_view word;
  };
  // The caret may stand inside a word or right behind it: column 3 of "foo bar" is the space, yet
  // gives "foo". Digits and underscores belong to a word, as my_var2 shows.
  const Case cases[] = {
      {"foo bar", 3, "foo"},  // just after "foo"
      {"foo bar", 5, "bar"},
      {"foo bar", 1, "foo"},
      {"a b", 0, ""},         // a single letter is no word
      {"x = my_var2;", 6, "my_var2"},
      {"  ", 1, ""},
      {"foo", 99, "foo"},     // a column past the end counts as the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    editor::TextBuffer buffer;
    editor::buffer_insert(buffer, c.line);
    buffer.primary().set_caret({0, c.column});
    EXPECT_EQ(word_under_caret(buffer), c.word);
  }
  editor::TextBuffer selected;
  editor::buffer_insert(selected, "foo");
  // The anchor makes "foo" a selection, and then no word is given, although the end of the same
  // line without an anchor gives "foo" above.
  selected.primary().set_anchor({0, 0});
  EXPECT_EQ(word_under_caret(selected), "");
}

}  // namespace document_state_test
}  // namespace bh::editor
