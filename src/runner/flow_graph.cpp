// Assembling the flow graph from the files' shares: outline nodes, file containers, what
// the walk over every file in scope found with its dead ends, then decision nodes and the
// layout.

#include "runner/flow_graph.h"

#include <algorithm>
#include <new>
#include <stdexcept>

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

void add_end_edge(FlowGraph& graph, std::uint64_t from, std::uint64_t to, FlowEdgeKind kind) {
  FlowEdge edge;
  edge.from = from;
  edge.to = to;
  edge.kind = kind;
  graph.edges.push_back(std::move(edge));
}

// The file's outline nodes, each before its children, with their parents and the bough
// index.
void register_outline(FlowGraph& graph, const FlowFile& file) {
  const std::uint64_t base = graph.nodes.size();
  for (const FlowOutlineNode& outline : file.flow->outline) {
    const std::uint64_t index = graph.nodes.size();
    FlowNode& node = graph.nodes.emplace_back();
    node.id = outline.id;
    node.label = outline.label;
    node.file = file.path;
    node.line = outline.line;
    node.end_line = outline.end_line;
    if (outline.parent) node.parent = base + *outline.parent;
    node.kind = outline.kind;
    graph.bough_index.insert_or_assign(outline.id, index);
    if (node.parent) graph.nodes[*node.parent].children.push_back(index);
  }
}

// Every top-level outline node goes into its file's container, made when first needed.
void add_file_containers(FlowGraph& graph) {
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
}

// What the walk over the file found, on the nodes its keys stand for now that every
// outline is registered. What names a node that no key finds adds nothing.
void add_statements(FlowGraph& graph, const FlowFile& file) {
  const FileFlow& flow = *file.flow;
  std::vector<std::optional<std::uint64_t>> nodes;
  nodes.reserve(flow.keys.size());
  for (const std::string& key : flow.keys) nodes.push_back(bough_index_get(graph, key));
  for (const FlowMark& mark : flow.marks) {
    if (!nodes[mark.node]) continue;
    FlowNode& node = graph.nodes[*nodes[mark.node]];
    node.line_id = mark.line_id;
    if (!mark.backup) continue;
    node.kind = FlowNodeKind::fork_backup;
    node.backup = true;
  }
  // Each row's place among its node's rows.
  std::vector<std::optional<std::size_t>> row_places(flow.rows.size());
  for (std::size_t r = 0; r < flow.rows.size(); ++r) {
    if (!nodes[flow.rows[r].node]) continue;
    std::vector<ChoiceRow>& rows = graph.nodes[*nodes[flow.rows[r].node]].rows;
    rows.push_back(flow.rows[r].row);
    row_places[r] = rows.size() - 1;
  }
  for (const FlowStep& step : flow.steps) {
    if (!nodes[step.from]) continue;
    const std::uint64_t from = *nodes[step.from];
    // A row past the 16-bit range cannot be named by an edge; its diverts count as plain.
    std::optional<std::uint16_t> choice;
    if (step.row && row_places[*step.row] && *row_places[*step.row] <= UINT16_MAX) {
      choice = static_cast<std::uint16_t>(*row_places[*step.row]);
    }
    FlowEdge edge;
    edge.from = from;
    edge.label = step.label;
    edge.choice = choice;
    switch (step.kind) {
      case FlowStepKind::divert:
      case FlowStepKind::backup_divert: {
        const auto to = bough_index_get(graph, step.target);
        if (!to) continue;
        edge.to = *to;
        const std::vector<ChoiceRow>& rows = graph.nodes[from].rows;
        if (choice && *choice < rows.size()) edge.tags = rows[*choice].tags;
        edge.kind = step.kind == FlowStepKind::backup_divert ? FlowEdgeKind::backup
                    : choice                                   ? FlowEdgeKind::choice
                                                               : FlowEdgeKind::plain;
        break;
      }
      case FlowStepKind::fin: {
        const auto end = flow_node_add(graph, FlowNodeKind::end, "fin", file.path, step.line);
        if (!end) continue;
        edge.to = *end;
        break;
      }
      case FlowStepKind::dead_end: {
        const std::string node_file = graph.nodes[from].file;
        const auto end = flow_node_add(graph, FlowNodeKind::end, "dead end", node_file, step.line);
        if (end) add_end_edge(graph, from, *end, FlowEdgeKind::end);
        continue;
      }
    }
    graph.edges.push_back(std::move(edge));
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
  graph.unread.clear();
}

std::optional<std::uint64_t> bough_index_get(const FlowGraph& graph, std::string_view key) noexcept {
  auto found = graph.bough_index.find(key);
  if (found == graph.bough_index.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint64_t> flow_node_add(FlowGraph& graph, FlowNodeKind kind, std::string_view label,
                                           std::string_view file, std::uint64_t line) {
  FlowNode node;
  node.id = std::string(synthetic_prefix(kind)) + std::to_string(graph.next_synthetic_id);
  node.label = label;
  node.file = file;
  node.line = line;
  node.end_line = line;
  node.kind = kind;
  graph.nodes.push_back(std::move(node));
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

void assemble_flow_graph(FlowGraph& graph, std::span<const FlowFile> files) {
  clear_bough_index(graph);
  for (const FlowFile& file : files) register_outline(graph, file);
  add_file_containers(graph);
  for (const FlowFile& file : files) add_statements(graph, file);
  add_decisions(graph);
  layout_flow_graph(graph);
}

}  // namespace bh::runner
