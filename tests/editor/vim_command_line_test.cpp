// The ':' command line and the '/' search line.
#include <gtest/gtest.h>

#include "editor/vim_command_line.h"
#include "key_script.h"

namespace bh::editor {
namespace vim_command_line_test {

using testing::TestView;

// A '|' in before and after marks the caret. A text loaded without one has its caret at the start,
// as the row with the backwards range shows.
struct ExCase {
  const char* name;
  const char* before;
  const char* keys;
  const char* after;
  // Rows that leave this out expect an empty status, so commands that should stay silent are
  // checked for it.
  const char* status = "";
};

TEST(VimCommandLine, SubstituteAndRanges) {
  const ExCase cases[] = {
      {"% replaces the first match of every line", "|a a\na a", ":%s/a/b/<CR>", "b a\n|b a"},
      {"g replaces every match", "|a a\na a", ":%s/a/b/g<CR>", "b b\n|b b"},
      {"without a range only the caret line", "a a\n|a a\na", ":s/a/b/g<CR>", "a a\n|b b\na"},
      {"a numeric range", "a\na\na\na", ":2,3s/a/b/<CR>", "a\nb\n|b\na"},
      {". and $", "a\n|a\na", ":.,$s/a/b/<CR>", "a\nb\n|b"},
      {"an escaped slash is part of the pattern", "|a/b ab", ":s/a\\/b/x/<CR>", "|x ab"},
      {"an escaped backslash", "|a\\b", ":s/\\\\/-/<CR>", "|a-b"},
      {"i matches regardless of case", "|Abc", ":s/ABC/x/i<CR>", "|x"},
      {"I after i makes it case-sensitive again", "|abc", ":s/ABC/x/iI<CR>", "|abc", "Pattern not found: ABC"},
      {"the replacement may be missing", "|abcabc", ":s/b<CR>", "|acabc"},
      {"the caret goes to the first non-blank of the last match line", "  a\n  a\n|x", ":%s/a/b/<CR>", "  b\n  |b\nx"},
      {"no match", "|abc", ":s/z/y/<CR>", "|abc", "Pattern not found: z"},
      {"an empty pattern", "|abc", ":s//y/<CR>", "|abc", "E33: no previous substitute pattern"},
      {"a line ending right after s/", "|abc", ":s/<CR>", "|abc", "E33: no previous substitute pattern"},
      {"the confirm flag", "|abc", ":s/a/b/gc<CR>", "|abc", "substitute confirm flag (c) not supported"},
      {"an unknown flag", "|abc", ":s/a/b/z<CR>", "|abc", "E488: unknown substitute flag"},
      {"a range that runs backwards", "a\nb\nc\nd\ne", ":5,3s/a/b/<CR>", "|a\nb\nc\nd\ne", "E16: invalid range"},
      {"the visual range before any selection", "|abc", ":'<,'>s/a/b/<CR>", "|abc", "E20: no previous visual selection"},
      {"the visual range after a selection", "|a\na\na", "Vj<Esc>:'<,'>s/a/b/<CR>", "b\n|b\na"},
      {"':' from V-LINE fills in the visual range", "|a\na\na", "Vj:s/a/b/<CR>", "b\n|b\na"},
      {"a command behind a range is ignored", "|abc", ":%w<CR>", "|abc"},
      {"an unknown command is ignored silently", "|abc", ":frobnicate<CR>", "|abc"},
  };
  for (const ExCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh view: the E33 and E20 rows expect that no earlier pattern or visual
    // selection exists.
    TestView t;
    t.load(c.before);
    t.keys(c.keys);
    EXPECT_EQ(t.text(), c.after);
    EXPECT_EQ(t.view.status_message, c.status);
    EXPECT_EQ(t.view.vim.mode, VimMode::normal);
    // A substitution does its work at once and queues nothing. This also shows that ":%w" is
    // dropped and does not save.
    EXPECT_TRUE(t.view.pending.empty());
  }
}

TEST(VimCommandLine, SubstituteIsOneUndoStep) {
  TestView t;
  t.load("|a\na\na");
  t.keys(":%s/a/bb/<CR>");
  EXPECT_EQ(testing::lines_of(t.buffer), (std::vector<std::string>{"bb", "bb", "bb"}));
  // The pattern of a substitution becomes the last search pattern as well.
  EXPECT_EQ(t.view.vim.last_search_pattern, "a");
  // A single u has to restore all three lines.
  t.keys("u");
  EXPECT_EQ(testing::lines_of(t.buffer), (std::vector<std::string>{"a", "a", "a"}));
}

TEST(VimCommandLine, AReadOnlyBufferReplacesNothingAndSaysSo) {
  TestView t;
  t.load("|a");
  t.buffer.set_read_only(true);
  // Read before the command to show that a refused substitution opens no undo group.
  const std::uint32_t group = t.buffer.journal().group();
  t.keys(":s/a/b/<CR>");
  EXPECT_EQ(t.text(), "|a");
  EXPECT_EQ(t.view.status_message, "E21: Cannot make changes, 'modifiable' is off");
  EXPECT_EQ(t.buffer.journal().group(), group);
  EXPECT_EQ(t.view.vim.last_search_pattern, std::nullopt) << "nothing was substituted";
  // The search for matches comes before the read-only message, so this reports the pattern and not
  // E21.
  t.keys(":s/z/b/<CR>");
  EXPECT_EQ(t.view.status_message, "Pattern not found: z") << "a missing pattern is still reported as such";
}

TEST(VimCommandLine, GoToLine) {
  struct Case {
    const char* keys;
    const char* after;
  };
  // Line numbers count from 1 and the caret goes to the first non-blank, column 2 on the third
  // line. A number past the end goes to the last line. With :0 the caret stays where it was, yet
  // the reveal is still queued.
  const Case cases[] = {
      {":3<CR>", "a\nb\n  |c\nd"},
      {":999<CR>", "a\nb\n  c\n|d"},
      {":0<CR>", "a\n|b\n  c\nd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestView t;
    t.load("a\n|b\n  c\nd");
    t.keys(c.keys);
    EXPECT_EQ(t.text(), c.after);
    // The caret has moved already: what waits is a plain reveal, with no line that a
    // later command could go to.
    EXPECT_EQ(t.view.pending.take(), QueuedCommand(PendingCommand::reveal_cursor, 0));
    // The take above removed the only queued command.
    EXPECT_TRUE(t.view.pending.empty());
  }
}

TEST(VimCommandLine, CommandsBecomePendingCommands) {
  struct Case {
    // The command without its colon and Enter, which the loop adds.
    const char* line;
    PendingCommand command;
  };
  const Case cases[] = {
      {"w", PendingCommand::save},
      {"q", PendingCommand::ex_quit},
      {"wq", PendingCommand::ex_write_quit},
      {"x", PendingCommand::ex_write_quit},
      {"q!", PendingCommand::ex_force_quit},
      {"wa", PendingCommand::save_all},
      {"qa", PendingCommand::ex_quit_all},
      {"wqa", PendingCommand::close_all_tabs},
      {"xa", PendingCommand::close_all_tabs},
      {"qa!", PendingCommand::ex_force_quit_all},
      {"vimrc", PendingCommand::edit_vimrc},
      {"reg", PendingCommand::show_registers},
      {"registers", PendingCommand::show_registers},
      {"di", PendingCommand::show_registers},
      {"display", PendingCommand::show_registers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TestView t;
    t.load("|abc");
    t.keys(std::string(":") + c.line + "<CR>");
    // The command line does not save or close anything itself; it queues a command, which is taken
    // out here and compared.
    EXPECT_EQ(t.view.pending.take(), c.command);
    EXPECT_EQ(t.view.status_message, "");
  }
}

TEST(VimCommandLine, QuitAllWithUnsavedTabsOnlyShowsTheMessage) {
  TestView t;
  t.load("|abc");
  // The view asks this callback whether unsaved tabs exist. When it returns true, :qa shows a
  // message and queues nothing, while :qa! goes ahead regardless.
  t.view.has_unsaved_tabs = [] { return true; };
  t.keys(":qa<CR>");
  EXPECT_EQ(t.view.status_message, "E37: No write since last change (use :qa!)");
  EXPECT_TRUE(t.view.pending.empty());
  t.keys(":qa!<CR>");
  EXPECT_EQ(t.view.pending.take(), PendingCommand::ex_force_quit_all);
  EXPECT_EQ(t.view.status_message, "") << "the next Enter clears the message";
}

// The steps share one view, so each starts from the options the previous one left. That is how the
// rejected line below can be seen to change nothing.
TEST(VimCommandLine, SetOptions) {
  TestView t;
  t.load("|abc");
  t.keys(":set rnu<CR>");
  EXPECT_EQ(t.view.vim.line_numbers, config::VimLineNumbers::relative);
  t.keys(":set nois<CR>");
  EXPECT_FALSE(t.view.vim.incsearch);
  // Everything after "set" is read as one option name, so neither of these two known options takes
  // effect.
  t.keys(":set nonu is<CR>");
  EXPECT_EQ(t.view.vim.line_numbers, config::VimLineNumbers::relative) << "two words are no option";
  EXPECT_FALSE(t.view.vim.incsearch);
  // Extra blanks before the option name are skipped.
  t.keys(":set   number<CR>");
  EXPECT_EQ(t.view.vim.line_numbers, config::VimLineNumbers::number);
}

TEST(VimCommandLine, LineKeys) {
  TestView t;
  t.load("|abc");
  t.keys(":ab<BS>");
  EXPECT_EQ(t.view.vim.command_line, "a");
  t.keys("<BS>");
  EXPECT_EQ(t.view.vim.mode, VimMode::command_line) << "an emptied line stays open";
  // Backspace closes the line only when it was already empty, so this second one is needed.
  t.keys("<BS>");
  EXPECT_EQ(t.view.vim.mode, VimMode::normal);
  t.keys(":s/a/b/<Esc>");
  EXPECT_EQ(t.text(), "|abc") << "Escape does not run the line";
  t.keys(":" + std::string(300, 'x'));
  EXPECT_EQ(t.view.vim.command_line.size(), VIM_COMMAND_LINE_MAX);
  // Closes the full line, so that the ':' below opens an empty one.
  t.keys("<Esc>");

  // Backspace and the length limit never leave half of a UTF-8 character behind.
  t.keys(":");
  // Sent as text input directly, so both bytes of the character arrive in one call.
  editor_text_input(t.view, "a\xC3\xA9");
  t.keys("<BS>");
  EXPECT_EQ(t.view.vim.command_line, "a");
  // The line already holds one byte, and 253 more make 254. The two-byte character would bring it
  // to 256, beyond the limit, so neither of its bytes is kept.
  editor_text_input(t.view, std::string(253, 'x') + "\xC3\xA9");
  EXPECT_EQ(t.view.vim.command_line, "a" + std::string(253, 'x')) << "a character that does not fit is dropped whole";
}

TEST(VimSearchLine, IncrementalSearchAndItsKeys) {
  TestView t;
  t.load("|one two\ntwo three");
  // While the line is open the caret sits on the start of the match; Enter later moves it to the
  // end.
  t.keys("/tw");
  EXPECT_EQ(t.view.vim.mode, VimMode::search);
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{0, 4})) << "the caret follows the first match";
  t.keys("<Esc>");
  EXPECT_EQ(t.text(), "|one two\ntwo three") << "Escape returns to where the search started";
  EXPECT_TRUE(t.view.find.matches.empty());

  // The match covers columns 4 to 9 of the second line. Column 9 is past the last character, so
  // normal mode puts the caret on 8.
  t.keys("/three<CR>");
  EXPECT_EQ(t.text(), "one two\ntwo thre|e") << "the caret ends at the match's end, clamped";
  EXPECT_EQ(t.view.vim.last_search_pattern, "three");
  EXPECT_EQ(t.view.find.matches.size(), 1u);

  // gg returns to the top before the new search. The n is checked by the command it queues and not
  // by a caret move.
  t.keys("gg/two<CR>n");
  EXPECT_EQ(t.view.pending.take(), PendingCommand::find_next) << "n steps through the same matches";
}

TEST(VimSearchLine, EnterLeavesTheCaretAtTheEndOfTheMatch) {
  TestView t;
  t.load("|xx one two");
  // The match covers columns 3 to 5, so the caret ends on column 5, the e after it. No clamping is
  // needed here, unlike at the end of a line.
  t.keys("/on<CR>");
  EXPECT_EQ(t.text(), "xx on|e two");
  EXPECT_EQ(t.view.vim.mode, VimMode::normal);
  EXPECT_FALSE(t.buffer.primary().has_selection());
}

TEST(VimSearchLine, WithoutIncsearchEnterStoresFindNext) {
  TestView t;
  t.load("|one two");
  // With incsearch off, typing the pattern leaves the caret alone, and Enter queues find_next to
  // do the search.
  t.view.vim.incsearch = false;
  t.keys("/two");
  EXPECT_EQ(t.buffer.primary().caret(), (TextPosition{0, 0}));
  t.keys("<CR>");
  EXPECT_EQ(t.view.pending.take(), PendingCommand::find_next);
}

}  // namespace vim_command_line_test
}  // namespace bh::editor
