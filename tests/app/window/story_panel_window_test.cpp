// The Story panel in a real window, run by the program's own main loop: the loop draws a
// frame only when something asks for one, so what the panel shows after a step is what
// the loop drew on its own, with no input but the key that made the step. The lines are
// read from the frames' text runs and checked in the picture the window presented.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app/frame/frame.h"
#include "app/loop/main_loop.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/projects.h"
#include "app/frame/right_views.h"
#include "app/commands/story.h"
#include "app/loop/tick.h"
#include "support/wait.h"
#include "ui/right_panel.h"
#include "app/loop_turns.h"
#include "app/window_fixture.h"

namespace bh::app {
namespace story_panel_window_test {

// Eight lines before the first choice fit the open panel's height, so its transcript
// starts at its top; in a panel a few dozen points wide each would take five rows.
std::string story_text() {
  std::string text = "=== START {\n";
  for (int i = 1; i <= 8; ++i) {
    text += "    :: \"Line " + std::to_string(i) + " of the night: the lamp is out and the sea is loud.\"\n";
  }
  text +=
      "    fork door {\n"
      "        ~ \"Climb\" {\n"
      "            :: \"The stairs turn and turn.\"\n"
      "        }\n"
      "        ~ \"Wait\" { fin }\n"
      "    }\n"
      "}\n";
  return text;
}

class StoryPanelWindowTest : public testing::WindowAppFixture {
 protected:
  void SetUp() override {
    WindowAppFixture::SetUp();
    root = folder.path() + "/rock";
    test::write_text_file(root + "/.brackle/project.json", R"({"name": "rock"})");
    test::write_text_file(root + "/main.vesk", story_text());
    open_project(t.app, root, root);
    t.app.chrome.story_panel_open = false;
    t.app.workbench.recorder = &recorder;
  }
  void TearDown() override {
    t.app.workbench.recorder = nullptr;
    t.app.services.analysis->join_workers();
    WindowAppFixture::TearDown();
  }

  // Runs the main loop until `done` holds at the start of a turn; true when it did.
  // `last_frame` then holds the text runs of the last frame the loop drew.
  bool run_until(const std::function<bool()>& done) {
    App& app = t.app;
    app.running = true;
    auto turns = std::make_unique<testing::LoopTurns>([&](App&) {
      if (!recorder.runs.empty()) last_frame = std::exchange(recorder.runs, {});
      return done();
    });
    testing::LoopTurns& driver = *turns;
    app.script = std::move(turns);
    EXPECT_TRUE(run_main_loop(app).ok());
    const bool held = driver.held;
    app.script.reset();
    return held;
  }

  // The same turns on a clock of the test's own, 16 ms apart, so that a slide takes the
  // same frames however fast the machine draws them; true when `done` held within a
  // minute of that clock.
  bool tick_until(const std::function<bool()>& done) {
    App& app = t.app;
    for (std::int64_t limit = now + 60'000; now < limit; now += 16) {
      if (done()) return true;
      app_tick(app, now);
      if (!take_frame_request(app.frame, app.timers)) continue;
      EXPECT_TRUE(build_frame(app).ok());
      last_frame = std::exchange(recorder.runs, {});
    }
    return false;
  }

  // The run of the last frame drawn with this text; null when that frame did not draw it.
  const ui::TextRun* drawn(std::string_view text) const {
    for (const ui::TextRun& run : last_frame) {
      if (run.text == text) return &run;
    }
    return nullptr;
  }
  // Drawn whole: at full strength, below the panel's header and above its bottom.
  bool shown_whole(std::string_view text) const {
    const ui::TextRun* run = drawn(text);
    const geometry::Rect content = right_panel_rect(t.app.chrome);
    return run != nullptr && run->color.a == 1.0f && run->y >= content.y + ui::PANEL_HEADER_HEIGHT &&
           run->y + 20 <= content.y + content.height;
  }
  // How many points of the presented picture under a text run differ clearly from the
  // panel's background: none where nothing was drawn.
  std::size_t ink_under(const ui::TextRun& run) {
    const std::optional<platform::Image> frame = t.app.renderer->device->last_frame();
    if (!frame) return 0;
    const config::Color bg = t.app.chrome.right_panel_frame.background;
    const float width = render::measure_text(*t.app.renderer, run.slot, run.text);
    std::size_t ink = 0;
    for (auto y = static_cast<std::size_t>(run.y); y < static_cast<std::size_t>(run.y + 16) && y < frame->height; ++y) {
      for (auto x = static_cast<std::size_t>(run.x); x < static_cast<std::size_t>(run.x + width) && x < frame->width;
           ++x) {
        const std::uint8_t* p = &frame->rgba[(y * frame->width + x) * 4];
        const float channels[3] = {bg.r, bg.g, bg.b};
        for (int c = 0; c < 3; ++c) {
          if (std::abs(static_cast<int>(p[c]) - static_cast<int>(channels[c] * 255)) > 60) {
            ++ink;
            break;
          }
        }
      }
    }
    return ink;
  }

