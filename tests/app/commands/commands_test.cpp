// The pending commands as the tick runs them, the editor commands on a buffer, the
// registers listing, the navigation history, the delayed-popup protocol and the tick's own
// order (its first tick, one question per tab changed on disk).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "analysis/project_analysis.h"
#include "app/analysis_wait.h"
#include "assets/assets.h"
#include "app/app_fixture.h"
#include "app/input/chrome_hit.h"
#include "app/commands/dispatch.h"
#include "app/overlays/delayed_popups.h"
#include "app/workspace/documents.h"
#include "app/input/editor_pointer.h"
#include "app/commands/editor.h"
#include "app/overlays/menus.h"
#include "app/overlays/modal.h"
#include "app/workspace/navigation.h"
#include "app/workspace/projects.h"
#include "app/loop/tick.h"
#include "app/commands/workbench.h"
#include "editor/registers.h"
#include "io/log_fixtures.h"
#include "support/text_files.h"

namespace bh::app {
namespace commands_test {

using editor::PendingCommand;
using testing::AppFixture;
using testing::TestApp;
using testing::press;
using testing::text_of;
using testing::type_text;

editor::TextBuffer buffer_of(std::string_view text, editor::TextPosition caret = {0, 0}) {
  editor::TextBuffer buffer;
  editor::buffer_insert(buffer, text);
  editor::advance_edit_group(buffer);
  buffer.primary().set_caret(caret);
  buffer.primary().clear_anchor();
  return buffer;
}

std::vector<editor::TextPosition> carets(const editor::TextBuffer& buffer) {
  std::vector<editor::TextPosition> out;
  for (const editor::Cursor& cursor : buffer.cursors()) out.push_back(cursor.caret());
  return out;
}

class CommandsTest : public AppFixture {
 protected:
  // A project "tale" holding the files, opened, with its first index handed over.
  std::string open_tale(std::initializer_list<std::pair<std::string, std::string>> files) {
    const std::string root = t.folder.file("tale");
    bh::test::write_text_file(root + "/.brackle/project.json", R"({"name": "Tale"})");
    for (const auto& [name, text] : files) bh::test::write_text_file(root + "/" + name, text);
    open_project(app, root, root);
    settle_analysis();
    return root;
  }
  // Ticks until the live index is ready and the analysis worker idle.
  void settle_analysis() {
    ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, app.frame.now_ms + 1); }));
    app_tick(app, app.frame.now_ms + 1);
  }

  TestApp t;
  App& app = t.app;
};

// Without an active tab every editing command leaves the placeholder buffer alone, and the
// tab commands need their own condition (two tabs, a match, an unsaved tab for E37).
TEST_F(CommandsTest, EachCommandRunsOnlyWhenItsConditionHolds) {
  editor::buffer_insert(*app.docs.scratch_buffer, "scratch");
  for (PendingCommand command :
       {PendingCommand::save, PendingCommand::close_tab, PendingCommand::format, PendingCommand::duplicate_line,
        PendingCommand::toggle_comment, PendingCommand::move_line_up, PendingCommand::move_line_down,
        PendingCommand::add_cursor_below, PendingCommand::add_cursor_next_occurrence, PendingCommand::next_tab,
        PendingCommand::nav_back, PendingCommand::play_from_cursor, PendingCommand::find_next,
        PendingCommand::ex_quit_all, PendingCommand::story_rewind, PendingCommand::show_diag_peek}) {
    SCOPED_TRACE(static_cast<int>(command));
    run_command(app, command);
    EXPECT_EQ(editor::buffer_text(*app.docs.scratch_buffer), "scratch");
    EXPECT_EQ(app.docs.scratch_buffer->cursors().size(), 1u);
    EXPECT_FALSE(app.overlays.modal.open);
    EXPECT_TRUE(app.docs.tabs.empty());
  }

  // Tabs: one tab goes nowhere; from the last of three, next wraps to the first.
  const std::string a = t.open_tab("a", "a.txt");
  run_command(app, PendingCommand::next_tab);
  EXPECT_EQ(app.docs.tabs.active_index(), 0u);
  t.open_tab("b", "b.txt");
  t.open_tab("c", "c.txt");
  ASSERT_EQ(app.docs.tabs.active_index(), 2u);
  run_command(app, PendingCommand::next_tab);
  EXPECT_EQ(app.docs.tabs.active_index(), 0u);
  run_command(app, PendingCommand::prev_tab);
  EXPECT_EQ(app.docs.tabs.active_index(), 2u);

  // ":qa" with one unsaved tab closes none and says why; ":qa!" closes them all.
  editor::buffer_insert(*app.editor_pane.editor.buffer, "x");
  run_command(app, PendingCommand::ex_quit_all);
  EXPECT_EQ(app.docs.tabs.size(), 3u);
  EXPECT_EQ(app.editor_pane.editor.status_message, E37_MESSAGE);
  run_command(app, PendingCommand::ex_force_quit_all);
  EXPECT_TRUE(app.docs.tabs.empty());
  EXPECT_EQ(bh::test::read_text_file(a), "a") << "nothing was saved";
}

