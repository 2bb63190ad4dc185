// Key mappings of the vimrc while keys are pressed: the early resolution before the hotkey
// table, multi-key prefixes with their replay, and the typed character of a mapped key.
#include <gtest/gtest.h>

#include "editor/vim_dispatch.h"
#include "key_script.h"

namespace bh::editor {
namespace vim_dispatch_test {

using testing::TestView;

TEST(VimDispatch, NormalModeMappingBeatsTheHotkeyButNotInInsertMode) {
  TestView t;
  t.load("|abc");
  t.vimrc("nnoremap <C-s> :action toggle_comment\n");

  t.keys("<C-s>");
  EXPECT_EQ(t.view.pending.take(), PendingCommand::toggle_comment);

  // The n in nnoremap limits the mapping to NORMAL. Here i enters INSERT first, so the same Ctrl+S
  // queues save instead of toggle_comment. The take() above has already removed the first command,
  // so the two checks do not mix.
  t.keys("i<C-s>");
  EXPECT_EQ(t.view.pending.take(), PendingCommand::save) << "in INSERT the hotkey table decides";
  EXPECT_EQ(t.text(), "|abc");
}

TEST(VimDispatch, AMappedKeyThatTypesNothingNeverEatsTheNextCharacter) {
  // F2 renames by default; unbound here so that the mapping reaches the editor.
  config::HotkeyTable hotkeys = config::default_hotkeys();
  hotkeys[config::action_index(config::AppAction::rename_symbol)].chord = {};
  TestView t;
  t.load("|abc");
  t.vimrc("nnoremap <F2> i\n");
  // F2 types no character, so running its mapping must not leave a request to drop the next one.
  // If it did, x would be lost and the text would read "y|abc".
  t.keys("<F2>xy", hotkeys);
  EXPECT_EQ(t.text(), "xy|abc");
  EXPECT_EQ(t.view.vim.mode, VimMode::insert);
}

TEST(VimDispatch, AMappedPrintableKeyStillSwallowsItsOwnCharacter) {
  TestView t;
  t.load("|abc");
  t.vimrc("nnoremap q i\n");
  // The press of q runs i and enters INSERT before the character q arrives as text. Without
  // dropping that character the result would be "qz|abc".
  t.keys("qz");
  EXPECT_EQ(t.text(), "z|abc") << "the q typed by the mapped key itself is dropped";
}

TEST(VimDispatch, AnInsertModeMappingNeverTypesItsKey) {
  TestView t;
  t.load("|abc");
  t.vimrc("inoremap ; :action save\n");
  // Two characters are dropped here: the i that entered INSERT and the ; whose mapping ran. The
  // mapping leaves INSERT on, so x is typed as usual.
  t.keys("i;x");
  EXPECT_EQ(t.view.pending.take(), PendingCommand::save);
  EXPECT_EQ(t.text(), "x|abc") << "the ; ran the mapping and typed nothing";
}

// The mappings share the prefix g, so the first key alone decides nothing. In gx the replayed g
// takes x as its second key, so b survives. In gzx the g uses up z instead, and x then stands
// alone and deletes b, giving "a|c". The j before gg moves to the last line, so that the jump back
// to the start crosses lines.
TEST(VimDispatch, SequencesCompleteOrReplay) {
  struct Case {
    const char* name;
    const char* keys;
    const char* after;
    std::optional<PendingCommand> command;
  };
  const Case cases[] = {
      {"g then d runs the first sequence", "gd", "a|bc\nd", PendingCommand::goto_definition},
      {"g then h runs the second", "gh", "a|bc\nd", PendingCommand::find},
      {"g then x replays both: g waits, x is ignored", "gx", "a|bc\nd", std::nullopt},
      {"g then g replays into the gg motion", "jgg", "|abc\nd", std::nullopt},
      {"a three-key sequence", "gzz", "a|bc\nd", PendingCommand::replace},
      {"a broken three-key prefix replays all three: g and z cancel, x deletes", "gzx", "a|c\nd", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestView t;
    t.load("a|bc\nd");
    t.vimrc(
        "nnoremap gd :action goto_definition\n"
        "nnoremap gh :action find\n"
        "nnoremap gzz :action replace\n");
    t.keys(c.keys);
    EXPECT_EQ(t.text(), c.after);
    // take() gives nullopt for an empty queue, so the replay cases also check that no mapping ran
    // on the way.
    EXPECT_EQ(t.view.pending.take(), c.command);
    // Completing and replaying must both clear the collected keys, or a leftover g would be joined
    // to the next key pressed.
    EXPECT_EQ(t.view.mapping_prefix.count, 0);
  }
}

TEST(VimDispatch, ASingleKeyThatBeginsALongerMappingNeverRuns) {
  TestView t;
  t.load("|abc");
  t.vimrc(
      "nnoremap x :action find\n"
      "nnoremap xy :action replace\n");
  // x matches a whole mapping, but xy begins with it too, so the key is held: nothing is queued
  // and one key waits in the prefix.
  t.keys("x");
  EXPECT_TRUE(t.view.pending.empty());
  EXPECT_EQ(t.view.mapping_prefix.count, 1);
  // l cannot extend x to xy, so both keys replay: x deletes a and leaves "|bc", then l moves on to
  // c. The replay must not look x up as a mapping again, or find would be queued.
  t.keys("l");
  EXPECT_EQ(t.text(), "b|c") << "x and l replay through the normal keys";
  EXPECT_TRUE(t.view.pending.empty());
}

TEST(VimDispatch, MappingTargetsOfEveryKind) {
  TestView t;
  t.load("|foo bar");
  t.vimrc(
      "nnoremap H ^\n"
      "nnoremap L $\n"
      "nnoremap Q :q!\n"
      "nnoremap U :redo\n");
  // Motion targets act on the caret at once, while the ex targets of Q and U only leave a command
  // in the queue.
  t.keys("L");
  EXPECT_EQ(t.text(), "foo ba|r");
  t.keys("H");
  EXPECT_EQ(t.text(), "|foo bar");
  t.keys("Q");
  EXPECT_EQ(t.view.pending.take(), PendingCommand::ex_force_quit);
  t.keys("U");
  EXPECT_EQ(t.view.pending.take(), PendingCommand::redo_edit) << "redo is command 25, not its ex code";
}

TEST(VimDispatch, WithoutALoadedVimrcNothingIsMapped) {
  TestView t;
  t.load("|abc");
  // The line is parsed straight into the keymap instead of through t.vimrc(), so the entry exists
  // but must have no effect: x still deletes a.
  config::parse_vimrc(t.view.vim.keymap, "nnoremap x :action find\n");
  t.keys("x");
  EXPECT_EQ(t.text(), "|bc");
  EXPECT_TRUE(t.view.pending.empty());
}

TEST(VimDispatch, StoryActionsFireOnlyWithTheStoryViewFocused) {
  TestView t;
  t.load("|abc");
  t.vimrc("nnoremap <A-Up> :action story_rewind\n");
  config::HotkeyFocus focus;
  focus.editor = true;
  EditorKeyEvent event;
  // Alt+Up is also the default chord of move_line_up. With the editor focused the story mapping is
  // passed over and the hotkey table answers; once the story view has the focus, the mapping wins
  // before that table is asked.
  event.scancode = config::scancode::UP;
  event.modifiers.lalt = true;
  EXPECT_EQ(route_key_down(t.view, event, config::default_hotkeys(), focus), KeyRoute::hotkey);
  EXPECT_EQ(t.view.pending.take(), PendingCommand::move_line_up);

  focus.editor = false;
  focus.story_view = true;
  EXPECT_EQ(route_key_down(t.view, event, config::default_hotkeys(), focus), KeyRoute::early_mapping);
  EXPECT_EQ(t.view.pending.take(), PendingCommand::story_rewind);
}

TEST(PendingCommands, ActionsMapToTheirCommands) {
  using config::AppAction;
  struct Case {
    AppAction action;
    PendingCommand command;
  };
  const Case cases[] = {
      {AppAction::next_tab, PendingCommand::next_tab},
      {AppAction::close_all_tabs, PendingCommand::close_all_tabs},
      {AppAction::save, PendingCommand::save},
      {AppAction::save_all, PendingCommand::save_all},
      {AppAction::goto_line, PendingCommand::reveal_cursor},
      {AppAction::open_file, PendingCommand::open_file},
      {AppAction::duplicate_line, PendingCommand::duplicate_line},
      {AppAction::nav_back, PendingCommand::nav_back},
      {AppAction::show_diag_peek, PendingCommand::show_diag_peek},
      {AppAction::toggle_files_panel, PendingCommand::toggle_files_panel},
      {AppAction::story_restart, PendingCommand::story_restart},
      {AppAction::check_for_updates, PendingCommand::check_for_updates},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(config::action_identifier(c.action));
    EXPECT_EQ(action_to_command(c.action), c.command);
  }
  EXPECT_EQ(ex_command_to_command(config::VimExCommand::vimrc), PendingCommand::edit_vimrc);
  EXPECT_EQ(ex_command_to_command(config::VimExCommand::redo), PendingCommand::redo_edit);
}

// Every action's command number as the table fixes it (goto_line, 12, scrolls to the caret),
// and the ex-command targets of mappings, whose numbers are not the commands' own.
TEST(PendingCommands, EveryActionAndExTargetHasItsFixedNumber) {
  // The position is the action's index and the value its command number. The two do not run in
  // step: index 4 gives 0 and index 12 gives 4. A new action needs its entry at the matching
  // position, since entries missing at the end would be filled with 0.
  const std::uint8_t expected[config::APP_ACTION_COUNT] = {
      5,  6,  7,  8,  0,  9,  10, 11, 12, 13, 14, 15, 4,  16, 17, 18, 19, 20, 21, 22, 23,
      24, 27, 28, 29, 30, 31, 32, 33, 36, 37, 38, 39, 40, 44, 45, 46, 47, 48, 49, 50, 51,
      52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72,
  };
  for (std::size_t action = 0; action < config::APP_ACTION_COUNT; ++action) {
    SCOPED_TRACE(action);
    EXPECT_EQ(static_cast<unsigned>(action_to_command(config::action_from_index(action))), expected[action]);
  }
  // The first four codes equal their command numbers, but redo is code 4 and command 25, and vimrc
  // is code 5 and command 26. A plain cast from one enum to the other would therefore be wrong for
  // the last two.
  const std::uint8_t ex_expected[] = {0, 1, 2, 3, 25, 26};  // w, q, wq, q!, redo, vimrc
  for (std::uint8_t code = 0; code < std::size(ex_expected); ++code) {
    SCOPED_TRACE(static_cast<int>(code));
    EXPECT_EQ(static_cast<unsigned>(ex_command_to_command(static_cast<config::VimExCommand>(code))), ex_expected[code]);
  }
}

// Two keys before one tick: the second command never replaces the first, and they are
// taken in the order they were given, a repeated one as often as it was given.
TEST(PendingCommands, EveryStoredCommandIsTakenInOrder) {
  PendingCommandQueue queue;
  queue.store(PendingCommand::save);
  queue.store(PendingCommand::find);
  queue.store(PendingCommand::save);
  // front() only looks, so the take() after it must still return the same save.
  EXPECT_EQ(queue.front(), PendingCommand::save);
  EXPECT_EQ(queue.take(), PendingCommand::save);
  EXPECT_EQ(queue.take(), PendingCommand::find);
  EXPECT_EQ(queue.take(), PendingCommand::save);
  EXPECT_EQ(queue.take(), std::nullopt);
  EXPECT_TRUE(queue.empty());
}

}  // namespace vim_dispatch_test
}  // namespace bh::editor
