#pragma once
// The App tests' fixture: a TestApp (test_app.h) and the default live settings. The live
// settings, hotkeys and current theme are process-wide, so the fixture puts them back
// before and after each test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/test_app.h"
#include "app/loop/event_handler.h"
#include "app/frame/panel_layout.h"
#include "app/commands/story.h"
#include "scripted/test_script.h"
#include "config/actions.h"
#include "config/settings.h"
#include "config/theme.h"
#include "editor/editor_view.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/ui_recording.h"

namespace bh::app::testing {

// The interface font's fixed metrics in the recording renderer, for tests that place
// menus and dialogs by hand.
inline constexpr float UI_ADVANCE = bh::test::UI_METRICS.advance;
inline constexpr float UI_LINE_HEIGHT = static_cast<float>(bh::test::UI_METRICS.line_height);

inline std::unique_ptr<render::Renderer> make_fixed_font_renderer() {
  render::testing::RecordingDevice* device = nullptr;
  return bh::test::make_recording_renderer(device);
}

// An update checker that counts the checks it was asked to start.
class CountingChecker final : public UpdateChecker {
 public:
  void start_update_check(io::Io&) override { ++starts; }
  void collect_result(FrameStats&, Overlays&) override {}
  void join() override {}
  int starts = 0;
};

inline void set_vim_mode(App& app, bool on) {
  config::live_settings().vim_mode_enabled = on;
  editor::editor_set_vim_mode(app.editor_pane.editor, on);
}

// A chord's key down and key up, as the test hook makes them.
inline void press(App& app, std::string_view chord) {
  const auto events = script_key_events(chord);
  ASSERT_TRUE(events.has_value()) << chord;
  for (const platform::InputEvent& event : *events) handle_event(app, event);
}

inline void type_text(App& app, std::string_view text) { handle_event(app, script_text_event(text)); }

// The shown document's text.
inline std::string text_of(const App& app) { return editor::buffer_text(*app.editor_pane.editor.buffer); }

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
