// Keys, text and window sizes through the event handler, and the tick's share of the
// commands they leave behind.

#include "app/event_handler.h"

#include <gtest/gtest.h>

#include <set>
#include <span>

#include "app/app_fixture.h"
#include "app/command_dispatch.h"
#include "app/main_loop.h"
#include "config/keys.h"

namespace bh::app {
namespace {

using editor::PendingCommand;
using testing::AppFixture;
using testing::press;
using testing::TestApp;
using testing::text_of;
using testing::type_text;

class EventHandlerTest : public AppFixture {
 protected:
  TestApp t;
  // Bound to a member of t, hence declared after it. Tests that need a clean app for each case
  // hide this one with a local reference of the same name.
  App& app = t.app;
};

TEST_F(EventHandlerTest, TypedTextAndEditingKeysReachTheShownBuffer) {
  EXPECT_FALSE(app.keyboard_focus.has_value());
  type_text(app, "ab");
  EXPECT_EQ(app.keyboard_focus, FocusedPanel::editor) << "the first text gives the editor the focus";
  press(app, "return");
  type_text(app, "cx");
  press(app, "backspace");
  EXPECT_EQ(text_of(app), "ab\nc");
  press(app, "escape");  // the completion popup would take the arrow keys
  // The caret stands after "c", at column 1, and moving up keeps that column, so the next
  // character lands between "a" and "b".
  press(app, "up");
  type_text(app, "é");
  EXPECT_EQ(text_of(app), "aéb\nc");
  EXPECT_FALSE(app.editor.pending.present);
}

TEST_F(EventHandlerTest, AHotkeyOnlyLeavesItsCommand) {
  struct Case {
    const char* chord;
    PendingCommand command;
  };
  const Case cases[] = {
      {"ctrl+s", PendingCommand::save},
      {"f10", PendingCommand::cycle_theme},
      {"ctrl+f", PendingCommand::find},
      {"ctrl+k", PendingCommand::command_palette},
      // The first key gives the editor the focus before the hotkeys look at it, so the
      // editor-only chord matches at once.
      {"alt+up", PendingCommand::move_line_up},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chord);
    // A new app for each case, so a command left by the case before cannot pass for this one's.
    TestApp fresh;
    App& app = fresh.app;
    type_text(app, "x");
    press(app, c.chord);
    ASSERT_TRUE(app.editor.pending.present);
    EXPECT_EQ(app.editor.pending.value, c.command);
    EXPECT_EQ(text_of(app), "x") << "the editor never sees the key";
  }
}

// The platform sends a key's character after its key-down: a key a hotkey took must not
// type it, and the key after it types as usual.
TEST_F(EventHandlerTest, AHotkeyNeverAlsoTypesItsCharacter) {
  struct Case {
    const char* chord;
    const char* text;
    PendingCommand command;
  };
  const Case cases[] = {
      {"ctrl+,", ",", PendingCommand::settings},
      {"ctrl+.", ".", PendingCommand::show_diag_peek},
      {"ctrl+1", "1", PendingCommand::focus_files_panel},
      {"ctrl+alt+1", "1", PendingCommand::focus_story_panel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chord);
    TestApp fresh;
    App& app = fresh.app;
    type_text(app, "x");
    // The events are sent one by one instead of through press, so that the character can go in
    // between: first the chord's key-down, then its text, then the chord's last event.
    const auto events = script_key_events(c.chord);
    ASSERT_TRUE(events.has_value());
    handle_event(app, events->front());
    type_text(app, c.text);
    handle_event(app, events->back());
    EXPECT_EQ(app.editor.pending.take(), c.command);
    EXPECT_EQ(text_of(app), "x");
    // A plain key-down followed by its character shows that the suppression ended with the hotkey:
    // "x" becomes "xy".
    const auto next = script_key_events("y");
    handle_event(app, next->front());
    type_text(app, "y");
    EXPECT_EQ(text_of(app), "xy");
  }
}

// The app holds a single pending command, so f10 overwrites the waiting save and the one tick has
// only the theme change to run.
TEST_F(EventHandlerTest, ALaterHotkeyReplacesAnEarlierOneBeforeTheTick) {
  press(app, "ctrl+s");
  press(app, "f10");
  app_tick(app, 1000);
  EXPECT_EQ(config::current_theme().name, "Dracula");
  EXPECT_FALSE(app.editor.pending.present);
  EXPECT_FALSE(app.unhandled_commands_reported.test(static_cast<std::size_t>(PendingCommand::save)))
      << "the replaced command never ran";
}

TEST_F(EventHandlerTest, TheTickCyclesTheThemeIntoTheAppsColours) {
  press(app, "f10");
  app_tick(app, 1000);
  EXPECT_EQ(app.theme_index, 1u);
  const config::Theme& dracula = config::current_theme();
  EXPECT_EQ(dracula.name, "Dracula");
  // The frames keep colours of their own, so a theme change has to be copied into them; changing
  // the current theme alone would leave the panels in the old colours.
  EXPECT_EQ(app.editor_frame.background, dracula[config::ThemeColor::editor_bg]);
  EXPECT_EQ(app.sidebar_frame.background, dracula[config::ThemeColor::panel_bg]);
  EXPECT_EQ(app.right_panel_frame.border, dracula[config::ThemeColor::panel_border]);
  EXPECT_EQ(app.editor_frame.rect, (Rect{48, 36, 904, 640})) << "the layout stays";

  // Starts at 1 because one press has already been made. With n themes, n presses in all lead from
  // index 0 through n - 1 and back to 0.
  for (std::size_t i = 1; i < config::BUILTIN_THEME_COUNT; ++i) {
    press(app, "f10");
    app_tick(app, 1000);
  }
  EXPECT_EQ(app.theme_index, 0u) << "wraps to the first theme";
}

// A workspace that answers the quit question as told, like one with unsaved tabs.
class AnsweringWorkspace final : public Workspace {
 public:
  explicit AnsweringWorkspace(QuitDecision answer) : m_answer(answer) {}
  QuitDecision request_quit(App&) override {
    ++asked;
    return m_answer;
  }
  void save_workspace(App&) override {}
  void save_bookmarks(App&) override {}
  void shutdown(App&) override {}
  // Counts the questions, so the test can tell one question for a command from none or several.
  int asked = 0;

