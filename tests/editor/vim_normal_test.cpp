// Key sequences in the vim emulation: initial text and caret, keys, then the text, the
// caret ('|'), the mode and the status message.
#include <gtest/gtest.h>

#include "editor/vim_state.h"
#include "key_script.h"

namespace bh::editor {
namespace vim_normal_test {

using testing::TestView;

// Both before and after carry the caret as '|', so a case checks text and position in one string.
// Cases that do not end in NORMAL must name their mode.
struct KeyCase {
  const char* name;
  const char* before;
  const char* keys;
  const char* after;
  VimMode mode = VimMode::normal;
};

void run_cases(std::initializer_list<KeyCase> cases) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view for each case keeps registers, the last find and the undo history from reaching
    // the next one.
    TestView t;
    t.load(c.before);
    t.keys(c.keys);
    EXPECT_EQ(t.text(), c.after);
    EXPECT_EQ(t.view.vim.mode, c.mode);
    EXPECT_EQ(t.buffer.cursors().size(), 1u);
    EXPECT_EQ(t.view.vim.count, 0) << "no count may outlive its command";
  }
}

// An operator's range stops before the column its motion lands on. In "foo bar" e lands on column
// 2, so de removes columns 0 and 1 and leaves "o bar"; d$ spares the last character for the same
// reason. f is the exception, as its range reaches past the found character. D removes that last
// character as well, and the caret then falls back from the line end onto b.
TEST(VimOperators, DeleteWithMotions) {
  run_cases({
      {"dw deletes the word and the blank after it", "|foo bar", "dw", "|bar"},
      {"de is exclusive and leaves the last letter", "|foo bar", "de", "|o bar"},
      {"dfa includes the found character", "|bcdafoo", "dfa", "|foo"},
      {"dta stops before it", "|bcdafoo", "dta", "|afoo"},
      {"d$ is exclusive like every motion", "ab|cd", "d$", "ab|d"},
      {"D deletes to the end", "ab|cd", "D", "a|b"},
      {"dd with a count past the end takes the rest", "one\n  two\n|three\nfour", "3dd", "one\n  |two"},
      {"dd on the only line empties it", "|abc", "dd", "|"},
      {"2dw deletes two words", "|a b c", "2dw", "|c"},
      {"d2w counts after the operator too", "|a b c", "d2w", "|c"},
      {"db deletes backwards", "foo |bar", "db", "|bar"},
      {"dG is charwise: it ends at the start of the last line", "a\n|b\nc", "dG", "a\n|c"},
      {"x on an empty line does nothing", "a\n|\nb", "x", "a\n|\nb"},
      {"3x deletes one character", "|abcd", "3x", "|bcd"},
      {"x steps over a whole UTF-8 character", "|\xC3\xA9t\xC3\xA9", "x", "|t\xC3\xA9"},
      {"an operator then Escape cancels it", "|abc", "d<Esc>x", "|bc"},
  });
}

// Escape does not step the caret back after typing; it only pulls it in from beyond the last
// character. After cwxy the caret is at column 2 and stays there, on b, giving "xy|bar". After
// cwbaz it is at column 7, the end of "foo baz", and moves to 6, giving "foo ba|z". The other
// expected carets after an insertion follow the same rule.
TEST(VimOperators, ChangeAndInsert) {
  run_cases({
      {"cw takes the blank as dw does", "|foo bar", "cwxy<Esc>", "xy|bar"},
      {"cw on the last word types at the line end", "foo |bar", "cwbaz<Esc>", "foo ba|z"},
      {"cc keeps one empty line to type into", "a\n|  b\nc", "ccx<Esc>", "a\n|x\nc"},
      {"C changes to the end", "ab|cd", "Cx<Esc>", "ab|x"},
      {"s substitutes count characters", "|abcd", "2sX<Esc>", "X|cd"},
      {"i swallows its own character", "|abc", "i", "|abc", VimMode::insert},
      {"a appends after the caret", "|abc", "ax<Esc>", "ax|bc"},
      {"A appends at the line end", "|abc", "Ax<Esc>", "abc|x"},
      {"I inserts at the first non-blank", "  a|bc", "Ix<Esc>", "  x|abc"},
      {"o opens a line below", "|a\nc", "oz<Esc>", "a\n|z\nc"},
      {"O opens a line above", "a\n|c", "Oz<Esc>", "a\n|z\nc"},
      {"Escape leaves INSERT at once while no popup is on screen", "|", "ob<Esc>", "\n|b"},
      {"R overwrites and Backspace restores", "|abc", "RXY<BS><Esc>", "X|bc"},
      {"R appends past the end", "a|b", "RXYZ<Esc>", "aXY|Z"},
      {"R overwrites a two-byte character whole", "|\xC3\xA9" "b", "Rx<Esc>", "x|b"},
      {"R Backspace brings all its bytes back", "|\xC3\xA9" "b", "Rxy<BS><BS><Esc>", "|\xC3\xA9" "b"},
      {"r replaces count characters", "|abcd", "3rx", "xx|xd"},
      {"r with too few characters does nothing", "a|b", "3rx", "a|b"},
      {"~ toggles the case of count characters", "|aBc", "2~", "Ab|c"},
      {"i from VISUAL ends the selection instead of typing over it", "|abc", "vlliX<Esc>", "abX|c"},
      {"A from V-LINE appends at the line end", "|abc\nd", "VAX<Esc>", "abc|X\nd"},
      {"o from VISUAL opens a line", "|abc", "vloX<Esc>", "abc\n|X"},
  });
}

