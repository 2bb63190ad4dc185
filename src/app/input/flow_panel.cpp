// The flow graph view's share of the pointer.

#include "app/input/flow_panel.h"

#include <vector>

#include "app/app.h"
#include "app/frame/panel_layout.h"
#include "app/frame/right_views.h"
#include "app/commands/story.h"

namespace bh::app {
namespace {

geometry::MeasureText slot_measure(render::Renderer* renderer, std::uint8_t slot) {
  return [renderer, slot](std::string_view text) {
    return renderer != nullptr ? render::measure_text(*renderer, slot, text) : 0.0f;
  };
}

// The flow graph's whole panel rectangle, scrolled, as its drawing lays the nodes out.
geometry::Rect flow_rect(const PanelChrome& chrome) noexcept {
  const geometry::Rect inner = panel_inner_rect(chrome.right_panel_frame);
  return {inner.x, inner.y - right_view_scroll(chrome, project::RightPanelView::flow_graph), inner.width, inner.height};
}

std::vector<runner::FlowBox> flow_boxes(const runner::FlowGraphPanel& panel, const PanelChrome& chrome,
                                        render::Renderer* renderer) {
  if (panel.graph == nullptr || renderer == nullptr) return {};
  const runner::FlowTextMeasures measures{slot_measure(renderer, render::SLOT_UI),
                                          slot_measure(renderer, render::SLOT_UI_SMALL)};
  return runner::flow_node_boxes(*panel.graph, panel, flow_rect(chrome), measures);
}

}  // namespace

void press_flow_graph_view(App& app, float x, float y) {
  runner::FlowGraphPanel& panel = app.runner.flow_panel;
  const geometry::Point pointer{x, y};
  const int scope = runner::flow_graph_scope_hit(app.workbench.layouts.flow_scope, pointer, panel.current_file_only);
  if (scope == 2) request_flow_graph(app.docs, app.runner, app.services);
  // The graph is hidden under the tabs' strip.
  if (scope != 0 || y < app.workbench.layouts.flow_scope.bottom) return;
  runner::flow_graph_press(panel, pointer, flow_boxes(panel, app.chrome, app.renderer.get()));
}

void hover_flow_graph_view(App& app, float x, float y) {
  if (app.input.pointer.hovered != FocusedPanel::right_panel) return;
  flow_graph_pointer_motion(app.runner.flow_panel, app.workbench.layouts, app.chrome, app.renderer.get(), x, y);
}

void zoom_flow_graph_view(App& app, float amount) {
  runner::flow_graph_wheel(app.runner.flow_panel, amount);
  // The graph's size changed with the zoom: the pan is kept within its new bounds.
  runner::flow_graph_fit(app.runner.flow_panel, flow_boxes(app.runner.flow_panel, app.chrome, app.renderer.get()),
                         flow_rect(app.chrome));
}

bool flow_graph_holds_pointer(const runner::FlowGraphPanel& panel) noexcept {
  return panel.gesture != runner::FlowGesture::none;
}

void flow_graph_pointer_motion(runner::FlowGraphPanel& panel, const ui::ViewLayouts& layouts,
                               const PanelChrome& chrome, render::Renderer* renderer, float x, float y) {
  const geometry::Point pointer{x, y};
  const bool gesture = panel.gesture != runner::FlowGesture::none;
  if (!gesture) runner::flow_graph_scope_hover(panel, layouts.flow_scope, pointer);
  // Over the tabs' strip no node shows to be hovered; a pan goes on wherever the pointer goes.
  const bool over_graph = gesture || y >= layouts.flow_scope.bottom;
  runner::flow_graph_motion(panel, pointer, over_graph ? flow_boxes(panel, chrome, renderer) : std::vector<runner::FlowBox>{},
                            flow_rect(chrome));
}

void flow_graph_pointer_release(App& app) {
  if (!flow_graph_holds_pointer(app.runner.flow_panel)) return;
  if (std::optional<runner::GotoRequest> request = runner::flow_graph_release(app.runner.flow_panel)) {
    open_panel_request(app, *request);
  }
}

void cancel_flow_graph_gesture(runner::FlowGraphPanel& panel) noexcept {
  panel.gesture = runner::FlowGesture::none;
  panel.pressed.reset();
}

}  // namespace bh::app
