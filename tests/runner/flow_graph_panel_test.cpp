// The flow graph panel: scope tabs, node boxes and the pointer.

#include <gtest/gtest.h>

#include "analysis/symbol_index.h"
#include "runner/flow_graph_panel.h"
#include "runner_fixture.h"

namespace bh::runner::test {
namespace {

float eight_per_byte(std::string_view text) { return 8.0f * static_cast<float>(text.size()); }

TEST(FlowGraphPanel, ScopeTabs) {
  // "All Files" spans 8..108, "Current File" 112..236, both 8..32 high.
  struct Case {
    Point pointer;
    int result;
    bool current_file_only;
  };
  const Case cases[] = {
      {{50, 20}, 1, false}, {{150, 20}, 2, true}, {{235, 8}, 1, true},   {{110, 20}, 0, true},
      {{50, 32}, 0, true},  {{8, 31}, 2, false},  {{236, 20}, 0, false},
  };
  bool current_file_only = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pointer.x << "," << c.pointer.y);
    EXPECT_EQ(c.result, flow_graph_scope_hit({0, 0}, c.pointer, current_file_only, eight_per_byte));
    EXPECT_EQ(c.current_file_only, current_file_only);
  }
}

class FlowGraphPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index.index_file(folder.write("main.vesk", "=== A {\n    => B\n}\n=== B {\n    fork ask {\n        ~ \"Go on\" {\n"
                                               "            fin\n        }\n        ~ \"A much longer choice text\" {\n"
                                               "            => A\n        }\n    }\n}\n"));
    build_flow_graph(graph, panel, io::system_io(), &index, std::nullopt);
  }
  std::vector<FlowBox> boxes() const { return flow_node_boxes(graph, panel, rect, {eight_per_byte, eight_per_byte}); }
  std::uint64_t node(std::string_view id) const {
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      if (graph.nodes[i].id == id) return i;
    }
    ADD_FAILURE() << "no node " << id;
    return 0;
  }

  StoryFolder folder;
  analysis::SymbolIndex index{io::system_io()};
  FlowGraph graph;
  FlowGraphPanel panel;
  FlowPanelRect rect{0, 0, 800, 600};
};

TEST_F(FlowGraphPanelTest, BoxesFollowPositionsZoomAndPan) {
  const std::vector<FlowBox> all = boxes();
  const FlowPoint a = graph.positions[node("A")];
  const FlowBox& box = all[node("A")];
  EXPECT_FLOAT_EQ(16 + 120 * a.x, box.x);
  EXPECT_FLOAT_EQ(44 + 278 + 120 * a.y - 14, box.y);
  EXPECT_FLOAT_EQ(80, box.width);  // "A" + 24, clamped
  EXPECT_FLOAT_EQ(28, box.height);
  // The fork: its longest row (27 bytes) + 8 + 24 wide, clamped; 24 taller per row.
  EXPECT_FLOAT_EQ(240, all[node("B.ask")].width);
  EXPECT_FLOAT_EQ(76, all[node("B.ask")].height);
  // B holds the fork: its box grows around it.
  const FlowBox& fork = all[node("B.ask")];
  const FlowBox& bough = all[node("B")];
  EXPECT_FLOAT_EQ(fork.x - 16, bough.x);
  EXPECT_FLOAT_EQ(fork.y - 40, bough.y);
  EXPECT_FLOAT_EQ(fork.width + 32, bough.width);
  EXPECT_FLOAT_EQ(fork.height + 56, bough.height);

  panel.zoom = 0.5f;
  panel.pan_x = 10;
  panel.pan_y = -20;
  const FlowBox zoomed = boxes()[node("A")];
  EXPECT_FLOAT_EQ(16 + 10 + 60 * a.x, zoomed.x);
  EXPECT_FLOAT_EQ(44 + 278 - 20 + 60 * a.y - 7, zoomed.y);
  EXPECT_FLOAT_EQ(40, zoomed.width);
}

TEST_F(FlowGraphPanelTest, PressAndReleaseSelectAndOpen) {
  const std::vector<FlowBox> all = boxes();
  const FlowBox& a = all[node("A")];
  const FlowBox& file = all[node("__file_0")];
  EXPECT_EQ(node("A"), flow_graph_node_at(graph, all, {a.x + 1, a.y + 1}));
  EXPECT_EQ(node("__file_0"), flow_graph_node_at(graph, all, {file.x + 2, file.y + 2}));
  EXPECT_FALSE(flow_graph_node_at(graph, all, {file.x - 1, file.y}));

  flow_graph_press(panel, {a.x + 1, a.y + 1}, false, all);
  EXPECT_EQ(node("A"), panel.hovered);
  auto opened = flow_graph_release(panel);
  EXPECT_EQ(node("A"), panel.selected);
  ASSERT_TRUE(opened);
  EXPECT_EQ(folder.path("main.vesk"), opened->file);
  EXPECT_EQ(1u, opened->line);

  // Holding Space pans instead.
  flow_graph_press(panel, {100, 100}, true, all);
  EXPECT_FALSE(panel.hovered);
  flow_graph_motion(panel, {130, 90}, all);
  flow_graph_motion(panel, {140, 95}, all);
  EXPECT_FLOAT_EQ(40, panel.pan_x);
  EXPECT_FLOAT_EQ(-5, panel.pan_y);
  EXPECT_FALSE(flow_graph_release(panel));
  EXPECT_EQ(node("A"), panel.selected);
}

TEST_F(FlowGraphPanelTest, WheelZoomIsClamped) {
  flow_graph_wheel(panel, 2);
  EXPECT_FLOAT_EQ(1.2f, panel.zoom);
  flow_graph_wheel(panel, 100);
  EXPECT_FLOAT_EQ(3.0f, panel.zoom);
  flow_graph_wheel(panel, -100);
  EXPECT_FLOAT_EQ(0.25f, panel.zoom);
}

TEST_F(FlowGraphPanelTest, EdgeCurves) {
  const std::vector<FlowBox> all = boxes();
  for (const FlowEdge& edge : graph.edges) {
    const FlowCurve curve = flow_edge_curve(graph, all, edge, panel.zoom);
    const FlowBox& from = all[edge.from];
    const FlowBox& to = all[edge.to];
    SCOPED_TRACE(graph.nodes[edge.from].id + " -> " + graph.nodes[edge.to].id);
    EXPECT_FLOAT_EQ(from.x + from.width, curve.start.x);
    const bool from_row = edge.kind == FlowEdgeKind::choice && edge.choice;
    const float row_middle = from_row ? from.y + 28 + 24 * static_cast<float>(*edge.choice) + 12 : from.y + from.height / 2;
    EXPECT_FLOAT_EQ(row_middle, curve.start.y);
    EXPECT_EQ((Point{to.x, to.y + to.height / 2}), curve.end);
    const float pull = std::max(30.0f, 0.4f * std::abs(curve.end.x - curve.start.x));
    EXPECT_FLOAT_EQ(curve.start.x + pull, curve.control_start.x);
    EXPECT_FLOAT_EQ(curve.end.x - pull, curve.control_end.x);
    EXPECT_EQ(edge.kind == FlowEdgeKind::end, curve.dashed);
  }
}

}  // namespace
}  // namespace bh::runner::test