TEST(VimOperators, ReplaceModeTypesWholeCharacters) {
  TestView t;
  t.load("|ab");
  t.keys("R");
  // The two bytes arrive as one piece of text and must overwrite only a. Counting bytes instead of
  // characters would take b as well.
  editor_text_input(t.view, "\xC3\xA9");
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xA9
  // escape.
  EXPECT_EQ(testing::lines_of(t.buffer), std::vector<std::string>{"\xC3\xA9" "b"}) << "one character for one";
  t.keys("<BS>");
  EXPECT_EQ(t.text(), "|ab");
  // Typing and Backspace have cancelled out, so u must still end on the starting text rather than
  // bring back a half-replaced one.
  t.keys("<Esc>u");
  EXPECT_EQ(t.text(), "|ab");
}

// For J the count is the number of joins, not of lines: 3J turns four lines into one. J strips the
// blanks on both sides of the break, puts in a single one and leaves the caret on it, so "  foo  "
// and "   bar" give "  foo| bar". A shift is four columns: << takes the six blanks before a down
// to two.
TEST(VimOperators, PutJoinAndVisualLines) {
  run_cases({
      {"p of a yanked line on the last line appends it", "one\n|two", "yyp", "one\ntwo\n|two"},
      {"P puts the line above", "one\n|two", "yyP", "one\n|two\ntwo"},
      {"linewise yank and put of two lines from V-LINE", "|a\nb\nc", "VjyGp", "a\nb\nc\n|a\nb"},
      {"V-LINE delete takes the lines and a break", "a\n|b\nc\nd", "Vjd", "a\n|d"},
      {"a charwise put goes after the caret", "|ab", "xp", "b|a"},
      {"J joins with one blank", "|  foo  \n   bar", "J", "  foo| bar"},
      {"J with an empty next line adds no blank", "|foo\n", "J", "fo|o"},
      {"3J joins three times", "|a\nb\nc\nd", "3J", "a b c| d"},
      {"3J on two lines joins once and stops", "|a\nb", "3J", "a| b"},
      {">> shifts the count lines", "|a\nb", "2>>", "    |a\n    b"},
      {"<lt><lt> removes at most tab width spaces", "      |a", "<lt><lt>", "  |a"},
      {"> in V-LINE leaves empty lines and stays", "|a\n\nb", "Vjj>", "    a\n\n    b|", VimMode::visual_line},
      {"v then d deletes the selection up to the caret", "|abcd", "vlld", "|cd"},
      {"u undoes a whole change", "|foo bar", "cwxyz<Esc>u", "|foo bar"},
  });
}