TEST_F(CommandsTest, FindStepsWrapAndHalfPagesStopAtTheEnds) {
  t.open_tab("one\nx\nx\nx\nfive\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nlast");
  editor::FindState& find = app.editor_pane.editor.find;
  find.open = true;
  find.needle.set_text("x");
  editor::refresh_matches(find, app.editor_pane.editor.buffer->lines());
  ASSERT_GT(find.matches.size(), 2u);
  find.current = 0;
  run_command(app, PendingCommand::find_previous);
  EXPECT_EQ(find.current, find.matches.size() - 1) << "the first match steps back to the last";
  run_command(app, PendingCommand::find_next);
  EXPECT_EQ(find.current, 0u);

  // A 700-point editor area with 14-point lines: half a page is 25 lines, more than the file.
  editor::Cursor& caret = app.editor_pane.editor.buffer->primary();
  caret.set_caret({2, 1});
  caret.clear_anchor();
  run_command(app, PendingCommand::half_page_up);
  EXPECT_EQ(caret.caret(), (editor::TextPosition{0, 1}));
  run_command(app, PendingCommand::half_page_down);
  EXPECT_EQ(caret.line, 19u) << "the last line";
}

TEST_F(CommandsTest, TheRightPanelTogglesSwitchViewsBeforeClosing) {
  app.chrome.story_panel_open = true;
  app.chrome.right_panel_view = project::RightPanelView::test_view;
  run_command(app, PendingCommand::toggle_story_panel);
  EXPECT_EQ(app.chrome.right_panel_view, project::RightPanelView::story);
  EXPECT_TRUE(app.chrome.story_panel_open);
  run_command(app, PendingCommand::toggle_story_panel);
  EXPECT_FALSE(app.chrome.story_panel_open);
  run_command(app, PendingCommand::focus_state_panel);
  EXPECT_TRUE(app.chrome.story_panel_open);
  EXPECT_EQ(app.chrome.right_panel_view, project::RightPanelView::state);
  EXPECT_EQ(app.input.keyboard_focus, FocusedPanel::right_panel);
}

// Commands given before one tick all run, oldest first, none replacing another. One that
// opens a dialog keeps those after it waiting until the dialog is gone, as the keys would
// have reached the dialog one frame at a time; none is lost meanwhile.
TEST_F(CommandsTest, WaitingCommandsRunInOrderAndWaitBehindADialog) {
  const std::string a = t.open_tab("a", "a.txt");
  const std::string b = t.open_tab("b", "b.txt");
  editor::buffer_insert(*app.editor_pane.editor.buffer, "x");
  editor::PendingCommandQueue& queue = app.editor_pane.editor.pending;
  queue.store(PendingCommand::save);
  queue.store(PendingCommand::prev_tab);
  EXPECT_TRUE(run_pending_commands(app));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(bh::test::read_text_file(b), "xb") << "the save before the tab change ran";
  EXPECT_EQ(app.docs.tabs.active_index(), 0u);

  editor::buffer_insert(*app.editor_pane.editor.buffer, "y");
  queue.store(PendingCommand::close_tab);  // asks about the unsaved tab
  queue.store(PendingCommand::next_tab);
  EXPECT_TRUE(run_pending_commands(app));
  EXPECT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(queue.front(), PendingCommand::next_tab);
  EXPECT_FALSE(run_pending_commands(app)) << "nothing runs behind the open dialog";
  EXPECT_EQ(app.docs.tabs.active_index(), 0u);
  close_modal(app.overlays.modal);
  EXPECT_TRUE(run_pending_commands(app));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(app.docs.tabs.active_index(), 1u);
  EXPECT_EQ(bh::test::read_text_file(a), "a");
}

// The vimrc file is written with its commented default text only when it is missing.
TEST_F(CommandsTest, EditVimrcCreatesTheFileOnceAndGoesToTheAskedLine) {
  bh::test::TempDir home;
  io::test::ScopedEnv config("XDG_CONFIG_HOME", home.path());
  run_command(app, editor::QueuedCommand(PendingCommand::edit_vimrc, 3));
  const std::string path = home.path() + "/brackle/.bracklevimrc";
  const std::string written = bh::test::read_text_file(path);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written[0], '#');
  ASSERT_TRUE(app.docs.tabs.active_tab());
  EXPECT_EQ(app.docs.tabs.active_tab()->path, path);
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().caret(), (editor::TextPosition{2, 0}));

  run_command(app, PendingCommand::ex_force_quit_all);
  bh::test::write_text_file(path, "nmap j gj\n");
  run_command(app, PendingCommand::edit_vimrc);
  EXPECT_EQ(bh::test::read_text_file(path), "nmap j gj\n");
}

