// The BH_SCRIPT hook: reading the steps, the chord names, typing like a keyboard, and the
// captures that wait for the next tick and frame.

#include "scripted/test_script.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_fixture.h"
#include "app/loop/main_loop.h"
#include "app/program_run.h"
#include "config/keys.h"
#include "editor/animation_timers.h"
#include "io/json.h"
#include "io/log_fixtures.h"
#include "support/temp_dir.h"

namespace bh::app {
namespace test_script_test {

using Kind = ScriptStep::Kind;
namespace sc = config::scancode;
using testing::AppFixture;
using testing::TestApp;
using testing::text_of;

// The input mixes valid steps with ones the parser must drop without stopping: the comment, the
// blank line, an unknown chord, word or modifier, a path step without its path, "frame" with an
// argument, and sizes that are zero, fractional or incomplete. Only one space after the step's
// word separates it from its argument, so "text  two spaces" keeps a leading space. The "\r" of a
// CRLF line is not part of the chord, and the last line needs no newline.
TEST(TestScriptParse, ReadsEachStepAndSkipsWhatItCannotRead) {
  const TestScript script = TestScript::parse(
      "type Hello, world!\n"
      "# a comment\n"
      "\n"
      "key ctrl+shift+s\r\n"
      "key ctrl+nonsense\n"
      "bogus line\n"
      "frame\n"
      "frame 3\n"
      "screenshot\n"
      "text  two spaces\n"
      "drop /tmp/story.vesk\n"
      "drop\n"
      "state /tmp/state.json\n"
      "frames\n"
      "frames /tmp/frames.json\n"
      "button Close Without Saving\n"
      "panel + New save...\n"
      "gutter 10\n"
      "hold alt\n"
      "hold elbow\n"
      "hold none\n"
      "settle\n"
      "resize 1100 750\n"
      "resize 0 750\n"
      "size 800 500\n"
      "size 800.5 500\n"
      "size 800\n"
      "await /tmp/done\n"
      "await\n"
      "quit");
  const std::vector<ScriptStep> expected = {
      {Kind::type, "Hello, world!"}, {Kind::key, "ctrl+shift+s"},         {Kind::frame, ""},
      {Kind::text, " two spaces"},   {Kind::drop, "/tmp/story.vesk"},   {Kind::state, "/tmp/state.json"},
      {Kind::frames, "/tmp/frames.json"}, {Kind::button, "Close Without Saving"}, {Kind::panel, "+ New save..."},
      {Kind::gutter, "10"}, {Kind::hold, "alt"}, {Kind::hold, "none"}, {Kind::settle, ""},
      {Kind::resize, "1100 750"}, {Kind::size, "800 500"}, {Kind::await, "/tmp/done"}, {Kind::quit, ""},
  };
  // Comparing the whole list also checks order and count, so a dropped line may leave no empty
  // step behind.
  EXPECT_EQ(script.steps(), expected);
}

TEST(TestScriptParse, ChordNames) {
  struct Case {
    const char* chord;
    std::uint32_t scancode;  // 0: not a chord
    std::uint16_t modifiers;
  };
  // Names such as "Up" and "F12" ignore case, but a lone capital letter means the key with Shift.
  // A final "+" is itself the key, typed as Shift and "=": "ctrl++" is Ctrl, Shift and "=", while
  // "ctrl+" has no key left and is refused. "f10" is F1 + 9 because the function keys' scancodes
  // are consecutive.
  const Case cases[] = {
      {"a", sc::letter('a'), 0},
      {"A", sc::letter('a'), config::keymod::LSHIFT},
      {"ctrl+shift+s", sc::letter('s'), config::keymod::LCTRL | config::keymod::LSHIFT},
      {"Alt+Up", sc::UP, config::keymod::LALT},
      {"gui+]", sc::RIGHT_BRACKET, config::keymod::LGUI},
      {"+", sc::EQUALS, config::keymod::LSHIFT},
      {"ctrl++", sc::EQUALS, config::keymod::LCTRL | config::keymod::LSHIFT},
      {"f10", sc::F1 + 9, 0},
      {"F12", sc::F12, 0},
      {"escape", sc::ESCAPE, 0},
      {"pagedown", sc::PAGE_DOWN, 0},
      {"f13", 0, 0},
      {"ctrl+", 0, 0},
      {"hyper+a", 0, 0},
      {"é", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chord);
    const auto events = script_key_events(c.chord);
    ASSERT_EQ(events.has_value(), c.scancode != 0);
    // A refused chord has no events, and reading the empty optional below would be undefined.
    if (!events) continue;
    // Exactly two events means that held modifiers travel as bits on the key's own events, not as
    // key events of their own. The check must stop the test here, since both entries are read
    // next.
    ASSERT_EQ(events->size(), 2u);
    const platform::KeyEvent& down = (*events)[0].payload.key;
    const platform::KeyEvent& up = (*events)[1].payload.key;
    EXPECT_EQ((*events)[0].kind, platform::EVENT_KEY_DOWN);
    EXPECT_EQ((*events)[1].kind, platform::EVENT_KEY_UP);
    EXPECT_TRUE(down.down);
    EXPECT_FALSE(up.down);
    EXPECT_EQ(down.scancode, c.scancode);
    EXPECT_EQ(down.modifiers.to_bits(), c.modifiers);
    EXPECT_EQ(up.modifiers.to_bits(), c.modifiers);
  }
}

class TestScriptRun : public AppFixture {
 protected:
  // Ticks before each script turn, so that commands queued by one turn's keys have run before the
  // next turn's steps. The clock is the test's own, 17 ms a turn from 1000.
  void run(App& app, std::string_view text) {
    TestScript script = TestScript::parse(text);
    // The cap of 20 turns makes a script that never finishes fail the check below instead of
    // hanging the suite.
    for (int frame = 0; frame < 20 && !script.finished(); ++frame) {
      app_tick(app, 1000 + frame * 17);
      script.run_frame(app);
    }
    EXPECT_TRUE(script.finished());
  }
};

// Typing sends what a keyboard sends: a key down, the typed text, a key up. Without vim
// the keys of printable characters do nothing and the text is typed; in vim mode the
// same keys are the commands and their text is dropped.
TEST_F(TestScriptRun, TypingWorksLikeAKeyboard) {
  struct Case {
    bool vim;
    const char* script;
    const char* text;
    editor::VimMode mode;
  };
  // In the second case three lefts from the end of "naïve" stop before the "ï", which holds only
  // if the caret moves by characters, as "ï" is two bytes in UTF-8. In the third, "i" enters
  // insert mode; were its text not dropped, the result would be "ihello". In the last, "0" goes to
  // the line's start and "dw" deletes "one ", leaving "two".
  const Case cases[] = {
      {false, "type Hi, there! (1 + 2)\n", "Hi, there! (1 + 2)", editor::VimMode::insert},
      {false, "type naïve\nkey left\nkey left\nkey left\ntype ~\n", "na~ïve", editor::VimMode::insert},
      {true, "type ihello\nkey escape\n", "hello", editor::VimMode::normal},
      {true, "type ione two\nkey escape\ntype 0dw\n", "two", editor::VimMode::normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A new app for each case keeps text and vim mode from carrying over.
    TestApp t;
    t.open_tab();
    testing::set_vim_mode(t.app, c.vim);
    run(t.app, c.script);
    EXPECT_EQ(text_of(t.app), c.text);
    EXPECT_EQ(t.app.editor_pane.editor.vim.mode, c.mode);
  }
}

TEST_F(TestScriptRun, TheStateIsWrittenAfterTheNextTick) {
  test::TempDir dir;
  const std::string path = dir.path() + "/state.json";
  TestApp t;
  App& app = t.app;
  t.open_tab();
  TestScript script = TestScript::parse("type ab\nkey return\ntype c\nkey f10\nstate " + path + "\n");
  // No tick has run yet: this turn takes the typing and the keys, then stops at the state step,
  // because the theme change F10 asked for is still pending.
  script.run_frame(app);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(app.editor_pane.editor.pending.empty()) << "the theme waits for the tick";
  EXPECT_FALSE(script.finished());

  app_tick(app, 1000);
  script.run_frame(app);
  EXPECT_TRUE(script.finished());
  auto state = io::parse_json_strict(test::read_text(path));
  ASSERT_TRUE(state.ok());
  EXPECT_EQ((*state)["text"], "ab\nc");
  // The dump counts lines and columns from 0 while the status line counts from 1, so the caret
  // after "c" is 1, 1 here and "Ln 2, Col 2" there.
  EXPECT_EQ((*state)["line"], 1);
  EXPECT_EQ((*state)["column"], 1);
  EXPECT_EQ((*state)["status"], "Ln 2, Col 2");
  EXPECT_EQ((*state)["theme"], "Dracula");
  EXPECT_EQ((*state)["vim_mode"], "");
  EXPECT_EQ((*state)["running"], true);
}

// A waiting step that still waits after the limit fails the script there, and the log
// names its line and what it waited for; the steps after it never run. Before the limit
// it waits as long as it has to.
TEST_F(TestScriptRun, AStepThatWaitsInVainFailsTheRunThere) {
  struct Case {
    const char* step;
    const char* logged;
  };
  const Case cases[] = {
      {"index", "[error] [app] script line 2 (index) gave up after 60 s: the project's symbol index was not ready"},
      {"settle", "[error] [app] script line 2 (settle) gave up after 60 s: the side panels were still sliding"},
      {"size 2000 1500", "[error] [app] script line 2 (size) gave up after 60 s: the window did not reach 2000 1500"},
      {"await /nonexistent/done", "[error] [app] script line 2 (await) gave up after 60 s: /nonexistent/done did not appear"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    test::TempDir dir;
    // Set before the log is opened, so that the log lands in the temporary folder.
    io::test::ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    TestApp t;  // no project, so no index ever comes
    App& app = t.app;
    t.open_tab();
    // A slide that was never started never finishes.
    app.chrome.story_panel_slide_timer = editor::timer_create(t.timers, 200, editor::EasingKind::ease_in_out_quad).value();
    TestScript script = TestScript::parse("type a\n" + std::string(c.step) + "\ntype b\n");
    io::open_log(*app.io);
    const std::string log = io::log_path();
    std::int64_t now = 1000;
    // With the limit at 60 s, the turns run from 1000 to 60000, the last one 59 s after the wait
    // began. The loop leaves `now` at 61000, so the turn after it falls exactly on the limit.
    for (; now < 1000 + SCRIPT_WAIT_LIMIT_MS; now += 1000) {
      app_tick(app, now);
      script.run_frame(app);
    }
    EXPECT_FALSE(script.failed()) << "still within the limit";
    app_tick(app, now);
    script.run_frame(app);
    io::close_log();
    EXPECT_TRUE(script.failed());
    // A failed script does not count as finished, so a caller that loops until `finished()` must
    // look at `failed()` as well.
    EXPECT_FALSE(script.finished());
    EXPECT_EQ(text_of(app), "a") << "the step after it never ran";
    EXPECT_NE(test::read_text(log).find(c.logged), std::string::npos) << test::read_text(log);
  }
}

}  // namespace test_script_test
}  // namespace bh::app