 private:
  QuitDecision m_answer;
};

TEST_F(EventHandlerTest, TheQuitCommandAsksLikeTheQuitEvent) {
  // Binds quit_app to Ctrl+Q, the chord pressed below.
  const config::HotkeyOverride quit{"quit_app", 'q', true, false, false, false};
  for (QuitDecision answer : {QuitDecision::quit_now, QuitDecision::deferred}) {
    SCOPED_TRACE(static_cast<int>(answer));
    TestApp fresh;
    App& app = fresh.app;
    config::apply_binding_overrides(std::span(&quit, 1), {});
    auto workspace = std::make_unique<AnsweringWorkspace>(answer);
    // Taken before the pointer is moved into the app, which owns the workspace from then on. The
    // move leaves the object where it is, so the reference stays good while the app keeps it.
    AnsweringWorkspace& asked = *workspace;
    app.services.workspace = std::move(workspace);
    press(app, "ctrl+q");
    EXPECT_TRUE(app.running) << "only the tick runs the command";
    app_tick(app, 1000);
    EXPECT_EQ(asked.asked, 1);
    // quit_now stops the app within the tick, while deferred leaves it running although the
    // question was asked.
    EXPECT_EQ(app.running, answer == QuitDecision::deferred);
  }
}

TEST_F(EventHandlerTest, CommandsWithoutAHandlerAreTakenAndReportedOnce) {
  // The second round repeats the same command: it must be taken from the slot again, yet the set
  // of reported commands still has one entry.
  for (int round = 0; round < 2; ++round) {
    press(app, "ctrl+shift+d");
    // True means that a command was taken, not that something handled it; false is kept for an
    // empty slot, as checked after the loop.
    EXPECT_TRUE(run_pending_command(app));
    EXPECT_FALSE(app.editor.pending.present);
  }
  EXPECT_FALSE(run_pending_command(app)) << "nothing waits";
  EXPECT_EQ(app.unhandled_commands_reported.count(), 1u);
  EXPECT_TRUE(app.unhandled_commands_reported.test(static_cast<std::size_t>(PendingCommand::duplicate_line)));
  EXPECT_TRUE(app.running);
}

TEST(PendingCommandNames, EveryCommandHasItsOwnName) {
  struct Case {
    PendingCommand command;
    std::string_view name;
  };
  const Case cases[] = {
      {PendingCommand::save, "save"},
      {PendingCommand::ex_quit, "ex_quit"},
      {PendingCommand::reveal_cursor, "reveal_cursor"},
      {PendingCommand::quit_app, "quit_app"},
      {PendingCommand::find_next, "find_next"},
      {PendingCommand::show_registers, "show_registers"},
      {PendingCommand::check_for_updates, "check_for_updates"},
  };
  for (const Case& c : cases) EXPECT_EQ(pending_command_name(c.command), c.name);
  // A set drops duplicates, so its size equals the number of commands only when no two share a
  // name. A single command that fell back to "unknown" would still be distinct, hence the separate
  // check for that name.
  std::set<std::string_view> names;
  // Walks the enum by number, which relies on its values running from 0 to PENDING_COMMAND_COUNT -
  // 1 without gaps.
  for (std::size_t i = 0; i < editor::PENDING_COMMAND_COUNT; ++i) {
    names.insert(pending_command_name(static_cast<PendingCommand>(i)));
  }
  EXPECT_EQ(names.size(), editor::PENDING_COMMAND_COUNT);
  EXPECT_EQ(names.count("unknown"), 0u);
}

// In vim mode the key that enters INSERT also types its character, which the editor drops;
// any key-down in between (even one the platform cannot name) ends that.
TEST_F(EventHandlerTest, EveryKeyDownEndsTheDroppedCharacterOfTheKeyBefore) {
  for (bool unnamed_key_between : {false, true}) {
    SCOPED_TRACE(unnamed_key_between);
    TestApp fresh;
    App& app = fresh.app;
    testing::set_vim_mode(app, true);
    // Copies the event out, since the optional returned by script_key_events is gone at the end of
    // this statement.
    const auto down = script_key_events("i")->front();
    handle_event(app, down);
    EXPECT_EQ(app.editor.vim.mode, editor::VimMode::insert);
    if (unnamed_key_between) {
      platform::InputEvent unnamed = down;
      // Without a scancode the event is still a key-down, but one that names no key. It must end
      // the dropping all the same, so the "i" typed after it appears; without it the text stays
      // empty.
      unnamed.payload.key.scancode.reset();
      handle_event(app, unnamed);
    }
    type_text(app, "i");
    EXPECT_EQ(text_of(app), unnamed_key_between ? "i" : "");
  }
}

TEST_F(EventHandlerTest, AResizeMovesTheEditorArea) {
  platform::InputEvent resize;
  resize.kind = platform::EVENT_WINDOW_RESIZED;
  resize.payload.window = platform::WindowEvent{0, 1, 1200, 800};
  handle_event(app, resize);
  EXPECT_EQ(app.window_width, 1200);
  EXPECT_EQ(app.window_height, 800);
  // The width is 1200 less 48 on either side, and the height is 800 less 36 above and 24 below.
  // The text area then starts another 36 lower, at 72, and is 704 high; the right panel begins at
  // 48 + 1104 = 1152.
  EXPECT_EQ(app.editor_frame.rect, (Rect{48, 36, 1104, 740}));
  EXPECT_EQ(editor_text_rect(app), (ui::PanelRect{48, 72, 1104, 704})) << "the tab strip is not text";
  EXPECT_EQ(app.right_panel_frame.rect.x, 1152);

  resize.kind = platform::EVENT_WINDOW_PIXEL_SIZE_CHANGED;
  // Also goes through the other kind of size event, so both kinds meet the handler here. The width
  // must remain the 1200 set before.
  resize.payload.window = platform::WindowEvent{0, 1, 0, -5};
  handle_event(app, resize);
  EXPECT_EQ(app.window_width, 1200) << "a size the platform cannot have changes nothing";
}

TEST_F(EventHandlerTest, TheEditorAreaFollowsTheCaret) {
  app.code_line_height = 20;
  // Ten whole rows: the bars, the tab strip, the pane's margins and status line, 200 of text.
  place_panel_frames(app, 1000, 36 + 24 + 36 + 44 + 10 * 20);
  for (int i = 0; i < 15; ++i) press(app, "return");
  EXPECT_EQ(app.scratch_buffer->primary().line, 15u);
  EXPECT_EQ(app.editor_frame.scroll, 6 * 20) << "the caret's line is the last row";
  for (int i = 0; i < 12; ++i) press(app, "up");
  EXPECT_EQ(app.editor_frame.scroll, 3 * 20) << "and the first row when it goes up";
  for (int i = 0; i < 12; ++i) press(app, "down");
  // Each backspace at the start of an empty line joins it to the one before, until one line is
  // left and the scroll has to return to 0.
  for (int i = 0; i < 15; ++i) press(app, "backspace");
  EXPECT_EQ(app.scratch_buffer->line_count(), 1u);
  EXPECT_EQ(app.editor_frame.scroll, 0);
}

TEST(KeyEventTranslation, KeepsTheKeyAndAllModifierBits) {
  platform::KeyEvent key;
  key.scancode = config::scancode::letter('k');
  key.key = 'k';
  // One side of each modifier is set, so a translation that merged left and right Ctrl would fail
  // the checks on rctrl and lctrl.
  key.modifiers = config::KeyModifiers::from_bits(config::keymod::RCTRL | config::keymod::LSHIFT | config::keymod::CAPS);
  key.down = true;
  key.repeat = true;
  editor::EditorKeyEvent out = to_editor_key_event(key);
  EXPECT_EQ(out.scancode, config::scancode::letter('k'));
  EXPECT_EQ(out.key_code, static_cast<std::uint32_t>('k'));
  EXPECT_TRUE(out.modifiers.rctrl && out.modifiers.lshift && out.modifiers.caps);
  EXPECT_FALSE(out.modifiers.lctrl || out.modifiers.alt() || out.modifiers.gui());
  EXPECT_TRUE(out.down && out.repeat);

  // A key the platform could not name has neither value; the editor's event has no optional fields
  // for them and carries 0 instead.
  key.scancode.reset();
  key.key.reset();
  out = to_editor_key_event(key);
  EXPECT_EQ(out.scancode, 0u);
  EXPECT_EQ(out.key_code, 0u);
}

}  // namespace
}  // namespace bh::app
