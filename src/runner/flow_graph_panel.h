#pragma once
// The flow graph panel: its state (scope, zoom, pan, hover, selection, the pointer
// gesture), the rebuild the application triggers, the release that ends a gesture and the
// wheel's zoom. Where the tabs and boxes stand, and the presses and motion over them,
// belong to the interface (ui/flow_graph_layout.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/symbol_index.h"
#include "geometry/geometry.h"
#include "io/io.h"
#include "runner/flow_graph.h"
#include "runner/goto_request.h"
#include "runner/panel_text.h"

namespace bh::runner {

inline constexpr float FLOW_MIN_ZOOM = 0.25f;
inline constexpr float FLOW_MAX_ZOOM = 3.0f;
inline constexpr float FLOW_ZOOM_STEP = 0.1f;  // per wheel notch
inline constexpr float FLOW_TITLE_MIN_ZOOM = 0.6f;  // container titles are drawn from here on
enum class FlowGesture : std::uint8_t { none, select, pan };

// The panel's note on the files the graph left out because they could not be read:
// "Left out unreadable a.vesk" for one, "Left out 3 unreadable files" for more, empty when
// every file in scope was read.
std::string flow_unread_note(const FlowGraph& graph);

struct FlowGraphPanel {
  const FlowGraph* graph = nullptr;  // set by every rebuild
  std::optional<std::uint64_t> hovered;
  std::optional<std::uint64_t> selected;
  std::optional<std::uint64_t> pressed;
  float zoom = 1.0f;
  float pan_x = 0;
  float pan_y = 0;
  geometry::Point gesture_origin;
  geometry::Point gesture_current;
  FlowGesture gesture = FlowGesture::none;
  bool current_file_only = false;  // the "Current File" tab
  bool all_files_tab_hovered = false;
  bool current_file_tab_hovered = false;
};

// The panel shows its graph from the start: unscrolled, nothing hovered, pressed or
// selected, no gesture (zoom and scope stay).
void flow_graph_panel_home(FlowGraphPanel& panel) noexcept;

// The files the panel's graph covers, in the index's order: the active tab's file when
// the panel shows the current file only and a tab is active, else every file; only files
// whose outline has a node count. The list is shared with the build that reads it.
using FlowPaths = std::shared_ptr<const std::vector<std::string>>;
struct FlowGraphFiles {
  FlowPaths paths;
  FlowScope scope = FlowScope::project;
};
FlowGraphFiles flow_graph_files(const analysis::SymbolIndex& index, const FlowGraphPanel& panel,
                                std::optional<std::string_view> active_path);

// A graph built for the panel: it shows it unscrolled with nothing hovered, pressed or
// selected (zoom and scope stay).
void show_flow_graph(FlowGraphPanel& panel, const FlowGraph& graph) noexcept;

// The release ends the gesture. After a click on a node that node is selected, and when it
// belongs to a file the application opens it at the node's line (0 for a file node: its
// first line).
std::optional<GotoRequest> flow_graph_release(FlowGraphPanel& panel);
// One wheel event with Ctrl, whatever its amount: a step in for an amount above 0, else a
// step out, within 0.25 … 3.
void flow_graph_wheel(FlowGraphPanel& panel, float amount) noexcept;

}  // namespace bh::runner
