// The editor pane's keys with vim mode off: the plain editing keys, the find bar and the
// completion popup, and the typed text that follows a key press.
#include <gtest/gtest.h>

#include "key_script.h"

namespace bh::editor {
namespace editor_view_test {

using testing::TestView;

// The bar in "before" and "after" marks the caret, so one string comparison checks both the text
// and where the caret ends up. In the keys, C, A, S and D before a dash stand for Ctrl, Alt, Shift
// and Gui.
struct PlainCase {
  const char* name;
  const char* before;
  const char* keys;
  const char* after;
};

TEST(EditorKeys, PlainEditingKeys) {
  // Backspace and Tab treat indentation differently. Backspace goes back to a tab stop: from
  // column 6 it removes two blanks and lands on 4. Tab adds a full four blanks wherever it stands,
  // so from column 1 the caret goes to 5 and not to the stop at 4. Enter after "  foo {" copies
  // the two blanks and adds four, which makes six.
  const PlainCase cases[] = {
      {"Backspace in indentation removes a tab stop", "    |x", "<BS>", "|x"},
      {"Backspace in indentation goes back to the previous stop", "      |  ", "<BS>", "    |  "},
      {"Backspace between a pair removes both", "a(|)b", "<BS>", "a|b"},
      {"Backspace at column 0 joins", "ab\n|cd", "<BS>", "ab|cd"},
      {"Ctrl+Backspace deletes the word before", "foo bar|", "<C-BS>", "foo |"},
      {"Alt+Backspace deletes blanks and the word", "foo bar  |x", "<A-BS>", "foo |x"},
      {"Ctrl+Backspace at column 0 joins only", "ab\n|cd", "<C-BS>", "ab|cd"},
      {"Enter keeps the indentation before the caret", "  ab|cd", "<CR>", "  ab\n  |cd"},
      {"Enter after an opening brace indents once more", "  foo {|", "<CR>", "  foo {\n      |"},
      {"Tab inserts tab-width spaces", "a|b", "<Tab>", "a    |b"},
      {"Shift+Tab inserts spaces too", "a|b", "<S-Tab>", "a    |b"},
      {"Delete, Home, End and the page keys do nothing", "a|b", "<Del><Home><End><PageUp><PageDown>", "a|b"},
      {"Right wraps to the next line", "a|\nb", "<Right>", "a\n|b"},
      {"Ctrl+Right moves by words", "|foo bar", "<C-Right>", "foo |bar"},
      {"Ctrl+Left moves back by words", "foo bar|", "<C-Left><C-Left>", "|foo bar"},
      {"Down keeps the x position across a short line", "abc|d\na\nabcd", "<Down><Down>", "abcd\na\nabc|d"},
      {"Ctrl+Z undoes", "|", "xy<C-z>", "|"},
      {"Ctrl+Y redoes", "|", "xy<C-z><C-y>", "xy|"},
      {"Ctrl+Shift+Z redoes", "|", "xy<C-z><C-S-z>", "xy|"},
      {"typing pairs brackets", "|", "(", "(|)"},
      {"Ctrl+A then typing replaces everything", "ab\n|cd", "<C-a>z", "z|"},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    // False turns vim mode off. A new view for each case keeps undo history, clipboard and popup
    // state from leaking into the next.
    TestView t(false);
    t.load(c.before);
    t.keys(c.keys);
    EXPECT_EQ(t.text(), c.after);
  }
}

// Chords that no hotkey takes first: with an empty hotkey table every chord reaches the
// editor, as it does for chords the user left unbound.
TEST(EditorKeys, CtrlAndGuiChordsWithoutHotkeys) {
  const config::HotkeyTable no_hotkeys{};
  // The Gui cases show that Gui does not stand in for Ctrl: Gui+Z leaves "xy", which Ctrl+Z would
  // take back, and Gui+Right goes one character where Ctrl+Right goes to the next word.
  const PlainCase cases[] = {
      {"Ctrl+Enter is Enter", "  ab|cd", "<C-CR>", "  ab\n  |cd"},
      {"Ctrl+Tab is Tab", "a|b", "<C-Tab>", "a    |b"},
      {"Ctrl+Down and Ctrl+Up are Down and Up", "a|b\ncd", "<C-Down>", "ab\nc|d"},
      {"Ctrl+Up", "ab\nc|d", "<C-Up>", "a|b\ncd"},
      {"other Ctrl chords do nothing", "a|b", "<C-q><C-e><C-k><C-Del><C-Home>", "a|b"},
      {"Ctrl+[ without Shift does nothing", "a|b", "<C-[><C-]>", "a|b"},
      {"Gui+Backspace is a plain Backspace, not a word delete", "foo ba|r", "<D-BS>", "foo b|r"},
      {"Gui+Z is no undo", "|", "xy<D-z>", "xy|"},
      {"Gui+Right moves one character", "|foo bar", "<D-Right>", "f|oo bar"},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestView t(false);
    t.load(c.before);
    t.keys(c.keys, no_hotkeys);
    EXPECT_EQ(t.text(), c.after);
  }
}

TEST(EditorKeys, CtrlCCopiesAndChangesNothing) {
  TestView t(false);
  t.load("a|bc");
  t.keys("<C-c>");
  // A copy without a selection must not write at all, or it would replace what the clipboard held
  // with nothing.
  EXPECT_FALSE(t.clipboard.writes) << "nothing selected, nothing copied";
  t.keys("<S-Right><S-Right><C-c>");
  EXPECT_EQ(t.clipboard.text, "bc");
  EXPECT_EQ(t.text(), "abc|");
  // Copying leaves the selection in place, so a following key can still act on it.
  EXPECT_TRUE(t.buffer.primary().has_selection());
}

// Escape drops extra cursors; with a single one there is nothing to drop, and its selection must
// survive the key.
TEST(EditorKeys, EscapeWithOneCursorKeepsTheSelection) {
  TestView t(false);
  t.load("a|bc");
  t.keys("<S-Right><Esc>");
  EXPECT_TRUE(t.buffer.primary().has_selection());
}

TEST(EditorKeys, CtrlShiftBracketsFoldAndUnfold) {
  const config::HotkeyTable no_hotkeys{};
  TestView t(false);
  t.load("a {\n|b\n}\nc");
  t.view.foldable = {{0, 2}};
  t.keys("<C-S-[>", no_hotkeys);
  EXPECT_TRUE(t.view.layout.is_hidden(1));
  EXPECT_TRUE(t.view.layout.is_hidden(2));
  t.keys("<C-S-]>", no_hotkeys);
  EXPECT_FALSE(t.view.layout.is_hidden(1));
  // Unfolding takes the fold out of the list and does not just show its lines again.
  EXPECT_TRUE(t.view.layout.folds().empty());
}

TEST(EditorKeys, ArrowsMoveEveryCursor) {
  TestView t(false);
  t.load("|abc\nabcdef\nx");
  // Loading places one cursor at the bar, so a second one has to be added by hand afterwards.
  t.buffer.cursors().push_back(testing::caret_at(1, 4));
  t.keys("<S-Right>");
  ASSERT_EQ(t.buffer.cursors().size(), 2u);
  EXPECT_EQ(t.buffer.cursors()[0].caret(), (TextPosition{0, 1}));
  EXPECT_EQ(t.buffer.cursors()[1].caret(), (TextPosition{1, 5}));
  EXPECT_EQ(t.buffer.cursors()[1].anchor(), (TextPosition{1, 4})) << "Shift anchors every cursor";
  t.keys("<Up>");
  EXPECT_FALSE(t.buffer.cursors()[1].has_selection()) << "an arrow without Shift clears every anchor";
  EXPECT_EQ(t.buffer.cursors()[0].caret(), (TextPosition{0, 1})) << "no line above: the first stays";
  EXPECT_EQ(t.buffer.cursors()[1].caret(), (TextPosition{0, 3})) << "the column is limited to the shorter line";
  t.keys("<Down>");
  ASSERT_EQ(t.buffer.cursors().size(), 2u);
  EXPECT_EQ(t.buffer.cursors()[0].caret(), (TextPosition{1, 1}));
  EXPECT_EQ(t.buffer.cursors()[1].caret(), (TextPosition{1, 5})) << "the remembered column comes back";
  // The last line holds one character, so columns 1 and 5 are both limited to 1 and the two carets
  // fall on the same place.
  t.keys("<Down>");
  ASSERT_EQ(t.buffer.cursors().size(), 1u) << "cursors that meet become one";
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{2, 1}));
}

