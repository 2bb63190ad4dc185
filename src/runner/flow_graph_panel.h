#pragma once
// The flow graph panel: its state (scope, zoom, pan, hover, selection, the pointer
// gesture), the rebuild the application triggers, and the geometry the drawing and the
// hit tests share.
//
// Geometry, in the panel rectangle; the measures are named where they are used:
// - two scope tabs in the panel's top-left corner, "All Files" and then "Current File",
//   each as wide as its text and a margin;
// - a node without children stands at its layout position scaled by the zoom, from the
//   graph area's left edge and vertical middle, moved by the pan. Boughs and forks are as
//   wide as their label (forks at least their widest row), within a least and a greatest
//   width; forks grow one row height per choice row;
// - a node with children is drawn as a box around its children's boxes, with a margin on
//   the left, right and bottom and room for its label as the title on top;
// - edges run from the middle of the source box's right side to the middle of the target
//   box's left side as cubic curves whose control points are pulled out horizontally in
//   proportion to the horizontal distance, with a least pull that an edge running back to
//   the left always gets; a choice edge from a node without children starts at its row's
//   middle.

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
// A node's label band and each of a fork's choice rows, before zoom.
inline constexpr float FLOW_NODE_HEIGHT = 28.0f;
inline constexpr float FLOW_ROW_HEIGHT = 24.0f;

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

// The scope tabs, "All Files" then "Current File", each as wide as its label and its
// padding, inset from the panel content's top left corner; "Current File" goes below the
// other when the content is too narrow for both in a row. The graph shows below them,
// from `bottom` (the header's height below the top when they stand in one row). The frame
// keeps this record for the tabs' drawing, presses and hover, and for the graph's clip.
struct FlowScopeTabs {
  geometry::Rect all_files;
  geometry::Rect current_file;
  float bottom = 0;
};
FlowScopeTabs flow_scope_tabs(geometry::Rect content, const geometry::MeasureText& measure);

// A press at the pointer on the scope tabs: 0 outside them, 1 on the tab already shown,
// 2 when the scope changed (the caller then rebuilds the graph).
int flow_graph_scope_hit(const FlowScopeTabs& tabs, geometry::Point pointer, bool& current_file_only);
// Marks which scope tab the pointer is over.
void flow_graph_scope_hover(FlowGraphPanel& panel, const FlowScopeTabs& tabs, geometry::Point pointer);

// A node's box in pixels.
struct FlowBox {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool shown = false;  // the node has a position
  bool holds(geometry::Point p) const noexcept { return shown && x <= p.x && p.x < x + width && y <= p.y && p.y < y + height; }
};

// Text widths in the interface font (labels) and in the small interface font (rows).
struct FlowTextMeasures {
  geometry::MeasureText label;
  geometry::MeasureText row;
};

// One box per node, containers around their children.
std::vector<FlowBox> flow_node_boxes(const FlowGraph& graph, const FlowGraphPanel& panel, geometry::Rect rect,
                                     const FlowTextMeasures& measures);
// The node under the point: nodes without children first in index order, then the
// containers from the last index down.
std::optional<std::uint64_t> flow_graph_node_at(const FlowGraph& graph, const std::vector<FlowBox>& boxes,
                                                geometry::Point point);

struct FlowCurve {
  geometry::Point start;
  geometry::Point control_start;
  geometry::Point control_end;
  geometry::Point end;
  bool dashed = false;  // conditional plain, jump-and-return and dead-end edges
};
// The curve the drawing uses and the hit tests repeat; an edge whose end has no box gives
// the empty curve.
FlowCurve flow_edge_curve(const FlowGraph& graph, const std::vector<FlowBox>& boxes, const FlowEdge& edge,
                          float zoom);

// A press in the graph area waits: moving FLOW_PAN_THRESHOLD points or more from it turns
// it into a pan, a release before that selects the node that was pressed, or clears the
// selection on empty space.
inline constexpr float FLOW_PAN_THRESHOLD = 5;
// The press makes the node under the pointer the hovered and the pressed node.
void flow_graph_press(FlowGraphPanel& panel, geometry::Point pointer, const std::vector<FlowBox>& boxes);
// Pointer motion in the panel `rect`: a pan moves the view and stays within
// flow_graph_fit's bounds; without a gesture the node under the pointer is the hovered one.
void flow_graph_motion(FlowGraphPanel& panel, geometry::Point pointer, const std::vector<FlowBox>& boxes,
                       geometry::Rect rect);
// The release ends the gesture. After a click on a node that node is selected, and when it
// belongs to a file the application opens it at the node's line (0 for a file node: its
// first line).
std::optional<GotoRequest> flow_graph_release(FlowGraphPanel& panel);
// Keeps the pan within 0.8 × (panel + graph + 16) of the origin on either axis, the graph
// area's height being the panel's less its header.
void flow_graph_fit(FlowGraphPanel& panel, const std::vector<FlowBox>& boxes, geometry::Rect rect);
// The height the panel scrolls over at `zoom`: from the top of the highest node to the
// bottom of the lowest, plus 32.
float flow_graph_content_height(const FlowGraph& graph, float zoom);
// One wheel event with Ctrl, whatever its amount: a step in for an amount above 0, else a
// step out, within 0.25 … 3.
void flow_graph_wheel(FlowGraphPanel& panel, float amount) noexcept;

}  // namespace bh::runner