// In "a,b,c,d" the commas are at columns 1, 3 and 5. f, lands on 1, two ; reach 5, and the comma
// key goes back to 3. In 3gxx the broken g sequence must drop the 3 along with itself, so the last
// x is a plain one. The final case passes through a one-character line, which clamps the caret to
// column 0 without losing the remembered column 3.
TEST(VimMotions, CountsAndFinds) {
  run_cases({
      {"; repeats f", "|a,b,c,d", "f,;", "a,b|,c,d"},
      {", goes back", "|a,b,c,d", "f,;;,", "a,b|,c,d"},
      {"; after F repeats backwards", "a,b,c,|d", "F,;", "a,b|,c,d"},
      {", after t searches backwards stopping one after", "|a,b,c,d", "t,;,", "a,|b,c,d"},
      {"t skips the character right after the caret", "|a,b,c", "t,;", "a,|b,c"},
      {"f with a count takes the nth", "|a,b,c,d", "3f,", "a,b,c|,d"},
      {"a count saturates and still stops at the edge", "|a\nb\nc", "70000j", "a\nb\n|c"},
      {"5G ends on the last line", "|a\nb\nc", "5G", "a\nb\n|c"},
      {"gg goes to the start", "a\nb\n|c", "gg", "|a\nb\nc"},
      {"g then x does nothing and drops the count", "|abc", "3gxx", "|bc"},
      {"0 with no count is the line start", "ab|c", "0", "|abc"},
      {"$ and ^", "  a|bc", "$^", "  |abc"},
      {"w goes on to the next line", "a|b\n  cd", "w", "ab\n  |cd"},
      {"dw on the last word stops at the line end", "a |b\ncd", "dw", "a| \ncd"},
      {"e skips blanks across lines", "|ab\n  cd", "ee", "ab\n  c|d"},
      {"} goes to the next blank line", "|a\nb\n\nc", "}", "a\nb\n|\nc"},
      {"{ goes to line 0 without a blank line", "a\n|b", "{", "|a\nb"},
      {"j keeps the column it came from", "abc|d\na\nabcd", "jj", "abcd\na\nabc|d"},
  });
}

TEST(VimMotions, CountBeforeADigitSaturates) {
  TestView t;
  t.load("|abc");
  // No command follows, so the count is still waiting when it is read. The fifth digit would make
  // it 99999; it stops at 65535, where a 16-bit wrap would give 34463.
  t.keys("99999");
  EXPECT_EQ(t.view.vim.count, 65535);
}

// A working repeat would show at once: dw. would leave "|baz" and x.. would leave "|d".
TEST(VimNormal, PeriodRepeatsNothing) {
  // The emulation has no repeat of the last change: '.' is no command at all.
  run_cases({
      {"after dw", "|foo bar baz", "dw.", "|bar baz"},
      {"after an insert session", "|abc", "ihi <Esc>.", "hi |abc"},
      {"after x", "|abcd", "x..", "|bcd"},
  });
}

TEST(VimModes, EscapeAndVisualBookkeeping) {
  TestView t;
  t.load("|a\nb\nc");
  t.buffer.cursors().push_back(testing::caret_at(1, 0));
  t.buffer.cursors().push_back(testing::caret_at(2, 0));
  t.keys("<Esc>");
  EXPECT_EQ(t.buffer.cursors().size(), 1u) << "Escape in NORMAL keeps only the primary";

  // Leaving V-LINE drops the selection but keeps its lines, here 0 to 1, in last_visual_range.
  t.keys("Vj<Esc>");
  EXPECT_EQ(t.view.vim.mode, VimMode::normal);
  EXPECT_EQ(t.view.vim.last_visual_range.start_line, 0u);
  EXPECT_EQ(t.view.vim.last_visual_range.end_line, 1u);
  EXPECT_FALSE(t.buffer.primary().has_selection());
}

TEST(VimModes, NWithoutMatchesFallsThroughAndChangesNothing) {
  TestView t;
  t.load("|abc");
  // With no matches to step through, n must not queue a search command either.
  t.keys("n");
  EXPECT_EQ(t.text(), "|abc");
  EXPECT_TRUE(t.view.pending.empty());
}

TEST(VimModes, CtrlVInNormalPastesLikeThePlainKey) {
  TestView t;
  t.load("|abc");
  t.clipboard.text = "xy";
  t.keys("<C-v>");
  EXPECT_EQ(t.text(), "xy|abc");
  EXPECT_EQ(t.view.vim.mode, VimMode::normal);
}

TEST(VimModes, InsertCtrlRInsertsARegister) {
  // Ctrl+R is the Replace hotkey by default, which wins over the editor's keys.
  config::HotkeyTable hotkeys = config::default_hotkeys();
  hotkeys[config::action_index(config::AppAction::replace)].chord = {};
  TestView t;
  t.load("|abc");
  // The yank stops at the line end, so register a holds all of "abc" and the caret stays at column
  // 0. A then goes to the end, and Ctrl+R followed by a inserts the register, giving "abcabc" with
  // the caret pulled in to column 5.
  t.keys("\"ayw");
  t.keys("A<C-r>a<Esc>", hotkeys);
  EXPECT_EQ(t.text(), "abcab|c");
  // The ! is used up as the register name, so it must not appear as typed text either.
  t.keys("A<C-r>!<Esc>", hotkeys);
  EXPECT_EQ(t.text(), "abcab|c") << "a character that names no register inserts nothing";
}