// A line belongs to the command it was given with. An ex ":N" moves the caret itself and
// leaves no line for a later ":vimrc"; the vimrc error link's line is not replaced by an
// ex ":N" typed before the tick.
TEST_F(CommandsTest, AGoToLineLandsWhereItsOwnCommandAsked) {
  struct Case {
    const char* name;
    const char* ex_before;     // typed before the link, "" none
    std::uint64_t link_line;   // the error link's line, 0 no click
    const char* ex_after;      // typed after the link
    std::uint64_t vimrc_line;  // where the vimrc tab's caret is, from 0
    std::uint64_t doc_line;    // where the document's caret is, from 0
  };
  const Case cases[] = {
      {":5 then :vimrc", "5", 0, "vimrc", 0, 4},
      {"the link's line 7 then :3", "", 7, "3", 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bh::test::TempDir home;
    io::test::ScopedEnv config("XDG_CONFIG_HOME", home.path());
    bh::test::write_text_file(home.path() + "/brackle/.bracklevimrc", "\" 1\n\" 2\n\" 3\n\" 4\n\" 5\n\" 6\n\" 7\n\" 8\n");
    TestApp fresh;
    App& app = fresh.app;
    fresh.open_tab("1\n2\n3\n4\n5\n6\n7\n8\n");
    testing::set_vim_mode(app, true);
    const auto ex = [&app](std::string_view command) {
      if (command.empty()) return;
      type_text(app, ":");
      type_text(app, command);
      press(app, "return");
    };
    ex(c.ex_before);
    if (c.link_line != 0) {
      app.workbench.editor_pane.keymap_error_region = ui::StatusRegion{{100, 500, 200, 24}, {}, c.link_line};
      ASSERT_TRUE(status_link_click(app.editor_pane.editor, app.workbench, 150, 510));
    }
    ex(c.ex_after);
    run_pending_commands(app);
    EXPECT_TRUE(app.editor_pane.editor.pending.empty());
    ASSERT_EQ(app.docs.tabs.size(), 2u);
    ASSERT_EQ(app.docs.tabs.active_index(), 1u) << "the vimrc tab";
    EXPECT_EQ(app.editor_pane.editor.buffer->primary().caret(), (editor::TextPosition{c.vimrc_line, 0}));
    EXPECT_EQ(app.docs.tabs[0].buffer->primary().line, c.doc_line);
  }
}

TEST(EditorCommands, DuplicateLineIsOneUndoStep) {
  for (const editor::TextPosition caret : {editor::TextPosition{0, 2}, editor::TextPosition{1, 1}}) {
    SCOPED_TRACE(caret.line);
    editor::TextBuffer buffer = buffer_of("first\nlast", caret);
    duplicate_line(buffer);
    const std::string line(buffer.line_text(caret.line));
    EXPECT_EQ(buffer.line_count(), 3u);
    EXPECT_EQ(buffer.line_text(caret.line + 1), line);
    EXPECT_EQ(buffer.primary().caret(), (editor::TextPosition{caret.line + 1, caret.column}));
    editor::undo(buffer);
    EXPECT_EQ(editor::buffer_text(buffer), "first\nlast");
  }
}

TEST(EditorCommands, MoveLinesAtTheEdgesAndBack) {
  struct Case {
    const char* name;
    editor::TextPosition caret;
    LineDirection direction;
    bool moved;
    const char* text;
  };
  const Case cases[] = {
      {"first up", {0, 0}, LineDirection::up, false, "a\nb\nc"},
      {"last down", {2, 0}, LineDirection::down, false, "a\nb\nc"},
      {"last up", {2, 1}, LineDirection::up, true, "a\nc\nb"},
      {"first down", {0, 1}, LineDirection::down, true, "b\na\nc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor::TextBuffer buffer = buffer_of("a\nb\nc", c.caret);
    EXPECT_EQ(move_lines(buffer, c.direction), c.moved);
    EXPECT_EQ(editor::buffer_text(buffer), c.text);
    if (!c.moved) continue;
    const std::uint64_t line = c.direction == LineDirection::up ? c.caret.line - 1 : c.caret.line + 1;
    EXPECT_EQ(buffer.primary().caret(), (editor::TextPosition{line, 1}));
    editor::undo(buffer);
    EXPECT_EQ(editor::buffer_text(buffer), "a\nb\nc") << "one undo takes the move back";
  }
}

TEST(EditorCommands, ToggleCommentKeepsTheCommonIndentation) {
  editor::TextBuffer buffer = buffer_of("    one\n\n  two\n", {2, 4});
  buffer.primary().set_anchor({0, 0});
  toggle_line_comment(buffer);
  EXPECT_EQ(editor::buffer_text(buffer), "  //   one\n\n  // two\n");
  EXPECT_EQ(buffer.primary().caret(), (editor::TextPosition{2, 7}));
  buffer.primary().set_anchor({0, 0});
  toggle_line_comment(buffer);
  EXPECT_EQ(editor::buffer_text(buffer), "    one\n\n  two\n");

  // Two slashes before a letter are no comment: the line gets one.
  editor::TextBuffer slashes = buffer_of("//x");
  toggle_line_comment(slashes);
  EXPECT_EQ(editor::buffer_text(slashes), "// //x");
}

TEST(EditorCommands, AddCursorColumnsAndOccurrences) {
  // Below twice from line 1 column 4, the shorter line taking its end; then above twice
  // from the start takes back the farthest cursor first.
  editor::TextBuffer buffer = buffer_of("aaaaaaa\nbbbbbbb\ncc\nddddddd", {1, 4});
  add_cursor_below(buffer);
  add_cursor_below(buffer);
  EXPECT_EQ(carets(buffer), (std::vector<editor::TextPosition>{{1, 4}, {2, 2}, {3, 4}}));
  add_cursor_below(buffer);
  EXPECT_EQ(buffer.cursors().size(), 3u) << "no line below the last";
  add_cursor_above(buffer);
  EXPECT_EQ(carets(buffer), (std::vector<editor::TextPosition>{{1, 4}, {2, 2}}))
      << "above takes back the lowest cursor below the origin first";

  editor::TextBuffer column = buffer_of("a\nb\nc\nd", {2, 0});
  add_cursor_above(column);
  add_cursor_above(column);
  add_cursor_below(column);
  EXPECT_EQ(carets(column), (std::vector<editor::TextPosition>{{2, 0}, {1, 0}})) << "the topmost went first";

  // The first press selects the word, the next ones add the following matches, wrapping.
  editor::TextBuffer words = buffer_of("cat dog\ncat\nconcat cat", {1, 1});
  add_cursor_at_next_occurrence(words);
  ASSERT_EQ(words.cursors().size(), 1u);
  EXPECT_EQ(words.primary().caret(), (editor::TextPosition{1, 3}));
  add_cursor_at_next_occurrence(words);
  add_cursor_at_next_occurrence(words);
  add_cursor_at_next_occurrence(words);
  EXPECT_EQ(carets(words), (std::vector<editor::TextPosition>{{1, 3}, {2, 6}, {2, 10}, {0, 3}}));
  add_cursor_at_next_occurrence(words);
  EXPECT_EQ(words.cursors().size(), 4u) << "every match has a cursor";

  editor::TextBuffer two_lines = buffer_of("ab\ncd", {1, 1});
  two_lines.primary().set_anchor({0, 1});
  add_cursor_at_next_occurrence(two_lines);
  EXPECT_EQ(two_lines.cursors().size(), 1u) << "a selection over two lines is no needle";
}

TEST(RegistersListing, ShowsEachRegisterWithItsControlCharactersSpelledOut) {
  editor::Registers registers;
  EXPECT_EQ(show_registers_listing(registers)[1].text, "(no registers)");

  registers.unnamed.text = "a\tb\nc\x01";
  registers.named[1].text = std::string(200, 'x');
  const std::vector<AboutLine> lines = show_registers_listing(registers);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "Registers");
  EXPECT_TRUE(lines[0].emphasis);
  EXPECT_EQ(lines[1].text, "\"\"   a\tb^Jc^A");
  EXPECT_EQ(lines[2].text, "\"b   " + std::string(REGISTER_LINE_LIMIT - 5, 'x') + "...");
}

TEST(NavigationHistory, KeepsFiftyPointsAndForgetsWhatLayAhead) {
  NavigationHistory history;
  for (std::uint64_t i = 0; i <= NAVIGATION_LIMIT; ++i) record_nav_point(history, "a.vesk", i, 0);
  ASSERT_EQ(history.back.size(), NAVIGATION_LIMIT);
  EXPECT_EQ(history.back.front().line, 1u) << "the 51st point dropped the oldest";
  history.forward.push_back({"b.vesk", 0, 0});
  record_nav_point(history, "a.vesk", 99, 0);
  EXPECT_TRUE(history.forward.empty());
}

TEST_F(CommandsTest, BackAndForwardReturnToTheSamePlace) {
  const std::string first = t.open_tab("one\ntwo\nthree", "first.txt");
  app.editor_pane.editor.buffer->primary().set_caret({2, 3});
  record_current_location(app.docs, app.editor_pane);
  t.open_tab("other", "second.txt");
  run_command(app, PendingCommand::nav_back);
  ASSERT_EQ(app.docs.tabs.active_tab()->path, first);
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().caret(), (editor::TextPosition{2, 3}));
  run_command(app, PendingCommand::nav_forward);
  EXPECT_EQ(app.docs.tabs.active_tab()->path, t.folder.file("second.txt"));
  EXPECT_TRUE(app.editor_pane.navigation.forward.empty());
  EXPECT_EQ(app.editor_pane.navigation.back.size(), 1u);
}