TEST(EditorKeys, EnterCopiesAtMost260BytesOfIndentation) {
  TestView t(false);
  // The brace before the caret would normally add a tab stop to the copied indentation, so this
  // line asks for more than the limit in two ways.
  t.load(std::string(300, ' ') + "{|");
  t.keys("<CR>");
  ASSERT_EQ(t.buffer.line_count(), 2u);
  EXPECT_EQ(t.buffer.line_length(1), 260u) << "the line feed and 260 bytes fill the 261: no room for more after '{'";
}

TEST(EditorKeys, WordDeleteIsAStepOfItsOwn) {
  for (const char* chord : {"<C-BS>", "<A-BS>"}) {
    SCOPED_TRACE(chord);
    TestView t(false);
    t.load("|");
    // Typing, delete and the "x" must be three steps. If the delete shared a step with the "x",
    // the first undo would already bring back "foo bar"; if it shared one with the typing before
    // it, the second undo would leave an empty text.
    t.keys(std::string("foo bar") + chord + "x<C-z>");
    EXPECT_EQ(t.text(), "foo |") << "undo takes back only what was typed after the delete";
    t.keys("<C-z>");
    EXPECT_EQ(t.text(), "foo bar|");
  }
}

// One key removes a character on each side of the caret. Were these two steps, a single undo would
// bring back only one bracket.
TEST(EditorKeys, PairBackspaceIsOneUndoStep) {
  TestView t(false);
  t.load("a(|)b");
  t.keys("<BS><C-z>");
  EXPECT_EQ(t.text(), "a(|)b");
}

