// The flow graph's layout: the worked numbers of small projects, and the layered
// procedure against a plain reference that compares every pair the slow way.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "analysis/symbol_index.h"
#include "runner/flow_graph.h"
#include "runner/flow_graph_panel.h"
#include "runner/flow_layout.h"
#include "runner_fixture.h"

namespace bh::runner::test {
namespace flow_layout_test {

// A test calls story() for each file, then build(), then reads positions by node id with at().
// Assembling the graph also lays it out, so build() needs no layout call of its own.
class FlowLayoutTest : public ::testing::Test {
 protected:
  void story(const std::string& name, const std::string& text) { index.index_file(folder.write(name, text)); }
  void build() {
    std::vector<std::string> paths;
    for (const auto& [path, symbols] : index.files()) paths.push_back(path);
    assemble_from_files(graph, paths);
  }
  // An unknown id fails the test but does not stop it; the origin is returned so that the
  // remaining checks still run.
  FlowPoint at(std::string_view id) const {
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      if (graph.nodes[i].id == id) return graph.positions[i];
    }
    ADD_FAILURE() << "no node " << id;
    return {};
  }

  StoryFolder folder;
  analysis::SymbolIndex index{io::system_io()};
  FlowGraph graph;
};

// The positions are sums of floats, so they are compared with a small tolerance.
void expect_near(FlowPoint expected, FlowPoint actual) {
  EXPECT_NEAR(expected.x, actual.x, 1e-5);
  EXPECT_NEAR(expected.y, actual.y, 1e-5);
}

TEST_F(FlowLayoutTest, WithoutEdgesOneColumn) {
  flow_node_add(graph, FlowNodeKind::file, "f", "f", 0);
  flow_node_add(graph, FlowNodeKind::end, "fin", "f", 1);
  flow_node_add(graph, FlowNodeKind::decision, "?", "", 0);
  // The nesting is written on both ends, as parent and as child. Without edges it makes no
  // difference: the nodes stand in index order, 1.5 units apart.
  graph.nodes[1].parent = 0;
  graph.nodes[0].children.push_back(1);
  layout_flow_graph(graph);
  EXPECT_EQ((std::vector<FlowPoint>{{0, 0}, {0, 1.5f}, {0, 3.0f}}), graph.positions);
}

TEST_F(FlowLayoutTest, TwoBoughsOfAFile) {
  story("main.vesk", "=== A {\n    => B\n}\n=== B {\n    fin\n}\n");
  build();
  // The file (2.9 units tall) is centred on 0; its boughs sit below its top and title.
  expect_near({0.75f, 0.2f}, at("A"));
  // A diverts to B, so B is one layer further on, and a layer is 3.0 units wide: 0.75 + 3.0 =
  // 3.75.
  expect_near({3.75f, 0.2f}, at("B"));
  expect_near({0, 0}, at("__file_0"));
  expect_near({3.0f, 0}, at("__end_1"));
}

TEST_F(FlowLayoutTest, ThreeBoughsThatDivertNowhereAreStacked) {
  story("main.vesk", "=== A {\n}\n=== B {\n}\n=== C {\n}\n");
  build();
  // The file (7.9 units tall) beside its three dead ends, each layer centred on 0, so
  // every bough is level with its dead end, 0.2 lower for the file's title.
  expect_near({0.75f, -2.3f}, at("A"));
  // Stacked boughs are 2.5 units apart, so two more than in a file 2.9 units tall make 2.9 + 2 *
  // 2.5 = 7.9.
  expect_near({0.75f, 0.2f}, at("B"));
  expect_near({0.75f, 2.7f}, at("C"));
  expect_near({0, 0}, at("__file_0"));
  expect_near({3.0f, -2.5f}, at("__end_1"));
  expect_near({3.0f, 0}, at("__end_2"));
  expect_near({3.0f, 2.5f}, at("__end_3"));
}

TEST_F(FlowLayoutTest, ALongDivertPassesDummies) {
  story("main.vesk", R"(=== A {
    if x {
        => B
    }
    => D
}
=== B {
    => C
}
=== C {
    => D
}
=== D {
    fin
}
)");
  build();
  // Layers 1 and 2 hold a bough and a dummy (3.5 units); A and D are centred against them.
  expect_near({0.75f, 0.2f}, at("A"));
  // A also diverts straight to D on layer 3, and that edge has a dummy on layers 1 and 2. The
  // dummy shares the layer with the bough and pushes it 1.25 units above A and D: 0.2 - 1.25 =
  // -1.05.
  expect_near({3.75f, -1.05f}, at("B"));
  expect_near({6.75f, -1.05f}, at("C"));
  expect_near({9.75f, 0.2f}, at("D"));
}

