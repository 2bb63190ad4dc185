// The right-hand panel's views under the pointer through the event handler: presses and
// hovers reach the Test panel, the State panel, the flow graph and the Locale view by the
// view shown; Ctrl+wheel zooms the flow graph instead of scrolling; a run marker in the
// gutter plays the story, or with Alt tests it; and the diagnostic peek is requested,
// dismissed and held by the pointer.

#include <gtest/gtest.h>


#include "analysis/project_analysis.h"
#include "app/analysis_wait.h"
#include "app/overlays/delayed_popups.h"
#include "app/loop/derived_state.h"
#include "app/pointer_fixture.h"
#include "app/input/pointer.h"
#include "app/workspace/projects.h"
#include "app/frame/right_views.h"
#include "app/loop/tick.h"
#include "editor/document_tokens.h"
#include "localization/locale_panel.h"
#include "runner/save_tree.h"
#include "runner/story_view.h"
#include "support/state_rows.h"
#include "runner/test_panel.h"

namespace bh::app {
namespace right_panel_pointer_test {

using project::RightPanelView;

constexpr std::string_view STORY = "=== start {\n    :: \"Hello.\"\n}\n";

class RightPanelPointerTest : public testing::PointerFixture {
 protected:
  void SetUp() override {
    PointerFixture::SetUp();
    app.project.project_root = dir.path();
    app.chrome.story_panel_open = true;
    app.chrome.story_panel_width = 400;
    place_panel_frames(app.chrome, app.project, app.timers, 1000, 700);
  }

  // The panel's content rectangle: the frame less its border.
  float left() const { return static_cast<float>(right_panel_rect(app.chrome).x); }
  float top() const { return static_cast<float>(right_panel_rect(app.chrome).y); }
  float right() const { return left() + static_cast<float>(right_panel_rect(app.chrome).width); }

  void show(RightPanelView view) { app.chrome.right_panel_view = view; }

  // A project whose main.vesk includes a file that does not exist, open in a tab with the
  // story panel closed, analysed: its first diagnostic, which has a help text.
  analysis::FileDiagnostic open_missing_include() {
    const std::string root = dir.file("tale");
    bh::test::write_text_file(root + "/.brackle/project.json", R"({"name": "Tale"})");
    bh::test::write_text_file(root + "/chapters.vesk", "=== start {\n}\n");
    bh::test::write_text_file(root + "/main.vesk", "include \"chapter.vesk\"\n\n");
    open_project(app, root, root);
    app.chrome.story_panel_open = false;
    place_panel_frames(app.chrome, app.project, app.timers, 1000, 700);
    EXPECT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
    EXPECT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, 1000); }));
    const std::vector<analysis::FileDiagnostic>* entries =
        app.services.analysis->project_analysis()->diagnostics_of(root + "/main.vesk");
    if (entries == nullptr || entries->empty()) {
      ADD_FAILURE() << "main.vesk has no diagnostic";
      return {};
    }
    EXPECT_TRUE(entries->front().help) << entries->front().message;
    lay_out();
    return entries->front();
  }

  // The event handler's pointer events with the modifiers that were held.
  void wheel_with(float x, float y, float amount, const config::KeyModifiers& mods) {
    handle_pointer_event(app, testing::wheel_event(x, y, amount), mods);
  }
  void click_with(float x, float y, const config::KeyModifiers& mods) {
    handle_pointer_event(app, testing::button_event(true, x, y), mods);
    handle_pointer_event(app, testing::button_event(false, x, y), mods);
  }

  static config::KeyModifiers ctrl() {
    config::KeyModifiers mods;
    mods.lctrl = true;
    return mods;
  }
  static config::KeyModifiers alt() {
    config::KeyModifiers mods;
    mods.lalt = true;
    return mods;
  }
};

