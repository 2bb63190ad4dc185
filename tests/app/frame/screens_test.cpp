// The main screens of the workbench drawn in a real window by the GPU (Mesa's software
// rasteriser under the test run's virtual display), read back and compared with reviewed
// pictures in tests/app/data: the welcome screen with recent projects, a project with a
// story open beside the sidebar (with an edited line and a compile error), and an editor
// with the find bar, the minimap and the completion popup; and a frame drawn while the
// window's new size is on its way.
// Nothing moves between frames: the caret timer is never advanced and the times on the
// welcome cards are whole hours and days ago.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>


#include "app/analysis_wait.h"
#include "app/workspace/documents.h"
#include "app/frame/frame.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/projects.h"
#include "app/loop/startup.h"
#include "app/loop/tick.h"
#include "config/theme.h"
#include "platform/platform.h"
#include "render/atlas.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/window_tests.h"
#include "app/window_fixture.h"

namespace bh::app {
namespace screens_test {

using testing::WindowAppFixture;

constexpr std::string_view STORY =
    "// The lighthouse keeper's night\n"
    "var lamps_lit = 0\n"
    "\n"
    "=== lighthouse {\n"
    "    :Keeper: \"The lantern needs oil again.\"\n"
    "    fork climb {\n"
    "        ~ \"Climb the stairs\" {\n"
    "            lamps_lit += 1\n"
    "            => stairs\n"
    "        }\n"
    "        ~ \"Wait for dawn\" {\n"
    "            :Narrator: \"The lantern gutters and goes out.\"\n"
    "            fin\n"
    "        }\n"
    "    }\n"
    "}\n"
    "\n"
    "fn describe |count| {\n"
    "    return \"{count} lamps\"\n"
    "}";

class ScreensTest : public WindowAppFixture {
 protected:
  // Opens the story in its project and waits until the analysis has indexed, compiled and
  // spell-checked it, so its diagnostics are there and no progress is shown.
  void open_story() {
    const std::string root = folder.path() + "/lighthouse";
    (void)t.app.io->make_path(root + "/.brackle");
    test::write_text_file(root + "/main.vesk", std::string(STORY));
    (void)t.app.io->make_path(root + "/chapters");
    test::write_text_file(root + "/chapters/harbour.vesk", "=== harbour {\n    :Keeper: \"Boats again.\"\n}\n");
    open_project(t.app, root, root);
    ASSERT_TRUE(open_path_in_tab(t.app, root + "/main.vesk").ok());
    // The tick's clock stands still, so no periodic rescan starts meanwhile.
    ASSERT_TRUE(testing::wait_for_analysis(t.app, [&] { app_tick(t.app, TICK_MS); }));
  }

  static constexpr std::int64_t TICK_MS = 1000;

};

TEST_F(ScreensTest, WelcomeScreenWithRecentProjects) {
  const std::int64_t now = t.app.io->clock_now(io::Clock::real) / 1'000'000'000;
  std::vector<project::RecentProject>& rows = t.app.project.recent_projects.rows;
  rows.push_back({"The Lighthouse", "A keeper, a storm and three endings", "/home/writer/stories/lighthouse",
                  now - 2 * 3600, false});
  rows.push_back({"Market Day", "", "/home/writer/stories/market-day", now - 3 * 86400, false});
  rows.push_back({"Old Draft", "", "/media/usb/old-draft", 0, true});
  t.app.project.recent_projects.loaded = true;
  t.app.project.recent_projects.hover = project::RecentHover{1, project::RecentRowPart::row};
  EXPECT_TRUE(test::matches_golden(capture(), "tests/app/data/welcome.png", "screen_welcome"));
}

TEST_F(ScreensTest, ProjectWithAStoryOpenBesideTheSidebar) {
  open_story();
  t.app.chrome.sidebar_open = true;
  t.app.chrome.sidebar_view = project::SidebarView::files;
  ASSERT_EQ(t.app.project.file_tree.rows.size(), 2u);
  ASSERT_TRUE(project::toggle_tree_dir(*t.app.io, t.app.project.file_tree, 0).ok());  // open "chapters"
  t.app.project.file_tree.marked = {2};
  // An edited line shows its change mark; the caret sits in the dialogue.
  editor::TextBuffer& buffer = *t.app.editor_pane.editor.buffer;
  buffer.primary().set_caret({4, 42});
  testing::type_text(t.app, " Tonight");
  buffer.primary().set_caret({8, 16});
  EXPECT_TRUE(test::matches_golden(capture(), "tests/app/data/project.png", "screen_project"));
}

TEST_F(ScreensTest, EditorWithTheFindBarAndTheCompletionPopup) {
  open_story();
  editor::EditorView& view = t.app.editor_pane.editor;
  view.find.open = true;
  view.find.needle.set_text("lantern");
  editor::refresh_matches(view.find, view.buffer->lines());
  view.find.current = 1;
  view.buffer->primary().set_caret({7, 17});
  view.completion.is_shown = true;
  view.completion.shown = {{"lamps_lit", 1, 1}, {"lighthouse", 5, 2}, {"let", 0, 5}, {"list", 0, 5}};
  view.completion.selected = 0;
  view.minimap = true;
  t.app.chrome.sidebar_open = true;
  t.app.chrome.sidebar_view = project::SidebarView::search;
  t.app.project.search.query.set_text("lantern");
  run_search(t.app.project, t.app.docs.tabs, *t.app.io);
  ASSERT_TRUE(testing::wait_for_search(t.app));
  t.app.workbench.search_hover.match = 1;
  EXPECT_TRUE(test::matches_golden(capture(), "tests/app/data/editor.png", "screen_editor"));
}

// The window is asked for a larger size and a frame is drawn before its event has been
// taken in: the workbench is still laid out at the old size, and the status bar lies where
// the panels end, not at the foot of the size the window reports already.
TEST_F(ScreensTest, AFrameBeforeTheResizeEventDrawsEverythingAtTheLaidOutSize) {
  ASSERT_TRUE(t.app.renderer->window->set_size(WIDTH + 200, HEIGHT + 100).ok());
  const platform::Image frame = capture();
  ASSERT_GE(frame.height, HEIGHT);
  const render::Color status = config::current_theme()[config::ThemeColor::editor_status_bar_bg];
  const auto shows_status_bar = [&](std::uint32_t y) {
    const std::size_t at = (std::size_t(y) * frame.width + 10) * 4;
    const float channels[3] = {status.r, status.g, status.b};
    for (int c = 0; c < 3; ++c) {
      if (std::abs(int{frame.rgba[at + c]} - static_cast<int>(std::lround(channels[c] * 255))) > 2) return false;
    }
    return true;
  };
  EXPECT_TRUE(shows_status_bar(HEIGHT - 8)) << "the status bar of the laid out " << WIDTH << "x" << HEIGHT;
  if (frame.height >= HEIGHT + 100) {
    EXPECT_FALSE(shows_status_bar(HEIGHT + 100 - 8)) << "a status bar at the size the window reports";
  }
}

}  // namespace screens_test
}  // namespace bh::app
