#pragma once
// The flow graph's geometry, in the panel rectangle, for its drawing and its pointer:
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
#include <optional>
#include <vector>

#include "geometry/geometry.h"
#include "runner/flow_graph.h"
#include "runner/flow_graph_panel.h"

namespace bh::ui {

// A node's label band and each of a fork's choice rows, before zoom.
inline constexpr float FLOW_NODE_HEIGHT = 28.0f;
inline constexpr float FLOW_ROW_HEIGHT = 24.0f;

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
void flow_graph_scope_hover(runner::FlowGraphPanel& panel, const FlowScopeTabs& tabs, geometry::Point pointer);

// A node's box in pixels; a node without a position has none shown.
struct FlowBox {
  geometry::Rect rect;
  bool shown = false;
  bool holds(geometry::Point p) const noexcept { return shown && rect.contains(p.x, p.y); }
};

// Text widths in the interface font (labels) and in the small interface font (rows).
struct FlowTextMeasures {
  geometry::MeasureText label;
  geometry::MeasureText row;
};

// One box per node, containers around their children.
std::vector<FlowBox> flow_node_boxes(const runner::FlowGraph& graph, const runner::FlowGraphPanel& panel,
                                     geometry::Rect rect, const FlowTextMeasures& measures);
// The node under the point: nodes without children first in index order, then the
// containers from the last index down.
std::optional<std::uint64_t> flow_graph_node_at(const runner::FlowGraph& graph, const std::vector<FlowBox>& boxes,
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
FlowCurve flow_edge_curve(const runner::FlowGraph& graph, const std::vector<FlowBox>& boxes,
                          const runner::FlowEdge& edge, float zoom);

// A press in the graph area waits: moving FLOW_PAN_THRESHOLD points or more from it turns
// it into a pan, a release (runner::flow_graph_release) before that selects the node that
// was pressed, or clears the selection on empty space.
inline constexpr float FLOW_PAN_THRESHOLD = 5;
// The press makes the node under the pointer the hovered and the pressed node.
void flow_graph_press(runner::FlowGraphPanel& panel, geometry::Point pointer, const std::vector<FlowBox>& boxes);
// Pointer motion in the panel `rect`: a pan moves the view and stays within
// flow_graph_fit's bounds; without a gesture the node under the pointer is the hovered one.
void flow_graph_motion(runner::FlowGraphPanel& panel, geometry::Point pointer, const std::vector<FlowBox>& boxes,
                       geometry::Rect rect);
// Keeps the pan within 0.8 × (panel + graph + 16) of the origin on either axis, the graph
// area's height being the panel's less its header.
void flow_graph_fit(runner::FlowGraphPanel& panel, const std::vector<FlowBox>& boxes, geometry::Rect rect);
// The height the panel scrolls over at `zoom`: from the top of the highest node to the
// bottom of the lowest, plus 32.
float flow_graph_content_height(const runner::FlowGraph& graph, float zoom);

}  // namespace bh::ui
