// The right-hand panel's views, the settings page and the guided tour drawn in a real
// window by the GPU (Mesa's software rasteriser under the test run's virtual display),
// read back and compared with reviewed pictures in tests/app/data. The panels are drawn
// by the frame's right side from records the tests fill; the settings page and the tour
// by the whole frame. Nothing moves: every transcript entry has no time, so no fade runs.

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/loop/derived_state.h"
#include "app/frame/frame.h"
#include "app/frame/panels.h"
#include "app/frame/panel_layout.h"
#include "app/loop/startup.h"
#include "platform/platform.h"
#include "render/atlas.h"
#include "runner/save_tree.h"
#include "support/temp_dir.h"
#include "support/state_rows.h"
#include "support/text_files.h"
#include "support/window_tests.h"
#include "app/window_fixture.h"

namespace bh::app {
namespace panel_screens_test {

using testing::WindowAppFixture;

// Two forks, one inside the other. Choice 0, "Climb the stairs", leads to the fork `top`, which
// waits for a choice again; choice 1, "Wait for dawn", runs to `fin`. A test that wants the story
// stopped midway must therefore take choice 0.
constexpr std::string_view STORY =
    "=== lighthouse {\n"
    "    :Keeper: \"The lantern needs oil again, and the storm will not wait for the supply boat from the "
    "harbour.\"\n"
    "    :: \"Wind rattles the shutters.\"\n"
    "    fork climb {\n"
    "        ~ \"Climb the stairs\" {\n"
    "            :: \"The stairs are steep.\"\n"
    "            fork top {\n"
    "                ~ \"Light the lamp\" { fin }\n"
    "                ~ \"Look out to sea\" { fin }\n"
    "            }\n"
    "        }\n"
    "        ~ \"Wait for dawn\" {\n"
    "            :Narrator: \"The lantern gutters and goes out.\"\n"
    "            fin\n"
    "        }\n"
    "    }\n"
    "}\n";

// Each test fills its records and compares one picture. The four panel tests draw through
// capture_right_side; the settings and tour tests use the inherited capture() instead.
class PanelScreensTest : public WindowAppFixture {
 protected:
  // The base set-up runs first, because everything after it changes `t.app`.
  void SetUp() override {
    WindowAppFixture::SetUp();
    t.app.project.project_root = folder.path();
    t.app.chrome.story_panel_open = true;
    t.app.chrome.story_panel_width = 600;
    // Takes the chrome as input, so the open flag and the width of 600 have to be set before it.
    // capture_right_side later reads `right_panel_frame` from the same chrome.
    place_panel_frames(t.app.chrome, t.app.project, t.app.timers, WIDTH, HEIGHT);
  }

