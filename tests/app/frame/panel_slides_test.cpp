// The side panels' slides as the tick moves them: both panels slide, over 150 ms eased
// out; a toggle mid-slide turns the panel back from where it stands; a workspace applied
// mid-slide puts the panels where it says at once; and a narrow window keeps the editor
// usable beside both panels.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/app_fixture.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/projects.h"
#include "app/commands/story.h"
#include "app/loop/tick.h"
#include "io/log_fixtures.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "ui/text_layout.h"

namespace bh::app {
namespace panel_slides_test {

class PanelSlidesTest : public testing::AppFixture {
 protected:
  PanelSlidesTest() : m_config("XDG_CONFIG_HOME", m_dir.path() + "/config") {}
  void SetUp() override {
    AppFixture::SetUp();
    root = m_dir.path() + "/p";
    bh::test::write_text_file(root + "/.brackle/project.json", R"({"name": "p"})");
    open_project(app, root, root);
    app.chrome.sidebar_open = false;
    app.chrome.story_panel_open = false;
    place_panel_frames(app.chrome, app.project, app.timers, 1600, 1000);
    app_tick(app, now);  // the timers' first tick only notes the time
  }
  void tick_to(std::int64_t ms) {
    now = ms;
    app_tick(app, now);
  }

  struct Panel {
    const char* name;
    std::function<void(App&)> toggle;
    std::function<float(const App&)> width;
    std::function<const std::optional<std::uint32_t>&(const App&)> slide;
    float full;
  };
  static std::vector<Panel> panels() {
    return {{"sidebar", [](App& a) { toggle_sidebar(a.chrome, a.timers); }, [](const App& a) { return a.chrome.sidebar_frame.rect.width; },
             [](const App& a) -> const std::optional<std::uint32_t>& { return a.chrome.sidebar_slide_timer; }, 250},
            {"right-hand panel", [](App& a) { toggle_story_panel(a.chrome, a.timers); },
             [](const App& a) { return a.chrome.right_panel_frame.rect.width; },
             [](const App& a) -> const std::optional<std::uint32_t>& { return a.chrome.story_panel_slide_timer; }, 600}};
  }

  bh::test::TempDir m_dir;
  io::test::ScopedEnv m_config;
  testing::TestApp fresh;
  App& app = fresh.app;
  std::string root;
  std::int64_t now = 1000;
};

// Opening eases out (three quarters of the way at half the time), closing too, and the
// slide's timer is gone once the panel stands still.
TEST_F(PanelSlidesTest, BothPanelsSlideOpenAndShutEasedOut) {
  for (const Panel& panel : panels()) {
    SCOPED_TRACE(panel.name);
    panel.toggle(app);
    tick_to(now + 75);
    EXPECT_FLOAT_EQ(panel.width(app), std::round(panel.full * 0.75f));
    tick_to(now + 75);
    EXPECT_FLOAT_EQ(panel.width(app), panel.full);
    EXPECT_FALSE(panel.slide(app).has_value());

    panel.toggle(app);
    tick_to(now + 75);
    EXPECT_FLOAT_EQ(panel.width(app), std::round(panel.full * 0.25f));
    tick_to(now + 75);
    EXPECT_FLOAT_EQ(panel.width(app), 0);
    EXPECT_FALSE(panel.slide(app).has_value());
  }
}

// Toggled again half-way, a panel turns back from the width it has reached, never
// jumping, and is shut once it has come back the way it went.
TEST_F(PanelSlidesTest, AToggleMidSlideTurnsThePanelBackFromWhereItIs) {
  for (const Panel& panel : panels()) {
    SCOPED_TRACE(panel.name);
    panel.toggle(app);
    tick_to(now + 75);
    const float reached = panel.width(app);
    panel.toggle(app);
    tick_to(now + 1);
    EXPECT_LE(panel.width(app), reached);
    EXPECT_GT(panel.width(app), reached - 10) << "it turns, it does not jump";
    float previous = panel.width(app);
    for (int step = 0; step < 12; ++step) {
      tick_to(now + 10);
      EXPECT_LE(panel.width(app), previous);
      previous = panel.width(app);
    }
    EXPECT_FLOAT_EQ(panel.width(app), 0);
    EXPECT_FALSE(panel.slide(app).has_value());
  }
}

// Opening a project applies its workspace: a slide under way stops, and the panels stand
// as the workspace says.
TEST_F(PanelSlidesTest, ApplyingAWorkspaceEndsTheSlides) {
  const std::string other = m_dir.path() + "/other";
  bh::test::write_text_file(other + "/.brackle/project.json", R"({"name": "other"})");
  bh::test::write_text_file(other + "/.brackle/workspace.json",
                            R"({"sidebar_open": true, "story_panel_open": true, "story_panel_width": 400})");
  toggle_sidebar(app.chrome, app.timers);
  app.chrome.story_panel_width = 300;
  toggle_story_panel(app.chrome, app.timers);
  tick_to(now + 50);
  open_project(app, other, other);
  EXPECT_FALSE(app.chrome.sidebar_slide_timer.has_value());
  EXPECT_FALSE(app.chrome.story_panel_slide_timer.has_value());
  EXPECT_EQ(app.timers->timers.size(), 1u) << "only the caret's timer";
  EXPECT_FLOAT_EQ(app.chrome.sidebar_frame.rect.width, 250);
  EXPECT_FLOAT_EQ(app.chrome.right_panel_frame.rect.width, 400);
}

// A window too narrow for both open panels narrows the right-hand panel, then the
// sidebar, so the editor keeps its width; the remembered widths stay for a wider window.
TEST_F(PanelSlidesTest, ANarrowWindowNarrowsThePanelsBesideTheEditor) {
  app.chrome.sidebar_open = app.chrome.story_panel_open = true;
  app.chrome.story_panel_width = 600;
  for (const auto& [width, height] : {std::pair{900, 600}, std::pair{1200, 800}, std::pair{640, 400}}) {
    SCOPED_TRACE(width);
    place_panel_frames(app.chrome, app.project, app.timers, static_cast<float>(width), static_cast<float>(height));
    EXPECT_GE(app.chrome.editor_frame.rect.width, ui::MIN_EDITOR_WIDTH);
    EXPECT_FLOAT_EQ(app.chrome.editor_frame.rect.x, app.chrome.sidebar_frame.rect.x + app.chrome.sidebar_frame.rect.width);
    EXPECT_FLOAT_EQ(app.chrome.right_panel_frame.rect.x, app.chrome.editor_frame.rect.x + app.chrome.editor_frame.rect.width);
    EXPECT_FLOAT_EQ(app.chrome.story_panel_width, 600);
    EXPECT_EQ(app.chrome.sidebar_width, 250);
  }
  (void)write_project_workspace(app.docs.tabs, app.chrome, app.project.project_root, *app.io);
  const std::string saved = bh::test::read_text_file(root + "/.brackle/workspace.json");
  EXPECT_NE(saved.find("\"story_panel_width\": 600"), std::string::npos) << "the width given, not the one shown\n"
                                                                        << saved;
}

}  // namespace panel_slides_test
}  // namespace bh::app
