// The flow graph's layered layout: the procedure on one local graph, then the nesting.

#include "runner/flow_layout.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <unordered_set>

namespace bh::runner {

namespace {

constexpr float LAYER_STEP = 3.0f;
constexpr float GAP = 1.5f;
constexpr float DUMMY_SIZE = 1.0f;
constexpr float CONTAINER_HEADER = 0.4f;
constexpr float CONTAINER_INSET = 0.75f;
constexpr int ORDER_ROUNDS = 4;

// Lists per node in one flat array, each in the order its items were given.
class Adjacency {
 public:
  template <typename Source>
  Adjacency(std::size_t count, std::size_t total, Source&& for_each_pair) : m_first(count + 1, 0), m_items(total) {
    for_each_pair([&](std::uint32_t owner, std::uint32_t) { ++m_first[owner + 1]; });
    for (std::size_t i = 0; i < count; ++i) m_first[i + 1] += m_first[i];
    std::vector<std::uint32_t> fill(m_first.begin(), m_first.end() - 1);
    for_each_pair([&](std::uint32_t owner, std::uint32_t item) { m_items[fill[owner]++] = item; });
    m_items.resize(m_first[count]);
  }
  std::span<const std::uint32_t> of(std::uint32_t owner) const noexcept {
    return {m_items.data() + m_first[owner], m_first[owner + 1] - m_first[owner]};
  }
  std::span<std::uint32_t> of(std::uint32_t owner) noexcept {
    return {m_items.data() + m_first[owner], m_first[owner + 1] - m_first[owner]};
  }

 private:
  std::vector<std::uint32_t> m_first;
  std::vector<std::uint32_t> m_items;
};

// Out-edges by source, as edge indices in edge order.
Adjacency out_edge_lists(std::uint32_t count, std::span<const LocalEdge> edges) {
  return Adjacency(count, edges.size(), [&](auto&& visit) {
    for (std::uint32_t e = 0; e < edges.size(); ++e) visit(edges[e].from, e);
  });
}

std::vector<LocalEdge> oriented(std::span<const LocalEdge> edges, std::span<const std::uint8_t> back_edges) {
  std::vector<LocalEdge> out(edges.begin(), edges.end());
  for (std::size_t e = 0; e < out.size(); ++e) {
    if (back_edges[e] != 0) std::swap(out[e].from, out[e].to);
  }
  return out;
}

// Pairs i < j with values[i] > values[j]; sorts `values` on the way.
std::uint64_t count_inversions(std::vector<std::int64_t>& values, std::vector<std::int64_t>& scratch) {
  const std::size_t n = values.size();
  scratch.resize(n);
  std::uint64_t inversions = 0;
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t left = 0; left < n; left += 2 * width) {
      const std::size_t middle = std::min(left + width, n);
      const std::size_t right = std::min(left + 2 * width, n);
      std::size_t i = left;
      std::size_t j = middle;
      std::size_t k = left;
      while (i < middle && j < right) {
        if (values[j] < values[i]) {
          inversions += middle - i;
          scratch[k++] = values[j++];
        } else {
          scratch[k++] = values[i++];
        }
      }
      while (i < middle) scratch[k++] = values[i++];
      while (j < right) scratch[k++] = values[j++];
    }
    values.swap(scratch);
  }
  return inversions;
}

// Pairs (x from `a`, y from `b`) with y < x; both sorted ascending.
std::uint64_t pairs_below(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) noexcept {
  std::uint64_t count = 0;
  std::size_t j = 0;
  for (std::uint32_t x : a) {
    while (j < b.size() && b[j] < x) ++j;
    count += j;
  }
  return count;
}

// The crossing reduction of one local graph.
class LayerOrder {
 public:
  LayerOrder(LayeredGraph& graph, std::uint32_t last_layer)
      : m_graph(graph),
        m_last(last_layer),
        m_position(graph.nodes.size(), 0),
        m_key(graph.nodes.size(), 0),
        m_above(graph.nodes.size(), graph.edges.size(),
                [&](auto&& visit) {
                  for (const LayeredEdge& e : graph.edges) {
                    if (layer(e.to) == layer(e.from) + 1) visit(e.to, e.from);
                  }
                }),
        m_below(graph.nodes.size(), graph.edges.size(), [&](auto&& visit) {
          for (const LayeredEdge& e : graph.edges) {
            if (layer(e.to) == layer(e.from) + 1) visit(e.from, e.to);
          }
        }) {}

