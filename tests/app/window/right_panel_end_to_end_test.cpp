// The Test and State panels in a real window: the frame is drawn by the GPU between
// injected pointer events, so the clicks land on what was drawn; the results are read
// from the panels, the files on disk and the pictures.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/analysis_wait.h"
#include "app/loop/event_handler.h"
#include "app/pointer_events.h"
#include "app/workspace/projects.h"
#include "app/frame/right_views.h"
#include "app/loop/startup.h"
#include "app/loop/tick.h"
#include "io/forwarding_io.h"
#include "io/json.h"
#include "ui/state_view_layout.h"
#include "ui/right_panel.h"
#include "app/window_fixture.h"

namespace bh::app {
namespace right_panel_end_to_end_test {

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
    // Enough globals that the State panel's rows outgrow it.
    std::string globals = "var lamps = 2\nvar lit = true\n";
    for (int i = 10; i < 50; ++i) globals += "var wick_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    test::write_text_file(root + "/globals.vesk", globals);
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
    click(t.app.chrome.window_width - 48 + 24, icon_row + 10);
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

  // The picture's pixels in a band across the panel, from `y` for `height` points.
  std::vector<std::uint8_t> band(const platform::Image& frame, float y, float height) const {
    std::vector<std::uint8_t> out;
    const geometry::Rect r = rect();
    for (auto row = static_cast<std::size_t>(y); row < static_cast<std::size_t>(y + height); ++row) {
      const std::uint8_t* from = &frame.rgba[(row * frame.width + static_cast<std::size_t>(r.x)) * 4];
      out.insert(out.end(), from, from + static_cast<std::size_t>(r.width) * 4);
    }
    return out;
  }
  // How many points in the box differ clearly from the panel's background.
  std::size_t ink(const platform::Image& frame, float x, float y, float width, float height) const {
    const config::Color bg = t.app.chrome.right_panel_frame.background;
    const int channels[3] = {static_cast<int>(bg.r * 255), static_cast<int>(bg.g * 255), static_cast<int>(bg.b * 255)};
    std::size_t count = 0;
    for (auto py = static_cast<std::size_t>(y); py < static_cast<std::size_t>(y + height); ++py) {
      for (auto px = static_cast<std::size_t>(x); px < static_cast<std::size_t>(x + width); ++px) {
        const std::uint8_t* p = &frame.rgba[(py * frame.width + px) * 4];
        for (int c = 0; c < 3; ++c) {
          if (std::abs(static_cast<int>(p[c]) - channels[c]) > 60) {
            ++count;
            break;
          }
        }
      }
    }
    return count;
  }
  // The middle of a State row as the frame laid the rows out.
  float row_middle(std::string_view name) const {
    const ui::StateRowsLayout& rows = t.app.workbench.layouts.state_rows;
    for (const ui::PlacedStateRow& row : rows.rows) {
      if (t.app.runner.state_panel->rows[row.index].name == name) return row.top + ui::STATE_ROW_HEIGHT / 2;
    }
    ADD_FAILURE() << name << " is not shown";
    return -1;
  }
  // Opens the State view on the save "dawn".
  void show_dawn() {
    open_view(116);
    ASSERT_EQ(t.app.chrome.right_panel_view, RightPanelView::state);
    click(left() + 40, top() + 18);
    ASSERT_TRUE(t.app.runner.state_panel->picker_open);
    click(left() + 40, t.app.workbench.layouts.state_bar.entries[3].rows.left + 14);
    ASSERT_TRUE(t.app.runner.state_panel->loaded_path.has_value());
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

  const ui::TestPanelLayout layout = app.workbench.layouts.test_view.spans();
  click(layout.field_left + 10, layout.row_top + 12);
  ASSERT_TRUE(panel.runs_focused);
  testing::press(app, "ctrl+a");  // over the field's "100"
  platform::InputEvent text;
  text.kind = platform::EVENT_TEXT_INPUT;
  text.payload.text = platform::TextEvent{};
  text.payload.text.text = "20";
  handle_event(app, text);
  EXPECT_EQ(panel.runs_field.text, "20");

  const float run_x = (layout.button_left + layout.button_right) / 2, run_y = layout.button_top + 12;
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

  const auto bar = [&] { return ui::state_bar_layout(panel, rect(), interface_measure(app.renderer.get())); };
  click(left() + 40, top() + 18);
  ASSERT_TRUE(panel.picker_open);
  click(left() + 40, bar().entries[3].rows.left + 14);  // "dawn"
  ASSERT_EQ(panel.loaded_path, saves + "/dawn.json");
  ASSERT_GE(panel.rows.size(), 2u);
  EXPECT_EQ(panel.rows[0].name, "lamps");
  EXPECT_EQ(panel.rows[1].name, "lit");

  // The switch of "lit", on the second row at the value column's right end.
  const float right = left() + static_cast<float>(rect().width) - 12;
  const float switch_x = right - 20, lit_y = row_middle("lit");
  const auto lit = [&] {
    auto json = io::parse_json_strict(test::read_text_file(saves + "/dawn.json"));
    return json.ok() ? (*json)["lit"]["bool"] : io::Json();
  };
  const ui::StateBarLayout spans = bar();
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

// Each view scrolls on its own: the State panel's rows scrolled far down stay under its
// bar, which shows and takes its clicks as before; the other views open where they were
// left, unscrolled, and the State panel is where it was when it comes back.
TEST_F(RightPanelRunTest, EachViewKeepsItsOwnScrollAndHidesWhatScrollsUnderItsBar) {
  App& app = t.app;
  show_dawn();
  runner::StatePanel& panel = *app.runner.state_panel;
  ASSERT_GT(panel.rows.size(), 40u);
  const platform::Image still = capture();
  for (int notch = 0; notch < 8; ++notch) handle_event(app, testing::wheel_event(left() + 100, top() + 300, -1));
  tick();
  const float scrolled = right_view_scroll(app.chrome, RightPanelView::state);
  ASSERT_GT(scrolled, 200.0f);
  const platform::Image moved = capture();
  EXPECT_TRUE(band(moved, top(), ui::PANEL_HEADER_HEIGHT) == band(still, top(), ui::PANEL_HEADER_HEIGHT))
      << "no row is drawn over the bar";
  click(left() + 40, top() + 18);
  EXPECT_TRUE(panel.picker_open) << "the picker takes its click";
  click(left() + 300, top() + 400);
  ASSERT_FALSE(panel.picker_open);

  open_view(188);
  ASSERT_EQ(app.chrome.right_panel_view, RightPanelView::locale);
  const ui::LocaleViewLayout& locale = app.workbench.layouts.locale;
  EXPECT_FLOAT_EQ(locale.info_top, top() + ui::PANEL_HEADER_HEIGHT + 16) << "the Locale view is not scrolled";
  EXPECT_GT(ink(capture(), left() + 16, locale.info_top, 120, 16), 20u) << "its first line shows";
  const geometry::Rect& stamp_all = locale.buttons[3].rect;
  move(stamp_all.x + 10, stamp_all.y + 10);
  EXPECT_EQ(app.workbench.locale_buttons[3], ui::ButtonState::hovered);

  open_view(152);
  EXPECT_FLOAT_EQ(right_view_scroll(app.chrome, RightPanelView::flow_graph), 0);
  open_view(116);
  EXPECT_FLOAT_EQ(right_view_scroll(app.chrome, RightPanelView::state), scrolled) << "kept while hidden";
}

// At 900 x 600 with both side panels open the right-hand panel is narrow: every view's
// controls stand apart inside it, and each takes the click on what is drawn of it.
TEST_F(RightPanelRunTest, ANarrowPanelsControlsGiveWayInsteadOfOverlapping) {
  App& app = t.app;
  app.renderer.reset();
  auto narrow = render::renderer_init(900, 600);
  ASSERT_TRUE(narrow.ok()) << platform::last_error();
  app.renderer = std::move(narrow).value();
  ASSERT_TRUE(create_startup_atlases(*app.renderer, 15, 14).ok());
  app.renderer->device->set_frame_capture(true);
  app.chrome.sidebar_open = true;
  update_panel_layout(app, 900, 600);
  show_dawn();
  ASSERT_LT(rect().width, 400);
  const ui::StateBarLayout& bar = app.workbench.layouts.state_bar;
  struct Control {
    const char* name;
    ui::Span x, y;
  };
  const auto inside_and_apart = [&](const std::vector<Control>& controls) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
      SCOPED_TRACE(controls[i].name);
      EXPECT_FALSE(controls[i].x.empty());
      EXPECT_GE(controls[i].x.left, left());
      EXPECT_LE(controls[i].x.right, left() + static_cast<float>(rect().width));
      for (std::size_t k = 0; k < i; ++k) {
        const bool apart = controls[i].x.right <= controls[k].x.left || controls[k].x.right <= controls[i].x.left ||
                           controls[i].y.right <= controls[k].y.left || controls[k].y.right <= controls[i].y.left;
        EXPECT_TRUE(apart) << "over " << controls[k].name;
      }
    }
  };
  inside_and_apart({{"picker", bar.picker, bar.bar_rows},
                    {"search", bar.search_field, bar.search_rows},
                    {"kind filter", {bar.filter_previous.left, bar.filter_next.right}, bar.filter_rows},
                    {"Revert", bar.revert_button, bar.buttons_rows},
                    {"Save", bar.save_button, bar.buttons_rows}});
  const auto middle = [](const ui::Span& span) { return (span.left + span.right) / 2; };
  runner::StatePanel& panel = *app.runner.state_panel;
  click(middle(bar.filter_next), middle(bar.filter_rows));
  EXPECT_EQ(panel.kind_filter, 1) << "the kind filter's arrow";
  EXPECT_FALSE(panel.picker_open);
  click(middle(bar.filter_previous), middle(bar.filter_rows));
  EXPECT_EQ(panel.kind_filter, 0);
  click(middle(bar.search_field), middle(bar.search_rows));
  EXPECT_TRUE(panel.search_focused) << "the search field";
  move(middle(bar.revert_button), middle(bar.buttons_rows));
  EXPECT_EQ(app.workbench.state_view.revert, ui::ButtonState::hovered);
  const ui::StateRowsLayout& rows = app.workbench.layouts.state_rows;
  ASSERT_FALSE(rows.rows.empty());
  EXPECT_GE(rows.rows.front().top, bar.bottom) << "the rows begin below the bar's last row";
  EXPECT_EQ(panel.rows[rows.rows.front().index].name, "lamps");

