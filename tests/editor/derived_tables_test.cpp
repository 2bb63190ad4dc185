// The foldable ranges and change marks kept from one edit to the next must come out as
// their whole computation over the new text would make them, whatever the edit.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document_state.h"
#include "editor/document_tokens.h"
#include "editor/fold_ranges.h"
#include "editor/text_buffer.h"

namespace bh::editor {
namespace derived_tables_test {

constexpr std::string_view STORY =
    "=== hall {\n"
    "    fn greet(who) {\n"
    "        :Guide: \"Welcome, {who}.\"\n"
    "        var mood = 1 // calm\n"
    "    }\n"
    "    fork {\n"
    "        ~ stay {\n"
    "            :Guide: \"Then sit.\"\n"
    "        }\n"
    "        ~ leave \"the door\" {\n"
    "        }\n"
    "    }\n"
    "}\n"
    "fn alone()\n"
    "{\n"
    "    x = \"a\n"
    "b\"\n"
    "}\n"
    "=== yard {\n"
    "    :Visitor: \"Who walks here?\"\n"
    "}";

constexpr std::string_view NOTES =
    "# Notes\n"
    "\n"
    "Some `code` here.\n"
    "## Scenes\n"
    "```\n"
    "fn f() {\n"
    "}\n"
    "```\n"
    "- the hall\n"
    "- the yard";

// Pieces the random edits type: characters, line feeds, fold openers and closers, bough
// headings, strings and comments that reach over later lines.
constexpr std::string_view PIECES[] = {
    "x",  "ab", " ",      "\n",        "\n\n",  "{",     "}",      "fn f() {", "=== room {", "~ a {",
    "fork {", "(",  ")", "\"",       "\"s\n", "// c", "# Head\n", "```\n",   "`",          "{\n}\n",
    "}\n{",  "fn", "~", "===",      "@ABCDEFGH-12345678"};

struct EditCounts {
  std::size_t moved = 0;  // edits whose ranges were moved rather than walked
  std::size_t edits = 0;
};

EditCounts check_random_edits(std::string_view text, bool markdown, unsigned seed) {
  std::mt19937 random(seed);
  TextBuffer buffer;
  buffer_insert(buffer, text);
  advance_edit_group(buffer);
  DocumentTokens tokens;
  tokens.markdown = markdown;
  retokenize_document(tokens, buffer);
  std::vector<FoldRange> ranges = foldable_ranges(tokens, markdown);
  std::uint64_t generation = tokens.generation;
  ChangeMarkHashes hashes;
  std::string saved = buffer_text(buffer);
  std::uint64_t version = 1;
  std::vector<std::uint8_t> line_marks, gap_marks, whole_lines, whole_gaps;
  EditCounts run;
  for (int step = 0; step < 1200; ++step) {
    // One to three edits between two frames, as keys come faster than frames at times.
    for (int edits = 1 + static_cast<int>(random() % 3 == 0 ? random() % 3 : 0); edits > 0; --edits) {
      const std::uint64_t line = random() % buffer.line_count();
      const std::uint64_t column = random() % (buffer.line_length(line) + 1);
      buffer.primary().set_caret({line, column});
      const unsigned kind = random() % 10;
      if (kind == 0) {
        undo(buffer);
      } else if (kind <= 3) {
        const std::uint64_t end_line = std::min<std::uint64_t>(buffer.line_count() - 1, line + random() % 3);
        const std::uint64_t end_column = random() % (buffer.line_length(end_line) + 1);
        if (end_line > line || end_column > column) buffer.primary().set_anchor({end_line, end_column});
        delete_selection(buffer);
      } else {
        buffer_insert(buffer, PIECES[random() % std::size(PIECES)]);
      }
      if (random() % 4 == 0) advance_edit_group(buffer);
    }
    if (buffer.line_count() < 4) buffer_insert(buffer, text);  // keep some text to fold
    if (step % 97 == 0) {  // saved now and then
      saved = buffer_text(buffer);
      ++version;
    }
    const std::string now = buffer_text(buffer);
    SCOPED_TRACE(::testing::PrintToString(now));

    retokenize_document(tokens, buffer);
    ++run.edits;
    if (move_foldable_ranges(ranges, tokens, generation)) {
      ++run.moved;
    } else {
      ranges = foldable_ranges(tokens, markdown);
    }
    generation = tokens.generation;
    EXPECT_EQ(ranges, foldable_ranges(tokens, markdown));

    compute_change_marks(hashes, saved, version, buffer, line_marks, gap_marks);
    compute_change_marks(saved, buffer.lines(), whole_lines, whole_gaps);
    EXPECT_EQ(line_marks, whole_lines) << ::testing::PrintToString(saved);
    EXPECT_EQ(gap_marks, whole_gaps) << ::testing::PrintToString(saved);
    if (::testing::Test::HasFailure()) break;
  }
  return run;
}

TEST(DerivedTables, KeptFoldRangesAndChangeMarksEqualTheWholeComputationAfterEveryEdit) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    const EditCounts story = check_random_edits(STORY, false, seed);
    // Most edits leave the walk's steps as they were: those are the ones moved.
    EXPECT_GT(story.moved, story.edits / 4);
    check_random_edits(NOTES, true, seed);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace derived_tables_test
}  // namespace bh::editor