  void run() {
    renumber_all();
    std::vector<std::vector<std::uint32_t>> best = m_graph.layers;
    std::uint64_t best_count = count_crossings(m_graph, m_position);
    for (int round = 0; round < ORDER_ROUNDS; ++round) {
      for (std::uint32_t l = 1; l <= m_last; ++l) sweep(l, m_above);
      for (std::uint32_t l = m_last; l-- > 0;) sweep(l, m_below);
      const std::uint64_t count = count_crossings(m_graph, m_position);
      if (count < best_count) {
        best_count = count;
        best = m_graph.layers;
      }
    }
    m_graph.layers = std::move(best);
    renumber_all();
  }

 private:
  std::uint32_t layer(std::uint32_t node) const noexcept { return m_graph.nodes[node].layer; }

  void renumber(std::uint32_t l) {
    const auto& entries = m_graph.layers[l];
    for (std::uint32_t i = 0; i < entries.size(); ++i) m_position[entries[i]] = i;
  }
  void renumber_all() {
    for (std::uint32_t l = 0; l < m_graph.layers.size(); ++l) renumber(l);
  }

  // One layer of a sweep: sorted by the mean position of its neighbours in the layer
  // just swept (ties and entries without neighbours keep their order), then refined.
  void sweep(std::uint32_t l, const Adjacency& neighbours) {
    auto& entries = m_graph.layers[l];
    if (entries.size() <= 1) return;
    for (std::uint32_t entry : entries) {
      auto list = neighbours.of(entry);
      if (list.empty()) {
        m_key[entry] = static_cast<float>(m_position[entry]);
        continue;
      }
      float sum = 0;
      for (std::uint32_t other : list) sum += static_cast<float>(m_position[other]);
      m_key[entry] = sum / static_cast<float>(list.size());
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return m_key[a] < m_key[b]; });
    renumber(l);
    reduce_crossings_by_swaps(l);
  }

  // The neighbours' positions of every entry of layer l, sorted; fixed while l changes.
  void gather_sorted(std::uint32_t l, const Adjacency& neighbours, std::vector<std::uint32_t>& flat,
                     std::vector<std::uint32_t>& first) {
    flat.clear();
    for (std::uint32_t entry : m_graph.layers[l]) {
      first[entry] = static_cast<std::uint32_t>(flat.size());
      for (std::uint32_t other : neighbours.of(entry)) flat.push_back(m_position[other]);
      std::sort(flat.begin() + first[entry], flat.end());
    }
  }

  // Adjacent exchanges: a pair of neighbours swaps when that strictly lowers the
  // crossings among their own edges; passes repeat while one swapped, at most one pass
  // per entry.
  void reduce_crossings_by_swaps(std::uint32_t l) {
    auto& entries = m_graph.layers[l];
    const std::size_t n = entries.size();
    if (m_above_first.size() < m_graph.nodes.size()) {
      m_above_first.resize(m_graph.nodes.size());
      m_below_first.resize(m_graph.nodes.size());
    }
    const bool has_above = l > 0;
    const bool has_below = l < m_last;
    if (has_above) gather_sorted(l, m_above, m_above_flat, m_above_first);
    if (has_below) gather_sorted(l, m_below, m_below_flat, m_below_first);
    auto sorted = [&](const std::vector<std::uint32_t>& flat, const std::vector<std::uint32_t>& first,
                      const Adjacency& neighbours, std::uint32_t entry) {
      return std::span<const std::uint32_t>(flat.data() + first[entry], neighbours.of(entry).size());
    };
    // Crossings among the edges of u and v with u left of v.
    auto crossings = [&](std::uint32_t u, std::uint32_t v) {
      std::uint64_t count = 0;
      if (has_above) {
        count += pairs_below(sorted(m_above_flat, m_above_first, m_above, u),
                             sorted(m_above_flat, m_above_first, m_above, v));
      }
      if (has_below) {
        count += pairs_below(sorted(m_below_flat, m_below_first, m_below, u),
                             sorted(m_below_flat, m_below_first, m_below, v));
      }
      return count;
    };
    // Whether the pair at i (entries i and i + 1) was weighed and kept as it stands: the
    // same two entries in the same order are kept again, so only pairs a swap changed
    // are weighed in the next pass.
    m_kept.assign(n, 0);
    for (std::size_t pass = 0; pass < n; ++pass) {
      bool swapped = false;
      for (std::size_t i = 0; i + 1 < n; ++i) {
        if (m_kept[i] != 0) continue;
        const std::uint32_t u = entries[i];
        const std::uint32_t v = entries[i + 1];
        if (crossings(v, u) >= crossings(u, v)) {
          m_kept[i] = 1;
          continue;
        }
        std::swap(entries[i], entries[i + 1]);
        std::swap(m_position[u], m_position[v]);
        if (i > 0) m_kept[i - 1] = 0;
        m_kept[i + 1] = 0;
        swapped = true;
      }
      if (!swapped) break;
    }
  }

  LayeredGraph& m_graph;
  std::uint32_t m_last;
  std::vector<std::uint32_t> m_position;
  std::vector<float> m_key;
  Adjacency m_above;  // per node: its neighbours one layer up
  Adjacency m_below;  // per node: its neighbours one layer down
  std::vector<std::uint32_t> m_above_flat, m_above_first, m_below_flat, m_below_first;
  std::vector<std::uint8_t> m_kept;
};

