/*
 * Turns a laid-out graph into pixel boxes and edge curves, and turns pointer input into changes of
 * the panel's hover, press and pan state. Boxes come first: leaf sizes are measured and scaled,
 * placed from the graph's positions plus the pan, and then containers are wrapped around them. The
 * resulting vector is indexed like the graph's nodes and feeds hit testing, edge curves and the
 * pan limits, so it has to be rebuilt when the graph, zoom or pan changes. A press starts a
 * gesture in the panel, and later motion reads that gesture to choose between waiting, panning and
 * hovering.
 */
#include "ui/flow_graph_layout.h"

#include <algorithm>

namespace bh::ui {

using runner::ChoiceRow;
using runner::FlowEdge;
using runner::FlowEdgeKind;
using runner::FlowGesture;
using runner::FlowGraph;
using runner::FlowGraphPanel;
using runner::FlowNode;
using runner::FlowNodeKind;
using runner::FlowPoint;

namespace {

// One unit of a layout position spans this many pixels at zoom 1, on both axes.
constexpr float UNIT_PIXELS = 120.0f;
constexpr float GRAPH_TOP = 44.0f;
constexpr float GRAPH_LEFT = 16.0f;
constexpr float LABEL_PADDING = 24.0f;
constexpr float ROW_PADDING = 8.0f;
constexpr float MIN_NODE_WIDTH = 80.0f;
constexpr float MAX_NODE_WIDTH = 240.0f;
// These two are added to boxes that are already zoomed, so a container's margin and title room
// stay the same size at every zoom.
constexpr float CONTAINER_MARGIN = 16.0f;
constexpr float CONTAINER_TITLE = 40.0f;
constexpr float TAB_TEXT_PADDING = 28.0f;
constexpr float TAB_HEIGHT = 24.0f;
constexpr float TAB_INSET = 8.0f;
constexpr float TAB_GAP = 4.0f;

bool is_fork(FlowNodeKind kind) noexcept { return kind == FlowNodeKind::fork || kind == FlowNodeKind::fork_backup; }

constexpr float END_SIZE = 16.0f;

// The height of a node without children, before zoom.
float leaf_height(const FlowNode& node) noexcept {
  // This height also serves flow_graph_content_height, so the scroll range and the boxes agree. A
  // fork with 3 rows is 28 + 3 × 24 = 100 high.
  if (node.kind == FlowNodeKind::end) return END_SIZE;
  if (!is_fork(node.kind)) return FLOW_NODE_HEIGHT;
  return FLOW_NODE_HEIGHT + FLOW_ROW_HEIGHT * static_cast<float>(node.rows.size());
}

// Width and height of a node without children, before zoom.
std::pair<float, float> leaf_size(const FlowNode& node, const FlowTextMeasures& measures) {
  switch (node.kind) {
    case FlowNodeKind::file: return {80.0f, leaf_height(node)};
    case FlowNodeKind::decision: return {FLOW_NODE_HEIGHT, leaf_height(node)};
    case FlowNodeKind::end: return {END_SIZE, leaf_height(node)};
    default: break;
  }
  // A label 100 wide gives 124. A fork row 150 wide needs 150 + 8 + 24 = 182 and widens the node
  // to that. The clamp then applies, so a 20 wide label still gets 80 and a very long one stops at
  // 240.
  float width = measures.label(node.label) + LABEL_PADDING;
  if (is_fork(node.kind)) {
    for (const ChoiceRow& row : node.rows) width = std::max(width, measures.row(row.text) + ROW_PADDING + LABEL_PADDING);
  }
  return {std::clamp(width, MIN_NODE_WIDTH, MAX_NODE_WIDTH), leaf_height(node)};
}

// The box around a container's shown children, computed after theirs.
void container_box(const FlowGraph& graph, std::vector<FlowBox>& boxes, std::uint64_t node) {
  // Nesting is as deep as the story's boughs and named forks.
  for (std::uint64_t child : graph.nodes[node].children) {
    // Inner containers are computed first because their rectangles are read in the union below.
    // The recursion ends at nodes without children, so the child links must not form a cycle.
    if (!graph.nodes[child].children.empty()) container_box(graph, boxes, child);
  }
  float left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (std::uint64_t child : graph.nodes[node].children) {
    // A hidden box still has its default rectangle, which would distort the union.
    if (!boxes[child].shown) continue;
    const geometry::Rect& box = boxes[child].rect;
    // The first shown child sets the bounds; starting from the zeros would stretch the box to the
    // origin.
    if (!any) {
      left = box.x, top = box.y, right = box.x + box.width, bottom = box.y + box.height;
      any = true;
      continue;
    }
    left = std::min(left, box.x);
    top = std::min(top, box.y);
    right = std::max(right, box.x + box.width);
    bottom = std::max(bottom, box.y + box.height);
  }
  // With no shown child the container's own box stays hidden too.
  if (!any) return;
  // Children spanning x 100 to 300 and y 50 to 150 give a box at (84, 10), 232 wide and 156 high.
  boxes[node] = FlowBox{{left - CONTAINER_MARGIN, top - CONTAINER_TITLE, right - left + 2 * CONTAINER_MARGIN,
                         bottom - top + CONTAINER_TITLE + CONTAINER_MARGIN},
                        true};
}

geometry::Point right_middle(const geometry::Rect& box) noexcept { return {box.x + box.width, box.y + box.height / 2}; }
geometry::Point left_middle(const geometry::Rect& box) noexcept { return {box.x, box.y + box.height / 2}; }

}  // namespace

FlowScopeTabs flow_scope_tabs(geometry::Rect content, const geometry::MeasureText& measure) {
  const float top = content.y + TAB_INSET;
  const geometry::Rect all{content.x + TAB_INSET, top, measure("All Files") + TAB_TEXT_PADDING, TAB_HEIGHT};
  geometry::Rect current{all.x + all.width + TAB_GAP, top, measure("Current File") + TAB_TEXT_PADDING, TAB_HEIGHT};
  // In content 200 wide starting at 0, tabs 88 and 108 wide would end at 208, past the limit of
  // 192, so the second moves to its own row. The returned bottom follows the second tab, and so
  // grows by 28 in that case.
  if (current.x + current.width > content.x + content.width - TAB_INSET) {
    current.x = all.x;
    current.y = all.y + TAB_HEIGHT + TAB_GAP;
  }
  return {all, current, current.y + TAB_HEIGHT + TAB_GAP};
}

// `current_file_only` is both read and written: it holds the scope in force and changes only when
// the result is 2.
int flow_graph_scope_hit(const FlowScopeTabs& tabs, geometry::Point pointer, bool& current_file_only) {
  bool wants_current = false;
  if (tabs.all_files.contains(pointer.x, pointer.y)) {
    wants_current = false;
  } else if (tabs.current_file.contains(pointer.x, pointer.y)) {
    wants_current = true;
  } else {
    return 0;
  }
  if (wants_current == current_file_only) return 1;
  current_file_only = wants_current;
  return 2;
}

void flow_graph_scope_hover(FlowGraphPanel& panel, const FlowScopeTabs& tabs, geometry::Point pointer) {
  panel.all_files_tab_hovered = tabs.all_files.contains(pointer.x, pointer.y);
  panel.current_file_tab_hovered = tabs.current_file.contains(pointer.x, pointer.y);
}

std::vector<FlowBox> flow_node_boxes(const FlowGraph& graph, const FlowGraphPanel& panel, geometry::Rect rect,
                                     const FlowTextMeasures& measures) {
  std::vector<FlowBox> boxes(graph.nodes.size());
  const float scale = UNIT_PIXELS * panel.zoom;
  const float left = rect.x + GRAPH_LEFT + panel.pan_x;
  const float middle = rect.y + GRAPH_TOP + (rect.height - GRAPH_TOP) / 2 + panel.pan_y;
  // Nodes beyond the end of the positions keep their default, hidden box, while the result still
  // has one entry per node.
  const std::size_t placed = std::min(graph.nodes.size(), graph.positions.size());
  for (std::size_t i = 0; i < placed; ++i) {
    const FlowNode& node = graph.nodes[i];
    if (!node.children.empty()) continue;
    const auto [width, height] = leaf_size(node, measures);
    const FlowPoint position = graph.positions[i];
    const float w = width * panel.zoom;
    const float h = height * panel.zoom;
    // A position gives the left edge in x but the centre in y, so nodes of different heights in
    // one row line up on their middles. At zoom 0.5 a decision at (2, 1) starts 120 right of
    // `left`, and its 14 pixel box starts 53 below `middle`.
    boxes[i] = FlowBox{{left + scale * position.x, middle + scale * position.y - h / 2, w, h}, true};
  }
  for (std::size_t i = 0; i < placed; ++i) {
    // Starting at the parentless containers is enough, since container_box descends into nested
    // ones. This needs the leaf boxes of the loop above to be finished.
    if (!graph.nodes[i].parent && !graph.nodes[i].children.empty()) container_box(graph, boxes, i);
  }
  return boxes;
}

std::optional<std::uint64_t> flow_graph_node_at(const FlowGraph& graph, const std::vector<FlowBox>& boxes,
                                                geometry::Point point) {
  const std::size_t count = std::min(graph.nodes.size(), boxes.size());
  // A container's box covers its children, so asking it first would hide them from the pointer.
  for (std::size_t i = 0; i < count; ++i) {
    if (graph.nodes[i].children.empty() && boxes[i].holds(point)) return i;
  }
  for (std::size_t i = count; i-- > 0;) {
    if (!graph.nodes[i].children.empty() && boxes[i].holds(point)) return i;
  }
  return std::nullopt;
}

FlowCurve flow_edge_curve(const FlowGraph& graph, const std::vector<FlowBox>& boxes, const FlowEdge& edge,
                          float zoom) {
  FlowCurve curve;
  if (edge.from >= boxes.size() || edge.to >= boxes.size()) return curve;
  const geometry::Rect& from = boxes[edge.from].rect;
  curve.start = right_middle(from);
  // A choice on a container has no visible row to start from, so it keeps the middle of the right
  // side.
  if (edge.kind == FlowEdgeKind::choice && edge.choice && graph.nodes[edge.from].children.empty()) {
    // At zoom 1, choice 2 starts 28 + 48 + 12 = 88 below the node's top, the middle of the third
    // row. The row drawing uses the same heights, so they have to change together.
    curve.start.y = from.y + (FLOW_NODE_HEIGHT + FLOW_ROW_HEIGHT * static_cast<float>(*edge.choice) + FLOW_ROW_HEIGHT / 2) * zoom;
  }
  curve.end = left_middle(boxes[edge.to].rect);
  // The signed distance: an edge back to a node on its left gets the smallest pull, so it
  // leaves rightwards and arrives from the left in a tight loop instead of a wide swing.
  const float pull = std::max(30.0f, 0.4f * (curve.end.x - curve.start.x));
  // The control points keep the y of their ends, so the curve leaves and arrives horizontally.
  // From x 100 to x 300 the pull is 80, putting them at 180 and 220.
  curve.control_start = {curve.start.x + pull, curve.start.y};
  curve.control_end = {curve.end.x - pull, curve.end.y};
  const bool conditional = edge.kind == FlowEdgeKind::plain && edge.label && !edge.label->empty();
  curve.dashed = conditional || edge.kind == FlowEdgeKind::backup || edge.kind == FlowEdgeKind::end;
  return curve;
}

void flow_graph_press(FlowGraphPanel& panel, geometry::Point pointer, const std::vector<FlowBox>& boxes) {
  panel.gesture_origin = pointer;
  panel.gesture_current = pointer;
  panel.gesture = FlowGesture::select;
  panel.hovered = panel.graph ? flow_graph_node_at(*panel.graph, boxes, pointer) : std::nullopt;
  panel.pressed = panel.hovered;
}

void flow_graph_motion(FlowGraphPanel& panel, geometry::Point pointer, const std::vector<FlowBox>& boxes,
                       geometry::Rect rect) {
  switch (panel.gesture) {
    case FlowGesture::select: {
      const float dx = pointer.x - panel.gesture_origin.x, dy = pointer.y - panel.gesture_origin.y;
      // Squares are compared, which avoids a root: a move of (3, 4) gives 25 and reaches the
      // threshold of 5. Below it, `gesture_current` is left at the press point.
      if (dx * dx + dy * dy < FLOW_PAN_THRESHOLD * FLOW_PAN_THRESHOLD) return;
      // The press becomes a pan from here on; the node it pressed is forgotten.
      panel.gesture = FlowGesture::pan;
      panel.pressed.reset();
      break;
    }
    case FlowGesture::pan:
      // The pan adds the step since the last motion. The move that crossed the threshold is not
      // added, so the graph does not jump when panning begins.
      panel.pan_x += pointer.x - panel.gesture_current.x;
      panel.pan_y += pointer.y - panel.gesture_current.y;
      // The boxes predate this step, which does no harm: the fit uses their total width and
      // height, and panning leaves those unchanged.
      flow_graph_fit(panel, boxes, rect);
      break;
    case FlowGesture::none:
      panel.hovered = panel.graph ? flow_graph_node_at(*panel.graph, boxes, pointer) : std::nullopt;
      break;
  }
  panel.gesture_current = pointer;
}

void flow_graph_fit(FlowGraphPanel& panel, const std::vector<FlowBox>& boxes, geometry::Rect rect) {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (const FlowBox& shown : boxes) {
    if (!shown.shown) continue;
    const geometry::Rect& box = shown.rect;
    left = any ? std::min(left, box.x) : box.x;
    top = any ? std::min(top, box.y) : box.y;
    right = any ? std::max(right, box.x + box.width) : box.x + box.width;
    bottom = any ? std::max(bottom, box.y + box.height) : box.y + box.height;
    any = true;
  }
  if (!any) return;
  // A panel 300 wide with a graph 484 wide allows 0.8 × 800 = 640 pixels of pan to either side.
  const float limit_x = 0.8f * (rect.width + (right - left) + 16);
  const float limit_y = 0.8f * (rect.height - GRAPH_TOP + (bottom - top) + 16);
  panel.pan_x = std::clamp(panel.pan_x, -limit_x, limit_x);
  panel.pan_y = std::clamp(panel.pan_y, -limit_y, limit_y);
}

float flow_graph_content_height(const FlowGraph& graph, float zoom) {
  const std::size_t placed = std::min(graph.nodes.size(), graph.positions.size());
  if (placed == 0) return 0;
  const float s = UNIT_PIXELS * zoom;
  float top = 0, bottom = 0;
  for (std::size_t i = 0; i < placed; ++i) {
    const float height = leaf_height(graph.nodes[i]);
    // Neither the pan nor the panel enters here, so panning leaves the scroll height alone. Two
    // decisions at y -1 and 1 at zoom 1 reach from -134 to 134, which gives 268 + 32 = 300.
    const float middle = s * graph.positions[i].y;
    const float node_top = middle - zoom * height / 2, node_bottom = middle + zoom * height / 2;
    top = i == 0 ? node_top : std::min(top, node_top);
    bottom = i == 0 ? node_bottom : std::max(bottom, node_bottom);
  }
  return bottom - top + 32;
}

}  // namespace bh::ui