// An edge is laid out among the children of the node that holds both its ends: A to B inside f, B
// to g1 between the two files. The height of A.N is counted from the top of A, which is 2.9 units
// tall: -1.45 + 0.4 + 0.75 + 0.5 puts N 0.2 below A's middle.
TEST_F(FlowLayoutTest, EdgesTakePartAtTheLevelThatHoldsBothEnds) {
  story("f.vesk", "=== A {\n    => A.N\n    => B\n    === N {\n    }\n}\n=== B {\n    => g1\n}\n");
  story("g.vesk", "=== g1 {\n    => g2\n}\n=== g2 {\n    => A.N\n}\n");
  build();
  // f and g divert both ways: the back edge g -> f is reversed, so f is on layer 0.
  expect_near({0, 0}, at("__file_0"));
  EXPECT_FLOAT_EQ(3.0f, at("__file_1").x);
  // The divert from A into its own N takes part nowhere: A's content is N alone.
  expect_near({0.75f + 0.75f, at("A").y - 2.9f / 2 + 0.4f + 0.75f + 0.5f}, at("A.N"));
  EXPECT_FLOAT_EQ(0.75f + 3.0f, at("B").x);
}

TEST_F(FlowLayoutTest, TheSameGraphTwiceGivesTheSameLayout) {
  // The fixed seed makes the same 180 diverts in each run, so a failure can be repeated.
  std::mt19937 random(11);
  std::string text;
  for (int i = 0; i < 60; ++i) {
    text += "=== b" + std::to_string(i) + " {\n    fork {\n";
    for (int c = 0; c < 3; ++c) {
      text += "        ~ \"c\" {\n            => b" + std::to_string(random() % 60) + "\n        }\n";
    }
    text += "    }\n}\n";
  }
  story("a.vesk", text);
  story("b.vesk", "=== z {\n    => b1\n}\n");
  build();
  const std::vector<FlowPoint> first = graph.positions;
  build();
  // The positions must be equal to the last bit, without a tolerance. The second build fills the
  // same graph object, so anything left over from the first would show here too.
  EXPECT_EQ(first, graph.positions);
}

// ---------------------------------------------------------------------------------------
// The layered procedure, written out the slow way for comparison.

struct Reference {
  // The members come first, with their own numbers as indices, and the dummies follow.
  std::vector<LayeredNode> nodes;
  std::vector<LayeredEdge> edges;
  std::vector<std::vector<std::uint32_t>> layers;
  // A node's place within its layer. It is a float because sweeps average it, and it must be
  // renumbered whenever a layer is reordered.
  std::vector<float> key;
  std::uint32_t last = 0;

  std::uint32_t layer(std::uint32_t n) const { return nodes[n].layer; }

  // Compares each pair of edges that run between the same two neighbouring layers. They cross when
  // their ends come in opposite orders: edges from place 0 to 1 and from place 1 to 0 give true
  // against false and count once.
  std::uint64_t crossings() const {
    std::uint64_t count = 0;
    for (std::uint32_t i = 0; i + 1 <= last; ++i) {
      for (std::size_t e1 = 0; e1 < edges.size(); ++e1) {
        for (std::size_t e2 = e1 + 1; e2 < edges.size(); ++e2) {
          // Puts the end on layer i into a and the one on layer i + 1 into b, whichever way the
          // edge points. Edges between other layers, or within one, are passed over.
          auto ends = [&](const LayeredEdge& e, std::uint32_t& a, std::uint32_t& b) {
            if (layer(e.from) == i && layer(e.to) == i + 1) {
              a = e.from, b = e.to;
              return true;
            }
            if (layer(e.to) == i && layer(e.from) == i + 1) {
              a = e.to, b = e.from;
              return true;
            }
            return false;
          };
          std::uint32_t a1, b1, a2, b2;
          if (!ends(edges[e1], a1, b1) || !ends(edges[e2], a2, b2)) continue;
          if ((key[a1] < key[a2]) != (key[b1] < key[b2])) ++count;
        }
      }
    }
    return count;
  }

  // The crossings between the edges of u and those of v, on both sides of layer l, with u taken to
  // stand before v. The order of the arguments matters: if u has a neighbour at place 2 and v has
  // neighbours at 0 and 3, this order costs 1 and the reverse costs 1 for the pair 2 and 3.
  std::uint64_t local(std::uint32_t u, std::uint32_t v, std::uint32_t l) const {
    std::uint64_t count = 0;
    for (const LayeredEdge& e1 : edges) {
      for (const LayeredEdge& e2 : edges) {
        if (l > 0 && e1.to == u && e2.to == v && layer(e1.from) == l - 1 && layer(e2.from) == l - 1 &&
            key[e2.from] < key[e1.from]) {
          ++count;
        }
        if (l < last && e1.from == u && e2.from == v && layer(e1.to) == l + 1 && layer(e2.to) == l + 1 &&
            key[e2.to] < key[e1.to]) {
          ++count;
        }
      }
    }
    return count;
  }