// The ancestors' chain: `parent` of every node, the number of ancestors, and the
// outermost ancestor.
struct Nesting {
  std::vector<std::uint32_t> depth;
  std::vector<std::uint64_t> root;
};

Nesting nesting_of(const FlowGraph& graph) {
  const std::size_t n = graph.nodes.size();
  Nesting nesting{std::vector<std::uint32_t>(n, 0), std::vector<std::uint64_t>(n, 0)};
  std::vector<std::uint8_t> known(n, 0);
  std::vector<std::uint64_t> chain;
  for (std::uint64_t start = 0; start < n; ++start) {
    chain.clear();
    std::uint64_t node = start;
    // Each node is climbed past once; the graph's parent links form trees.
    while (known[node] == 0 && graph.nodes[node].parent && chain.size() <= n) {
      chain.push_back(node);
      node = *graph.nodes[node].parent;
    }
    if (known[node] == 0) {
      known[node] = 1;
      nesting.root[node] = node;
    }
    for (std::size_t i = chain.size(); i-- > 0;) {
      const std::uint64_t child = chain[i];
      const std::uint64_t parent = i + 1 < chain.size() ? chain[i + 1] : node;
      nesting.depth[child] = nesting.depth[parent] + 1;
      nesting.root[child] = nesting.root[parent];
      known[child] = 1;
    }
  }
  return nesting;
}

