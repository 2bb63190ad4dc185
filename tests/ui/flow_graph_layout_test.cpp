// The flow graph view's geometry: scope tabs, node boxes, edges and the pointer over them.

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/symbol_index.h"
#include "runner/flow_graph_panel.h"
#include "runner/runner_fixture.h"
#include "ui/flow_graph_layout.h"

namespace bh::ui {
namespace flow_graph_layout_test {

using namespace bh::runner;
using runner::test::assemble_from_files;
using runner::test::StoryFolder;

// Stands in for font measuring so widths can be worked out by hand: "All Files" is 9 bytes, so 72
// points, and its tab is 100 wide, leaving 28 around the text. "Current File" gives 96 + 28 = 124.
float eight_per_byte(std::string_view text) { return 8.0f * static_cast<float>(text.size()); }

TEST(FlowGraphLayout, ScopeTabs) {
  // "All Files" spans 8..108, "Current File" 112..236, both 8..32 high.
  struct Case {
    geometry::Point pointer;
    int result;
    bool current_file_only;
  };
  // A hit gives 0 for no tab, 1 for the tab that is already active and 2 when the choice changes.
  // The points at y 32 and x 236 lie exactly on a tab's far edges and miss, while x 8 and y 8 on
  // the near edges hit.
  const Case cases[] = {
      {{50, 20}, 1, false}, {{150, 20}, 2, true}, {{235, 8}, 1, true},   {{110, 20}, 0, true},
      {{50, 32}, 0, true},  {{8, 31}, 2, false},  {{236, 20}, 0, false},
  };
  // Declared outside the loop because each case starts from the scope the one before it left: the
  // third case gives 1 only because the second switched to the current file. Reordering the cases
  // changes their results.
  bool current_file_only = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pointer.x << "," << c.pointer.y);
    EXPECT_EQ(c.result, flow_graph_scope_hit(flow_scope_tabs({0, 0, 600, 400}, eight_per_byte), c.pointer, current_file_only));
    EXPECT_EQ(c.current_file_only, current_file_only);
  }
}

// Builds a real graph from one story file: A leads to B, and B holds a fork with two choices, one
// of which leads back to A. That gives the tests a plain node, a fork with rows and a container,
// all inside a file node.
class FlowGraphLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index.index_file(folder.write("main.vesk", "=== A {\n    => B\n}\n=== B {\n    fork ask {\n        ~ \"Go on\" {\n"
                                               "            fin\n        }\n        ~ \"A much longer choice text\" {\n"
                                               "            => A\n        }\n    }\n}\n"));
    assemble_from_files(graph, *flow_graph_files(index, panel, std::nullopt).paths);
    show_flow_graph(panel, graph);
  }
  // Worked out afresh from the panel's present zoom and pan, so a test that changes those must
  // call this again. The boxes run parallel to graph.nodes, which lets node() index them.
  std::vector<FlowBox> boxes() const { return flow_node_boxes(graph, panel, rect, {eight_per_byte, eight_per_byte}); }
  // An unknown id fails the test without stopping it, and the caller carries on with index 0; any
  // failures after that one may only follow from it.
  std::uint64_t node(std::string_view id) const {
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      if (graph.nodes[i].id == id) return i;
    }
    ADD_FAILURE() << "no node " << id;
    return 0;
  }

  StoryFolder folder;
  analysis::SymbolIndex index{io::system_io()};
  // The panel can point at the graph, so the graph is declared first and destroyed after it.
  FlowGraph graph;
  FlowGraphPanel panel;
  geometry::Rect rect{0, 0, 800, 600};
};

TEST_F(FlowGraphLayoutTest, BoxesFollowPositionsZoomAndPan) {
  const std::vector<FlowBox> all = boxes();
  const FlowPoint a = graph.positions[node("A")];
  const FlowBox& box = all[node("A")];
  // One unit of position is 120 points at zoom 1, counted from a left inset of 16.
  EXPECT_FLOAT_EQ(16 + 120 * a.x, box.rect.x);
  // Position 0 is the middle of the area below the top 44 points: 44 + (600 - 44) / 2 = 322. Half
  // the box's 28 points is then taken off to reach its top.
  EXPECT_FLOAT_EQ(44 + 278 + 120 * a.y - 14, box.rect.y);
  EXPECT_FLOAT_EQ(80, box.rect.width);  // "A" + 24, clamped
  EXPECT_FLOAT_EQ(28, box.rect.height);
  // The fork: its longest row (27 bytes) + 8 + 24 wide, clamped; 24 taller per row.
  EXPECT_FLOAT_EQ(240, all[node("B.ask")].rect.width);
  // A 28 point header and two rows of 24 make 76. The width above would be 27 * 8 + 8 + 24 = 248,
  // which is cut to 240.
  EXPECT_FLOAT_EQ(76, all[node("B.ask")].rect.height);
  // B holds the fork: its box grows around it.
  const FlowBox& fork = all[node("B.ask")];
  const FlowBox& bough = all[node("B")];
  // The container leaves 16 points at the left, right and bottom of its child and 40 at the top,
  // hence 32 more in width and 56 more in height.
  EXPECT_FLOAT_EQ(fork.rect.x - 16, bough.rect.x);
  EXPECT_FLOAT_EQ(fork.rect.y - 40, bough.rect.y);
  EXPECT_FLOAT_EQ(fork.rect.width + 32, bough.rect.width);
  EXPECT_FLOAT_EQ(fork.rect.height + 56, bough.rect.height);

  // Zoom scales the spacing and the box sizes (120 to 60, 80 to 40, half height 14 to 7), but not
  // the insets, the middle line or the pan, which stay in screen points.
  panel.zoom = 0.5f;
  panel.pan_x = 10;
  panel.pan_y = -20;
  const FlowBox zoomed = boxes()[node("A")];
  EXPECT_FLOAT_EQ(16 + 10 + 60 * a.x, zoomed.rect.x);
  EXPECT_FLOAT_EQ(44 + 278 - 20 + 60 * a.y - 7, zoomed.rect.y);
  EXPECT_FLOAT_EQ(40, zoomed.rect.width);
}