// The Test panel's control row in the fixed interface font: "Runs:" is 35 wide, so the
// field spans 8 points after it for 80 and "Run Test" (56 + 24 wide) follows 12 later, on
// the row 48 below the panel's top, 24 high.
TEST_F(RightPanelPointerTest, TestPanelFieldAndRunButton) {
  show(RightPanelView::test_view);
  const std::string path = dir.file("tale.vesk");
  bh::test::write_text_file(path, std::string(STORY));
  runner::set_test_target(*app.runner.test_panel, path, "start");
  const float field = left() + 12 + 35 + 8, button = field + 80 + 12, row = top() + 48;

  struct Case {
    float x, y;
    bool hovered;
  };
  const Case hovers[] = {
      {button, row, true},          {button + 79.5f, row + 23.5f, true}, {button - 0.5f, row + 10, false},
      {button + 80, row, false},    {button + 10, row + 24, false},
  };
  for (const Case& c : hovers) {
    SCOPED_TRACE(::testing::Message() << c.x - button << ", " << c.y - row);
    motion(c.x, c.y);
    EXPECT_EQ(app.workbench.test_view.run_hovered, c.hovered);
  }

  click(field + 10, row + 10);
  EXPECT_TRUE(app.runner.test_panel->runs_focused);
  EXPECT_EQ(app.runner.test_panel->state, runner::TestState::idle);
  click(button + 40, row + 12);
  EXPECT_FALSE(app.runner.test_panel->runs_focused);
  EXPECT_EQ(app.runner.test_panel->state, runner::TestState::running);
  EXPECT_EQ(app.runner.test_panel->runs_total, runner::DEFAULT_TEST_RUNS);

  // The other views take no press meant for the Test panel.
  runner::deinit_compilation(*app.runner.test_panel);
  app.runner.test_panel->state = runner::TestState::idle;
  show(RightPanelView::story);
  click(button + 40, row + 12);
  EXPECT_EQ(app.runner.test_panel->state, runner::TestState::idle);
}

