/*
 * Checks what typed text does to a buffer: pairing brackets and quotes, stepping over closers,
 * wrapping selections, turning a tab into spaces and overwriting characters in Vim's manner. The
 * table tests load a text, place one or more cursors, make a single call and compare the text and
 * carets. Several tests then undo, since one typed bracket, one wrap or one counted replacement
 * has to come back as a single step. Positions are a line and a byte column, both counted from
 * zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/typed_input.h"
#include "editor_fixtures.h"

namespace bh::editor {
namespace typed_input_test {

using testing::caret_at;
using testing::carets_of;
using testing::lines_of;
using testing::load_text;
using testing::selection;
using Lines = std::vector<std::string>;
using Carets = std::vector<TextPosition>;

// One cursor: what a typed byte does by what surrounds the caret.
TEST(TypedInput, PairingAtOneCursor) {
  struct Case {
    const char* name;
    const char* text;
    Cursor cursor;
    const char* typed;
    const char* expected;
    TextPosition caret;
  };
  // A single byte may pair, step over a twin or wrap a selection, while longer text is inserted as
  // it is. A pair leaves the caret between its halves: "(" at column 1 of "fx" gives "f()x" and
  // column 2. A wrap leaves it behind the closing half, whichever way the selection ran. A quote
  // pairs at the line start or after a blank, but not after a letter, so an apostrophe inside a
  // word gets no twin.
  const Case cases[] = {
      {"an opening bracket pairs", "fx", caret_at(0, 1), "(", "f()x", {0, 2}},
      {"a closer steps over its twin", "f()x", caret_at(0, 2), ")", "f()x", {0, 3}},
      {"an unmatched closer is typed", "fx", caret_at(0, 1), "]", "f]x", {0, 2}},
      {"a quote after a letter is typed alone", "ab", caret_at(0, 2), "\"", "ab\"", {0, 3}},
      {"a quote after a blank pairs", "a ", caret_at(0, 2), "\"", "a \"\"", {0, 3}},
      {"a quote at the line start pairs", "", caret_at(0, 0), "'", "''", {0, 1}},
      {"a quote steps over a quote", "\"\"", caret_at(0, 1), "\"", "\"\"", {0, 2}},
      {"a bar pairs like a quote", "x ", caret_at(0, 2), "|", "x ||", {0, 3}},
      {"an opener wraps the selection", "abc", selection({0, 0}, {0, 3}), "{", "{abc}", {0, 5}},
      {"a quote wraps a backwards selection", "abc", selection({0, 3}, {0, 1}), "'", "a'bc'", {0, 5}},
      {"another byte replaces the selection", "abc", selection({0, 0}, {0, 2}), "x", "xc", {0, 1}},
      {"an empty selection is no selection", "ab", selection({0, 1}, {0, 1}), "(", "a()b", {0, 2}},
      {"longer text replaces the selection", "abc", selection({0, 1}, {0, 2}), "xyz", "axyzc", {0, 4}},
      {"longer text is never paired", "", caret_at(0, 0), "((", "((", {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer;
    load_text(buffer, c.text);
    buffer.primary() = c.cursor;
    insert_typed_text(buffer, c.typed);
    EXPECT_EQ(buffer_text(buffer), c.expected);
    EXPECT_EQ(buffer.primary().caret(), c.caret);
    EXPECT_FALSE(buffer.primary().has_selection());
  }
}

TEST(TypedInput, WrapUndoesToTheSelectionAsItWas) {
  TextBuffer buffer;
  load_text(buffer, "abc");
  buffer.primary() = selection({0, 0}, {0, 3});
  insert_typed_text(buffer, "{");
  // One undo must remove both braces and bring back the selection with its anchor and caret, not
  // just a caret.
  undo(buffer);
  EXPECT_EQ(buffer_text(buffer), "abc");
  EXPECT_EQ(buffer.primary(), selection({0, 0}, {0, 3}));
}

TEST(TypedInput, PlainTypingIsOneStepAndAPairIsItsOwn) {
  TextBuffer buffer;
  testing::ManualClock clock;
  // The clock is never advanced, so the steps seen below come from what is typed and not from
  // pauses.
  buffer.set_clock(clock.function());
  for (const char* typed : {"f", "n", " ", "x"}) insert_typed_text(buffer, typed);
  // The pair gets an undo group of its own: it does not join the four bytes before it, and the y
  // after it does not join the pair. That makes three undo steps in all.
  insert_typed_text(buffer, "(");
  insert_typed_text(buffer, "y");
  EXPECT_EQ(buffer_text(buffer), "fn x(y)");
  undo(buffer);  // the y, typed after the pair
  EXPECT_EQ(buffer_text(buffer), "fn x()");
  undo(buffer);
  EXPECT_EQ(buffer_text(buffer), "fn x");
  undo(buffer);
  EXPECT_EQ(buffer_text(buffer), "");
}

TEST(TypedInput, SeveralCursors) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Cursor> cursors;
    const char* typed;
    Lines expected;
    // The expected carets, in the same order as the cursors above.
    Carets carets;
  };
  // An edit at one cursor shifts the later ones on its line. In "ab cd" the pair at column 0 moves
  // the second caret from 3 to 5, and its own bracket then takes it to 6. In the last row the
  // first replacement adds one byte, so the caret at 5 becomes 6 and ends at 8 after its two
  // bytes. Closers are decided at each cursor separately, whereas a quote that would pair at a
  // single cursor is typed alone when there are several.
  const Case cases[] = {
      {"brackets pair at every cursor", "a\nb", {caret_at(0, 1), caret_at(1, 1)}, "(", {"a()", "b()"},
       {{0, 2}, {1, 2}}},
      {"quotes are not paired at several cursors", "a \nb ", {caret_at(0, 2), caret_at(1, 2)}, "\"",
       {"a \"", "b \""}, {{0, 3}, {1, 3}}},
      {"a pair keeps a later cursor before its text", "ab cd", {caret_at(0, 0), caret_at(0, 3)}, "(",
       {"()ab ()cd"}, {{0, 1}, {0, 6}}},
      {"closers step over at one cursor and type at another", "()\nx", {caret_at(0, 1), caret_at(1, 1)}, ")",
       {"()", "x)"}, {{0, 2}, {1, 2}}},
      {"selections wrap at each cursor", "ab ab", {selection({0, 0}, {0, 2}), selection({0, 3}, {0, 5})}, "[",
       {"[ab] [ab]"}, {{0, 4}, {0, 9}}},
      {"longer text replaces every selection", "ab ab", {selection({0, 0}, {0, 1}), caret_at(0, 5)}, "xy",
       {"xyb abxy"}, {{0, 2}, {0, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer;
    load_text(buffer, c.text);
    buffer.cursors() = c.cursors;
    insert_typed_text(buffer, c.typed);
    EXPECT_EQ(lines_of(buffer), c.expected);
    EXPECT_EQ(carets_of(buffer), c.carets);
    // One undo takes back the edits at all cursors and restores the cursor list, selections
    // included.
    undo(buffer);
    EXPECT_EQ(buffer_text(buffer), c.text);
    EXPECT_EQ(buffer.cursors(), c.cursors);
  }
}

TEST(TypedInput, TabBecomesSpaces) {
  EXPECT_EQ(expand_typed_tab("\t", 4), "    ");
  EXPECT_EQ(expand_typed_tab("\t", 12), std::string(12, ' '));
  // The tab is expanded when it is the whole typed text; with anything beside it the text comes
  // back unchanged.
  EXPECT_EQ(expand_typed_tab("\tx", 4), "\tx");
  TextBuffer buffer;
  // Goes through type_text, which applies the expansion before inserting, here with a width of 2.
  type_text(buffer, "\t", 2);
  EXPECT_EQ(buffer_text(buffer), "  ");
}

TEST(TypedInput, ReadOnlyBufferTakesNothing) {
  TextBuffer buffer;
  load_text(buffer, "ab");
  buffer.set_read_only(true);
  buffer.cursors() = {caret_at(0, 0), caret_at(0, 1)};
  // A refused edit must not open a new undo group either, so the group number is compared as well
  // as the text. Both a pairing byte and longer text are tried.
  std::uint32_t group = buffer.journal().group();
  insert_typed_text(buffer, "(");
  insert_typed_text(buffer, "xy");
  EXPECT_EQ(buffer_text(buffer), "ab");
  EXPECT_EQ(buffer.journal().group(), group);
}

TEST(VimReplace, OverwritesWholeCharactersAsOneStep) {
  struct Case {
    const char* name;
    const char* text;
    Cursor cursor;
    const char* typed;
    // Zero stands for no count given and replaces one character.
    std::uint64_t count;
    const char* expected;
    TextPosition caret;
  };
  // The replacement is all or nothing: from column 4 of "abcdef" two characters are left, so a
  // count of 3 changes neither the text nor the caret. Otherwise the caret ends on the start of
  // the last character written. With two-byte characters that is column 2 after a count of 2,
  // because columns count bytes while the count counts characters.
  const Case cases[] = {
      {"one character", "abcdef", caret_at(0, 1), "x", 0, "axcdef", {0, 1}},
      {"a count", "abcdef", caret_at(0, 1), "x", 3, "axxxef", {0, 3}},
      {"exactly to the end", "abcdef", caret_at(0, 3), "x", 3, "abcxxx", {0, 5}},
      {"too few characters left", "abcdef", caret_at(0, 4), "x", 3, "abcdef", {0, 4}},
      {"at the end", "abcdef", caret_at(0, 6), "x", 1, "abcdef", {0, 6}},
      {"a typed two-byte character goes in whole", "abc", caret_at(0, 0), "\xC3\xA9", 2, "\xC3\xA9\xC3\xA9" "c", {0, 2}},
      {"a two-byte character is overwritten whole", "a\xC3\xA9" "b", caret_at(0, 1), "x", 1, "axb", {0, 1}},
      {"the count counts characters, not bytes", "\xC3\xA9\xC3\xA9", caret_at(0, 0), "x", 2, "xx", {0, 1}},
      {"a huge count does nothing", "abc", caret_at(0, 0), "x", 65535, "abc", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer;
    load_text(buffer, c.text);
    buffer.primary() = c.cursor;
    vim_replace_chars(buffer, c.typed, c.count);
    EXPECT_EQ(buffer_text(buffer), c.expected);
    EXPECT_EQ(buffer.primary().caret(), c.caret);
    // Rows that replace nothing are undone too and must still show the loaded text, so neither the
    // refused call nor load_text may leave an entry that changes it.
    undo(buffer);
    EXPECT_EQ(buffer_text(buffer), c.text);
  }
}

}  // namespace typed_input_test
}  // namespace bh::editor
