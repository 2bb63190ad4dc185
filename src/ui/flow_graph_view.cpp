// The Flow graph view: the scope buttons, then the graph zoomed and panned: file and
// group boxes, the curved edges with their condition labels, and the bough, decision and
// end nodes. Nodes and edges wholly outside the panel are skipped; below zoom 0.6 no text
// is drawn, which keeps a large graph cheap.

#include <algorithm>
#include <cmath>

#include "ui/right_panel.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;
constexpr std::uint8_t SMALL = render::SLOT_UI_SMALL;
constexpr float NOTE_INSET = 8.0f;

using runner::FlowEdgeKind;
using runner::FlowNodeKind;

// The rectangle in which drawing can show, in panel pixels. Boxes that merely touch its border
// count as overlapping, so culling errs towards drawing.
struct Visible {
  float left, top, right, bottom;
  bool overlaps(float x, float y, float w, float h) const noexcept {
    return x + w >= left && x <= right && y + h >= top && y <= bottom;
  }
};

struct NodeColors {
  render::Color fill;
  render::Color border;
};

NodeColors node_colors(const DrawContext& ctx, FlowNodeKind kind) {
  // Fill and border share one theme colour and differ in opacity, so a kind is told apart by hue.
  // Files and end nodes leave the switch and take the neutral panel border colour.
  auto pair = [&](ThemeColor slot) { return NodeColors{ctx.color(slot, 0.2f), ctx.color(slot, 0.6f)}; };
  switch (kind) {
    case FlowNodeKind::bough: return pair(ThemeColor::syntax_bough);
    case FlowNodeKind::fork:
    case FlowNodeKind::decision: return pair(ThemeColor::syntax_keyword);
    case FlowNodeKind::fork_backup: return pair(ThemeColor::syntax_string);
    case FlowNodeKind::end:
    case FlowNodeKind::file: break;
  }
  return {ctx.color(ThemeColor::panel_border, 0.6f), ctx.color(ThemeColor::panel_border)};
}

void draw_scope_buttons(const DrawContext& ctx, const runner::FlowGraphPanel& panel,
                          const FlowScopeTabs& tabs) {
  auto spec = [&](std::string_view label, bool in_force, bool hovered) {
    // The scope in force keeps its primary look under the pointer; hover shows on the other tab,
    // the one a press would switch to.
    return ButtonSpec{label, {}, 0.4f, in_force ? ButtonStyle::primary : ButtonStyle::plain,
                      !in_force && hovered ? ButtonState::hovered : ButtonState::normal};
  };
  const geometry::Rect &all = tabs.all_files, &current = tabs.current_file;
  draw_button(ctx, all.x, all.y, all.width, all.height,
                     spec("All Files", !panel.current_file_only, panel.all_files_tab_hovered));
  return draw_button(ctx, current.x, current.y, current.width, current.height,
                     spec("Current File", panel.current_file_only, panel.current_file_tab_hovered));
}

// The cubic curve's point at its halfway parameter, where the weights are 1/8, 3/8, 3/8 and 1/8.
// With x values 0, 40, 60 and 100 this is 15 + 22.5 + 12.5 = 50. Edge labels are placed from it.
geometry::Point mid_point(const geometry::Point& p0, const geometry::Point& p1, const geometry::Point& p2,
                        const geometry::Point& p3) {
  return {0.125f * p0.x + 0.375f * p1.x + 0.375f * p2.x + 0.125f * p3.x,
          0.125f * p0.y + 0.375f * p1.y + 0.375f * p2.y + 0.125f * p3.y};
}