// The State panel's bar: the picker opens on a press and its entries are hovered, and the
// two buttons are hovered where they are drawn and clicked.
TEST_F(RightPanelPointerTest, StatePanelPickerAndButtons) {
  show(RightPanelView::state);
  bh::test::write_text_file(dir.path() + "/.brackle/saves/dawn.json", R"({"lamps":{"number":1}})");
  runner::set_saves_root(*app.runner.state_panel, app.project.project_root);
  ASSERT_EQ(app.runner.state_panel->save_names.size(), 1u);

  click(left() + 20, top() + 10);
  ASSERT_TRUE(app.runner.state_panel->picker_open);
  motion(left() + 20, top() + 38 + 28 + 5);  // "+ Copy current"
  EXPECT_EQ(app.runner.state_panel->picker_hover, 1u);
  motion(left() + 20, top() + 38 + 56 + 3);  // the separator
  EXPECT_FALSE(app.runner.state_panel->picker_hover.has_value());
  click(left() + 20, top() + 38 + 56 + 8 + 10);  // the save
  EXPECT_FALSE(app.runner.state_panel->picker_open);
  ASSERT_TRUE(app.runner.state_panel->loaded_path.has_value());
  EXPECT_EQ(*app.runner.state_panel->loaded_path, dir.path() + "/.brackle/saves/dawn.json");

  // "Revert" is 6 characters: both buttons are 70 wide, 12 and 90 points in from the right.
  const float r = right() - 12;
  struct Case {
    float x;
    ui::ButtonState save, revert;
  };
  const Case cases[] = {
      {r - 1, ui::ButtonState::hovered, ui::ButtonState::normal},
      {r - 70, ui::ButtonState::hovered, ui::ButtonState::normal},
      {r - 75, ui::ButtonState::normal, ui::ButtonState::normal},
      {r - 79, ui::ButtonState::normal, ui::ButtonState::hovered},
      {r - 148, ui::ButtonState::normal, ui::ButtonState::hovered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(r - c.x);
    motion(c.x, top() + 10);
    EXPECT_EQ(app.workbench.state_view.save, c.save);
    EXPECT_EQ(app.workbench.state_view.revert, c.revert);
  }
}

// The rows' hover follows the parts the clicks take: the value box of a number or a list,
// a bool's switch at the column's right end, an enum's two arrows.
TEST_F(RightPanelPointerTest, StatePanelRowsHoverTheirValueParts) {
  show(RightPanelView::state);
  runner::StatePanel& panel = *app.runner.state_panel;
  auto tree = runner::SaveTree::parse(
      R"({"lamps":{"number":2},"lit":{"bool":true},"mood":{"enum_value":{"index":1}},"log":{"list":[]}})");
  ASSERT_TRUE(tree.ok());
  panel.document = std::move(tree).value();
  panel.loaded_path = dir.path() + "/.brackle/saves/dawn.json";
  panel.rows = {bh::test::saved_state_row(panel, "lamps", runner::SaveValueKind::number),
                bh::test::saved_state_row(panel, "lit", runner::SaveValueKind::bool_),
                bh::test::saved_state_row(panel, "mood", runner::SaveValueKind::enum_value),
                bh::test::saved_state_row(panel, "log", runner::SaveValueKind::list)};
  const float v = right() - 12 - 180;
  // The rows start 12 below the bar, as the frame lays them out.
  lay_out_views(app);
  const float rows_top = app.workbench.layouts.state_bar.bottom + 12;
  const auto row_top = [&](int row) { return rows_top + 30.0f * static_cast<float>(row); };
  using Arrow = ui::SelectorArrow;
  struct Case {
    float x, y;
    std::optional<std::uint64_t> row;
    Arrow arrow;
  };
  const Case cases[] = {
      {v, row_top(0) + 1, 0, Arrow::none},          {v - 0.5f, row_top(0) + 10, std::nullopt, Arrow::none},
      {v + 179, row_top(0) + 28.5f, 0, Arrow::none}, {v + 10, row_top(0) + 29.5f, std::nullopt, Arrow::none},
      {v + 140, row_top(1) + 4, 1, Arrow::none},     {v + 100, row_top(1) + 10, std::nullopt, Arrow::none},
      {v + 150, row_top(1) + 26, std::nullopt, Arrow::none},
      {v + 27, row_top(2) + 10, 2, Arrow::left},     {v + 152, row_top(2) + 10, 2, Arrow::right},
      {v + 90, row_top(2) + 10, std::nullopt, Arrow::none},
      {v + 50, row_top(3) + 10, 3, Arrow::none},     {v + 50, row_top(4) + 10, std::nullopt, Arrow::none},
      {v + 5, top() + 20, std::nullopt, Arrow::none},  // the bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x - v << ", " << c.y - top());
    motion(c.x, c.y);
    EXPECT_EQ(app.workbench.state_view.hovered_row, c.row);
    EXPECT_EQ(app.workbench.state_view.hovered_arrow, c.arrow);
  }
  // A click on the hovered part acts: the switch flips the bool.
  click(v + 150, row_top(1) + 10);
  EXPECT_TRUE(panel.dirty);
  // The open picker takes every click, so nothing under it is hovered.
  panel.picker_open = true;
  motion(v + 5, row_top(0) + 10);
  EXPECT_FALSE(app.workbench.state_view.hovered_row.has_value());
}

// The Story panel's toolbar buttons show their labels below them; a disabled one is not
// hovered and shows none.
TEST_F(RightPanelPointerTest, StoryToolbarButtonsHaveTooltips) {
  show(RightPanelView::story);
  const std::string path = dir.file("tale.vesk");
  bh::test::write_text_file(path,
                            "=== start {\n    fork door {\n        ~ \"Knock\" { fin }\n        ~ \"Leave\" { fin }\n"
                            "    }\n}\n");
  runner::open_story(*app.runner.story, path, "start", std::nullopt);
  ASSERT_EQ(app.runner.story->state, runner::StoryState::waiting_for_choice);
  const ui::Tooltip& tooltip = app.workbench.tooltip;

  motion(right() - 40 + 35.5f, top() + 10);  // Restart, just inside its right edge
  EXPECT_EQ(tooltip.text, "Restart");
  EXPECT_EQ(tooltip.state, static_cast<std::uint8_t>(PopupState::waiting));
  EXPECT_FLOAT_EQ(tooltip.anchor_x, right() - 40);
  EXPECT_FLOAT_EQ(tooltip.anchor_y, top());
  EXPECT_FLOAT_EQ(tooltip.anchor_width, 36);
  EXPECT_EQ(tooltip.placement, ui::TooltipPlacement::below);
  EXPECT_FALSE(app.input.pointer.tooltip.dismiss);

  motion(right() - 116 + 10, top() + 10);  // Rewind: nothing to rewind to yet
  EXPECT_FALSE(app.runner.story->hovered_button.has_value());
  EXPECT_TRUE(app.input.pointer.tooltip.dismiss);
  motion(right() - 40 + 10, top() + 36);  // below the row
  EXPECT_TRUE(app.input.pointer.tooltip.dismiss);
}

class FlowPointerTest : public RightPanelPointerTest {
 protected:
  void SetUp() override {
    RightPanelPointerTest::SetUp();
    show(RightPanelView::flow_graph);
    target = dir.file("tale.vesk");
    bh::test::write_text_file(target, "\n\n\n=== far {\n}\n");
    // One bough at the origin and two others five units above and below it, so that the
    // graph outgrows the panel once zoomed in.
    for (const float py : {0.0f, -5.0f, 5.0f}) {
      runner::FlowNode node;
      node.label = "far";
      node.kind = runner::FlowNodeKind::bough;
      node.file = target;
      node.line = 4;
      graph.nodes.push_back(node);
      graph.positions.push_back({0, py});
    }
    app.runner.flow_panel.graph = &graph;
  }
  // The first node's middle: the graph's origin is 16 in and halfway down below the bar.
  geometry::Point node_middle() const {
    const geometry::Rect inner = panel_inner_rect(app.chrome.right_panel_frame);
    return {static_cast<float>(inner.x) + 16 + 40,
            static_cast<float>(inner.y) + 44 + (static_cast<float>(inner.height) - 44) / 2};
  }

  runner::FlowGraph graph;
  std::string target;
};

TEST_F(FlowPointerTest, AClickOpensTheNodeAndADragPans) {
  const geometry::Point at = node_middle();
  motion(at.x, at.y);
  EXPECT_EQ(app.runner.flow_panel.hovered, 0u);
  press(at.x, at.y);
  motion(at.x + 4, at.y);
  release(at.x + 4, at.y);
  EXPECT_EQ(app.runner.flow_panel.selected, 0u);
  ASSERT_NE(app.docs.tabs.active_tab(), nullptr);
  EXPECT_EQ(app.docs.tabs.active_tab()->path, target);
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().line, 3u);

  press(at.x, at.y);
  motion(at.x, at.y + 5);
  motion(at.x - 300, at.y + 25);  // the pan follows the pointer out of the panel
  release(at.x - 300, at.y + 25);
  EXPECT_FLOAT_EQ(app.runner.flow_panel.pan_x, -300);
  EXPECT_FLOAT_EQ(app.runner.flow_panel.pan_y, 20);
  EXPECT_EQ(app.runner.flow_panel.gesture, runner::FlowGesture::none);
}