// Where one graph edge takes part: between two children of a container, or between two
// outermost nodes at the top level.
struct LiftedEdge {
  std::optional<std::uint64_t> container;  // none for the top level
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

std::optional<LiftedEdge> lift(const FlowGraph& graph, const Nesting& nesting, const FlowEdge& edge) {
  if (nesting.root[edge.from] != nesting.root[edge.to]) {
    return LiftedEdge{std::nullopt, nesting.root[edge.from], nesting.root[edge.to]};
  }
  std::uint64_t x = edge.from;
  std::uint64_t y = edge.to;
  std::optional<std::uint64_t> below_x;
  std::optional<std::uint64_t> below_y;
  while (nesting.depth[x] > nesting.depth[y]) {
    below_x = x;
    x = *graph.nodes[x].parent;
  }
  while (nesting.depth[y] > nesting.depth[x]) {
    below_y = y;
    y = *graph.nodes[y].parent;
  }
  while (x != y) {
    below_x = x;
    below_y = y;
    x = *graph.nodes[x].parent;
    y = *graph.nodes[y].parent;
  }
  // An edge from or to the common ancestor itself (a self-loop included) joins a node and
  // something inside it.
  if (!below_x || !below_y) return std::nullopt;
  return LiftedEdge{x, *below_x, *below_y};
}

struct LayoutState {
  FlowGraph& graph;
  std::vector<float> size;
  std::vector<std::uint32_t> local;  // position among the siblings laid out together
};

float size_of(const LayoutState& state, const LayeredGraph& layered, const std::vector<std::uint64_t>& members,
              std::uint32_t entry) {
  const LayeredNode& node = layered.nodes[entry];
  return node.real ? state.size[members[node.node]] : DUMMY_SIZE;
}

float layer_height(const LayoutState& state, const LayeredGraph& layered, const std::vector<std::uint64_t>& members,
                   const std::vector<std::uint32_t>& entries) {
  float height = 0;
  for (std::uint32_t entry : entries) height += size_of(state, layered, members, entry);
  return height + static_cast<float>(entries.size() - 1) * GAP;
}

// Stacks members in one column at x 0 from y 0; the column's height.
float stack(LayoutState& state, const std::vector<std::uint64_t>& members) {
  float a = 0;
  for (std::uint64_t member : members) {
    state.graph.positions[member] = FlowPoint{0, a + state.size[member] / 2};
    a += state.size[member] + GAP;
  }
  return a - GAP;
}

LayeredGraph layered(const std::vector<std::uint64_t>& members, const std::vector<LocalEdge>& edges) {
  return layer_local_graph(static_cast<std::uint32_t>(members.size()), edges);
}

// Places the real members of layer l at x = l × 3, one below the other from `top`; a
// dummy takes the room of a basic node.
void place_layer(LayoutState& state, const LayeredGraph& graph, const std::vector<std::uint64_t>& members,
                 std::uint32_t l, float top) {
  float a = top;
  for (std::uint32_t entry : graph.layers[l]) {
    const float size = size_of(state, graph, members, entry);
    if (graph.nodes[entry].real) {
      state.graph.positions[members[graph.nodes[entry].node]] = FlowPoint{static_cast<float>(l) * LAYER_STEP, a + size / 2};
    }
    a += size + GAP;
  }
}

// Lays out a container's children relative to its content's top-left; sets its size.
void layout_container(LayoutState& state, std::uint64_t container, const std::vector<LocalEdge>& edges) {
  const std::vector<std::uint64_t>& members = state.graph.nodes[container].children;
  float content = 0;
  if (edges.empty()) {
    content = stack(state, members);
  } else {
    const LayeredGraph graph = layered(members, edges);
    std::vector<float> heights(graph.layers.size(), 0);
    for (std::uint32_t l = 0; l < graph.layers.size(); ++l) {
      const auto& entries = graph.layers[l];
      if (entries.empty()) continue;
      place_layer(state, graph, members, l, 0);
      heights[l] = layer_height(state, graph, members, entries);
      content = std::max(content, heights[l]);
    }
    for (std::uint32_t l = 0; l < graph.layers.size(); ++l) {
      const float shift = (content - heights[l]) * 0.5f;
      if (shift <= 0) continue;
      for (std::uint32_t entry : graph.layers[l]) {
        if (graph.nodes[entry].real) state.graph.positions[members[graph.nodes[entry].node]].y += shift;
      }
    }
  }
  state.size[container] = std::max(1.0f, content) + CONTAINER_HEADER + GAP;
}

void layout_top_level(LayoutState& state, const std::vector<std::uint64_t>& members,
                      const std::vector<LocalEdge>& edges) {
  if (edges.empty()) {
    const float height = stack(state, members);
    for (std::uint64_t member : members) state.graph.positions[member].y -= height / 2;
    return;
  }
  const LayeredGraph graph = layered(members, edges);
  for (std::uint32_t l = 0; l < graph.layers.size(); ++l) {
    const auto& entries = graph.layers[l];
    if (entries.empty()) continue;
    place_layer(state, graph, members, l, -layer_height(state, graph, members, entries) / 2);
  }
}

// A graph without containers: every node and edge (self-loops included) in one layered
// drawing, each layer centred on y 0.
void layout_flat(FlowGraph& graph) {
  std::vector<LocalEdge> edges;
  edges.reserve(graph.edges.size());
  for (const FlowEdge& edge : graph.edges) {
    edges.push_back(LocalEdge{static_cast<std::uint32_t>(edge.from), static_cast<std::uint32_t>(edge.to)});
  }
  const LayeredGraph layered = layer_local_graph(static_cast<std::uint32_t>(graph.nodes.size()), edges);
  for (std::uint32_t l = 0; l < layered.layers.size(); ++l) {
    const auto& entries = layered.layers[l];
    if (entries.empty()) continue;
    const float centre = (static_cast<float>(entries.size()) - 1) * GAP * 0.5f;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
      const LayeredNode& node = layered.nodes[entries[i]];
      if (!node.real) continue;
      graph.positions[node.node] = FlowPoint{static_cast<float>(l) * LAYER_STEP, static_cast<float>(i) * GAP - centre};
    }
  }
}