void draw_edges(const DrawContext& ctx, const runner::FlowGraph& graph, const std::vector<FlowBox>& boxes,
                  float zoom, const Visible& visible) {
  const bool texts = zoom >= runner::FLOW_TITLE_MIN_ZOOM;
  for (const runner::FlowEdge& edge : graph.edges) {
    if (edge.from >= boxes.size() || edge.to >= boxes.size()) continue;
    // Both ends need a shown box, since a hidden one has a default rectangle and the curve would
    // run to a place where no node stands.
    if (!boxes[edge.from].shown || !boxes[edge.to].shown) continue;
    const FlowCurve curve = flow_edge_curve(graph, boxes, edge, zoom);
    const geometry::Point &p0 = curve.start, &p1 = curve.control_start, &p2 = curve.control_end, &p3 = curve.end;
    // The curve stays within the box of its four points.
    const float left = std::min({p0.x, p1.x, p2.x, p3.x}), right = std::max({p0.x, p1.x, p2.x, p3.x});
    // The control points share the y of their ends, so two values bound the height. The width
    // needs all four: an edge back from x 300 to x 100 has control points at 330 and 70, outside
    // its ends.
    const float top = std::min(p0.y, p3.y), bottom = std::max(p0.y, p3.y);
    if (!visible.overlaps(left, top, right - left, bottom - top)) continue;
    const geometry::Point a{p0.x, p0.y}, b{p1.x, p1.y}, c{p2.x, p2.y}, e{p3.x, p3.y};
    render::Color color = ctx.color(ThemeColor::panel_border);
    switch (edge.kind) {
      case FlowEdgeKind::plain:
        // A plain edge is dashed when it has a condition label, and is then also fainter than an
        // unconditional one.
        if (curve.dashed) color = ctx.color(ThemeColor::panel_border, 0.6f);
        break;
      case FlowEdgeKind::choice: color = ctx.color(ThemeColor::syntax_keyword); break;
      case FlowEdgeKind::backup: color = ctx.color(ThemeColor::syntax_string, 0.6f); break;
      case FlowEdgeKind::end: color = ctx.color(ThemeColor::panel_border, 0.2f); break;
    }
    if (curve.dashed) {
      draw_dashed_curve(ctx, a, b, c, e, color);
    } else {
      draw_curve(ctx, a, b, c, e, color);
    }
    // The label is centred on the curve's midpoint, then moved 4 pixels right and 4 up.
    if (texts && edge.label && !edge.label->empty()) {
      const geometry::Point m = mid_point(p0, p1, p2, p3);
      draw_text_run(ctx, SMALL, *edge.label, m.x - text_width(ctx, SMALL, *edge.label) / 2 + 4, m.y - 4,
                           ctx.color(ThemeColor::editor_text, 0.4f));
    }
  }
}