// A popup waits 500 ms, fades in over 150 ms and fades out the way it came; one dismissed
// while it waits is never shown.
TEST(DelayedPopup, WaitsFadesInAndOut) {
  editor::AnimationTimers timers;
  std::uint8_t state = static_cast<std::uint8_t>(PopupState::waiting);
  std::optional<std::uint32_t> timer;
  bool dismiss = false;
  const auto advance = [&](std::int64_t now) {
    editor::advance_timers(timers, now);
    return advance_delayed_popup({state, timer, 1000, dismiss}, now, timers);
  };
  advance(1000);
  advance(1499);
  EXPECT_EQ(state, static_cast<std::uint8_t>(PopupState::waiting));
  advance(1500);
  EXPECT_EQ(state, static_cast<std::uint8_t>(PopupState::shown));
  ASSERT_TRUE(timer);
  advance(1575);
  const float halfway = editor::animation_value(timers, *timer).value_or(-1);
  EXPECT_GT(halfway, 0.3f);
  EXPECT_LT(halfway, 1.0f) << "half of the fade-in";
  advance(1700);
  EXPECT_FLOAT_EQ(editor::animation_value(timers, *timer).value_or(-1), 1.0f);
  dismiss = true;
  EXPECT_FALSE(advance(1710));
  EXPECT_EQ(state, static_cast<std::uint8_t>(PopupState::hiding));
  EXPECT_FALSE(advance(1800)) << "still fading out";
  EXPECT_TRUE(advance(1900)) << "idle, its content to be freed";
  EXPECT_EQ(state, static_cast<std::uint8_t>(PopupState::idle));
  EXPECT_FALSE(timer);

  state = static_cast<std::uint8_t>(PopupState::waiting);
  dismiss = true;
  EXPECT_TRUE(advance(1950));
  advance(3000);
  EXPECT_EQ(state, static_cast<std::uint8_t>(PopupState::idle)) << "never shown";
}