  // The right side alone, over the window's background.
  platform::Image capture_right_side(project::RightPanelView view, const RightPanelRecords& records) {
    App& app = t.app;
    app.chrome.right_panel_view = view;
    // Runs after the view is chosen. It is handed the App and not `records`, which is why the
    // story, state and flow graph tests point their records at objects the App itself holds.
    lay_out_views(app);
    render::Renderer& renderer = *app.renderer;
    renderer.clear_color = config::current_theme()[config::ThemeColor::defaults_bg];
    // EXPECT and not ASSERT, here and at end_frame: a fatal gtest assertion returns without a
    // value, which does not compile in a function returning an Image.
    EXPECT_TRUE(render::begin_frame(renderer).ok());
    ui::DrawContext ctx{renderer, config::current_theme(), app.timers};
    ctx.window_width = WIDTH;
    ctx.window_height = HEIGHT;
    const PanelFrame& panel = app.chrome.right_panel_frame;
    // The background goes down before draw_right_side, so that the panel's content lands on top of
    // it.
    ui::fill_rect(ctx, panel.rect.x, panel.rect.y, panel.rect.width, panel.rect.height, 0,
                  ui::to_render_color(panel.background));
    draw_right_side(ctx, app.chrome, app.project, app.workbench, app.overlays.shortcut_helper, app.runner, records);
    EXPECT_TRUE(render::end_frame(renderer).ok());
    // Read only once the frame has ended. If the device has no frame to give, an empty Image goes
    // to the comparison in place of an access to a missing value.
    return app.renderer->device->last_frame().value_or(platform::Image{});
  }
};

TEST_F(PanelScreensTest, StoryPanelMidStory) {
  const std::string path = folder.path() + "/main.vesk";
  test::write_text_file(path, std::string(STORY));
  // The App's own view, which the frame lays out.
  ASSERT_NE(t.app.runner.story, nullptr);
  runner::StoryView& view = *t.app.runner.story;
  // The story has to be open before a choice can be taken. Index 0 is "Climb the stairs", so the
  // story passes the steep stairs line and stops at the fork `top`.
  runner::open_story(view, path, "lighthouse", std::nullopt);
  runner::selectChoice(view, 0);
  // Fatal, so a story that ended or failed stops the test here and not as a puzzling picture
  // mismatch.
  ASSERT_EQ(view.state, runner::StoryState::waiting_for_choice);
  view.save_name = "night-watch";
  // Counts from zero: 1 is "Look out to sea", the second choice of the inner fork.
  view.hovered_choice = 1;
  RightPanelRecords records;
  records.story = &view;
  EXPECT_TRUE(test::matches_golden(capture_right_side(project::RightPanelView::story, records),
                                   "tests/app/data/story_panel.png", "screen_story_panel"));
  // Checks the layout as well as the pixels. Both forks offer two choices, so this count alone
  // does not show which one was laid out; the picture does.
  EXPECT_EQ(t.app.workbench.layouts.story.choices.size(), 2u);
}

// The tally of a finished batch as the runner leaves it (the runs themselves draw their
// choices at random, so the picture takes a fixed tally).
TEST_F(PanelScreensTest, TestPanelAfterRuns) {
  runner::TestPanel panel(*t.app.io);
  panel.bough = "lighthouse";
  panel.runs_field.set_text("40");
  panel.state = runner::TestState::finished;
  panel.runs_done = panel.runs_total = 40;
  // The counts agree with each other: 23 runs through `top` and 17 through `dawn` make the 40
  // runs, and 12 plus 11 make the 23. Keep these sums when changing a number.
  panel.results = {{"lighthouse", 40}, {"lighthouse.climb", 40}, {"lighthouse.climb.top", 23},
                   {"lighthouse.climb.top.light", 12}, {"lighthouse.climb.top.sea", 11}, {"lighthouse.dawn", 17}};
  RightPanelRecords records;
  records.test = &panel;
  // The hover belongs to the workbench's view and not to the panel record, so it is set
  // separately.
  t.app.workbench.test_view.run_hovered = true;
  EXPECT_TRUE(test::matches_golden(capture_right_side(project::RightPanelView::test_view, records),
                                   "tests/app/data/test_panel.png", "screen_test_panel"));
}

TEST_F(PanelScreensTest, StatePanelWithALoadedSave) {
  // The App's own record: the frame lays its bar and rows out from it.
  runner::StatePanel& panel = *t.app.runner.state_panel;
  panel.saves_root = folder.path();
  panel.save_names = {"dawn", "night-watch"};
  // Names the second entry of `save_names`. The test writes no such file; the document is parsed
  // from the text below.
  panel.loaded_path = folder.path() + "/.brackle/saves/night-watch.json";
  auto tree = runner::SaveTree::parse(
      R"({"lamps_lit":{"number":2},"keeper":{"string":"Ada"},"stormy":{"bool":true},"log":{"list":["oil","wick"]},)"
      R"("lighthouse":{"visit":3},"lighthouse.climb":{"visit":1}})");
  ASSERT_TRUE(tree.ok());
  panel.document = std::move(tree).value();
  // The last argument is false for a list and true for every other kind. The helper also receives
  // the panel, whose document is already in place by now.
  auto row = [&](const std::string& name, runner::SaveValueKind kind, bool counter = false) {
    return test::saved_state_row(panel, name, kind, counter, kind != runner::SaveValueKind::list);
  };
  // `tide` has no entry in the parsed save and gets the kind `none`, which puts a row without a
  // saved value in the picture. The two visit rows alone are marked as counters.
  panel.rows = {row("keeper", runner::SaveValueKind::string), row("lamps_lit", runner::SaveValueKind::number),
                row("log", runner::SaveValueKind::list), row("stormy", runner::SaveValueKind::bool_),
                row("tide", runner::SaveValueKind::none), row("lighthouse", runner::SaveValueKind::visit, true),
                row("lighthouse.climb", runner::SaveValueKind::visit, true)};
  // `log` is the one list among the rows, so it is the one to expand.
  panel.expanded.insert("log");
  panel.dirty = true;
  panel.status = "Saved night-watch.json";
  t.app.workbench.state_view.hovered_row = 1;
  RightPanelRecords records;
  records.state = &panel;
  EXPECT_TRUE(test::matches_golden(capture_right_side(project::RightPanelView::state, records),
                                   "tests/app/data/state_panel.png", "screen_state_panel"));
}

TEST_F(PanelScreensTest, FlowGraphOfAFile) {
  runner::FlowGraph graph;
  // Adds to `nodes` and `positions` together, so one index serves both. It returns that index and
  // not a reference, since a later push_back may move the nodes.
  auto node = [&](std::string label, runner::FlowNodeKind kind, float x, float y) {
    runner::FlowNode n;
    n.label = std::move(label);
    n.kind = kind;
    graph.nodes.push_back(std::move(n));
    graph.positions.push_back({x, y});
    return graph.nodes.size() - 1;
  };
  const std::size_t file = node("main.vesk", runner::FlowNodeKind::file, 0, 0);
  const std::size_t hall = node("lighthouse", runner::FlowNodeKind::fork, 0, 0);
  graph.nodes[hall].rows.resize(2);
  graph.nodes[hall].rows[0].text = "\"Climb the stairs\"";
  graph.nodes[hall].rows[1].text = "\"Wait for dawn\"";
  graph.nodes[hall].rows[1].unique = true;
  const std::size_t top = node("top", runner::FlowNodeKind::bough, 2, -0.8f);
  const std::size_t check = node("?", runner::FlowNodeKind::decision, 2, 0.9f);
  const std::size_t fin = node("fin", runner::FlowNodeKind::end, 2.8f, 0.5f);
  const std::size_t dead = node("dead end", runner::FlowNodeKind::end, 2.8f, 1.4f);
  // The file node becomes the parent of the other five, and both directions of the link are set.
  for (std::size_t child : {hall, top, check, fin, dead}) {
    graph.nodes[child].parent = file;
    graph.nodes[file].children.push_back(child);
  }
  // `row` is the index of the choice row an edge belongs to: 0 and 1 match the two rows given to
  // `hall`. Edges that come from no choice pass nullopt.
  auto edge = [&](std::size_t from, std::size_t to, runner::FlowEdgeKind kind, std::optional<std::uint16_t> row,
                  std::optional<std::string> label = std::nullopt) {
    runner::FlowEdge e;
    e.from = from;
    e.to = to;
    e.kind = kind;
    e.choice = row;
    e.label = std::move(label);
    graph.edges.push_back(std::move(e));
  };
  edge(hall, top, runner::FlowEdgeKind::choice, 0);
  edge(hall, check, runner::FlowEdgeKind::choice, 1);
  edge(check, fin, runner::FlowEdgeKind::plain, std::nullopt, "lamps_lit > 0");
  edge(check, dead, runner::FlowEdgeKind::end, std::nullopt);
  edge(top, hall, runner::FlowEdgeKind::backup, std::nullopt);
  // The App's own panel, which the frame lays out.
  runner::FlowGraphPanel& panel = t.app.runner.flow_panel;
  // The panel only borrows the graph, which is a local of this test.
  panel.graph = &graph;
  panel.selected = check;
  panel.hovered = top;
  panel.current_file_tab_hovered = true;
  RightPanelRecords records;
  records.flow_graph = &panel;
  // Being non-fatal matters here: an ASSERT that failed would return before the pointer is cleared
  // and leave the App pointing at a destroyed graph.
  EXPECT_TRUE(test::matches_golden(capture_right_side(project::RightPanelView::flow_graph, records),
                                   "tests/app/data/flow_graph.png", "screen_flow_graph"));
  panel.graph = nullptr;  // the graph goes with this test
}

TEST_F(PanelScreensTest, SettingsPageOnItsEditorCategory) {
  // Undoes the project root and, on the next line, the open panel that SetUp gives every test.
  t.app.project.project_root.clear();
  t.app.chrome.story_panel_open = false;
  ui::SettingsPanel& settings = t.app.workbench.settings;
  ui::open_settings_panel(settings, *t.app.io, {});
  // Category, hover and vim mode are set after the page is opened, so these values replace
  // whatever opening put there.
  settings.category = ui::SettingsCategory::editor;
  settings.hover = ui::SettingsControl::tab_wider;
  settings.values.vim_mode_enabled = true;
  EXPECT_TRUE(test::matches_golden(capture(), "tests/app/data/settings_page.png", "screen_settings_page"));
}

TEST_F(PanelScreensTest, TourStepOnTheStoryTools) {
  // Only the project root is cleared; the story panel stays open at the width from SetUp, unlike
  // in the settings test.
  t.app.project.project_root.clear();
  t.app.overlays.tour.active = true;
  t.app.overlays.tour.step = 3;
  t.app.overlays.tour.hovered = TourButton::next;
  EXPECT_TRUE(test::matches_golden(capture(), "tests/app/data/tour.png", "screen_tour"));
}

}  // namespace panel_screens_test
}  // namespace bh::app
