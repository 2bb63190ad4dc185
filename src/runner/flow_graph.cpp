// Building the flow graph: outline nodes, file containers, the statement walk of every
// file in scope with its dead ends, then decision nodes and the layout.

#include "runner/flow_graph.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "io/paths.h"
#include "lang/module.h"
#include "runner/flow_layout.h"
#include "runner/flow_walk.h"

namespace bh::runner {

namespace {

using lang::Stmt;
using lang::StmtKind;

std::string_view synthetic_prefix(FlowNodeKind kind) noexcept {
  switch (kind) {
    case FlowNodeKind::file: return "__file_";
    case FlowNodeKind::decision: return "__decision_";
    default: return "__end_";
  }
}

// The last path component, '/' and '\' both separators, trailing ones ignored.
std::string_view base_name_of(std::string_view path) noexcept {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  // A drive alone ("C:") names no file.
  if (path.size() == 2 && path[1] == ':') return {};
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Adds the outline node and its subtree, recording each node by line for the walk.
void register_bough_nodes(FlowGraph& graph, const analysis::SymbolNode& outline, std::string_view file,
                          std::optional<std::uint64_t> parent, std::vector<LineNode>& by_line) {
  const std::uint64_t index = graph.nodes.size();
  FlowNode& node = graph.nodes.emplace_back();
  node.id = outline.path;
  node.label = outline.name;
  node.file = file;
  node.line = outline.first_line;
  node.end_line = outline.last_line;
  node.parent = parent;
  node.kind = outline.kind == analysis::SymbolNode::Kind::fork ? FlowNodeKind::fork : FlowNodeKind::bough;
  graph.bough_index.insert_or_assign(outline.path, index);
  if (parent) graph.nodes[*parent].children.push_back(index);
  by_line.push_back(LineNode{outline.first_line, index});
  for (const auto& child : outline.children) register_bough_nodes(graph, *child, file, index, by_line);
}

void add_end_edge(FlowGraph& graph, std::uint64_t from, std::uint64_t to, FlowEdgeKind kind) {
  FlowEdge edge;
  edge.from = from;
  edge.to = to;
  edge.kind = kind;
  graph.edges.push_back(std::move(edge));
}

// Parses the file on its own (never its includes) and walks its statements; a file that
// cannot be read adds nothing.
void walk_file(FlowGraph& graph, io::Io& io, std::string_view path, std::span<const LineNode> nodes) {
  auto created = lang::Module::init(io, path);
  if (!created.ok()) return;
  lang::Module& module = **created;
  lang::SourceFile& file = *module.root_file;
  if (!lang::loadSource(file).ok()) return;
  // A parse that recovered from errors still gives the statements it made.
  (void)lang::parse_file(file);
  if (!file.parsed || !file.source) return;
  FlowWalk walk(graph, *file.source, path, nodes);
  walk.walk_all(file.statements);
  for (const Stmt& statement : file.statements) {
    if (statement.kind() != StmtKind::bough || ends_with_jump(statement.bough().body())) continue;
    const std::uint64_t head = statement.bough().name_token().line;
    const auto node = walk.resolve(statement.bough().name(), head);
    if (!node) continue;
    const std::string node_file = graph.nodes[*node].file;
    const auto end = flow_node_add(graph, FlowNodeKind::end, "dead end", node_file, head);
    if (end) add_end_edge(graph, *node, *end, FlowEdgeKind::end);
  }
}

// Every node that branches on conditions to two targets or more gets a decision node
// between it and those targets.
void add_decisions(FlowGraph& graph) {
  const std::size_t node_count = graph.nodes.size();
  // The labelled plain edges of each node, in edge order (a counting sort by source).
  std::vector<std::uint32_t> first(node_count + 1, 0);
  auto decides = [&](const FlowEdge& edge) { return edge.kind == FlowEdgeKind::plain && edge.label.has_value(); };
  for (const FlowEdge& edge : graph.edges) {
    if (decides(edge)) ++first[edge.from + 1];
  }
  for (std::size_t k = 0; k < node_count; ++k) first[k + 1] += first[k];
  std::vector<std::uint32_t> grouped(first[node_count]);
  std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    if (decides(graph.edges[e])) grouped[fill[graph.edges[e].from]++] = static_cast<std::uint32_t>(e);
  }
  for (std::size_t k = 0; k < node_count; ++k) {
    if (graph.nodes[k].kind == FlowNodeKind::file) continue;
    const std::uint32_t begin = first[k];
    const std::uint32_t end = first[k + 1];
    if (end - begin < 2) continue;
    const std::uint64_t target = graph.edges[grouped[begin]].to;
    const bool branches = std::any_of(grouped.begin() + begin + 1, grouped.begin() + end,
                                      [&](std::uint32_t e) { return graph.edges[e].to != target; });
    if (!branches) continue;
    const auto decision = flow_node_add(graph, FlowNodeKind::decision, "?", "", 0);
    if (!decision) continue;
    add_end_edge(graph, k, *decision, FlowEdgeKind::plain);
    for (std::uint32_t i = begin; i < end; ++i) graph.edges[grouped[i]].from = *decision;
  }
}

}  // namespace

void clear_bough_index(FlowGraph& graph) {
  graph.nodes.clear();
  graph.edges.clear();
  graph.positions.clear();
  graph.bough_index.clear();
  graph.next_synthetic_id = 0;
}

std::optional<std::uint64_t> bough_index_get(const FlowGraph& graph, std::string_view key) noexcept {
  auto found = graph.bough_index.find(key);
  if (found == graph.bough_index.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint64_t> flow_node_add(FlowGraph& graph, FlowNodeKind kind, std::string_view label,
                                           std::string_view file, std::uint64_t line) {
  try {
    FlowNode node;
    node.id = std::string(synthetic_prefix(kind)) + std::to_string(graph.next_synthetic_id);
    node.label = label;
    node.file = file;
    node.line = line;
    node.end_line = line;
    node.kind = kind;
    graph.nodes.push_back(std::move(node));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  ++graph.next_synthetic_id;
  return graph.nodes.size() - 1;
}

bool ends_with_jump(lang::StmtList statements) noexcept {
  // Bounded by the parser's nesting limit: each step goes one `if` deeper.
  while (!statements.empty()) {
    const Stmt last = statements[statements.size() - 1];
    switch (last.kind()) {
      case StmtKind::fork:
      case StmtKind::divert:
      case StmtKind::fin: return true;
      case StmtKind::if_:
        if (!last.if_().else_body() || !ends_with_jump(last.if_().then_body())) return false;
        statements = *last.if_().else_body();
        continue;
      default: return false;
    }
  }
  return false;
}

std::string negate_condition(std::string_view text) { return "not (" + std::string(text) + ")"; }

void rebuild_flow_graph(FlowGraph& graph, io::Io& io, const analysis::SymbolIndex& index,
                        std::optional<std::string_view> filter) {
  clear_bough_index(graph);
  try {
    auto passes = [&](std::string_view path) { return !filter || *filter == path; };
    // Per file in scope: its outline nodes by line, for the walk.
    std::vector<std::pair<std::string_view, std::vector<LineNode>>> files;
    for (const auto& [path, symbols] : index.files()) {
      if (!passes(path) || symbols.outline.empty()) continue;
      auto& [file, by_line] = files.emplace_back(path, std::vector<LineNode>{});
      for (const auto& root : symbols.outline) register_bough_nodes(graph, *root, file, std::nullopt, by_line);
      std::sort(by_line.begin(), by_line.end());
    }

    analysis::TextMap<std::uint64_t> file_nodes;
    const std::size_t outline_count = graph.nodes.size();
    for (std::size_t i = 0; i < outline_count; ++i) {
      if (graph.nodes[i].parent || graph.nodes[i].file.empty()) continue;
      auto found = file_nodes.find(graph.nodes[i].file);
      if (found == file_nodes.end()) {
        const std::string path = graph.nodes[i].file;
        const auto added = flow_node_add(graph, FlowNodeKind::file, base_name_of(path), path, 0);
        if (!added) continue;
        found = file_nodes.emplace(path, *added).first;
      }
      graph.nodes[i].parent = found->second;
      graph.nodes[found->second].children.push_back(i);
    }

    for (const auto& [path, by_line] : files) walk_file(graph, io, path, by_line);
    add_decisions(graph);
  } catch (const std::bad_alloc&) {
    // What was built stays; the layout places it.
  } catch (const std::length_error&) {
  }
  layout_flow_graph(graph);
}

}  // namespace bh::runner
