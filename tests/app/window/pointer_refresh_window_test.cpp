// What lies under a pointer that does not move changes: the program's loop draws it in a
// real window, and the hover and the tooltip follow the new layout at once, as they
// would had the pointer just moved there.

#include <gtest/gtest.h>

#include "app/loop/event_handler.h"
#include "app/workspace/projects.h"
#include "app/commands/story.h"
#include "app/loop_turns.h"
#include "app/pointer_events.h"
#include "runner/story_toolbar.h"
#include "app/window_fixture.h"

namespace bh::app {
namespace pointer_refresh_window_test {

class PointerRefreshWindowTest : public testing::WindowAppFixture {
 protected:
  void TearDown() override {
    t.app.services.analysis->join_workers();
    WindowAppFixture::TearDown();
  }
  // Runs the loop until it has presented `frames` more frames, each asked for as an input
  // event asks for its frame.
  bool draw_frames(std::uint64_t frames = 2) {
    const std::uint64_t until = t.app.frame.frames_presented + frames;
    return testing::run_loop_until(t.app, [&] {
      t.app.frame.frame_requested = true;
      return t.app.frame.frames_presented >= until;
    });
  }
};

// The welcome screen's recent projects come in while the pointer rests where the first of
// them lands: the card is hovered without the pointer moving.
TEST_F(PointerRefreshWindowTest, ARecentProjectThatAppearsUnderThePointerIsHovered) {
  App& app = t.app;
  app.project.recent_projects.rows.clear();
  app.project.recent_projects.loaded = true;
  ASSERT_TRUE(draw_frames());
  const ui::WelcomeLayout& welcome = app.workbench.layouts.welcome;
  const float x = welcome.x + welcome.content_width / 2, y = welcome.first_card_y + 8;
  handle_event(app, testing::motion_event(x, y));
  ASSERT_TRUE(draw_frames());
  ASSERT_FALSE(app.project.recent_projects.hover.has_value());

  // The list as the start-up's reading of recents.json brings it, with the frame it asks for.
  project::RecentProject recent;
  recent.name = "Lighthouse";
  recent.path = folder.path() + "/lighthouse";
  app.project.recent_projects.rows.push_back(recent);
  ASSERT_TRUE(draw_frames());
  ASSERT_FALSE(welcome.cards.empty());
  ASSERT_TRUE(welcome.cards[0].contains(x, y)) << "the card lies under the pointer";
  ASSERT_TRUE(app.project.recent_projects.hover.has_value()) << "the card under the pointer is hovered";
  EXPECT_EQ(app.project.recent_projects.hover->row, 0u);
  EXPECT_EQ(app.workbench.welcome_button, ui::WelcomeTarget::none);
}

// The Story panel's Save writes the first save, and "Save As" appears where "Save" stood,
// under the pointer: the tooltip names "Save As".
TEST_F(PointerRefreshWindowTest, TheTooltipNamesTheButtonThatCameUnderThePointer) {
  App& app = t.app;
  const std::string root = folder.path() + "/rock";
  test::write_text_file(root + "/.brackle/project.json", R"({"name": "rock"})");
  test::write_text_file(root + "/main.vesk", "=== START {\n    :: \"The lamp is out.\"\n}\n");
  open_project(app, root, root);
  ASSERT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
  play_from_line(app, 0);
  const ui::StoryToolbarLayout& toolbar = app.workbench.layouts.story_toolbar;
  const auto save_shown = [&] {
    return app.runner.story && app.runner.story->state == runner::StoryState::stopped &&
           !app.chrome.story_panel_slide_timer &&
           runner::story_toolbar_shown(*app.runner.story, runner::StoryToolbarButton::save);
  };
  ASSERT_TRUE(testing::run_loop_until(app, save_shown)) << "the story ended with Save on its toolbar";
  const geometry::Point save = toolbar.positions[static_cast<std::size_t>(runner::StoryToolbarButton::save)];
  const float x = save.x + ui::STORY_TOOLBAR_BUTTON_SIZE / 2, y = save.y + ui::STORY_TOOLBAR_BUTTON_SIZE / 2;
  handle_event(app, testing::motion_event(x, y));
  ASSERT_TRUE(testing::run_loop_until(app, [&] { return app.workbench.tooltip.shown(); }));
  ASSERT_EQ(app.workbench.tooltip.text, "Save");

  handle_event(app, testing::button_event(true, x, y));
  handle_event(app, testing::button_event(false, x, y));
  ASSERT_TRUE(testing::run_loop_until(app, [&] { return app.overlays.modal.open; })) << "Save asks for a name";
  testing::type_text(app, "first");
  testing::press(app, "return");
  ASSERT_TRUE(testing::run_loop_until(app, [&] {
    return !app.overlays.modal.open && runner::story_toolbar_shown(*app.runner.story, runner::StoryToolbarButton::save_as);
  }))
      << "the save was written and Save As shown";
  ASSERT_TRUE(draw_frames());
  const geometry::Point save_as = toolbar.positions[static_cast<std::size_t>(runner::StoryToolbarButton::save_as)];
  ASSERT_TRUE(save_as.x <= x && x <= save_as.x + ui::STORY_TOOLBAR_BUTTON_SIZE) << "Save As lies under the pointer";
  EXPECT_EQ(app.workbench.tooltip.text, "Save As");
  EXPECT_FALSE(app.input.pointer.tooltip.dismiss);
}

}  // namespace pointer_refresh_window_test
}  // namespace bh::app
