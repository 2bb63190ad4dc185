/*
 * Works on the panel state it is handed: chooses the files a graph covers, shows a built graph,
 * turns a finished click into a selection and a place to open, and steps the zoom. The press and
 * selection are indices into the shown graph's nodes, so showing another graph clears them.
 */
#include "runner/flow_graph_panel.h"

#include <algorithm>

#include "lang/source_path.h"

namespace bh::runner {

std::string flow_unread_note(const FlowGraph& graph) {
  if (graph.unread.empty()) return {};
  if (graph.unread.size() == 1) return "Left out unreadable " + std::string(lang::source_base_name(graph.unread[0]));
  return "Left out " + std::to_string(graph.unread.size()) + " unreadable files";
}

FlowGraphFiles flow_graph_files(const analysis::SymbolIndex& index, const FlowGraphPanel& panel,
                                std::optional<std::string_view> active_path) {
  if (panel.current_file_only && active_path.has_value()) {
    const analysis::FileSymbols* symbols = index.file(*active_path);
    std::vector<std::string> only;
    if (symbols != nullptr && !symbols->outline.empty()) only.emplace_back(*active_path);
    // Even when the list is empty, the part scope keeps the worker from dropping the shares of
    // files not listed here.
    return {std::make_shared<const std::vector<std::string>>(std::move(only)), FlowScope::part};
  }
  return {index.outline_paths(), FlowScope::project};
}

void show_flow_graph(FlowGraphPanel& panel, const FlowGraph& graph) noexcept {
  // Only the address is kept, so the graph must outlive its use by the panel.
  panel.graph = &graph;
  flow_graph_panel_home(panel);
}

void flow_graph_panel_home(FlowGraphPanel& panel) noexcept {
  panel.hovered.reset();
  panel.selected.reset();
  panel.pressed.reset();
  panel.gesture = FlowGesture::none;
  panel.pan_x = 0;
  panel.pan_y = 0;
}

std::optional<GotoRequest> flow_graph_release(FlowGraphPanel& panel) {
  // Copied before the reset, so every return below leaves the gesture ended.
  const FlowGesture gesture = panel.gesture;
  const auto pressed = panel.pressed;
  panel.gesture = FlowGesture::none;
  panel.pressed.reset();
  if (gesture != FlowGesture::select) return std::nullopt;
  if (!pressed) {
    panel.selected.reset();  // a click on empty space
    return std::nullopt;
  }
  if (!panel.graph || *pressed >= panel.graph->nodes.size()) return std::nullopt;
  panel.selected = pressed;
  const FlowNode& node = panel.graph->nodes[*pressed];
  if (node.file.empty()) return std::nullopt;
  return GotoRequest{node.file, node.line};
}

void flow_graph_wheel(FlowGraphPanel& panel, float amount) noexcept {
  const float step = amount > 0 ? FLOW_ZOOM_STEP : -FLOW_ZOOM_STEP;
  // From 0.3 a step out gives 0.2, raised to 0.25; the next step in gives 0.35.
  panel.zoom = std::min(std::max(panel.zoom + step, FLOW_MIN_ZOOM), FLOW_MAX_ZOOM);
}

}  // namespace bh::runner