TEST_F(FlowGraphLayoutTest, PressAndReleaseSelectAndOpen) {
  const std::vector<FlowBox> all = boxes();
  const FlowBox& a = all[node("A")];
  const FlowBox& file = all[node("__file_0")];
  // A's box lies within the file's box, so this point is in both and the inner node must win. The
  // file itself is found only where no child covers it, as near its corner.
  EXPECT_EQ(node("A"), flow_graph_node_at(graph, all, {a.rect.x + 1, a.rect.y + 1}));
  EXPECT_EQ(node("__file_0"), flow_graph_node_at(graph, all, {file.rect.x + 2, file.rect.y + 2}));
  EXPECT_FALSE(flow_graph_node_at(graph, all, {file.rect.x - 1, file.rect.y}));

  // With no motion between them, the press and release form a click: the release selects the node
  // and returns the place to open. The line counts from 1, as A is declared on the file's first
  // line.
  flow_graph_press(panel, {a.rect.x + 1, a.rect.y + 1}, all);
  EXPECT_EQ(node("A"), panel.hovered);
  auto opened = flow_graph_release(panel);
  EXPECT_EQ(node("A"), panel.selected);
  ASSERT_TRUE(opened);
  EXPECT_EQ(folder.path("main.vesk"), opened->file);
  EXPECT_EQ(1u, opened->line);
}

TEST(FlowGraphLayout, FourPointsClickFivePointsPan) {
  FlowGraph graph;
  graph.nodes.resize(1);
  graph.nodes[0].file = "/p/a.vesk";
  graph.nodes[0].line = 12;
  FlowGraphPanel panel;
  panel.graph = &graph;
  // The boxes are given by hand, so this graph needs no positions, only the file and line that a
  // click returns.
  const std::vector<FlowBox> boxes{{{100, 100, 80, 28}, true}};
  const geometry::Rect rect{0, 0, 600, 500};

  flow_graph_press(panel, {110, 110}, boxes);
  flow_graph_motion(panel, {114, 110}, boxes, rect);
  const auto opened = flow_graph_release(panel);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->file, "/p/a.vesk");
  EXPECT_EQ(opened->line, 12u);
  EXPECT_EQ(panel.selected, 0u);
  EXPECT_FLOAT_EQ(panel.pan_x, 0);

  flow_graph_press(panel, {110, 110}, boxes);
  // The distance is taken along the straight line: 3 across and 4 down make 5, although neither
  // axis alone goes past 4. This motion only starts the pan; the offset is counted from here, so
  // the next one gives 143 - 113 = 30 and 124 - 114 = 10.
  flow_graph_motion(panel, {113, 114}, boxes, rect);  // 5 points away: a pan from here
  flow_graph_motion(panel, {143, 124}, boxes, rect);
  EXPECT_FALSE(flow_graph_release(panel).has_value());
  EXPECT_FLOAT_EQ(panel.pan_x, 30);
  EXPECT_FLOAT_EQ(panel.pan_y, 10);

  flow_graph_press(panel, {400, 400}, boxes);  // empty space deselects
  (void)flow_graph_release(panel);
  EXPECT_FALSE(panel.selected.has_value());

  flow_graph_press(panel, {400, 400}, boxes);
  // Twenty points are enough to turn the press into a pan, so the next motion is a real drag of
  // 4600 points.
  flow_graph_motion(panel, {400, 420}, boxes, rect);
  flow_graph_motion(panel, {5000, 420}, boxes, rect);  // the pan is held near the graph
  // The limit is 0.8 * 696 = 556.8, where 600 is the view's width and 80 the box's.
  EXPECT_FLOAT_EQ(panel.pan_x, 0.8f * (600 + 80 + 16));
}


