#pragma once
// An App as start-up leaves it, without a window: the program's services, the story
// panels, the scratch buffer in the editor view with its caret timer, the panel frames of
// a 1000 x 700 window and the default live settings. The live settings, hotkeys and
// current theme are process-wide, so the fixture puts them back before and after each
// test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/documents.h"
#include "app/event_handler.h"
#include "app/panel_layout.h"
#include "app/story_commands.h"
#include "app/test_script.h"
#include "config/actions.h"
#include "config/settings.h"
#include "config/theme.h"
#include "editor/editor_view.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::app::testing {

struct TestApp {
  TestApp() {
    app.services = make_default_services();
    app.io = &io::system_io();
    make_story_panels(app);
    app.timers = &timers;
    app.scratch_buffer = std::make_unique<editor::TextBuffer>();
    editor::attach_document(app.editor, *app.scratch_buffer);
    app.editor.timers = &timers;
    app.editor.caret_blink_timer = editor::create_caret_blink_timer(timers).value();
    app.editor.io = app.io;
    editor::editor_set_vim_mode(app.editor, false);
    place_panel_frames(app, 1000, 700);
  }

  // Opens `name` in the test's own folder as the active tab, holding `text`; the editor
  // pane then shows it and takes the keys.
  std::string open_tab(std::string_view text = "", const std::string& name = "doc.txt") {
    const std::string path = folder.file(name);
    bh::test::write_text_file(path, text);
    EXPECT_TRUE(open_path_in_tab(app, path).ok()) << path;
    return path;
  }

  bh::test::TempDir folder;        // outlives the tabs that show its files
  editor::AnimationTimers timers;  // outlives the App that points to it
  App app;
};

// An update checker that counts the checks it was asked to start.
class CountingChecker final : public UpdateChecker {
 public:
  void start_update_check(io::Io&) override { ++starts; }
  void collect_result(App&) override {}
  void join() override {}
  int starts = 0;
};

inline void set_vim_mode(App& app, bool on) {
  config::live_settings().vim_mode_enabled = on;
  editor::editor_set_vim_mode(app.editor, on);
}

// A chord's key down and key up, as the test hook makes them.
inline void press(App& app, std::string_view chord) {
  const auto events = script_key_events(chord);
  ASSERT_TRUE(events.has_value()) << chord;
  for (const platform::InputEvent& event : *events) handle_event(app, event);
}

inline void type_text(App& app, std::string_view text) {
  platform::InputEvent event;
  event.kind = platform::EVENT_TEXT_INPUT;
  event.payload.text = platform::TextEvent{};
  event.payload.text.text = text;
  handle_event(app, event);
}

// The shown document's text.
inline std::string text_of(const App& app) { return editor::buffer_text(*app.editor.buffer); }

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override { reset_process_state(); }
  void TearDown() override { reset_process_state(); }

  static void reset_process_state() {
    config::apply_startup_settings(config::default_settings());
    config::theme_registry().free_theme_list();
    config::theme_registry().apply_theme(0);
  }
};

}  // namespace bh::app::testing