void layout_nested(FlowGraph& graph) {
  const std::size_t n = graph.nodes.size();
  // Heights: 0 for a leaf, 1 + the tallest child's for a container. Climbing from each
  // node stops where an ancestor is already as tall as this climb makes it.
  std::vector<std::uint32_t> height(n, 0);
  for (std::uint64_t node = 0; node < n; ++node) {
    std::uint32_t climbed = height[node];
    std::uint64_t at = node;
    for (std::size_t steps = 0; graph.nodes[at].parent && steps < n; ++steps) {
      const std::uint64_t parent = *graph.nodes[at].parent;
      if (height[parent] >= climbed + 1) break;
      height[parent] = ++climbed;
      at = parent;
    }
  }
  const std::uint32_t tallest = *std::max_element(height.begin(), height.end());
  std::vector<std::vector<std::uint64_t>> by_height(tallest + 1);
  for (std::uint64_t node = 0; node < n; ++node) {
    if (!graph.nodes[node].children.empty()) by_height[height[node]].push_back(node);
  }

  LayoutState state{graph, std::vector<float>(n, 1.0f), std::vector<std::uint32_t>(n, 0)};
  std::vector<std::uint64_t> roots;
  for (std::uint64_t node = 0; node < n; ++node) {
    if (!graph.nodes[node].parent) {
      state.local[node] = static_cast<std::uint32_t>(roots.size());
      roots.push_back(node);
    }
    const auto& children = graph.nodes[node].children;
    for (std::uint32_t i = 0; i < children.size(); ++i) state.local[children[i]] = i;
  }

  // Every edge joins the one level it takes part in, the first of a pair winning.
  const Nesting nesting = nesting_of(graph);
  std::vector<std::vector<LocalEdge>> container_edges(n);
  std::vector<LocalEdge> top_edges;
  std::unordered_set<std::uint64_t> taken;
  for (const FlowEdge& edge : graph.edges) {
    const auto lifted = lift(graph, nesting, edge);
    if (!lifted || lifted->from == lifted->to) continue;
    if (!taken.insert(lifted->from * n + lifted->to).second) continue;
    const LocalEdge local{state.local[lifted->from], state.local[lifted->to]};
    if (lifted->container) {
      container_edges[*lifted->container].push_back(local);
    } else {
      top_edges.push_back(local);
    }
  }

  for (std::uint32_t h = 1; h <= tallest; ++h) {
    for (std::uint64_t container : by_height[h]) layout_container(state, container, container_edges[container]);
  }
  layout_top_level(state, roots, top_edges);
  for (std::uint32_t h = tallest; h >= 1; --h) {
    for (std::uint64_t container : by_height[h]) {
      // A container's y is its middle, like every other node's, while its children were
      // placed down from the top of its content: they move from its top edge, or a tall
      // container would hang half its height below its own slot and over its neighbours.
      const FlowPoint origin = graph.positions[container];
      const float top = origin.y - state.size[container] / 2;
      for (std::uint64_t child : graph.nodes[container].children) {
        graph.positions[child].x += origin.x + CONTAINER_INSET;
        graph.positions[child].y += top + CONTAINER_HEADER + CONTAINER_INSET;
      }
    }
  }
}

}  // namespace