void draw_leaf(const DrawContext& ctx, const runner::FlowGraphPanel& panel, const runner::FlowNode& node,
                 std::size_t index, const geometry::Rect& box) {
  const float x = box.x, y = box.y, w = box.width, h = box.height, z = panel.zoom;
  // An empty selection or hover compares unequal to every index, so no separate check is needed.
  const bool selected = panel.selected == index;
  const bool hovered = panel.hovered == index;
  const bool texts = z >= runner::FLOW_TITLE_MIN_ZOOM;
  NodeColors colors = node_colors(ctx, node.kind);
  // Selection wins over hover. A selected node keeps the fill of its kind and takes the accent
  // border, while a merely hovered one has both colours replaced.
  if (hovered && !selected) {
    colors = {ctx.color(ThemeColor::controls_bg_hover, 0.2f), ctx.color(ThemeColor::controls_border_hover)};
  } else if (selected) {
    colors.border = ctx.color(ThemeColor::controls_accent);
  }
  // Rounding keeps the stroke at whole pixels: 1.65 becomes 2 for a hovered or selected node, and
  // others get 1.
  const float stroke = std::round(std::max(1.0f, hovered || selected ? 1.65f : 1.0f));
  const render::Color shadow = ctx.color(ThemeColor::editor_bg, 0.1f);
  const render::Color focus = ctx.color(ThemeColor::controls_focus_ring);
  const render::Color text = ctx.color(ThemeColor::editor_text);
  const float cx = x + w / 2, cy = y + h / 2;
  switch (node.kind) {
    case FlowNodeKind::decision: {
      soft_shadow(ctx, x - 4, y - 4, w + 8, h + 8, 4, 4, 0.05f, shadow);
      if (selected) {
        // The focus ring is the diamond with its corners moved 2 pixels outwards. The modulo in
        // the loop joins the last corner to the first.
        const geometry::Point ring[4] = {{cx, y - 2}, {x + w + 2, cy}, {cx, y + h + 2}, {x - 2, cy}};
        for (int i = 0; i < 4; ++i) {
          const geometry::Point& p = ring[i];
          const geometry::Point& q = ring[(i + 1) % 4];
          draw_segment(ctx, p.x, p.y, q.x, q.y, 2.5f, 0.18f, focus);
        }
      }
      // The fill is a rounded square, not a diamond: for a 28 pixel box the inset is 0.3 × 14 =
      // 4.2, which leaves a square of 19.6. The four segments below then draw the diamond's edges.
      const float inset = 0.3f * std::max(w / 2, h / 2);
      fill_rounded(ctx, x + inset, y + inset, w - 2 * inset, h - 2 * inset, 4, 0.2f, colors.fill);
      const geometry::Point diamond[4] = {{cx, y}, {x + w, cy}, {cx, y + h}, {x, cy}};
      for (int i = 0; i < 4; ++i) {
        const geometry::Point& p = diamond[i];
        const geometry::Point& q = diamond[(i + 1) % 4];
        draw_segment(ctx, p.x, p.y, q.x, q.y, 1.5f, 0.22f, colors.border);
      }
      if (texts) {
        draw_text_run(ctx, UI, "?", cx - text_width(ctx, UI, "?") / 2, cy - ctx.line_height(UI) / 2, text);
      }
      return;
    }
    case FlowNodeKind::end: {
      // Half the height as radius makes the square end box a disc: 16 pixels at zoom 1 gives 8.
      // Large zooms stop at a radius of 255.
      const float r = std::min(255.0f, std::round(h / 2));
      soft_shadow(ctx, x - 4, y - 4, w + 8, h + 8, r, 4, 0.05f, shadow);
      if (selected) fill_rounded(ctx, x - 2, y - 2, w + 4, h + 4, h / 2 + 2, 0.18f, focus);
      fill_rounded(ctx, x, y, w, h, r, 0.2f, colors.fill);
      outline_rounded(ctx, x, y, w, h, r, 0.25f, colors.border, stroke);
      if (texts) {
        draw_text_run(ctx, SMALL, node.label, cx - text_width(ctx, SMALL, node.label) / 2, y + h + 4,
                             ctx.color(ThemeColor::editor_text, 0.4f));
      }
      return;
    }
    // Boughs, both fork kinds and files without children share the rounded box below.
    default: break;
  }
  soft_shadow(ctx, x - 4, y - 4, w + 8, h + 8, 6, 4, 0.05f, shadow);
  if (selected) fill_rounded(ctx, x - 2, y - 2, w + 4, h + 4, 8, 0.18f, focus);
  fill_rounded(ctx, x, y, w, h, 6, 0.2f, colors.fill);
  // A second outline one pixel further out gives this kind a double border.
  if (node.kind == FlowNodeKind::fork_backup) {
    outline_rounded(ctx, x - 1, y - 1, w + 2, h + 2, 7, 0.24f, ctx.color(ThemeColor::syntax_string, 0.4f));
  }
  outline_rounded(ctx, x, y, w, h, 6, 0.25f, colors.border, stroke);
  const bool with_rows = node.kind != FlowNodeKind::bough;
  // A bough centres its label in the full height. The other kinds centre it in the top band, with
  // rows starting right beneath, as leaf_height and flow_edge_curve assume.
  const float band = with_rows ? FLOW_NODE_HEIGHT * z : h;
  if (texts) {
    draw_text_run(ctx, UI, node.label, cx - text_width(ctx, UI, node.label) / 2,
                         y + (band - ctx.line_height(UI)) / 2, text);
    if (with_rows && !node.rows.empty()) {
      draw_segment(ctx, x + 4, y + band, x + w - 4, y + band, 1, 0.25f, with_alpha(colors.border, 0.4f));
    }
  }
  if (!with_rows) return;
  const float row_height = FLOW_ROW_HEIGHT * z, l3 = ctx.line_height(SMALL);
  for (std::size_t i = 0; i < node.rows.size(); ++i) {
    // At zoom 1 with the node's top at 100, row 2 starts at 100 + 28 + 48 = 176, and its choice
    // edge leaves at 188, the row's middle.
    const float top = y + band + row_height * static_cast<float>(i);
    if (i % 2 == 1) {
      // The last row's stripe takes the node's own corner radius, so it does not stick out of the
      // rounded bottom.
      const float radius = i + 1 == node.rows.size() ? 6 : 0;
      fill_rounded(ctx, x, top, w, row_height, radius, 0.21f, ctx.color(ThemeColor::controls_bg_hover, 0.2f));
    }
    // Skipping just the text leaves the stripes of later rows visible at low zoom.
    if (!texts) continue;
    float tx = x + 8;
    const float ty = top + (row_height - l3) / 2;
    if (node.rows[i].unique) {
      draw_text_run(ctx, SMALL, "* ", tx, ty, ctx.color(ThemeColor::editor_text, 0.4f));
      // The row's text starts after the mark, so the mark's measured width has to be added first.
      tx += text_width(ctx, SMALL, "* ");
    }
    draw_text_run(ctx, SMALL, node.rows[i].text, tx, ty, text);
  }
}