TEST_F(CommandsTest, TheTickOffersAWaitingUpdateOnceNoDialogIsOpen) {
  app.overlays.update_offer = update::UpdateInfo{"2.0.0", "", "https://example.org/u", ""};
  open_info_dialog(app.overlays, "No bookmarks set");
  app_tick(app, 1000);
  EXPECT_EQ(app.overlays.modal.message, "No bookmarks set");
  answer_modal_button(app.overlays.modal, ButtonCode::ok);
  app_tick(app, 1016);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "Update available: version 2.0.0");
  EXPECT_FALSE(app.overlays.update_offer);
}

// The tick carries the tooltip a hit test asked for through the same protocol, and frees
// its text once it has faded out.
TEST_F(CommandsTest, TheTickShowsARequestedTooltipAfterItsRest) {
  ui::Tooltip& tooltip = app.workbench.tooltip;
  app_tick(app, 10'000);
  set_tooltip_target(tooltip, app.input.pointer.tooltip, app.timers, TooltipTarget{"Files", 14, 40, 20, 28},
                     ui::TooltipPlacement::right, 10'000);
  app_tick(app, 10'499);
  EXPECT_FALSE(tooltip.shown());
  app_tick(app, 10'500);
  EXPECT_TRUE(tooltip.shown());
  EXPECT_EQ(tooltip.text, "Files");
  clear_tooltip_target(app.input.pointer.tooltip);
  app_tick(app, 10'516);
  for (std::int64_t now = 10'532; now < 11'000; now += 16) app_tick(app, now);
  EXPECT_EQ(tooltip.state, static_cast<std::uint8_t>(PopupState::idle));
  EXPECT_TRUE(tooltip.text.empty());
  EXPECT_FALSE(tooltip.fade_timer);
}

TEST_F(CommandsTest, TheTickCentresARequestedCaretRowHalfTheTextAreaDown) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line\n";
  ASSERT_FALSE(t.open_tab(text).empty());
  struct Case {
    std::uint64_t line;
    bool find_bar;
    float scroll;  // the row's top (14 a row) less half of 640 less the inset above the text
  };
  const Case cases[] = {
      {0, false, 0},
      {10, false, 0},                         // near the start: the start
      {100, false, 100 * 14 - (640 - 36) / 2.0f},
      {100, true, 100 * 14 - (640 - 64) / 2.0f},  // the find bar below the tab strip
      {199, false, 199 * 14 - (640 - 36) / 2.0f},  // the end may stand above the pane's foot
  };
  std::int64_t now = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "line " << c.line << (c.find_bar ? " with the find bar" : ""));
    app.editor_pane.editor.find.open = c.find_bar;
    app.editor_pane.editor.buffer->primary().set_caret({c.line, 0});
    app.editor_pane.centre_caret_requested = true;
    app_tick(app, now += 16);
    EXPECT_FALSE(app.editor_pane.centre_caret_requested);
    EXPECT_FLOAT_EQ(app.chrome.editor_frame.scroll, c.scroll);
  }
}

TEST_F(CommandsTest, TheFirstTickAdvancesNoTimer) {
  const std::uint32_t id = editor::timer_create(*app.timers, 100, editor::EasingKind::linear).value();
  editor::timer_start(*app.timers, id);
  app_tick(app, 50'000);
  EXPECT_FLOAT_EQ(editor::animation_value(*app.timers, id).value_or(-1), 0.0f);
  app_tick(app, 50'050);
  EXPECT_NEAR(editor::animation_value(*app.timers, id).value_or(-1), 0.5f, 0.01f);
}

// Two tabs with unsaved edits changed on disk: each gets its own question, one after the
// other, and a clean tab reloads without one.
TEST_F(CommandsTest, EachDirtyTabChangedOnDiskIsAskedAboutInTurn) {
  const std::string a = t.open_tab("a", "a.txt");
  editor::buffer_insert(*app.editor_pane.editor.buffer, "1");
  const std::string b = t.open_tab("b", "b.txt");
  editor::buffer_insert(*app.editor_pane.editor.buffer, "2");
  const std::string c = t.open_tab("c", "c.txt");
  for (const std::string& path : {a, b, c}) bh::test::write_text_file(path, "changed");
  for (const std::string& path : {a, b, c}) {
    (void)note_external_change(app.docs, app.editor_pane, app.overlays, app.project, *app.io, path);
  }

  EXPECT_EQ(text_of(app), "changed") << "the clean tab reloaded";
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "This file has been modified externally.");
  EXPECT_EQ(app.overlays.pending_action.tab_index, 0u);
  answer_modal_button(app.overlays.modal, ButtonCode::cancel);
  app_tick(app, 1000);
  ASSERT_TRUE(app.overlays.modal.open) << "the second tab's question follows";
  EXPECT_EQ(app.overlays.pending_action.tab_index, 1u);
  answer_modal_button(app.overlays.modal, ButtonCode::reload_from_disk);
  app_tick(app, 1016);
  EXPECT_FALSE(app.overlays.modal.open);
  EXPECT_EQ(editor::buffer_text(*app.docs.tabs[1].buffer), "changed");
  EXPECT_EQ(editor::buffer_text(*app.docs.tabs[0].buffer), "1a") << "Cancel kept the edit";
}

// A word accepted in the spelling popup reaches the project's ignore file once, lower-cased.
TEST_F(CommandsTest, AnAcceptedSpellingWordIsAppendedLowerCased) {
  const std::string root = t.folder.file("tale");
  bh::test::write_text_file(root + "/.brackle/project.json", R"({"name": "Tale"})");
  bh::test::write_text_file(root + "/main.vesk", "=== start {\n    :: \"Hello.\"\n}\n");
  open_project(app, root, root);
  ASSERT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
  for (const char* word : {"Grimsby", "grimsby"}) {
    app.editor_pane.editor.pending_dictionary_word = word;
    app_tick(app, 1000);
    EXPECT_FALSE(app.editor_pane.editor.pending_dictionary_word);
  }
  EXPECT_EQ(bh::test::read_text_file(root + "/.brackle/spell_ignore.txt"), "grimsby\n");
  app.services.analysis->join_workers();
}

// The State panel and the flow graph follow the project: its saves folder and each index
// the worker hands over; a graph of the current file only follows the active tab.
TEST_F(CommandsTest, TheStoryViewsFollowTheProjectAndItsIndex) {
  const std::string root = t.folder.file("tale");
  bh::test::write_text_file(root + "/.brackle/project.json", R"({"name": "Tale"})");
  bh::test::write_text_file(root + "/main.vesk", "=== start {\n    :: \"Hello.\"\n}\n");
  bh::test::write_text_file(root + "/other.vesk", "=== elsewhere {\n    :: \"There.\"\n}\n=== beyond {\n}\n");
  open_project(app, root, root);
  ASSERT_TRUE(app.runner.state_panel);
  EXPECT_EQ(app.runner.state_panel->saves_root, root);
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, 1000); }));
  const analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
  EXPECT_EQ(app.runner.state_panel->symbol_index, analysis->live_index());
  EXPECT_TRUE(bough_index_get(app.runner.flow_graph, "elsewhere")) << "every file's boughs";
  EXPECT_EQ(app.runner.flow_panel.graph, &app.runner.flow_graph);

  app.runner.flow_panel.current_file_only = true;
  ASSERT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, 1000); }));
  EXPECT_TRUE(bough_index_get(app.runner.flow_graph, "start"));
  EXPECT_FALSE(bough_index_get(app.runner.flow_graph, "elsewhere")) << "only the shown file's";

  menu_close_project(app);
  EXPECT_EQ(app.runner.state_panel->symbol_index, nullptr);
  EXPECT_FALSE(app.runner.state_panel->saves_root);
}

