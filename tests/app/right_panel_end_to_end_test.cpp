// The Test and State panels in a real window: the frame is drawn by the GPU between
// injected pointer events, so the clicks land on what was drawn; the results are read
// from the panels, the files on disk and the pictures.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/analysis_wait.h"
#include "app/event_handler.h"
#include "app/pointer_events.h"
#include "app/projects.h"
#include "app/right_views.h"
#include "app/tick.h"
#include "io/forwarding_io.h"
#include "io/json.h"
#include "runner/state_panel_input.h"
#include "ui/right_panel.h"
#include "window_fixture.h"

namespace bh::app {
namespace {

using project::RightPanelView;

class RightPanelRunTest : public testing::WindowAppFixture {
 protected:
  void SetUp() override {
    WindowAppFixture::SetUp();
    root = folder.path() + "/moor";
    (void)t.app.io->make_path(root + "/.brackle");
    test::write_text_file(root + "/main.vesk",
                          "=== start {\n"
                          "    fork door {\n"
                          "        ~ \"Knock\" { fin }\n"
                          "        ~ \"Leave\" { fin }\n"
                          "    }\n"
                          "}\n");
    test::write_text_file(root + "/globals.vesk", "var lamps = 2\nvar lit = true\n");
    test::write_text_file(root + "/.brackle/saves/dawn.json", R"({"lamps":{"number":2},"lit":{"bool":true}})");
    open_project(t.app, root, root);
    ASSERT_TRUE(open_path_in_tab(t.app, root + "/main.vesk").ok());
    ASSERT_TRUE(testing::wait_for_analysis(t.app, [&] { tick(); }));
  }
  void TearDown() override {
    t.app.services.analysis->join_workers();
    WindowAppFixture::TearDown();
  }

  // A frame of 16 ms: the tick, then the drawing.
  void tick() {
    now += 16;
    app_tick(t.app, now);
    ASSERT_TRUE(build_frame(t.app).ok());
  }
  void move(float x, float y) { handle_event(t.app, testing::motion_event(x, y)); }
  // As a hand does it: the pointer comes, presses and lets go, and the next frame shows it.
  void click(float x, float y) {
    move(x, y);
    handle_event(t.app, testing::button_event(true, x, y));
    handle_event(t.app, testing::button_event(false, x, y));
    tick();
  }
  // The right bar's icon of a view (the bar's rows are 36 apart from 44), clicked until
  // the panel has slid open on it.
  void open_view(float icon_row) {
    click(static_cast<float>(WIDTH) - 48 + 24, icon_row + 10);
    for (int i = 0; i < 15; ++i) tick();
  }

  geometry::Rect rect() const { return right_panel_rect(t.app.chrome); }
  float left() const { return static_cast<float>(rect().x); }
  float top() const { return static_cast<float>(rect().y); }
  std::array<std::uint8_t, 3> pixel_at(float x, float y) {
    const platform::Image frame = capture();
    const auto px = static_cast<std::size_t>(x), py = static_cast<std::size_t>(y);
    if (px >= frame.width || py >= frame.height) return {};
    const std::uint8_t* p = &frame.rgba[(py * frame.width + px) * 4];
    return {p[0], p[1], p[2]};
  }