// The graph, culled to what shows between the scope tabs (above `top`) and the bottom.
void draw_graph(const DrawContext& ctx, const runner::FlowGraphPanel& panel, const runner::FlowGraph& graph,
                  const geometry::Rect& content, float top, const std::vector<FlowBox>& boxes) {
  const auto x = content.x, y = content.y;
  const auto w = content.width, h = content.height;
  const Visible visible{x, top, x + w, y + h};

  // The group boxes, files first; they are few and drawn whole when they reach in.
  std::vector<float> bx(boxes.size()), by(boxes.size()), bw(boxes.size()), bh(boxes.size());
  // Boxes and nodes are indexed together from here on, so both must have the same length;
  // draw_flow_graph_view checks this before calling.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    bx[i] = boxes[i].rect.x;
    by[i] = boxes[i].rect.y;
    bw[i] = boxes[i].rect.width;
    bh[i] = boxes[i].rect.height;
  }
  const NodeBoxes spans{bx, by, bw, bh};
  const GroupBoxColors colors{ctx.color(ThemeColor::panel_bg, 0.2f), ctx.color(ThemeColor::controls_border, 0.4f),
                              ctx.color(ThemeColor::editor_text, 0.4f), ctx.color(ThemeColor::editor_text)};
  const bool titles = panel.zoom >= runner::FLOW_TITLE_MIN_ZOOM;
  // The first pass takes files and the second the other containers, so a group inside a file is
  // painted over the file's box and not under it.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const runner::FlowNode& node = graph.nodes[i];
      if (node.children.empty() || !boxes[i].shown) continue;
      if ((node.kind == FlowNodeKind::file) != (pass == 0)) continue;
      if (!visible.overlaps(bx[i], by[i], bw[i], bh[i])) continue;
      draw_group_box(ctx, panel.hovered, panel.selected, i, node.label, static_cast<std::uint8_t>(node.kind),
                            spans, colors, titles);
    }
  }
  // Edges come after the group boxes and before the leaves: group fills do not cover them, and the
  // nodes cover their ends.
  draw_edges(ctx, graph, boxes, panel.zoom, visible);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const runner::FlowNode& node = graph.nodes[i];
    if (!node.children.empty() || !boxes[i].shown) continue;
    // The test box below is wider than the node by 8 on three sides and by 20 at the bottom, so a
    // node just outside the panel is still drawn while its shadow or label may reach in.
    const geometry::Rect& box = boxes[i].rect;
    // The end node's label hangs below it.
    if (!visible.overlaps(box.x - 8, box.y - 8, box.width + 16, box.height + 28)) continue;
    draw_leaf(ctx, panel, node, i, box);
  }
}

}  // namespace

FlowScopeTabs flow_scope_layout(const DrawContext& ctx, const geometry::Rect& content) {
  // Tab widths are measured in the font the buttons are drawn with, so the labels fit their
  // rectangles.
  return flow_scope_tabs(content, [&ctx](std::string_view text) { return text_width(ctx, UI, text); });
}

FlowGraphLayout flow_graph_layout(const DrawContext& ctx, const runner::FlowGraphPanel& panel,
                                  const geometry::Rect& content, float scroll) {
  FlowGraphLayout layout;
  // Scrolling moves the whole area up, and the boxes follow because they are placed from it. The
  // area is set even without a graph, when the boxes stay empty.
  layout.area = {content.x, content.y - scroll, content.width, content.height};
  if (panel.graph == nullptr) return layout;
  const FlowTextMeasures measures{[&](std::string_view text) { return text_width(ctx, UI, text); },
                                          [&](std::string_view text) { return text_width(ctx, SMALL, text); }};
  layout.boxes = flow_node_boxes(*panel.graph, panel, layout.area, measures);
  return layout;
}

float draw_flow_graph_view(const DrawContext& ctx, const runner::FlowGraphPanel& panel,
                                   const FlowScopeTabs& scope, const FlowGraphLayout& layout,
                                   const geometry::Rect& content) {
  // The buttons are drawn before the graph is checked, so the scope can be switched while there is
  // none.
  draw_scope_buttons(ctx, panel, scope);
  const runner::FlowGraph* graph = panel.graph;
  if (graph == nullptr) return 0.0f;
  // The boxes were laid out for this graph; a layout of another (none yet) draws nothing.
  if (!graph->nodes.empty() && layout.boxes.size() == graph->nodes.size()) {
    // The clip starts below the tabs, so a panned or scrolled graph cannot paint over them.
    draw_within(ctx, content_below(content, scope.bottom),
                       [&] { return draw_graph(ctx, panel, *graph, content, scope.bottom, layout.boxes); });
  }
  // The note on files left out stands in the panel's bottom-left corner, over the graph,
  // and is drawn whether or not anything else of the graph is.
  if (const std::string note = runner::flow_unread_note(*graph); !note.empty()) {
    // This uses the unscrolled content rectangle, so the note stays in place while the graph
    // moves.
    const float y = content.y + content.height - ctx.line_height(SMALL) - NOTE_INSET;
    draw_text_run(ctx, SMALL, note, content.x + NOTE_INSET, y, ctx.color(ThemeColor::editor_text, 0.6f));
  }
  if (graph->nodes.empty()) return 0.0f;
  // The height handed back follows the zoom but not the scroll or the pan, so moving the view does
  // not alter it.
  return flow_graph_content_height(*graph, panel.zoom);
}

}  // namespace bh::ui
