// Keys, text and window sizes through the event handler, and the tick's share of the
// commands they leave behind.

#include "app/loop/event_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <thread>

#include "app/app_fixture.h"
#include "app/commands/dispatch.h"
#include "app/commands/menu.h"
#include "app/overlays/menus.h"
#include "app/overlays/modal.h"
#include "app/overlays/tour.h"
#include "app/commands/story.h"
#include "runner/test_panel.h"
#include "config/vim_keymap.h"
#include "app/loop/main_loop.h"
#include "config/keys.h"
#include "io/log_fixtures.h"
#include "platform/folder_dialog.h"

namespace bh::app {
namespace event_handler_test {

using editor::PendingCommand;
using testing::AppFixture;
using testing::press;
using testing::TestApp;
using testing::text_of;
using testing::type_text;

class EventHandlerTest : public AppFixture {
 protected:
  TestApp t;
  App& app = t.app;
};

TEST_F(EventHandlerTest, TypedTextAndEditingKeysReachTheActiveTab) {
  EXPECT_FALSE(app.input.keyboard_focus.has_value());
  type_text(app, "ab");
  press(app, "return");
  EXPECT_EQ(app.input.keyboard_focus, FocusedPanel::editor) << "the first text gives the editor the focus";
  EXPECT_EQ(editor::buffer_text(*app.docs.scratch_buffer), "") << "without a tab the keys reach no document";

  t.open_tab();
  type_text(app, "ab");
  press(app, "return");
  type_text(app, "cx");
  press(app, "backspace");
  EXPECT_EQ(text_of(app), "ab\nc");
  press(app, "escape");  // the completion popup would take the arrow keys
  press(app, "up");
  type_text(app, "é");
  EXPECT_EQ(text_of(app), "aéb\nc");
  EXPECT_TRUE(app.editor_pane.editor.pending.empty());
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
    TestApp fresh;
    App& app = fresh.app;
    fresh.open_tab();
    type_text(app, "x");
    press(app, c.chord);
    ASSERT_FALSE(app.editor_pane.editor.pending.empty());
    EXPECT_EQ(app.editor_pane.editor.pending.front(), c.command);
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
    fresh.open_tab();
    type_text(app, "x");
    const auto events = script_key_events(c.chord);
    ASSERT_TRUE(events.has_value());
    handle_event(app, events->front());
    type_text(app, c.text);
    handle_event(app, events->back());
    EXPECT_EQ(app.editor_pane.editor.pending.take(), c.command);
    EXPECT_EQ(text_of(app), "x");
    const auto next = script_key_events("y");
    handle_event(app, next->front());
    type_text(app, "y");
    EXPECT_EQ(text_of(app), "xy");
  }
}

// A key that closes or answers what is open types nothing: the character the platform
// sends after its key-down reaches neither the editor behind nor a field. A dialog or menu
// that stays open keeps the character from the editor too, and once it has gone the next
// key types as usual.
TEST_F(EventHandlerTest, AKeyThatClosesADialogOrMenuTypesNothing) {
  struct Case {
    const char* what;
    std::function<void(App&)> open;
    const char* chord;
    const char* text;
  };
  const Case cases[] = {
      {"About, x", [](App& app) { menu_about(app.overlays); }, "x", "x"},
      {"About, Space", [](App& app) { menu_about(app.overlays); }, "space", " "},
      {"About, 1", [](App& app) { menu_about(app.overlays); }, "1", "1"},
      {"the unsaved-changes question, x", [](App& app) { open_unsaved_changes_dialog(app, app.overlays, 0); }, "x", "x"},
      {"the editor's context menu, x",
       [](App& app) { open_editor_context_menu(app.overlays, app.project, 300, 300, std::nullopt, false); }, "x", "x"},
      {"the File menu, x", [](App& app) { app.overlays.menu_bar.open_menu = 0; }, "x", "x"},
      {"the tour, x", [](App& app) { start_tour(app.overlays.tour); }, "x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp fresh;
    App& app = fresh.app;
    fresh.open_tab("abc");
    app.docs.tabs[0].dirty = false;
    c.open(app);
    const auto events = script_key_events(c.chord);
    ASSERT_TRUE(events.has_value());
    handle_event(app, events->front());
    type_text(app, c.text);
    handle_event(app, events->back());
    EXPECT_EQ(text_of(app), "abc");
    EXPECT_FALSE(app.docs.tabs[0].dirty);

    dismiss_modal(app.overlays.modal);
    end_tour(app.overlays.tour);
    app.overlays.context_menu.open = false;
    app.overlays.menu_bar = MenuBarState{};
    const auto next = script_key_events("y");
    handle_event(app, next->front());
    type_text(app, "y");
    EXPECT_EQ(text_of(app), "yabc");
  }
}

// A later hotkey before the tick never replaces an earlier one: the tick runs both.
TEST_F(EventHandlerTest, TwoHotkeysBeforeTheTickBothRun) {
  const std::string path = t.open_tab("old");
  type_text(app, "x");
  press(app, "ctrl+s");
  press(app, "f10");
  app_tick(app, 1000);
  EXPECT_EQ(config::current_theme().name, "Dracula");
  EXPECT_TRUE(app.editor_pane.editor.pending.empty());
  EXPECT_EQ(bh::test::read_text_file(path), "xold") << "the save given first ran too";
  EXPECT_FALSE(app.docs.tabs[0].dirty);
}

TEST_F(EventHandlerTest, TheTickCyclesTheThemeIntoTheAppsColours) {
  press(app, "f10");
  app_tick(app, 1000);
  EXPECT_EQ(app.appearance.theme_index, 1u);
  const config::Theme& dracula = config::current_theme();
  EXPECT_EQ(dracula.name, "Dracula");
  EXPECT_EQ(app.chrome.editor_frame.background, dracula[config::ThemeColor::editor_bg]);
  EXPECT_EQ(app.chrome.sidebar_frame.background, dracula[config::ThemeColor::panel_bg]);
  EXPECT_EQ(app.chrome.right_panel_frame.border, dracula[config::ThemeColor::panel_border]);
  EXPECT_EQ(app.chrome.editor_frame.rect, (geometry::Rect{48, 36, 904, 640})) << "the layout stays";

  for (std::size_t i = 1; i < config::BUILTIN_THEME_COUNT; ++i) {
    press(app, "f10");
    app_tick(app, 1000);
  }
  EXPECT_EQ(app.appearance.theme_index, 0u) << "wraps to the first theme";
}

// A workspace that answers the quit question as told, like one with unsaved tabs.
class AnsweringWorkspace final : public Workspace {
 public:
  explicit AnsweringWorkspace(QuitDecision answer) : m_answer(answer) {}
  QuitDecision request_quit(const DocumentShow&, Overlays&) override {
    ++asked;
    return m_answer;
  }
  void save_workspace(const DocumentContext&) override {}
  void save_bookmarks(const DocumentContext&) override {}
  void shutdown(OpenDocuments&, EditorPane&, ProjectState&) override {}
  int asked = 0;

 private:
  QuitDecision m_answer;
};

TEST_F(EventHandlerTest, TheQuitCommandAsksLikeTheQuitEvent) {
  const config::HotkeyOverride quit{"quit_app", 'q', true, false, false, false};
  for (QuitDecision answer : {QuitDecision::quit_now, QuitDecision::deferred}) {
    SCOPED_TRACE(static_cast<int>(answer));
    TestApp fresh;
    App& app = fresh.app;
    config::apply_binding_overrides(std::span(&quit, 1), {});
    auto workspace = std::make_unique<AnsweringWorkspace>(answer);
    AnsweringWorkspace& asked = *workspace;
    app.services.workspace = std::move(workspace);
    press(app, "ctrl+q");
    EXPECT_TRUE(app.running) << "only the tick runs the command";
    app_tick(app, 1000);
    EXPECT_EQ(asked.asked, 1);
    EXPECT_EQ(app.running, answer == QuitDecision::deferred);
  }
}

// In vim mode the key that enters INSERT also types its character, which the editor drops;
// any key-down in between (even one the platform cannot name) ends that.
TEST_F(EventHandlerTest, EveryKeyDownEndsTheDroppedCharacterOfTheKeyBefore) {
  for (bool unnamed_key_between : {false, true}) {
    SCOPED_TRACE(unnamed_key_between);
    TestApp fresh;
    App& app = fresh.app;
    fresh.open_tab();
    testing::set_vim_mode(app, true);
    const auto down = script_key_events("i")->front();
    handle_event(app, down);
    EXPECT_EQ(app.editor_pane.editor.vim.mode, editor::VimMode::insert);
    if (unnamed_key_between) {
      platform::InputEvent unnamed = down;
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
  EXPECT_EQ(app.chrome.window_width, 1200);
  EXPECT_EQ(app.chrome.window_height, 800);
  EXPECT_EQ(app.chrome.editor_frame.rect, (geometry::Rect{48, 36, 1104, 740}));
  EXPECT_EQ(editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor), (geometry::Rect{48, 72, 1104, 704})) << "the tab strip is not text";
  EXPECT_EQ(app.chrome.right_panel_frame.rect.x, 1152);

  resize.kind = platform::EVENT_WINDOW_PIXEL_SIZE_CHANGED;
  resize.payload.window = platform::WindowEvent{0, 1, 0, -5};
  handle_event(app, resize);
  EXPECT_EQ(app.chrome.window_width, 1200) << "a size the platform cannot have changes nothing";
}

TEST_F(EventHandlerTest, TheEditorAreaFollowsTheCaret) {
  t.open_tab();
  app.editor_pane.code_line_height = 20;
  // Ten whole rows: the bars, the tab strip, the pane's margins and status line, 200 of text.
  place_panel_frames(app.chrome, app.project, app.timers, 1000, 36 + 24 + 36 + 44 + 10 * 20);
  for (int i = 0; i < 15; ++i) press(app, "return");
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().line, 15u);
  EXPECT_EQ(app.chrome.editor_frame.scroll, 6 * 20) << "the caret's line is the last row";
  for (int i = 0; i < 12; ++i) press(app, "up");
  EXPECT_EQ(app.chrome.editor_frame.scroll, 3 * 20) << "and the first row when it goes up";
  for (int i = 0; i < 12; ++i) press(app, "down");
  for (int i = 0; i < 15; ++i) press(app, "backspace");
  EXPECT_EQ(app.editor_pane.editor.buffer->line_count(), 1u);
  EXPECT_EQ(app.chrome.editor_frame.scroll, 0);
}

// While a dialog holds the keyboard no hotkey fires: the keys belong to its prompt.
TEST_F(EventHandlerTest, AnOpenDialogSwallowsTheHotkeys) {
  t.open_tab();
  PendingAction action;
  action.kind = ModalKind::save_name;
  open_prompt_dialog(app.overlays, std::move(action), "Save name:", "");
  press(app, "ctrl+s");
  press(app, "alt+up");
  type_text(app, "run1");
  press(app, "backspace");
  EXPECT_TRUE(app.editor_pane.editor.pending.empty());
  EXPECT_EQ(app.overlays.modal.field.text, "run");
  EXPECT_EQ(text_of(app), "") << "nor does the editor see the keys";
  press(app, "escape");
  EXPECT_FALSE(app.overlays.modal.open);
  press(app, "ctrl+s");
  EXPECT_EQ(app.editor_pane.editor.pending.take(), PendingCommand::save);
}

// Alt+Up is bound twice: the focus tells which action takes it.
TEST_F(EventHandlerTest, TheFocusDecidesBetweenActionsSharingAChord) {
  struct Case {
    const char* name;
    FocusedPanel focus;
    project::RightPanelView view;
    std::optional<PendingCommand> command;
  };
  const Case cases[] = {
      {"editor", FocusedPanel::editor, project::RightPanelView::story, PendingCommand::move_line_up},
      {"story panel", FocusedPanel::right_panel, project::RightPanelView::story, PendingCommand::story_rewind},
      {"state panel", FocusedPanel::right_panel, project::RightPanelView::state, std::nullopt},
      {"sidebar", FocusedPanel::sidebar, project::RightPanelView::story, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp fresh;
    App& app = fresh.app;
    fresh.open_tab("a\nb");
    app.input.keyboard_focus = c.focus;
    app.chrome.right_panel_view = c.view;
    press(app, "alt+up");
    EXPECT_EQ(app.editor_pane.editor.pending.take(), c.command);
    EXPECT_EQ(text_of(app), "a\nb");
  }
}

// A one-key vimrc mapping to an app action beats the hotkey table in NORMAL and VISUAL
// mode only; a mapping of a hotkey's chord to a motion leaves the hotkey alone.
TEST_F(EventHandlerTest, VimMappingsToAppActionsRunOutsideInsertMode) {
  struct Case {
    editor::VimMode mode;
    const char* chord;
    std::optional<PendingCommand> command;
  };
  const Case cases[] = {
      {editor::VimMode::normal, "ctrl+j", PendingCommand::toggle_comment},
      {editor::VimMode::visual, "ctrl+j", PendingCommand::toggle_comment},
      {editor::VimMode::insert, "ctrl+j", std::nullopt},
      {editor::VimMode::normal, "ctrl+f", PendingCommand::find},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chord);
    SCOPED_TRACE(static_cast<int>(c.mode));
    TestApp fresh;
    App& app = fresh.app;
    fresh.open_tab("word");
    testing::set_vim_mode(app, true);
    config::VimKeymap& keymap = app.editor_pane.editor.vim.keymap;
    keymap = {};
    config::parse_vimrc(keymap, "noremap <C-j> :action toggle_comment\nnoremap <C-f> w\n");
    keymap.initialized = true;
    ASSERT_EQ(keymap.mappings.size(), 2u);
    app.editor_pane.editor.vim.mode = c.mode;
    if (c.mode == editor::VimMode::visual) app.editor_pane.editor.buffer->primary().set_anchor({0, 0});
    press(app, c.chord);
    EXPECT_EQ(app.editor_pane.editor.pending.take(), c.command);
  }
}

// The Search view's query takes keys and typed text only while it has the focus and is
// shown, as only then does it draw its caret.
TEST_F(EventHandlerTest, TheSearchViewsQueryTakesKeysOnlyWhileItIsShown) {
  app.input.keyboard_focus = FocusedPanel::sidebar;
  app.chrome.sidebar_view = project::SidebarView::search;
  type_text(app, "moor");
  EXPECT_EQ(app.project.search.query.text, "") << "without the focus the field takes no text";
  app.project.search.query_focused = true;
  type_text(app, "moor");
  press(app, "backspace");
  press(app, "escape");
  EXPECT_EQ(app.project.search.query.text, "moo");
  EXPECT_TRUE(app.input.input_activity);
  app.chrome.sidebar_view = project::SidebarView::files;
  type_text(app, "r");
  press(app, "backspace");
  EXPECT_EQ(app.project.search.query.text, "moo") << "nor while another view is shown";
}

TEST_F(EventHandlerTest, TheTestPanelsRunsFieldTakesDigitsAndTheStoryPanelTakesChoices) {
  app.input.keyboard_focus = FocusedPanel::right_panel;
  app.chrome.right_panel_view = project::RightPanelView::test_view;
  app.runner.test_panel->runs_focused = true;
  press(app, "backspace");
  type_text(app, "25");
  EXPECT_EQ(app.runner.test_panel->runs_field.text, "1025");
  app.chrome.right_panel_view = project::RightPanelView::story;
  press(app, "2");  // no story waits for a choice: nothing happens, nothing is typed
  EXPECT_EQ(app.runner.test_panel->runs_field.text, "1025");
  EXPECT_EQ(app.runner.story->state, runner::StoryState::idle);
}

// Return and keypad Enter in the "Runs:" field start the batch, as "Run Test" does: only
// with a target bough and while none runs.
TEST_F(EventHandlerTest, EnterInTheRunsFieldStartsTheRuns) {
  const std::string story = t.folder.file("main.vesk");
  bh::test::write_text_file(story, "=== start {\n    \"Hello.\"\n}\n");
  platform::InputEvent keypad;
  keypad.kind = platform::EVENT_KEY_DOWN;
  keypad.payload.key = platform::KeyEvent{};
  keypad.payload.key.scancode = config::scancode::KP_ENTER;
  keypad.payload.key.down = true;
  const std::function<void(App&)> enters[] = {[](App& app) { press(app, "return"); },
                                              [&](App& app) { handle_event(app, keypad); }};
  for (const auto& enter : enters) {
    TestApp fresh;
    App& app = fresh.app;
    app.input.keyboard_focus = FocusedPanel::right_panel;
    app.chrome.right_panel_view = project::RightPanelView::test_view;
    runner::TestPanel& panel = *app.runner.test_panel;
    panel.runs_focused = true;
    panel.runs_field.set_text("50");
    enter(app);
    EXPECT_EQ(panel.state, runner::TestState::idle) << "no target bough yet";

    runner::set_test_target(panel, story, "start");
    enter(app);
    EXPECT_EQ(panel.state, runner::TestState::running) << panel.status.value_or("");
    EXPECT_EQ(panel.runs_total, 50u);
    runner::test_panel_tick(panel);
    const std::uint64_t done = panel.runs_done;
    enter(app);
    EXPECT_EQ(panel.runs_done, done) << "a running batch is not started again";
    EXPECT_EQ(panel.runs_field.text, "50");
  }
}

// The File menu's chords run its entries, as the menu shows them, and the letter they
// carry is never typed; a binding given the same chord comes first.
TEST_F(EventHandlerTest, TheFileMenusChordsRunTheirEntries) {
  const std::string project = t.folder.path() + "/moor";
  bh::test::write_text_file(project + "/.brackle/project.json", R"({"name": "moor"})");
  io::test::ScopedEnv config_home("XDG_CONFIG_HOME", t.folder.path() + "/config");
  struct Case {
    const char* chord;
    const char* letter;
    std::function<bool(App&)> ran;
  };
  const Case cases[] = {
      {"ctrl+shift+n", "N", [](App& app) { return app.overlays.modal.open && app.overlays.modal.message == "Project name:"; }},
      {"ctrl+shift+q", "Q", [](App& app) { return !app.running; }},
      {"ctrl+shift+o", "O",
       [&](App& app) {
         // The folder dialog answers from its own thread.
         for (int i = 0; i < 2000 && app.project.project_root.empty(); ++i) {
           app_tick(app, 1000);
           if (app.project.project_root.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
         }
         return app.project.project_root == project;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chord);
    TestApp fresh;
    App& app = fresh.app;
    app.project.folder_chooser.dialog.answer_with([project](const std::string&) { return std::optional<std::string>(project); });
    fresh.open_tab();
    press(app, c.chord);
    type_text(app, c.letter);
    EXPECT_TRUE(c.ran(app));
    if (!app.docs.tabs.empty()) {
      EXPECT_EQ(text_of(app), "");
    }
  }

  config::live_hotkeys()[config::action_index(config::AppAction::quit_app)].chord = {'n', true, true, false, false};
  press(app, "ctrl+shift+n");
  EXPECT_FALSE(app.overlays.modal.open);
  ASSERT_FALSE(app.editor_pane.editor.pending.empty());
  EXPECT_EQ(app.editor_pane.editor.pending.front(), PendingCommand::quit_app);
}

// A dialog's answer is carried out before the next event: a key in the same frame that
// opens another dialog can never replace the answer waiting for the tick.
TEST_F(EventHandlerTest, AnAnswerIsCarriedOutBeforeTheNextEventOpensAnotherDialog) {
  t.open_tab("one\ntwo\nthree\nfour");
  menu_goto_line(app.docs, app.editor_pane, app.overlays);
  ASSERT_TRUE(app.overlays.modal.open);
  type_text(app, "3");
  press(app, "return");
  press(app, "ctrl+shift+n");  // File > New Project asks for the project's name
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().line, 2u) << "Go to line 3 was carried out";
  EXPECT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.pending_action.kind, ModalKind::project_name);
}

// The story toolbar's requests open a dialog each; two given in one frame open them one
// after the other, the second once the first has been answered, never one over the other.
TEST_F(EventHandlerTest, StoryToolbarRequestsOfOneFrameAskOneAfterTheOther) {
  runner::StoryView& story = *app.runner.story;
  story.save_as_requested = true;
  story.load_requested = true;
  tick_story_requests(app.runner, app.overlays, app.docs, app.project, *app.io);
  EXPECT_EQ(app.overlays.modal.message, "Save name:");
  EXPECT_TRUE(story.load_requested) << "the load list waits for the name";
  dismiss_modal(app.overlays.modal);
  tick_story_requests(app.runner, app.overlays, app.docs, app.project, *app.io);
  EXPECT_FALSE(app.overlays.modal.open) << "the answer is carried out first";
  handle_modal_response(app);
  tick_story_requests(app.runner, app.overlays, app.docs, app.project, *app.io);
  EXPECT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.pending_action.kind, ModalKind::load_save);
  EXPECT_FALSE(story.load_requested);
}

TEST_F(EventHandlerTest, ADroppedFileOpensInATab) {
  const std::string path = t.folder.file("dropped.vesk");
  bh::test::write_text_file(path, "=== a {\n}\n");
  platform::InputEvent drop;
  drop.kind = platform::EVENT_DROP_FILE;
  drop.payload.drop = platform::DropEvent{};
  drop.payload.drop.data = path;
  handle_event(app, drop);
  ASSERT_EQ(app.docs.tabs.size(), 1u);
  EXPECT_EQ(app.editor_pane.editor.path, path);
}

// The helper follows the held modifiers; key-ups change nothing else.
TEST_F(EventHandlerTest, TheShortcutHelperTracksHeldModifiers) {
  config::live_settings().shortcut_helper_enabled = true;
  t.open_tab();
  auto ctrl_key = [](bool down) {
    platform::InputEvent event;
    event.kind = down ? platform::EVENT_KEY_DOWN : platform::EVENT_KEY_UP;
    event.payload.key = platform::KeyEvent{};
    event.payload.key.scancode = config::scancode::LEFT_CTRL;
    event.payload.key.down = down;
    event.payload.key.modifiers.lctrl = down;
    return event;
  };
  handle_event(app, ctrl_key(true));
  EXPECT_TRUE(app.overlays.shortcut_helper.shown);
  EXPECT_EQ(app.overlays.shortcut_helper.state, HelperState::modifiers);
  EXPECT_TRUE(app.overlays.shortcut_helper.ctrl_held);
  // The visible hotkeys of Ctrl alone: Save is hidden by default, Ctrl+Shift ones need
  // Shift held too.
  const std::vector<ui::HelperEntry>& rows = app.workbench.helper_entries;
  EXPECT_FALSE(rows.empty());
  for (const ui::HelperEntry& row : rows) {
    if (row.more) continue;  // the hints that more chords wait behind Shift or Alt
    EXPECT_TRUE(row.key.starts_with("Ctrl+")) << row.key;
    EXPECT_EQ(row.key.find("Shift"), std::string::npos) << row.key;
    EXPECT_NE(row.label, config::action_title(config::AppAction::save));
  }
  handle_event(app, ctrl_key(false));
  EXPECT_FALSE(app.overlays.shortcut_helper.shown);
  EXPECT_FALSE(app.overlays.shortcut_helper.ctrl_held);
  EXPECT_TRUE(app.workbench.helper_entries.empty());
  EXPECT_EQ(text_of(app), "");

  handle_event(app, ctrl_key(true));
  open_info_dialog(app.overlays, "Hello");
  press(app, "x");
  EXPECT_FALSE(app.overlays.shortcut_helper.shown) << "an overlay hides it";
}

TEST(KeyEventTranslation, KeepsTheKeyAndAllModifierBits) {
  platform::KeyEvent key;
  key.scancode = config::scancode::letter('k');
  key.key = 'k';
  key.modifiers = config::KeyModifiers::from_bits(config::keymod::RCTRL | config::keymod::LSHIFT | config::keymod::CAPS);
  key.down = true;
  key.repeat = true;
  editor::EditorKeyEvent out = to_editor_key_event(key);
  EXPECT_EQ(out.scancode, config::scancode::letter('k'));
  EXPECT_EQ(out.key_code, static_cast<std::uint32_t>('k'));
  EXPECT_TRUE(out.modifiers.rctrl && out.modifiers.lshift && out.modifiers.caps);
  EXPECT_FALSE(out.modifiers.lctrl || out.modifiers.alt() || out.modifiers.gui());
  EXPECT_TRUE(out.down && out.repeat);

  key.scancode.reset();
  key.key.reset();
  out = to_editor_key_event(key);
  EXPECT_EQ(out.scancode, 0u);
  EXPECT_EQ(out.key_code, 0u);
}

}  // namespace event_handler_test
}  // namespace bh::app