std::vector<std::uint8_t> find_back_edges(std::uint32_t count, std::span<const LocalEdge> edges) {
  std::vector<std::uint8_t> back(edges.size(), 0);
  const Adjacency out = out_edge_lists(count, edges);
  enum : std::uint8_t { unseen = 0, on_path = 1, done = 2 };
  std::vector<std::uint8_t> state(count, unseen);
  struct Frame {
    std::uint32_t node;
    std::uint32_t next;  // the next out-edge to follow
  };
  std::vector<Frame> path;
  for (std::uint32_t start = 0; start < count; ++start) {
    if (state[start] != unseen) continue;
    state[start] = on_path;
    path.push_back(Frame{start, 0});
    while (!path.empty()) {
      Frame& top = path.back();
      const auto list = out.of(top.node);
      if (top.next == list.size()) {
        state[top.node] = done;
        path.pop_back();
        continue;
      }
      const std::uint32_t e = list[top.next++];
      const std::uint32_t target = edges[e].to;
      if (state[target] == on_path) {
        back[e] = 1;
      } else if (state[target] == unseen) {
        state[target] = on_path;
        path.push_back(Frame{target, 0});
      }
    }
  }
  return back;
}

std::vector<std::uint32_t> assign_layers(std::uint32_t count, std::span<const LocalEdge> edges,
                                         std::span<const std::uint8_t> back_edges) {
  const std::vector<LocalEdge> directed = oriented(edges, back_edges);
  std::vector<std::uint32_t> layer(count, 0);
  std::vector<std::uint32_t> in_degree(count, 0);
  for (const LocalEdge& edge : directed) ++in_degree[edge.to];
  const Adjacency out = out_edge_lists(count, directed);
  std::vector<std::uint32_t> queue;
  queue.reserve(count);
  for (std::uint32_t node = 0; node < count; ++node) {
    if (in_degree[node] == 0) queue.push_back(node);
  }
  for (std::size_t taken = 0; taken < queue.size(); ++taken) {
    const std::uint32_t u = queue[taken];
    for (std::uint32_t e : out.of(u)) {
      const std::uint32_t v = directed[e].to;
      layer[v] = std::max(layer[v], layer[u] + 1);
      if (--in_degree[v] == 0) queue.push_back(v);
    }
  }
  return layer;
}

LayeredGraph layer_local_graph(std::uint32_t count, std::span<const LocalEdge> edges) {
  const std::vector<std::uint8_t> back = find_back_edges(count, edges);
  const std::vector<std::uint32_t> layers = assign_layers(count, edges, back);
  const std::vector<LocalEdge> directed = oriented(edges, back);

  LayeredGraph graph;
  graph.nodes.reserve(count);
  for (std::uint32_t node = 0; node < count; ++node) graph.nodes.push_back(LayeredNode{node, true, layers[node]});
  for (const LocalEdge& edge : directed) {
    const std::uint32_t from_layer = layers[edge.from];
    const std::uint32_t to_layer = layers[edge.to];
    if (to_layer <= from_layer + 1) {
      graph.edges.push_back(LayeredEdge{edge.from, edge.to});
      continue;
    }
    std::uint32_t previous = edge.from;
    for (std::uint32_t l = from_layer + 1; l < to_layer; ++l) {
      const auto dummy = static_cast<std::uint32_t>(graph.nodes.size());
      graph.nodes.push_back(LayeredNode{0, false, l});
      graph.edges.push_back(LayeredEdge{previous, dummy});
      previous = dummy;
    }
    graph.edges.push_back(LayeredEdge{previous, edge.to});
  }

  std::uint32_t last = 0;
  for (const LayeredNode& node : graph.nodes) last = std::max(last, node.layer);
  graph.layers.assign(count == 0 ? 0 : last + 1, {});
  for (std::uint32_t i = 0; i < graph.nodes.size(); ++i) graph.layers[graph.nodes[i].layer].push_back(i);
  if (last > 0) LayerOrder(graph, last).run();
  return graph;
}