TEST_F(FlowPointerTest, CtrlWheelZoomsWithinItsRangeAndNeverScrolls) {
  const geometry::Point at = node_middle();
  for (int i = 0; i < 40; ++i) wheel_with(at.x, at.y, -1, ctrl());
  EXPECT_FLOAT_EQ(app.runner.flow_panel.zoom, 3);
  const float& scroll = right_view_scroll(app.chrome, RightPanelView::flow_graph);
  EXPECT_FLOAT_EQ(scroll, 0);
  // At 3x the graph outgrows the panel: the plain wheel scrolls it and leaves the zoom.
  wheel_with(at.x, at.y, -1, {});
  EXPECT_FLOAT_EQ(scroll, 3 * 20);
  EXPECT_FLOAT_EQ(app.runner.flow_panel.zoom, 3);
  for (int i = 0; i < 40; ++i) wheel_with(at.x, at.y, 1, ctrl());
  EXPECT_FLOAT_EQ(app.runner.flow_panel.zoom, 0.25f);
  EXPECT_FLOAT_EQ(scroll, 3 * 20);

  // Over another view Ctrl+wheel scrolls as the plain wheel does.
  show(RightPanelView::state);
  wheel_with(at.x, at.y, 1, ctrl());
  EXPECT_FLOAT_EQ(app.runner.flow_panel.zoom, 0.25f);
}

// The Locale view's buttons hover and run their command where the panel draws them.
TEST_F(RightPanelPointerTest, LocaleButtonsHoverAndRun) {
  show(RightPanelView::locale);
  const std::string path = dir.file("tale.vesk");
  bh::test::write_text_file(path, std::string(STORY));
  ASSERT_TRUE(open_path_in_tab(app, path).ok());
  localization::activate_locale_file(*app.io, app.runner.locale_status, path);
  ASSERT_EQ(app.runner.locale_status.unstamped_count, 1u);
  const geometry::FontMeasure font{testing::UI_LINE_HEIGHT, interface_measure(app.renderer.get())};
  const auto buttons =
      ui::locale_panel_buttons(app.runner.locale_status, font, {left(), top(), right() - left()}, 0);
  const geometry::Rect& stamp = buttons[0].rect;
  ASSERT_TRUE(buttons[0].live);

  motion(stamp.x + 2, stamp.y + 2);
  EXPECT_EQ(app.workbench.locale_buttons[0], ui::ButtonState::hovered);
  EXPECT_EQ(app.workbench.locale_buttons[1], ui::ButtonState::normal);
  motion(stamp.x + 2, stamp.y + stamp.height + 1);
  EXPECT_EQ(app.workbench.locale_buttons[0], ui::ButtonState::normal);

  click(stamp.x + 2, stamp.y + 2);
  EXPECT_EQ(app.runner.locale_status.unstamped_count, 0u) << app.runner.locale_status.status;
  EXPECT_FALSE(app.runner.locale_status.status.empty());
}