TEST(EditorKeys, ShiftArrowsExtendAndPlainArrowsClear) {
  TestView t(false);
  t.load("a|bcd");
  t.keys("<S-Right><S-Right>");
  // Fatal, because the anchor is an optional that the next line dereferences.
  ASSERT_TRUE(t.buffer.primary().has_selection());
  EXPECT_EQ(*t.buffer.primary().anchor(), (TextPosition{0, 1}));
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{0, 3}));
  t.keys("<C-x>");
  EXPECT_EQ(t.text(), "a|d");
  EXPECT_EQ(t.clipboard.text, "bc");
  // Shift+Left selects the "a" first, so the plain Left that follows has an anchor to clear.
  t.keys("<S-Left><Left>");
  EXPECT_FALSE(t.buffer.primary().has_selection());
}

TEST(EditorKeys, PasteReindentsFollowingLines) {
  TestView t(false);
  t.load("  |");
  // The first pasted line continues at the caret. The four blanks before "b" become the two that
  // stand before the caret, and "c", two deeper than "b", keeps that distance with four. The empty
  // line gets no blanks, and the carriage return is dropped.
  t.clipboard.text = "a\r\n    b\n\n      c";
  t.keys("<C-v>");
  EXPECT_EQ(testing::lines_of(t.buffer), (std::vector<std::string>{"  a", "  b", "", "    c"}));
  // The paste with all its reindented lines is one undo step.
  t.keys("<C-z>");
  EXPECT_EQ(testing::lines_of(t.buffer), (std::vector<std::string>{"  "}));
}

TEST(EditorKeys, EscapeDropsExtraCursors) {
  TestView t(false);
  t.load("|ab\ncd");
  t.buffer.cursors().push_back(testing::caret_at(1, 0));
  t.keys("x");
  EXPECT_EQ(testing::lines_of(t.buffer), (std::vector<std::string>{"xab", "xcd"}));
  t.keys("<BS>");
  EXPECT_EQ(testing::lines_of(t.buffer), (std::vector<std::string>{"ab", "cd"}));
  // The break made at the first cursor pushes the second one down a line. If its position did not
  // follow, the second break would not land in front of "cd".
  t.keys("<CR>");
  EXPECT_EQ(testing::lines_of(t.buffer), (std::vector<std::string>{"", "ab", "", "cd"}));
  EXPECT_EQ(t.buffer.cursors().size(), 2u);
  t.keys("<Esc>");
  EXPECT_EQ(t.buffer.cursors().size(), 1u);
}

TEST(EditorKeys, ReadOnlyBufferKeepsItsText) {
  TestView t(false);
  t.load("ab|c");
  t.buffer.set_read_only(true);
  // Read before the keys and compared after them: an edit that is refused must not open a new undo
  // group either.
  const std::uint32_t group = t.buffer.journal().group();
  t.keys("<BS><CR><Tab><C-BS>x");
  EXPECT_EQ(testing::lines_of(t.buffer), std::vector<std::string>{"abc"});
  EXPECT_EQ(t.buffer.journal().group(), group);
}