  void renumber(std::uint32_t l) {
    for (std::size_t i = 0; i < layers[l].size(); ++i) key[layers[l][i]] = static_cast<float>(i);
  }

  // Reorders one layer in two steps: a sort by the average place of each node's neighbours in the
  // layer before it (down) or after it (up), then swaps of adjacent nodes while they lower the
  // crossings.
  void sweep(std::uint32_t l, bool down) {
    auto& list = layers[l];
    if (list.size() <= 1) return;
    std::vector<float> bary(nodes.size());
    for (std::uint32_t n : list) {
      float sum = 0;
      int count = 0;
      for (const LayeredEdge& e : edges) {
        if (down && e.to == n && layer(e.from) + 1 == l) sum += key[e.from], ++count;
        if (!down && e.from == n && layer(e.to) == l + 1) sum += key[e.to], ++count;
      }
      // Neighbours at places 0 and 3 give 1.5. A node without neighbours on that side keeps its
      // own place as its average, which also avoids a division by zero.
      bary[n] = count == 0 ? key[n] : sum / static_cast<float>(count);
    }
    // The sort has to be stable: nodes with equal averages keep their order, and another order
    // could end in a different layout from the one compared with.
    std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) { return bary[a] < bary[b]; });
    renumber(l);
    for (std::size_t pass = 0; pass < list.size(); ++pass) {
      bool swapped = false;
      for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const std::uint32_t u = list[i];
        const std::uint32_t v = list[i + 1];
        const std::uint64_t before = local(u, v, l);
        std::swap(list[i], list[i + 1]);
        std::swap(key[u], key[v]);
        // Only a strict gain keeps the swap. A tie is put back, so two nodes cannot go on changing
        // places, and the passes end at the first one without a swap.
        if (local(v, u, l) < before) {
          swapped = true;
        } else {
          std::swap(list[i], list[i + 1]);
          std::swap(key[u], key[v]);
        }
      }
      if (!swapped) break;
    }
  }

  static Reference of(std::uint32_t count, const std::vector<LocalEdge>& input) {
    // Back edges by a recursive search.
    std::vector<int> state(count, 0);
    std::vector<std::uint8_t> back(input.size(), 0);
    // A node is 0 before its visit, 1 while the search is below it and 2 once done. An edge to a
    // node in state 1 closes a cycle and is a back edge. Which edge that is depends on the order
    // of starts and edges, so both go by rising index.
    std::function<void(std::uint32_t)> visit = [&](std::uint32_t u) {
      state[u] = 1;
      for (std::size_t e = 0; e < input.size(); ++e) {
        if (input[e].from != u) continue;
        if (state[input[e].to] == 1) back[e] = 1;
        if (state[input[e].to] == 0) visit(input[e].to);
      }
      state[u] = 2;
    };
    for (std::uint32_t u = 0; u < count; ++u) {
      if (state[u] == 0) visit(u);
    }
    // Turning the back edges round breaks the cycles, so that layers can be counted along the
    // edges.
    std::vector<LocalEdge> oriented = input;
    for (std::size_t e = 0; e < oriented.size(); ++e) {
      if (back[e]) std::swap(oriented[e].from, oriented[e].to);
    }
    // Longest path, scanning every edge per member.
    std::vector<std::uint32_t> layer(count, 0), degree(count, 0), queue;
    for (const LocalEdge& e : oriented) ++degree[e.to];
    for (std::uint32_t u = 0; u < count; ++u) {
      if (degree[u] == 0) queue.push_back(u);
    }
    for (std::size_t q = 0; q < queue.size(); ++q) {
      for (const LocalEdge& e : oriented) {
        if (e.from != queue[q]) continue;
        layer[e.to] = std::max(layer[e.to], layer[e.from] + 1);
        // A node is queued when its last incoming edge has been counted, so its layer is final by
        // then. With 0 to 1, 0 to 2 and 1 to 2, node 2 is first put on layer 1 and then moved to
        // 2.
        if (--degree[e.to] == 0) queue.push_back(e.to);
      }
    }
    Reference r;
    for (std::uint32_t u = 0; u < count; ++u) r.nodes.push_back({u, true, layer[u]});
    for (const LocalEdge& e : oriented) {
      // An edge that goes no further than the next layer needs no dummy. A loop on one node stays
      // within its layer and is kept as it is.
      if (layer[e.to] <= layer[e.from] + 1) {
        r.edges.push_back({e.from, e.to});
        continue;
      }
      std::uint32_t previous = e.from;
      // One dummy for each layer passed: an edge from layer 0 to layer 3 becomes three edges
      // through dummies on layers 1 and 2.
      for (std::uint32_t l = layer[e.from] + 1; l < layer[e.to]; ++l) {
        r.nodes.push_back({0, false, l});
        r.edges.push_back({previous, static_cast<std::uint32_t>(r.nodes.size() - 1)});
        previous = static_cast<std::uint32_t>(r.nodes.size() - 1);
      }
      r.edges.push_back({previous, e.to});
    }
    for (const LayeredNode& n : r.nodes) r.last = std::max(r.last, n.layer);
    r.layers.resize(r.last + 1);
    for (std::uint32_t i = 0; i < r.nodes.size(); ++i) r.layers[r.nodes[i].layer].push_back(i);
    r.key.resize(r.nodes.size());
    // A single layer has nothing to cross, so it stays in index order.
    if (r.last == 0) return r;
    for (std::uint32_t l = 0; l <= r.last; ++l) r.renumber(l);
    // A round can make things worse, so the best order so far is kept. It is replaced only by one
    // with strictly fewer crossings, and among equals the earliest stands.
    auto best = r.layers;
    std::uint64_t best_count = r.crossings();
    for (int round = 0; round < 4; ++round) {
      for (std::uint32_t l = 1; l <= r.last; ++l) r.sweep(l, true);
      // The index is unsigned, so it is tested before it is lowered; the loop runs from last - 1
      // down to 0.
      for (std::uint32_t l = r.last; l-- > 0;) r.sweep(l, false);
      const std::uint64_t now = r.crossings();
      if (now < best_count) best_count = now, best = r.layers;
    }
    // Only the layers go back to the best order. The keys still describe the last round, so
    // crossings() should not be asked of the result.
    r.layers = best;
    return r;
  }
};