std::uint64_t count_crossings(const LayeredGraph& graph, std::span<const std::uint32_t> position) {
  struct Joint {
    std::int64_t upper;  // position of the end in layer i
    std::int64_t lower;  // position of the end in layer i + 1
  };
  const std::size_t layer_pairs = graph.layers.empty() ? 0 : graph.layers.size() - 1;
  // The joints of each pair of layers, in edge order.
  std::vector<std::uint32_t> first(layer_pairs + 1, 0);
  auto pair_of = [&](const LayeredEdge& e) -> std::optional<std::uint32_t> {
    const std::uint32_t a = graph.nodes[e.from].layer;
    const std::uint32_t b = graph.nodes[e.to].layer;
    if (a + 1 == b) return a;
    if (b + 1 == a) return b;
    return std::nullopt;
  };
  for (const LayeredEdge& e : graph.edges) {
    if (auto i = pair_of(e)) ++first[*i + 1];
  }
  for (std::size_t i = 0; i < layer_pairs; ++i) first[i + 1] += first[i];
  std::vector<Joint> joints(first[layer_pairs]);
  std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
  for (const LayeredEdge& e : graph.edges) {
    auto i = pair_of(e);
    if (!i) continue;
    const bool downward = graph.nodes[e.from].layer == *i;
    const std::uint32_t upper = downward ? e.from : e.to;
    const std::uint32_t lower = downward ? e.to : e.from;
    joints[fill[*i]++] = Joint{position[upper], position[lower]};
  }

  std::uint64_t crossings = 0;
  std::vector<Joint> group;
  std::vector<std::int64_t> values;
  std::vector<std::int64_t> scratch;
  // Pairs, earlier first, with `key` equal and `other` strictly rising.
  auto rising_within_equal = [&](auto key, auto other) {
    std::stable_sort(group.begin(), group.end(), [&](const Joint& a, const Joint& b) { return key(a) < key(b); });
    for (std::size_t start = 0; start < group.size();) {
      std::size_t end = start;
      values.clear();
      while (end < group.size() && key(group[end]) == key(group[start])) values.push_back(-other(group[end++]));
      crossings += count_inversions(values, scratch);
      start = end;
    }
  };
  for (std::size_t i = 0; i < layer_pairs; ++i) {
    const auto begin = joints.begin() + first[i];
    const auto end = joints.begin() + first[i + 1];
    if (end - begin < 2) continue;
    // Edges sharing an end: the earlier one crosses the later when its other end lies
    // left of the later one's. Sorted stably by the shared end, runs keep edge order.
    group.assign(begin, end);
    rising_within_equal([](const Joint& j) { return j.upper; }, [](const Joint& j) { return j.lower; });
    group.assign(begin, end);
    rising_within_equal([](const Joint& j) { return j.lower; }, [](const Joint& j) { return j.upper; });
    // Edges with four distinct ends cross when their ends are in opposite orders.
    std::sort(group.begin(), group.end(), [](const Joint& a, const Joint& b) {
      return a.upper != b.upper ? a.upper < b.upper : a.lower < b.lower;
    });
    values.clear();
    for (const Joint& joint : group) values.push_back(joint.lower);
    crossings += count_inversions(values, scratch);
  }
  return crossings;
}

void layout_flow_graph(FlowGraph& graph) {
  graph.positions.assign(graph.nodes.size(), FlowPoint{});
  if (graph.nodes.empty()) return;
  if (graph.edges.empty()) {
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) graph.positions[i] = FlowPoint{0, GAP * static_cast<float>(i)};
    return;
  }
  const bool nested =
      std::any_of(graph.nodes.begin(), graph.nodes.end(), [](const FlowNode& node) { return !node.children.empty(); });
  if (nested) {
    layout_nested(graph);
  } else {
    layout_flat(graph);
  }
}

}  // namespace bh::runner
