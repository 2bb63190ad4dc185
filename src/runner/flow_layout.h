#pragma once
// The flow graph's layout: a layered (Sugiyama-style) drawing applied level by level to
// the nested graph. The children of every container (a file's boughs, a bough's nested
// boughs and named forks) are laid out on their own, innermost containers first; each
// container then counts as one node of its own size one level up, and the nodes without
// a parent are laid out last; finally every position is made absolute. Positions are in
// units: one layer step is 3 along x, a basic node 1 tall, neighbours in a layer 1.5
// apart; a position is a node's left edge and its vertical middle, a container's too, so
// its children lie within the slot its layer gave it. The panel turns units into pixels.
//
// Each edge takes part at exactly one level: in the container that is the lowest common
// ancestor of its ends (between the two children of it that hold them), or at the top
// level between the outermost ancestors of its ends; an edge between a node and something
// inside it takes part nowhere. So the lifting costs the depth of the nesting per edge.
//
// The layered procedure on one local graph: depth-first back edges are reversed, layers
// by longest path, edges spanning several layers are split by dummies, and four rounds of
// barycentre sweeps with adjacent exchanges reduce the crossings, keeping the best order
// seen. Crossings between two layers are counted by inversions (sorting), the exchange of
// two neighbours by merging their neighbours' sorted positions, so nothing compares all
// pairs of edges.

#include <cstdint>
#include <span>
#include <vector>

#include "runner/flow_graph.h"

namespace bh::runner {

// An edge of a local graph, between local indices.
struct LocalEdge {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

struct LayeredNode {
  std::uint32_t node = 0;  // local index; 0 for a dummy
  bool real = false;
  std::uint32_t layer = 0;
};

struct LayeredEdge {
  std::uint32_t from = 0;  // layered node indices
  std::uint32_t to = 0;
};

// One local graph after the layered procedure.
struct LayeredGraph {
  std::vector<LayeredNode> nodes;  // the members in local order, then the dummies
  std::vector<LayeredEdge> edges;
  std::vector<std::vector<std::uint32_t>> layers;  // layered node indices, in final order
};

// Fills `positions` (one per node). Throws std::bad_alloc when memory runs out; the
// graph's worker then hands back an empty graph.
void layout_flow_graph(FlowGraph& graph);

// The steps of the layered procedure, for `layout_flow_graph` and its tests.
// One byte per edge: 1 for an edge that closes a cycle (its target is on the search path).
std::vector<std::uint8_t> find_back_edges(std::uint32_t count, std::span<const LocalEdge> edges);
// The longest-path layer of each member over the edges with the back edges reversed.
std::vector<std::uint32_t> assign_layers(std::uint32_t count, std::span<const LocalEdge> edges,
                                         std::span<const std::uint8_t> back_edges);
// The whole procedure: back edges, layers, dummies, layer lists, crossing reduction.
LayeredGraph layer_local_graph(std::uint32_t count, std::span<const LocalEdge> edges);
// The crossings between consecutive layers for the given position of every layered node
// within its layer: two distinct edges joining layers i and i + 1 (either way) cross when
// "the earlier one's end in layer i is left of the later one's" differs from the same for
// their ends in layer i + 1 (so edges sharing an end count by that same test).
std::uint64_t count_crossings(const LayeredGraph& graph, std::span<const std::uint32_t> position);

}  // namespace bh::runner