TEST(FlowGraphLayout, EdgeCurves) {
  // Node 0 is a fork with two rows at (100, 100) 80 wide; node 1 a bough 300 to its right,
  // node 2 a bough far to its left; node 3 a file holding node 4.
  FlowGraph graph;
  graph.nodes.resize(5);
  graph.nodes[0].kind = FlowNodeKind::fork;
  graph.nodes[0].rows.resize(2);
  graph.nodes[3].kind = FlowNodeKind::file;
  graph.nodes[3].children = {4};
  graph.nodes[4].parent = 3;
  // Parallel to graph.nodes: an edge's from and to index both lists.
  const std::vector<FlowBox> boxes = {
      {{100, 100, 80, 76}, true}, {{480, 300, 80, 28}, true}, {{-400, 0, 80, 28}, true},
      {{600, 0, 200, 100}, true}, {{616, 40, 80, 28}, true},
  };
  struct Case {
    const char* what;
    FlowEdge edge;
    geometry::Point start;
    // How far each control point lies sideways from its end of the curve. From x 180 to 480 it is
    // 0.4 * 300 = 120; from 180 to -400 the distance is negative, so the minimum of 30 applies.
    float pull;
    geometry::Point end;
    bool dashed;
  };
  // Label and choice stay unset unless given, so an edge with an empty label differs from one with
  // no label at all.
  auto edge = [](std::uint64_t from, std::uint64_t to, FlowEdgeKind kind, std::optional<std::string> label = {},
                 std::optional<std::uint16_t> row = {}) {
    FlowEdge e;
    e.from = from, e.to = to, e.kind = kind, e.label = std::move(label), e.choice = row;
    return e;
  };
  const Case cases[] = {
      {"rightwards, 0.4 of the distance", edge(0, 1, FlowEdgeKind::plain), {180, 138}, 120, {480, 314}, false},
      {"a condition dashes a plain edge", edge(0, 1, FlowEdgeKind::plain, "a"), {180, 138}, 120, {480, 314}, true},
      {"an empty condition does not", edge(0, 1, FlowEdgeKind::plain, ""), {180, 138}, 120, {480, 314}, false},
      {"leftwards, never below 30", edge(0, 2, FlowEdgeKind::backup), {180, 138}, 30, {-400, 14}, true},
      {"a choice leaves from its row", edge(0, 1, FlowEdgeKind::choice, {}, 1), {180, 100 + 28 + 24 + 12}, 120,
       {480, 314}, false},
      {"a dead end is dashed", edge(4, 1, FlowEdgeKind::end), {696, 54}, 30, {480, 314}, true},
      {"a container's edge leaves from its middle", edge(3, 1, FlowEdgeKind::choice, {}, 1), {800, 50}, 30,
       {480, 314}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FlowCurve curve = flow_edge_curve(graph, boxes, c.edge, 1.0f);
    EXPECT_EQ(c.start, curve.start);
    EXPECT_EQ(c.end, curve.end);
    // Both control points keep the height of their ends, the first pulled right and the second
    // left. The curve thus leaves rightwards and arrives from the left even when its target lies
    // behind it.
    EXPECT_EQ((geometry::Point{c.start.x + c.pull, c.start.y}), curve.control_start);
    EXPECT_EQ((geometry::Point{c.end.x - c.pull, c.end.y}), curve.control_end);
    EXPECT_EQ(c.dashed, curve.dashed);
  }
}

TEST(FlowGraphLayout, FilesStackedInOneLayerDoNotOverlap) {
  StoryFolder folder;
  analysis::SymbolIndex index{io::system_io()};
  auto story = [&](const std::string& name, const std::string& text) { index.index_file(folder.write(name, text)); };
  // A tall file above a short one: each file's boughs must stay inside the slot the layer
  // gave the file, or the tall file's box reaches down over the short one.
  story("f.vesk", "=== a {\n}\n=== b {\n}\n=== c {\n}\n=== d {\n}\n=== e {\n}\n");
  story("g.vesk", "=== g {\n}\n");
  FlowGraph graph;
  assemble_from_files(graph, {folder.path("f.vesk"), folder.path("g.vesk")});
  FlowGraphPanel panel;
  // Every text measures the same, so the names have no influence and the files differ only in how
  // many boughs they hold, five against one.
  const FlowTextMeasures measures{[](std::string_view) { return 40.0f; }, [](std::string_view) { return 40.0f; }};
  const std::vector<FlowBox> boxes = flow_node_boxes(graph, panel, {0, 0, 400, 800}, measures);
  std::vector<FlowBox> files;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    if (graph.nodes[i].kind == FlowNodeKind::file) files.push_back(boxes[i]);
  }
  ASSERT_EQ(2u, files.size());
  // Nodes need not be listed from top to bottom, so the boxes are sorted by y before the upper
  // one's bottom edge is compared with the lower one's top.
  std::sort(files.begin(), files.end(), [](const FlowBox& p, const FlowBox& q) { return p.rect.y < q.rect.y; });
  EXPECT_LE(files[0].rect.y + files[0].rect.height, files[1].rect.y);
  // The pair is centred on the panel's graph area (its middle is at 44 + 756 / 2).
  EXPECT_NEAR(422.0f, (files[0].rect.y + files[1].rect.y + files[1].rect.height) / 2, 40.0f);
}

}  // namespace flow_graph_layout_test
}  // namespace bh::ui