// The edges may repeat, loop on one node or form cycles, which the procedure has to handle. The
// count must not be 0, as it is the divisor.
std::vector<LocalEdge> random_edges(std::mt19937& random, std::uint32_t count, std::uint32_t edges) {
  std::vector<LocalEdge> out;
  for (std::uint32_t e = 0; e < edges; ++e) {
    out.push_back({static_cast<std::uint32_t>(random() % count), static_cast<std::uint32_t>(random() % count)});
  }
  return out;
}

TEST(LayeredProcedure, MatchesThePlainReference) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    // Between 1 and 14 nodes and up to three edges for each: small enough for the slow way, while
    // few nodes make cycles and ties frequent.
    const std::uint32_t count = 1 + random() % 14;
    const std::vector<LocalEdge> edges = random_edges(random, count, random() % (3 * count + 1));
    const LayeredGraph fast = layer_local_graph(count, edges);
    const Reference slow = Reference::of(count, edges);
    ASSERT_EQ(slow.nodes.size(), fast.nodes.size());
    // The order inside each layer is compared as well, so a change to how ties are settled must be
    // made in both procedures.
    ASSERT_EQ(slow.layers, fast.layers);
  }
}

TEST(LayeredProcedure, CrossingCountsMatchThePairwiseCount) {
  std::mt19937 random(9);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const std::uint32_t count = 2 + random() % 20;
    LayeredGraph graph = layer_local_graph(count, random_edges(random, count, random() % (4 * count)));
    // Any order within the layers, parallel edges included.
    if (!graph.edges.empty()) graph.edges.push_back(graph.edges[random() % graph.edges.size()]);
    std::vector<std::uint32_t> position(graph.nodes.size());
    // Filled by hand, since only crossings() is used: it reads the nodes, edges, keys and last
    // layer, but not the layers.
    Reference pairwise;
    pairwise.nodes = graph.nodes;
    pairwise.edges = graph.edges;
    pairwise.key.resize(graph.nodes.size());
    for (const LayeredNode& node : graph.nodes) pairwise.last = std::max(pairwise.last, node.layer);
    for (auto& layer : graph.layers) {
      // The shuffle brings in orders the sweeps would not leave behind, with many crossings to
      // count.
      std::shuffle(layer.begin(), layer.end(), random);
      for (std::uint32_t i = 0; i < layer.size(); ++i) {
        position[layer[i]] = i;
        pairwise.key[layer[i]] = static_cast<float>(i);
      }
    }
    EXPECT_EQ(pairwise.crossings(), count_crossings(graph, position));
  }
}

TEST(LayeredProcedure, ACycleIsBrokenAtItsClosingEdge) {
  const std::vector<LocalEdge> edges = {{0, 1}, {1, 0}, {1, 1}};
  // From 0 the search goes to 1. There the edge to 0 meets a node still being visited, and so does
  // the loop on 1. Turned round, the edge from 1 to 0 also leads from 0 to 1, which leaves 1 on
  // layer 1.
  EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 1}), find_back_edges(2, edges));
  EXPECT_EQ((std::vector<std::uint32_t>{0, 1}), assign_layers(2, edges, find_back_edges(2, edges)));
}

}  // namespace flow_layout_test
}  // namespace bh::runner::test