// Playing and testing from the editor save the tab first and then find the bough in the
// saved text: unsaved lines above a bough, and a save that formats them away, move nothing
// under the caret; the refresh restarts the rescan period.
TEST_F(CommandsTest, PlayAndTestFromTheEditorFindTheBoughInTheSavedText) {
  const std::string story = "=== A {\n    :: \"In A.\"\n}\n\n=== B {\n    :: \"In B.\"\n}\n";
  const std::string root = open_tale({{"main.vesk", story}});
  ASSERT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
  struct Case {
    std::string typed;  // at the top of the buffer, unsaved
    std::uint64_t caret;
    std::string bough;
  } cases[] = {
      {"\n\n\n", 4, "A"},                          // blank lines the formatter drops
      {"=== C {\n    :: \"In C.\"\n}\n\n", 1, "C"},  // a bough not yet on disk
      {"", 5, "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bough);
    bh::test::write_text_file(root + "/main.vesk", story);
    ASSERT_TRUE(reload_tab(app.docs, app.editor_pane, *app.io, 0));
    app.editor_pane.editor.buffer->primary().set_caret({0, 0});
    editor::buffer_insert(*app.editor_pane.editor.buffer, c.typed);
    app.editor_pane.editor.buffer->primary().set_caret({c.caret, 0});
    app.frame.now_ms += 10'000;
    run_command(app, PendingCommand::play_from_cursor);
    EXPECT_EQ(app.runner.story->bough, c.bough);
    EXPECT_FALSE(app.docs.tabs[0].dirty) << "saved first";

    // The rescan period starts again with the refresh (once the walk it asked for is done).
    const std::int64_t saved_at = app.frame.now_ms;
    settle_analysis();
    analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
    analysis->periodic_rescan(saved_at + analysis::RESCAN_PERIOD_MS - 1);
    EXPECT_FALSE(analysis->worker_running());
  }

  // The Test panel takes the bough by the same rule.
  bh::test::write_text_file(root + "/main.vesk", story);
  ASSERT_TRUE(reload_tab(app.docs, app.editor_pane, *app.io, 0));
  app.editor_pane.editor.buffer->primary().set_caret({0, 0});
  editor::buffer_insert(*app.editor_pane.editor.buffer, "\n\n\n");
  test_from_line(app, 7);
  EXPECT_EQ(app.runner.test_panel->bough, "B");
  EXPECT_EQ(app.chrome.right_panel_view, project::RightPanelView::test_view);
  // A line without a bough head saves nothing.
  editor::buffer_insert(*app.editor_pane.editor.buffer, "\n");
  play_from_line(app, 1);
  EXPECT_TRUE(app.docs.tabs[0].dirty);
}

// The State panel lists every save the program writes, whichever panel wrote it, and
// shows the new values of the save it shows.
TEST_F(CommandsTest, TheStatePanelFollowsTheSavesOfTheStoryPanel) {
  const std::string root = open_tale({{"main.vesk", "var gold = 1\n=== start {\n    gold = 5\n    :: \"Done.\"\n}\n"}});
  ASSERT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
  play_from_line(app, 1);
  ASSERT_EQ(app.runner.story->bough, "start");
  EXPECT_TRUE(app.runner.state_panel->save_names.empty());

  // Save As asks for the name.
  app.runner.story->save_requested = true;
  app_tick(app, app.frame.now_ms + 16);
  ASSERT_TRUE(app.overlays.modal.open);
  answer_modal_text(app.overlays.modal, "night1");
  app_tick(app, app.frame.now_ms + 16);
  EXPECT_EQ(app.runner.state_panel->save_names, std::vector<std::string>{"night1"});

  // Shown in the State panel, then saved again from the Story panel: the panel reads it anew.
  const std::string night1 = root + "/.brackle/saves/night1.json";
  runner::load_save_into_state_panel(*app.runner.state_panel, night1);
  app.runner.state_panel->status = "earlier";
  bh::test::write_text_file(root + "/.brackle/saves/other.json", "{}");
  app.runner.story->save_requested = true;
  app_tick(app, app.frame.now_ms + 16);
  EXPECT_EQ(app.runner.state_panel->save_names, (std::vector<std::string>{"night1", "other"}));
  EXPECT_EQ(app.runner.state_panel->status, "Loaded 'night1.json'");
}

// The flow graph follows every change of the index, not only the first hand-over, and a
// project change brings it back into view.
TEST_F(CommandsTest, TheFlowGraphFollowsEveryChangeOfTheIndex) {
  const std::string root = open_tale({});
  EXPECT_FALSE(bough_index_get(app.runner.flow_graph, "arrival"));
  bh::test::write_text_file(root + "/arrival.vesk", "=== arrival {\n    :: \"Hello.\"\n}\n");
  ASSERT_TRUE(open_path_in_tab(app, root + "/arrival.vesk").ok());
  save_and_refresh(app);
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, app.frame.now_ms + 16); }));
  EXPECT_TRUE(bough_index_get(app.runner.flow_graph, "arrival")) << "a new file's boughs";

  app.runner.flow_panel.pan_x = -5000;
  app.runner.flow_panel.pan_y = 3000;
  const std::string other = t.folder.file("other");
  bh::test::write_text_file(other + "/.brackle/project.json", R"({"name": "Other"})");
  bh::test::write_text_file(other + "/one.vesk", "=== one {\n}\n");
  open_project(app, other, other);
  EXPECT_EQ(app.runner.flow_panel.pan_x, 0);
  EXPECT_EQ(app.runner.flow_panel.pan_y, 0);
  app.services.analysis->join_workers();
}

