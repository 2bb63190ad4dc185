/*
 * Carries pointer events from the right-hand panel's frame to the view it shows. A press, a motion
 * or a zooming wheel looks the view up with right_view and calls its entry, which passes the point
 * on to that view's hit tests with the layouts kept in app.workbench.layouts. What a click asks
 * for comes back as an optional, and is turned here into an opened file or a dialog. The flow
 * graph's gesture is the state that spans events: while it is not none, motion goes to the graph
 * whichever view is shown, and the release has to come through right_panel_release.
 */
#include "app/panel_pointer_right.h"

#include <cmath>
#include <vector>

#include "app/app.h"
#include "app/chrome_hit.h"
#include "app/documents.h"
#include "app/modal.h"
#include "app/panel_layout.h"
#include "app/panel_pointer.h"
#include "app/right_views.h"
#include "app/story_commands.h"
#include "app/workbench_commands.h"
#include "localization/locale_panel.h"
#include "render/renderer.h"
#include "runner/state_panel_input.h"
#include "runner/story_toolbar.h"
#include "runner/test_panel.h"
#include "ui/right_panel.h"

namespace bh::app {
namespace {

float panel_scroll(const App& app) noexcept { return app.chrome.right_panel_frame.scroll; }

// The returned function keeps a plain pointer to the renderer, so it must not outlive it. Without
// a renderer each text measures 0 wide.
geometry::MeasureText slot_measure(const App& app, std::uint8_t slot) {
  render::Renderer* renderer = app.renderer.get();
  return [renderer, slot](std::string_view text) {
    return renderer != nullptr ? render::measure_text(*renderer, slot, text) : 0.0f;
  };
}

// The flow graph's whole panel rectangle, scrolled, as its drawing lays the nodes out.
geometry::Rect flow_rect(const App& app) noexcept {
  const geometry::Rect inner = panel_inner_rect(app.chrome.right_panel_frame);
  // Scrolling moves the rectangle up rather than shrinking it: an inner top of 50 with a scroll of
  // 30 gives a top of 20 and the same height.
  return {inner.x, inner.y - panel_scroll(app), inner.width, inner.height};
}

std::vector<runner::FlowBox> flow_boxes(const App& app) {
  const runner::FlowGraphPanel& panel = app.runner.flow_panel;
  // With no graph or no renderer the list is empty, so presses, motion and zoom run against no
  // nodes.
  if (panel.graph == nullptr || app.renderer == nullptr) return {};
  const runner::FlowTextMeasures measures{slot_measure(app, render::SLOT_UI), slot_measure(app, render::SLOT_UI_SMALL)};
  return runner::flow_node_boxes(*panel.graph, panel, flow_rect(app), measures);
}

// Opens a file a panel asked for with the caret at the start of its line (from 1; 0 is
// the first line), centred.
void open_request(App& app, const runner::GotoRequest& request) {
  // A tab may open without giving the editor a buffer, and the caret needs one to be placed in.
  if (!open_path_in_tab(app, request.file) || !app.editor_pane.editor.buffer) return;
  place_caret(app, request.line > 0 ? request.line - 1 : 0, 0);
  app.editor_pane.centre_caret_requested = true;
}

void press_state(App& app, runner::StatePanel& panel, float x, float y) {
  const runner::StatePanelMetrics metrics{interface_measure(app), interface_line_height(app.renderer.get())};
  runner::state_panel_click(panel, x, y, app.workbench.layouts.state_bar, right_panel_rect(app), panel_scroll(app),
                            metrics, field_measure(app, panel.search_field));
  // The click leaves its outcome on the panel instead of returning it. Taking it with exchange
  // empties the field, so the same request is not carried out again at the next press.
  if (std::optional<runner::GotoRequest> request = std::exchange(panel.goto_request, std::nullopt)) {
    open_request(app, *request);
  }
  if (std::optional<runner::FailedSave> failed = std::exchange(panel.failed_save, std::nullopt)) {
    open_save_failed_dialog(app.overlays, failed->path, failed->error);
  }
}

void press_flow_graph(App& app, float x, float y) {
  runner::FlowGraphPanel& panel = app.runner.flow_panel;
  const geometry::Point pointer{x, y};
  const int scope = runner::flow_graph_scope_hit(app.workbench.layouts.flow_scope, pointer, panel.current_file_only);
  // An answer of 0 means the press missed the scope tabs and goes on to the nodes. Any other
  // answer ends the press here, and 2 also rebuilds the graph.
  if (scope == 2) rebuild_flow_graph(app);
  if (scope != 0) return;
  runner::flow_graph_press(panel, pointer, flow_boxes(app));
}

bool within(float x, float y, float left, float top, float width, float height) noexcept {
  // Both edges count as inside: a left of 10 and a width of 20 hold x from 10 through 30.
  return x >= left && x <= left + width && y >= top && y <= top + height;
}

void hover_test(App& app, float x, float y) {
  ui::TestViewState& state = app.workbench.test_view;
  // Cleared before the renderer is looked at, so an early return leaves no button lit from an
  // earlier motion.
  state.run_hovered = false;
  if (app.renderer == nullptr) return;
  const ui::TestViewLayout& layout = app.workbench.layouts.test_view;
  state.run_hovered = within(x, y, layout.button_x, layout.row_top, layout.button_width, layout.row_height);
}

// The bar's buttons and the rows' value columns by the spans the clicks use; while the
// picker is open it takes every click, so nothing under it is hovered.
void hover_state(App& app, runner::StatePanel& panel, float x, float y) {
  const geometry::Rect rect = right_panel_rect(app);
  const runner::StateBarLayout& bar = app.workbench.layouts.state_bar;
  runner::state_panel_hover(panel, x, y, bar);
  ui::StateViewState& state = app.workbench.state_view;
  // The whole state starts afresh at each motion, so whatever the tests below do not find is no
  // longer hovered.
  state = ui::StateViewState{};
  if (app.renderer == nullptr || panel.picker_open) return;
  // The bar's buttons share one band of rows, so y is tested against the band and x against the
  // button's own span.
  if (bar.bar_rows.holds(y) && bar.save_button.holds(x)) state.save = ui::ButtonState::hovered;
  if (bar.bar_rows.holds(y) && bar.revert_button.holds(x)) state.revert = ui::ButtonState::hovered;
  const std::optional<runner::StateRowHover> row =
      runner::state_row_hover(panel, x, y, rect, panel_scroll(app), interface_line_height(app.renderer.get()));
  if (!row) return;
  state.hovered_row = row->row;
  if (row->part == runner::StateRowPart::previous) state.hovered_arrow = ui::SelectorArrow::left;
  if (row->part == runner::StateRowPart::next) state.hovered_arrow = ui::SelectorArrow::right;
}

void hover_flow_graph(App& app, float x, float y) {
  runner::FlowGraphPanel& panel = app.runner.flow_panel;
  const geometry::Point pointer{x, y};
  // The tabs are not hovered during a press or a pan, but the graph still gets the motion below.
  if (panel.gesture == runner::FlowGesture::none) {
    runner::flow_graph_scope_hover(panel, app.workbench.layouts.flow_scope, pointer);
  }
  runner::flow_graph_motion(panel, pointer, flow_boxes(app), flow_rect(app));
}

void hover_locale(App& app, float x, float y) {
  ui::LocaleButtonStates& states = app.workbench.locale_buttons;
  states.fill(ui::ButtonState::normal);
  // The buttons stand in the order of their commands.
  if (const auto command = localization::localization_panel_hit(app.workbench.layouts.locale, x, y)) {
    states[static_cast<std::size_t>(*command)] = ui::ButtonState::hovered;
  }
}

}  // namespace

void press_story_view(App& app, float x, float y) {
  if (app.runner.story) runner::story_view_click(*app.runner.story, x, y, app.workbench.layouts.story_toolbar);
}

void press_test_view(App& app, float x, float y) {
  // Without a renderer nothing was drawn, so nothing is there to be pressed.
  if (!app.runner.test_panel || app.renderer == nullptr) return;
  runner::test_panel_click(*app.runner.test_panel, x, y, app.workbench.layouts.test_view.spans(),
                           field_measure(app, app.runner.test_panel->runs_field));
}

void press_state_view(App& app, float x, float y) {
  if (app.runner.state_panel) press_state(app, *app.runner.state_panel, x, y);
}

void press_flow_graph_view(App& app, float x, float y) { press_flow_graph(app, x, y); }

void press_locale_view(App& app, float x, float y) {
  locale_panel_click(app, x, y);
}

void hover_story_view(App& app, float x, float y) {
  if (app.runner.story) runner::story_view_hover(*app.runner.story, x, y, app.workbench.layouts.story_toolbar);
}

void hover_test_view(App& app, float x, float y) { hover_test(app, x, y); }

void hover_state_view(App& app, float x, float y) {
  if (app.runner.state_panel) hover_state(app, *app.runner.state_panel, x, y);
}

void hover_flow_graph_view(App& app, float x, float y) {
  // This limits plain hovering to a pointer over the panel. A running gesture does not pass here,
  // since right_panel_hover calls hover_flow_graph itself.
  if (app.input.pointer.hovered == FocusedPanel::right_panel) hover_flow_graph(app, x, y);
}

void hover_locale_view(App& app, float x, float y) { hover_locale(app, x, y); }

void zoom_flow_graph_view(App& app, float amount) {
  runner::flow_graph_wheel(app.runner.flow_panel, amount);
  // The graph's size changed with the zoom: the pan is kept within its new bounds.
  runner::flow_graph_fit(app.runner.flow_panel, flow_boxes(app), flow_rect(app));
}

void right_panel_press(App& app, float x, float y) { right_view(app.chrome.right_panel_view).press(app, x, y); }

void right_panel_release(App& app) {
  // Releases arrive here wherever the press began, so one without a flow graph gesture has nothing
  // to end.
  if (app.runner.flow_panel.gesture == runner::FlowGesture::none) return;
  if (std::optional<runner::GotoRequest> request = runner::flow_graph_release(app.runner.flow_panel)) open_request(app, *request);
}

void right_panel_hover(App& app, float x, float y) {
  // A pan follows the pointer wherever it goes until the button is released.
  if (app.runner.flow_panel.gesture != runner::FlowGesture::none) {
    hover_flow_graph(app, x, y);
    return;
  }
  // Tested after the gesture, so a pan goes on even if the panel has no width left.
  if (app.chrome.right_panel_frame.rect.width <= 0) return;
  right_view(app.chrome.right_panel_view).hover(app, x, y);
}

bool right_panel_wheel_zoom(App& app, float amount) {
  const auto zoom = right_view(app.chrome.right_panel_view).wheel_zoom;
  // A null entry in the table marks a view without zoom, and the wheel then scrolls the panel.
  if (zoom == nullptr) return false;
  zoom(app, amount);
  return true;
}

}  // namespace bh::app