  // The other views' controls at the same width.
  const auto row_of = [](const geometry::Rect& r) {
    return std::pair{ui::Span{r.x, r.x + r.width}, ui::Span{r.y, r.y + r.height}};
  };
  open_view(80);
  const ui::TestPanelLayout test_row = app.workbench.layouts.test_view.spans();
  inside_and_apart({{"Runs:", {test_row.field_left, test_row.field_right}, {test_row.row_top, test_row.row_bottom}},
                    {"Run Test", {test_row.button_left, test_row.button_right}, {test_row.button_top, test_row.button_bottom}}});
  open_view(152);
  const auto [all_x, all_y] = row_of(app.workbench.layouts.flow_scope.all_files);
  const auto [current_x, current_y] = row_of(app.workbench.layouts.flow_scope.current_file);
  inside_and_apart({{"All Files", all_x, all_y}, {"Current File", current_x, current_y}});
  open_view(188);
  std::vector<Control> buttons;
  for (const ui::LocalePanelButton& button : app.workbench.layouts.locale.buttons) {
    const auto [across, down] = row_of(button.rect);
    buttons.push_back({button.label.data(), across, down});
  }
  inside_and_apart(buttons);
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
  const auto bar = [&] { return ui::state_bar_layout(panel, rect(), interface_measure(app.renderer.get())); };
  click(left() + 40, top() + 18);
  click(left() + 40, bar().entries[3].rows.left + 14);  // "dawn"
  const float right = left() + static_cast<float>(rect().width) - 12;
  click(right - 20, row_middle("lit"));  // the switch of "lit"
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

}  // namespace right_panel_end_to_end_test
}  // namespace bh::app