TEST(FindBarKeys, EnterStepsThroughMatchesWithWrap) {
  TestView t(false);
  t.load("|a a a");
  FindState& find = t.view.find;
  find.open = true;
  // With focus on the bar, typed text goes to the needle and Enter steps through the matches
  // instead of breaking the line.
  find.focus = true;
  t.keys("<CR>");
  EXPECT_EQ(find.current, 0u) << "without matches nothing happens";
  t.keys("a");
  ASSERT_EQ(find.matches.size(), 3u);
  // Put on the last of three matches, so that the next Enter has to wrap to the first. The caret
  // then stands at the end of that match, column 1, and Shift+Enter wraps back to index 2.
  find.current = 2;
  t.keys("<CR>");
  EXPECT_EQ(find.current, 0u);
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{0, 1}));
  t.keys("<S-CR>");
  EXPECT_EQ(find.current, 2u);
  EXPECT_EQ(testing::lines_of(t.buffer), std::vector<std::string>{"a a a"}) << "typing went to the field";
}

TEST(FindBarKeys, EscapeClosesAnUnfocusedBarAndNothingElse) {
  TestView t;  // vim on: the second Escape reaches NORMAL mode
  t.load("|ab");
  t.buffer.cursors().push_back(testing::caret_at(0, 1));
  t.view.find.open = true;
  // Escape does one thing at a time. The bar takes the first press, so both cursors are still
  // there; only the second press reaches them.
  t.keys("<Esc>");
  EXPECT_FALSE(t.view.find.open);
  EXPECT_EQ(t.buffer.cursors().size(), 2u);
  t.keys("<Esc>");
  EXPECT_EQ(t.buffer.cursors().size(), 1u);
}

TEST(FindBarKeys, AnUnfocusedBarLetsKeysThrough) {
  TestView t(false);
  t.load("a|b");
  t.view.find.open = true;
  t.keys("<Right>");
  EXPECT_EQ(t.text(), "ab|");
}

TEST(CompletionKeys, UpFromTheFirstOfTwelveShowsTheLastRows) {
  TestView t(false);
  t.load("|");
  CompletionPopup& popup = t.view.completion;
  // Twelve entries are more than the ten rows shown at once. Going up from the first wraps to 11,
  // and the window must start at row 2 to end there. Down wraps back to row 0, and ten Tabs reach
  // entry 10, which moves the window start to 1.
  for (int i = 0; i < 12; ++i) popup.shown.push_back({"w" + std::to_string(i), 1, 5});
  popup.is_shown = true;
  // The popup takes keys only when it is both shown and drawn, and no pane draws in these tests,
  // so the flag is set by hand.
  popup.drawn = true;
  t.keys("<Up>");
  EXPECT_EQ(popup.selected, 11u);
  EXPECT_EQ(popup.first_shown_row, 2u);
  t.keys("<Down>");
  EXPECT_EQ(popup.selected, 0u);
  EXPECT_EQ(popup.first_shown_row, 0u);
  for (int i = 0; i < 10; ++i) t.keys("<Tab>");
  EXPECT_EQ(popup.selected, 10u);
  EXPECT_EQ(popup.first_shown_row, 1u);
  t.keys("<Esc>");
  EXPECT_FALSE(popup.is_shown);
  EXPECT_EQ(t.text(), "|");
}