// A press on a bough's run marker (the gutter's left half on the bough's line) plays the
// story from there; with Alt it makes the bough the test target and runs the batch.
TEST_F(RightPanelPointerTest, RunMarkerPlaysOrWithAltTests) {
  show(RightPanelView::flow_graph);
  show_text(std::string(STORY), "tale.vesk");
  editor::retokenize_document(app.editor_pane.editor.tokens, *app.editor_pane.editor.buffer);  // as the tick does
  const geometry::Rect text = editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor);
  const float marker_x = static_cast<float>(text.x) + 10 + 8, row_y = static_cast<float>(text.y) + 10 + 9;

  click_with(marker_x, row_y, {});
  EXPECT_EQ(app.chrome.right_panel_view, RightPanelView::story);
  EXPECT_NE(app.runner.story->state, runner::StoryState::idle);
  EXPECT_EQ(app.runner.test_panel->state, runner::TestState::idle);

  click_with(marker_x, row_y, alt());
  EXPECT_EQ(app.chrome.right_panel_view, RightPanelView::test_view);
  EXPECT_EQ(app.runner.test_panel->bough, "start");
  EXPECT_EQ(app.runner.test_panel->state, runner::TestState::running);

  // The line below holds no bough: the gutter selects the line instead.
  runner::deinit_compilation(*app.runner.test_panel);
  app.runner.test_panel->state = runner::TestState::idle;
  click_with(marker_x, row_y + 18, alt());
  EXPECT_EQ(app.runner.test_panel->state, runner::TestState::idle);
  EXPECT_TRUE(app.editor_pane.editor.buffer->primary().has_selection());
}

// The pointer resting on a diagnostic's text asks for its peek (the first request keeps
// its time), leaving the text lets it go, and the peek the caret brought up stays.
TEST_F(RightPanelPointerTest, DiagnosticPeekRequestDismissAndHold) {
  const analysis::FileDiagnostic diagnostic = open_missing_include();
  ASSERT_TRUE(diagnostic.help);
  const geometry::Rect text = editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor);
  const auto x_of = [&](float column) { return static_cast<float>(text.x) + 10 + 7 * 8 + column * 8 + 4; };
  const float row = static_cast<float>(text.y) + 10 + 9;
  const editor::DiagnosticPeek& peek = app.editor_pane.editor.peek;

  app.editor_pane.editor.buffer->primary().set_caret({1, 0});  // away from the diagnostic
  app.frame.now_ms = 5000;
  motion(x_of(static_cast<float>(diagnostic.column)), row);
  EXPECT_EQ(peek.state, static_cast<std::uint8_t>(PopupState::waiting));
  EXPECT_EQ(peek.request_ms, 5000);
  EXPECT_EQ(peek.help, *diagnostic.help);
  app.frame.now_ms = 5200;
  motion(x_of(static_cast<float>(diagnostic.column) + 1), row);
  EXPECT_EQ(peek.request_ms, 5000);
  EXPECT_FALSE(peek.dismiss);
  motion(x_of(0), row + 18);  // the empty line below
  EXPECT_TRUE(peek.dismiss);

  // The caret on the diagnostic brought the peek up: the pointer leaving does not end it.
  app.editor_pane.editor.buffer->primary().set_caret({diagnostic.line, diagnostic.column});
  app.editor_pane.editor.peek.dismiss = false;
  app.editor_pane.editor.peek.state = static_cast<std::uint8_t>(PopupState::shown);
  motion(x_of(static_cast<float>(diagnostic.column)), row);
  motion(x_of(0), row + 18);
  EXPECT_FALSE(peek.dismiss);
  app.services.analysis->join_workers();
}

// A key that moves the caret onto a diagnostic and Ctrl+. in the same turn: the peek the
// command shows stays up, and the move before it does not count as the caret leaving.
TEST_F(RightPanelPointerTest, PeekShownByCommandOutlastsTheMoveBeforeIt) {
  const analysis::FileDiagnostic diagnostic = open_missing_include();
  ASSERT_TRUE(diagnostic.help);

  app.editor_pane.editor.buffer->primary().set_caret({1, 0});
  app_tick(app, 2000);  // the caret rests off the diagnostic
  app.editor_pane.editor.buffer->primary().set_caret({diagnostic.line, diagnostic.column});
  app.editor_pane.editor.pending.store(editor::PendingCommand::show_diag_peek);
  app_tick(app, 2016);
  const editor::DiagnosticPeek& peek = app.editor_pane.editor.peek;
  EXPECT_EQ(peek.state, static_cast<std::uint8_t>(PopupState::shown));
  // Long after the fade-in would have ended, and its fade-out too had it begun.
  for (const std::int64_t now : {2032, 2400, 3000, 4000}) app_tick(app, now);
  EXPECT_EQ(peek.state, static_cast<std::uint8_t>(PopupState::shown));
  EXPECT_EQ(peek.help, *diagnostic.help);
  app.services.analysis->join_workers();
}

}  // namespace right_panel_pointer_test
}  // namespace bh::app