// The Help menu's two documents open as tabs titled as the menu names them, holding the
// texts the program carries.
TEST_F(CommandsTest, TheHelpMenuOpensTheBuiltInDocuments) {
  struct Case {
    std::string_view item;
    std::string_view title;
    std::string_view text;
  };
  const Case cases[] = {{"Vesk Syntax", "Syntax", assets::syntax_document()},
                        {"Themes", "Themes", assets::themes_document()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const std::span<const MenuItem> help = menu_items(2);
    const auto item = std::find_if(help.begin(), help.end(), [&](const MenuItem& i) { return i.label == c.item; });
    ASSERT_NE(item, help.end());
    item->handler(app);
    const project::Tab* tab = app.docs.tabs.active_tab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->title, c.title);
    EXPECT_FALSE(c.text.empty());
    EXPECT_EQ(text_of(app), c.text);
  }
}

// The peek's anchor lies on the diagnostic's row as the pane draws it: the sticky headers
// shown above the text push it down by their rows.
TEST_F(CommandsTest, ThePeekSitsOnItsRowBelowTheStickyHeaders) {
  t.open_tab("=== hall {\n    \"one\"\n    \"two\"\n}\n", "hall.vesk");
  app.editor_pane.code_line_height = 14;
  app.editor_pane.editor.char_advance = 8;
  analysis::FileDiagnostic diagnostic;
  diagnostic.line = 2;
  diagnostic.column = 4;
  diagnostic.end_column = 9;
  const auto anchor_y = [&](bool sticky_scroll, std::size_t rows) {
    app.editor_pane.editor.sticky_scroll = sticky_scroll;
    app.workbench.editor_pane.sticky_count = rows;
    const std::optional<PeekAnchor> anchor = place_diagnostic_peek(app.editor_pane, app.workbench, diagnostic, 0, 100, 50);
    EXPECT_TRUE(anchor.has_value());
    return anchor ? anchor->y : 0.0f;
  };
  const float plain = anchor_y(true, 0);
  EXPECT_FLOAT_EQ(anchor_y(true, 2), plain + 2 * 14);
  EXPECT_FLOAT_EQ(anchor_y(false, 2), plain) << "no headers are drawn while sticky scroll is off";
}