TEST(CompletionKeys, APopupNotOnScreenTakesNoKey) {
  // Typing opens the popup, but nothing has drawn it, so each key does its plain editing work. Up,
  // for instance, goes from column 7 to the end of the one-character line above.
  const struct {
    const char* keys;
    const char* text;
  } cases[] = {
      {"<CR>", "x\ncome in\n|"},
      {"<Tab>", "x\ncome in    |"},
      {"<Up>", "x|\ncome in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TestView t(false);
    t.load("x\n|");
    t.keys("come in");
    ASSERT_TRUE(t.view.completion.is_shown) << "\"include\" extends \"in\"";
    t.keys(c.keys);
    EXPECT_EQ(t.text(), c.text);
  }
}

TEST(CompletionKeys, EnterAcceptsByReplacingThePrefix) {
  TestView t(false);
  t.load("|");
  t.keys("fo");
  ASSERT_TRUE(t.view.completion.is_shown);
  EXPECT_EQ(t.view.completion.shown.front().text, "for");
  t.view.completion.drawn = true;  // the pane drew it
  // Without the drawn flag this key would break the line. Accepting replaces the typed "fo", so
  // the text is "for" and not "fofor".
  t.keys("<CR>");
  EXPECT_EQ(t.text(), "for|");
  EXPECT_FALSE(t.view.completion.is_shown);
}

TEST(CompletionKeys, ASpeakerIsFollowedByAColon) {
  TestView t(false);
  t.load("De|");
  // The kind decides what follows the word: a speaker gets a colon and a blank, ready for the
  // spoken text.
  t.view.completion.shown = {{"Dex", completion_kind::SPEAKER, 5}};
  t.view.completion.is_shown = true;
  t.view.completion.drawn = true;
  t.keys("<CR>");
  EXPECT_EQ(t.text(), "Dex: |");
}

TEST(CompletionKeys, SpellingPicksReplaceTheWordOrStoreIt) {
  TestView t(false);
  t.load("a teh b|");
  CompletionPopup& popup = t.view.completion;
  popup.shown = {{"the", completion_kind::SPELLING, 10}, {"Ignore \"teh\"", completion_kind::SPELLING_IGNORE, 0}};
  popup.replaced_word = {0, 2, 5};
  popup.is_shown = true;
  popup.drawn = true;
  t.keys("<CR>");
  EXPECT_EQ(t.text(), "a the| b");

  // Accepting closed the popup, so its state is built again for the second pick.
  popup.shown = {{"the", completion_kind::SPELLING, 10}, {"Ignore \"teh\"", completion_kind::SPELLING_IGNORE, 0}};
  popup.replaced_word = {0, 2, 5};
  popup.selected = 1;
  popup.is_shown = true;
  popup.drawn = true;
  t.keys("<CR>");
  // The stored word is read from the text at columns 2 to 5, where the first pick has put "the";
  // the "teh" in the entry's label plays no part.
  EXPECT_EQ(t.view.pending_dictionary_word, "the");
}

TEST(EditorView, ABufferChangeMarksWhatDependsOnTheText) {
  TestView t(false);
  t.load("|ab\ncd\nef");
  rebuild_line_layout(t.view.layout, t.buffer.lines(), 100, 10);
  add_fold(t.view.layout, 0, 2, t.buffer.lines());
  // The bar is open but has no focus, so the keys below edit the text while its match list still
  // has to follow.
  t.view.find.open = true;
  t.view.find.needle.set_text("c");
  refresh_matches(t.view.find, t.buffer.lines());
  // The flags are put to the opposite of what the change should leave, so each check below proves
  // that the edit set it.
  t.view.text_changed = false;
  t.view.reveal_caret = false;
  t.view.peek_rest_stamp_ms = 5;

  t.keys("c<CR>");
  EXPECT_TRUE(t.view.text_changed);
  EXPECT_TRUE(t.view.reveal_caret);
  EXPECT_FALSE(t.view.peek_rest_stamp_ms);
  EXPECT_TRUE(t.view.layout.folds().empty()) << "a new line count drops every fold";
  ensure_matches(t.view.find, t.buffer.lines());
  EXPECT_EQ(t.view.find.matches.size(), 2u) << "the open bar's matches follow the text";
}

TEST(EditorView, TheLayoutMeasuresTabsWithTheLiveTabWidth) {
  TestView t(false);
  t.load("|a\tb");
  t.settings.tab_width = 2;
  rebuild_view_layout(t.view, 4, 1);  // a, a two-cell tab and b fit in four cells
  EXPECT_TRUE(t.view.layout.wrap_breaks(0).empty());
  t.settings.tab_width = 4;
  t.keys("<Down>");  // the next vertical move sees the new setting
  // In four cells "a" and a four-cell tab need five, so the line breaks before the tab; the tab
  // then fills its row, so it breaks again before "b".
  EXPECT_EQ(t.view.layout.wrap_breaks(0).size(), 2u) << "a four-cell tab no longer fits beside a";
}

// Only lines after the first are reindented, and a single line has none, so the result is nullopt
// and not a copy of the text.
TEST(EditorKeys, ReindentPasteOfOneLineGivesNothing) {
  TextBuffer buffer;
  EXPECT_EQ(reindent_paste(buffer, "abc", 4), std::nullopt);
}

}  // namespace editor_view_test
}  // namespace bh::editor
