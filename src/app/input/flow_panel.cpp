// The flow graph view's share of the pointer.

#include "app/input/flow_panel.h"

#include <vector>

#include "app/app.h"
#include "app/frame/panel_layout.h"
#include "app/frame/right_views.h"
#include "app/commands/story.h"

namespace bh::app {
namespace {

// The graph laid out again at the panel's zoom, for the step that follows a zoom.
void lay_out_flow_graph(ui::FlowGraphLayout& layout, const runner::FlowGraphPanel& panel, PanelChrome& chrome,
                        render::Renderer* renderer, editor::AnimationTimers* timers) {
  if (renderer == nullptr) return;
  const ui::DrawContext ctx = measuring_context(chrome, *renderer, timers);
  layout = ui::flow_graph_layout(ctx, panel, panel_inner_rect(chrome.right_panel_frame),
                                 right_view_scroll(chrome, project::RightPanelView::flow_graph));
}

}  // namespace

std::optional<runner::GotoRequest> press_flow_graph_view(App& app, float x, float y) {
  runner::FlowGraphPanel& panel = app.runner.flow_panel;
  const geometry::Point pointer{x, y};
  const int scope = ui::flow_graph_scope_hit(app.workbench.layouts.flow_scope, pointer, panel.current_file_only);
  if (scope == 2) request_flow_graph(app.docs, app.runner, app.services);
  // The graph is hidden under the tabs' strip.
  if (scope != 0 || y < app.workbench.layouts.flow_scope.bottom) return std::nullopt;
  ui::flow_graph_press(panel, pointer, app.workbench.layouts.flow_graph.boxes);
  return std::nullopt;
}

void hover_flow_graph_view(const RightViewPointer& at, float x, float y) {
  if (at.hovered != FocusedPanel::right_panel) return;
  flow_graph_pointer_motion(at.runner.flow_panel, at.workbench.layouts, x, y);
}

void zoom_flow_graph_view(App& app, float amount) {
  runner::flow_graph_wheel(app.runner.flow_panel, amount);
  // The graph's size changed with the zoom: the pan is kept within its new bounds.
  ui::FlowGraphLayout& layout = app.workbench.layouts.flow_graph;
  lay_out_flow_graph(layout, app.runner.flow_panel, app.chrome, app.renderer.get(), app.timers);
  ui::flow_graph_fit(app.runner.flow_panel, layout.boxes, layout.area);
}

bool flow_graph_holds_pointer(const runner::FlowGraphPanel& panel) noexcept {
  return panel.gesture != runner::FlowGesture::none;
}

void flow_graph_pointer_motion(runner::FlowGraphPanel& panel, const ui::ViewLayouts& layouts, float x, float y) {
  const geometry::Point pointer{x, y};
  const bool gesture = panel.gesture != runner::FlowGesture::none;
  if (!gesture) ui::flow_graph_scope_hover(panel, layouts.flow_scope, pointer);
  // Over the tabs' strip no node shows to be hovered; a pan goes on wherever the pointer goes.
  const bool over_graph = gesture || y >= layouts.flow_scope.bottom;
  const ui::FlowGraphLayout& graph = layouts.flow_graph;
  ui::flow_graph_motion(panel, pointer, over_graph ? graph.boxes : std::vector<ui::FlowBox>{}, graph.area);
}

std::optional<runner::GotoRequest> flow_graph_pointer_release(runner::FlowGraphPanel& panel) {
  if (!flow_graph_holds_pointer(panel)) return std::nullopt;
  return runner::flow_graph_release(panel);
}

void cancel_flow_graph_gesture(runner::FlowGraphPanel& panel) noexcept {
  panel.gesture = runner::FlowGesture::none;
  panel.pressed.reset();
}

}  // namespace bh::app