// The caret resting 400 ms on an error with a help text opens the peek by itself; moving
// the caret fades it out again.
TEST_F(CommandsTest, TheCaretRestingOnAnErrorOpensThePeek) {
  const std::string root = t.folder.file("tale");
  bh::test::write_text_file(root + "/.brackle/project.json", R"({"name": "Tale"})");
  bh::test::write_text_file(root + "/chapters.vesk", "=== start {\n}\n");
  bh::test::write_text_file(root + "/main.vesk", "include \"chapter.vesk\"\n");
  open_project(app, root, root);
  ASSERT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
  std::int64_t now = 1000;
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, now); }));
  const analysis::FileDiagnostic* diagnostic = diagnostic_at_cursor(app.editor_pane.editor, app.services);
  ASSERT_NE(diagnostic, nullptr);
  ASSERT_TRUE(diagnostic->help) << diagnostic->message;
  // The peek is placed under the text by the code font's measures.
  app.editor_pane.code_line_height = 14;
  app.editor_pane.editor.char_advance = 8;

  app.editor_pane.editor.buffer->primary().set_caret({0, 10});
  app_tick(app, now += 16);  // the caret moved: the rest starts now
  app_tick(app, now += 300);
  EXPECT_EQ(app.editor_pane.editor.peek.state, static_cast<std::uint8_t>(PopupState::idle));
  app_tick(app, now += 100);
  EXPECT_EQ(app.editor_pane.editor.peek.state, static_cast<std::uint8_t>(PopupState::shown));
  EXPECT_EQ(app.editor_pane.editor.peek.help, *diagnostic->help);

  app.editor_pane.editor.buffer->primary().set_caret({0, 2});
  for (int i = 0; i < 20; ++i) app_tick(app, now += 16);
  EXPECT_EQ(app.editor_pane.editor.peek.state, static_cast<std::uint8_t>(PopupState::idle));
  EXPECT_TRUE(app.editor_pane.editor.peek.help.empty());
  app.services.analysis->join_workers();
}

}  // namespace commands_test
}  // namespace bh::app