  std::string root;
  std::int64_t now = 1000;
  ui::DrawRecorder recorder;
  std::vector<ui::TextRun> last_frame;
};

// With no tab open nothing else asks for frames; the line a choice adds fades in all the
// same, and stands whole in the window without the pointer moving.
TEST_F(StoryPanelWindowTest, ALineFadesInWithoutInputAskingForFrames) {
  App& app = t.app;
  ASSERT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
  play_from_line(app, 0);
  close_tab_at(app, 0);
  ASSERT_EQ(app.docs.tabs.active_tab(), nullptr);
  ASSERT_TRUE(run_until([&] { return shown_whole("Line 8 of the night: the lamp is out and the sea is loud."); }))
      << "the first step's lines stood in the panel";
  ASSERT_EQ(app.runner.story->state, runner::StoryState::waiting_for_choice);

  give_keyboard_focus(app.input.keyboard_focus, app.project.search, FocusedPanel::right_panel);
  testing::press(app, "1");  // "Climb"
  ASSERT_TRUE(run_until([&] { return shown_whole("The stairs turn and turn."); }))
      << "the chosen line faded in to full strength";
  EXPECT_GT(ink_under(*drawn("The stairs turn and turn.")), 20u) << "the window shows it";
}

// F5 with the panel shut opens it and plays: the first lines are in view once the panel
// stands open, not scrolled away by a target taken while it was still narrow. The turns
// run on the test's clock, so the slide's first frames are narrow on any machine.
TEST_F(StoryPanelWindowTest, PlayingWithThePanelShutShowsTheFirstLines) {
  App& app = t.app;
  ASSERT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
  ASSERT_FALSE(app.chrome.story_panel_open);
  testing::press(app, "f5");
  const std::string first = "Line 1 of the night: the lamp is out and the sea is loud.";
  ASSERT_TRUE(tick_until([&] {
    return !app.chrome.story_panel_slide_timer && !app.workbench.story_scroll.target && shown_whole(first);
  })) << "the first line stood in the open panel; scroll "
      << right_view_scroll(app.chrome, project::RightPanelView::story);
  EXPECT_GT(ink_under(*drawn(first)), 20u) << "the window shows it";
}

// A step of ninety lines shows them one after another, 160 ms apart: the panel follows
// them as they show, so a line that has faded in stands in view instead of the panel
// waiting at the end for the last ones.
TEST_F(StoryPanelWindowTest, ALongStepIsFollowedAsItsLinesShow) {
  App& app = t.app;
  const auto step_line = [](int i) { return "Step " + std::to_string(i) + " along the shore."; };
  std::string text = "=== SHORE {\n";
  for (int i = 1; i <= 90; ++i) text += "    :: \"" + step_line(i) + "\"\n";
  text += "    fork turn {\n        ~ \"Climb\" { fin }\n        ~ \"Wait\" { fin }\n    }\n}\n";
  test::write_text_file(root + "/shore.vesk", text);
  ASSERT_TRUE(open_path_in_tab(app, root + "/shore.vesk").ok());
  testing::press(app, "f5");
  ASSERT_TRUE(tick_until([&] { return shown_whole(step_line(45)); }))
      << "the 45th line stood whole in the panel while the later ones were still to come; scroll "
      << right_view_scroll(app.chrome, project::RightPanelView::story);
  EXPECT_FALSE(shown_whole(step_line(90))) << "the last line had not faded in yet";
  EXPECT_GT(ink_under(*drawn(step_line(45))), 20u) << "the window shows it";
  ASSERT_TRUE(tick_until([&] { return shown_whole(step_line(90)) && shown_whole("Wait"); }))
      << "the panel followed the lines to the choice";
}

}  // namespace story_panel_window_test
}  // namespace bh::app