TEST(VimModes, StarSearchesTheWordUnderTheCaret) {
  TestView t;
  t.load("|foo bar foo foobar");
  // The word matches at columns 0 and 8; the foo inside foobar at 12 does not count. The key fills
  // in the search and queues find_next for the move to the next match.
  t.keys("*");
  EXPECT_EQ(t.view.find.needle.text, "foo");
  EXPECT_EQ(t.view.find.matches.size(), 2u) << "whole words only";
  ASSERT_FALSE(t.view.pending.empty());
  EXPECT_EQ(t.view.pending.front(), PendingCommand::find_next);
  EXPECT_EQ(t.view.vim.last_search_pattern, "foo");
}

TEST(VimModes, ReadOnlyBufferRefusesEditsButModesChange) {
  TestView t;
  t.load("|abc");
  t.buffer.set_read_only(true);
  const std::uint32_t group = t.buffer.journal().group();
  // yy comes first so that P and p have a line to put and are refused for the buffer's sake, not
  // for an empty register. cw deletes nothing but still enters INSERT, where z is refused too.
  t.keys("yyPpJ>>~xddcwz");
  EXPECT_EQ(testing::lines_of(t.buffer), std::vector<std::string>{"abc"});
  EXPECT_EQ(t.view.vim.mode, VimMode::insert);
  EXPECT_EQ(t.buffer.journal().group(), group) << "no group counter moves on a read-only buffer";

  TestView above;
  above.load("a\n|b");
  above.buffer.set_read_only(true);
  above.keys("O");
  EXPECT_EQ(above.text(), "a\n|b") << "O opened no line, so the caret stays on its own";
  EXPECT_EQ(above.view.vim.mode, VimMode::insert);
}

}  // namespace vim_normal_test
}  // namespace bh::editor

namespace bh::editor {
namespace vim_normal_test {

TEST(VimMotions, JAndKMoveByDisplayRowsWhereLinesWrap) {
  TestView t;
  t.load("ab|cdefghijklmnop\nxy");
  // With an advance of 1 the width of 8 is eight columns, so column 2 of the first row lies above
  // column 10. The layout is built from the buffer's lines and so must come after load().
  t.view.char_advance = 1.0f;
  rebuild_line_layout(t.view.layout, t.buffer.lines(), 8.0f, 1.0f);  // 8 cells a row: "abcdefgh" "ijklmnop"
  t.keys("j");
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{0, 10})) << "the second row of the same line";
  t.keys("j");
  EXPECT_EQ(t.text(), "abcdefghijklmnop\nx|y") << "then the next line, clamped to its last character";
  t.keys("k");
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{0, 10})) << "the goal x survives consecutive moves";
  t.keys("Vj");
  EXPECT_EQ(t.buffer.primary().line, 1u) << "V-LINE moves by logical lines";
}

TEST(VimMotions, EveryCursorMovesAndOperatorsApplyAtEach) {
  TestView t;
  t.load("|foo bar\nfoo bar");
  t.buffer.cursors().push_back(testing::caret_at(1, 0));
  t.keys("w");
  ASSERT_EQ(t.buffer.cursors().size(), 2u);
  EXPECT_EQ(t.buffer.cursors()[0].caret(), (TextPosition{0, 4}));
  EXPECT_EQ(t.buffer.cursors()[1].caret(), (TextPosition{1, 4}));
  // With no count pending, 0 is a motion and takes both carets back to column 0. dw then removes
  // "foo " at each, and the single u below must restore both lines, so the two deletions have to
  // share one undo step.
  t.keys("0dw");
  EXPECT_EQ(testing::lines_of(t.buffer), (std::vector<std::string>{"bar", "bar"}));
  t.keys("u");
  EXPECT_EQ(testing::lines_of(t.buffer), (std::vector<std::string>{"foo bar", "foo bar"})) << "one undo step";
}

}  // namespace vim_normal_test
}  // namespace bh::editor
