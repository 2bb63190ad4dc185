// The pointer's presses through the event handler: a press that opens a dialog, a menu,
// the Settings page or the tour holds nothing once its release is gone, so the next
// motion drags no file and the next click moves none.

#include "app/input/pointer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/loop/derived_state.h"
#include "app/frame/panel_layout.h"
#include "app/pointer_fixture.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/projects.h"
#include "app/commands/story.h"
#include "app/loop/tick.h"
#include "runner/story_toolbar.h"
#include "runner/story_view.h"
#include "ui/welcome.h"

namespace bh::app {
namespace pointer_test {

namespace fs = std::filesystem;

// A workbench of its own for each case. With a project: main.vesk (which includes
// lib/util.vesk) open in a tab, the lib folder open in the file tree with util.vesk
// marked, and the Story panel open beside the editor, its story stopped. The recording
// renderer's interface font is 7 wide in 20-point lines: the tree's rows start at y 81
// (lib, util.vesk, main.vesk), and its toolbar holds New Folder at x 219 and New File at
// x 257, 36 points square from y 37. The editor keeps x 298 to 498, its tab strip the
// first 36 points below the menu bar.
struct Workbench {
  explicit Workbench(bool with_project) : config("XDG_CONFIG_HOME", dir.path() + "/config") {
    app.renderer = bh::test::make_recording_renderer(device);
    const render::GlyphAtlas& code = *app.renderer->atlases[render::SLOT_CODE];
    app.editor_pane.code_line_height = code.line_height;
    app.editor_pane.editor.char_advance = code.cell_advance;
    if (with_project) {
      root = dir.path() + "/moor";
      bh::test::write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
      bh::test::write_text_file(root + "/main.vesk", "include \"lib/util.vesk\"\n");
      bh::test::write_text_file(root + "/lib/util.vesk", "var torch = 1\n");
      open_project(app, root, root);
      EXPECT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
      EXPECT_TRUE(project::toggle_tree_dir(*app.io, app.project.file_tree, 0).ok());
      if (!app.chrome.sidebar_open) toggle_sidebar(app.chrome, app.timers);
      if (!app.chrome.story_panel_open) toggle_story_panel(app.chrome, app.timers);
      cancel_panel_slides(app.chrome, app.timers);
      app.chrome.right_panel_view = project::RightPanelView::story;
      app.runner.story->state = runner::StoryState::stopped;
    }
    place_panel_frames(app.chrome, app.project, app.timers, 1000, 700);
    if (with_project) click(120, 101);  // util.vesk
  }

  void button(bool down, float x, float y, std::uint8_t which = 1) {
    handle_event(app, testing::button_event(down, x, y, 1, which));
  }
  void click(float x, float y) {
    handle_event(app, testing::motion_event(x, y));
    button(true, x, y);
    button(false, x, y);
  }

  bool overlay_open() const {
    return app.overlays.modal.open || app.overlays.context_menu.open || app.overlays.menu_bar.open_menu ||
           app.workbench.settings.open || app.overlays.tour.active;
  }
  void close_overlays() {
    dismiss_modal(app.overlays.modal);
    app.overlays.context_menu.open = false;
    app.overlays.menu_bar = MenuBarState{};
    app.workbench.settings.open = false;
    end_tour(app.overlays.tour);
  }

  bh::test::TempDir dir;
  io::test::ScopedEnv config;
  render::testing::RecordingDevice* device = nullptr;
  testing::TestApp fresh;
  App& app = fresh.app;
  std::string root;
};

// What a press may hold while its button is down: none of it outlives the press.
void expect_nothing_held(const App& app) {
  const PointerState& pointer = app.input.pointer;
  EXPECT_FALSE(pointer.button_down);
  EXPECT_FALSE(pointer.splitter || pointer.scrollbar || pointer.minimap);
  EXPECT_FALSE(app.project.file_tree.drag.armed);
  EXPECT_FALSE(app.project.file_tree.drag.dragging);
  EXPECT_FALSE(app.docs.tabs.press.set);
  EXPECT_FALSE(app.editor_pane.editor.drag_selecting);
}

using PointerPressTest = testing::AppFixture;

TEST_F(PointerPressTest, APressThatOpensSomethingHoldsNothing) {
  struct Case {
    const char* opener;
    bool project;
    float x, y;
    std::uint8_t button;
    // The story toolbar's buttons leave a request that the tick opens a dialog for.
    std::function<geometry::Point(App&)> at;
  };
  const auto story_button = [](runner::StoryToolbarButton button) {
    return [button](App& app) {
      const geometry::Point corner = app.workbench.layouts.story_toolbar.positions[static_cast<std::size_t>(button)];
      return geometry::Point{corner.x + ui::STORY_TOOLBAR_BUTTON_SIZE / 2,
                             corner.y + ui::STORY_TOOLBAR_BUTTON_SIZE / 2};
    };
  };
  const Case cases[] = {
      {"the tree's New File", true, 275, 55, 1, nullptr},
      {"the tree's New Folder", true, 237, 55, 1, nullptr},
      {"a tree row's context menu", true, 120, 101, 3, nullptr},
      {"a tab's context menu", true, 320, 54, 3, nullptr},
      {"the editor's context menu", true, 400, 300, 3, nullptr},
      {"the menu bar's File", true, 10, 10, 1, nullptr},
      {"the settings gear", true, 24, 650, 1, nullptr},
      {"the story toolbar's Load", true, 0, 0, 1, story_button(runner::StoryToolbarButton::load)},
      {"the welcome screen's New Project", false, 0, 0, 1,
       [](App& app) {
         const geometry::Rect& button = app.workbench.layouts.welcome.buttons[0];
         return geometry::Point{button.x + 20, button.y + 16};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener);
    Workbench bench(c.project);
    App& app = bench.app;
    lay_out_views(app);
    const geometry::Point at = c.at ? c.at(app) : geometry::Point{c.x, c.y};
    handle_event(app, testing::motion_event(at.x, at.y));
    bench.button(true, at.x, at.y, c.button);
    app_tick(app, 1000);
    bench.button(false, at.x, at.y, c.button);
    ASSERT_TRUE(bench.overlay_open());
    expect_nothing_held(app);

    bench.close_overlays();
    handle_event(app, testing::motion_event(320, 54));
    EXPECT_FALSE(app.project.file_tree.drag.dragging) << "the tree is not lit as a drop target";
    bench.click(320, 54);
    bench.click(400, 300);
    if (c.project) {
      EXPECT_TRUE(fs::exists(bench.root + "/lib/util.vesk"));
      EXPECT_FALSE(fs::exists(bench.root + "/util.vesk"));
    }
  }
}

// A drag of the marked rows starts only from a press on a row: a button held since a
// press in another view, past the drag threshold from the last row press, drags nothing.
TEST_F(PointerPressTest, OnlyAPressOnATreeRowDragsItsRows) {
  Workbench bench(true);
  App& app = bench.app;
  bench.button(true, 400, 300);
  handle_event(app, testing::motion_event(120, 141));
  EXPECT_FALSE(app.project.file_tree.drag.dragging);
  bench.button(false, 120, 141);
  EXPECT_TRUE(fs::exists(bench.root + "/lib/util.vesk"));

  bench.button(true, 120, 101);
  handle_event(app, testing::motion_event(120, 141));
  EXPECT_TRUE(app.project.file_tree.drag.dragging) << "a row's press still drags";
}

}  // namespace pointer_test
}  // namespace bh::app