  std::string root;
  std::int64_t now = 1000;
};

// The Test icon shows the panel with the bough under the caret as its target; a click in
// "Runs:", typing 20 and a click on "Run Test" make twenty runs that all visit the bough
// and its fork, and each run takes one of the two doors.
TEST_F(RightPanelRunTest, RunTestButtonRunsTheBatch) {
  open_view(80);
  App& app = t.app;
  ASSERT_TRUE(app.chrome.story_panel_open);
  ASSERT_EQ(app.chrome.right_panel_view, RightPanelView::test_view);
  runner::TestPanel& panel = *app.runner.test_panel;
  EXPECT_EQ(panel.bough, "start");

  const ui::TestViewLayout layout =
      ui::test_view_layout(measuring_context(app.chrome, *app.renderer, app.timers), panel_inner_rect(app.chrome.right_panel_frame), app.chrome.right_panel_frame.scroll);
  click(layout.field_x + 10, layout.row_top + 12);
  ASSERT_TRUE(panel.runs_focused);
  testing::press(app, "ctrl+a");  // over the field's "100"
  platform::InputEvent text;
  text.kind = platform::EVENT_TEXT_INPUT;
  text.payload.text = platform::TextEvent{};
  text.payload.text.text = "20";
  handle_event(app, text);
  EXPECT_EQ(panel.runs_field.text, "20");

  const float run_x = layout.button_x + layout.button_width / 2, run_y = layout.row_top + 12;
  move(run_x, run_y);
  tick();
  EXPECT_TRUE(app.workbench.test_view.run_hovered);
  click(run_x, run_y);
  EXPECT_EQ(panel.runs_total, 20u);
  for (int i = 0; i < 20 && panel.state == runner::TestState::running; ++i) tick();
  ASSERT_EQ(panel.state, runner::TestState::finished) << panel.status.value_or("");
  EXPECT_EQ(panel.runs_done, 20u);
  std::uint64_t bough = 0, fork = 0, doors = 0;
  for (const runner::TestResult& result : panel.results) {
    if (result.name == "start") bough = result.visits;
    if (result.name == "start.door") fork = result.visits;
    if (result.name.starts_with("start.door.")) doors += result.visits;
  }
  EXPECT_EQ(bough, 20u);
  EXPECT_EQ(fork, 20u);
  EXPECT_EQ(doors, 20u);

  // A second click while nothing runs starts the batch over (its click's frame makes the
  // first ten runs).
  click(run_x, run_y);
  EXPECT_EQ(panel.state, runner::TestState::running);
  EXPECT_EQ(panel.runs_done, runner::TEST_RUNS_PER_TICK);
}

// The State icon shows the saves: the picker loads one, its switch edits it, Revert drops
// the edit, Save writes the next one to disk, and the picker's entries create and copy
// saves beside it.
TEST_F(RightPanelRunTest, StatePanelLoadsEditsRevertsSavesAndCopies) {
  const std::string saves = root + "/.brackle/saves";
  App& app = t.app;
  open_view(116);
  ASSERT_EQ(app.chrome.right_panel_view, RightPanelView::state);
  runner::StatePanel& panel = *app.runner.state_panel;
  ASSERT_EQ(panel.save_names, std::vector<std::string>{"dawn"});

  const auto bar = [&] { return runner::state_bar_layout(panel, rect(), interface_measure(app.renderer.get())); };
  click(left() + 40, top() + 18);
  ASSERT_TRUE(panel.picker_open);
  click(left() + 40, bar().entries[3].rows.left + 14);  // "dawn"
  ASSERT_EQ(panel.loaded_path, saves + "/dawn.json");
  ASSERT_GE(panel.rows.size(), 2u);
  EXPECT_EQ(panel.rows[0].name, "lamps");
  EXPECT_EQ(panel.rows[1].name, "lit");

  // The switch of "lit", on the second row at the value column's right end.
  const float right = left() + static_cast<float>(rect().width) - 12;
  const float switch_x = right - 20, lit_y = top() + 48 + 30 + 15;
  const auto lit = [&] {
    auto json = io::parse_json_strict(test::read_text_file(saves + "/dawn.json"));
    return json.ok() ? (*json)["lit"]["bool"] : io::Json();
  };
  const runner::StateBarLayout spans = bar();
  const float save_x = spans.save_button.left + 20, revert_x = spans.revert_button.left + 20;
  const float buttons_y = top() + 18;
  const auto clean_save = pixel_at(save_x, buttons_y);
  click(switch_x, lit_y);
  EXPECT_TRUE(panel.dirty);
  // What is drawn as Save is where Save is clicked: it lights up with the edit.
  EXPECT_NE(pixel_at(save_x, buttons_y), clean_save);

  click(revert_x, buttons_y);
  EXPECT_FALSE(panel.dirty);
  EXPECT_EQ(lit(), true);

  click(switch_x, lit_y);
  ASSERT_TRUE(panel.dirty);
  click(save_x, buttons_y);
  EXPECT_FALSE(panel.dirty);
  EXPECT_EQ(lit(), false);
  EXPECT_EQ(pixel_at(save_x, buttons_y), clean_save);
  for (const auto& entry : std::filesystem::directory_iterator(saves)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }

  click(left() + 40, top() + 18);
  click(left() + 40, bar().entries[1].rows.left + 14);  // "+ Copy current"
  EXPECT_TRUE(std::filesystem::exists(saves + "/dawn-copy-1.json")) << panel.status.value_or("");
  EXPECT_EQ(test::read_text_file(saves + "/dawn-copy-1.json"), test::read_text_file(saves + "/dawn.json"));
  click(left() + 40, top() + 18);
  click(left() + 40, bar().entries[0].rows.left + 14);  // "+ New save..."
  EXPECT_EQ(test::read_text_file(saves + "/untitled-1.json"), "{}");
  EXPECT_EQ(panel.save_names, (std::vector<std::string>{"dawn", "dawn-copy-1", "untitled-1"}));
}

// Every file creation fails as on a full disk.
class FullDiskIo final : public io::ForwardingIo {
 public:
  Result<io::File> create_file(std::string_view, io::CreateMode) override { return fail(Error::NoSpaceLeft); }
};

// A Save the disk refuses shows a dialog naming the save, beside the panel's status line.
TEST_F(RightPanelRunTest, AStateSaveThatFailsSaysSo) {
  App& app = t.app;
  open_view(116);
  runner::StatePanel& panel = *app.runner.state_panel;
  const auto bar = [&] { return runner::state_bar_layout(panel, rect(), interface_measure(app.renderer.get())); };
  click(left() + 40, top() + 18);
  click(left() + 40, bar().entries[3].rows.left + 14);  // "dawn"
  const float right = left() + static_cast<float>(rect().width) - 12;
  click(right - 20, top() + 48 + 30 + 15);  // the switch of "lit"
  ASSERT_TRUE(panel.dirty);
  FullDiskIo full;
  panel.io = &full;
  click(bar().save_button.left + 20, top() + 18);
  panel.io = &io::system_io();
  EXPECT_TRUE(panel.dirty);
  EXPECT_EQ(panel.status.value_or(""), "Write failed: NoSpaceLeft");
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "Could not save dawn.json: NoSpaceLeft");
}

}  // namespace
}  // namespace bh::app
