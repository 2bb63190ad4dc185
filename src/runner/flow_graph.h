#pragma once
// The flow graph: the project's story structure as boxes and arrows. There is one node
// per bough and per named fork (from the outline trees the symbol index makes), one
// container node per source file, one node per `fin` and per bough that simply runs out
// ("dead end"), and a "?" decision node wherever one node branches on conditions to several
// targets. Edges are the diverts, labelled with the conditions under which they are
// taken. The graph is assembled whole, never updated, from each file's share (the outline
// nodes and what the statement walk over the file found: flow_walk.h), and laid out right
// after (flow_layout.h); the worker does both off the main thread (flow_graph_worker.h),
// and the flow graph panel (flow_graph_panel.h) draws and hit-tests the result.
//
// Node indices, ids and positions are valid until the next assembly. Assembling parses
// nothing and costs time linear in the nodes, rows and edges: the nodes a share names are
// found through the bough index, and edges are grouped by their source once for the
// decision step.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/string_map.h"
#include "io/line_id.h"
#include "lang/ast.h"

namespace bh::runner {

enum class FlowNodeKind : std::uint8_t {
  bough = 0,
  fork = 1,         // a named fork
  fork_backup = 2,  // a named fork written `fork^`
  end = 3,          // "fin" or "dead end"
  decision = 4,     // "?"
  file = 5,
};

enum class FlowEdgeKind : std::uint8_t {
  plain = 0,   // a divert outside any choice, every `fin` edge, the edge into a decision
  choice = 1,  // a divert inside a choice
  backup = 2,  // a jump-and-return divert `=>^`
  end = 3,     // the edge into a "dead end"
};

// A choice met while its node was current.
struct ChoiceRow {
  std::string text;  // the choice's content as written, quotes included
  std::vector<std::string> tags;
  io::LineId line_id;
  bool unique = false;  // written `~*`
};

struct FlowNode {
  // Bough and fork nodes: the dotted path; the others "__file_", "__decision_" or
  // "__end_" and the graph's running number.
  std::string id;
  std::string label;  // bough/fork name, file base name, "?", "fin" or "dead end"
  std::string file;   // source path; empty for decisions
  std::uint64_t line = 0;      // from 1; 0 for files and decisions
  std::uint64_t end_line = 0;  // bough/fork: the outline's last line; else `line`
  std::vector<ChoiceRow> rows;
  std::optional<std::uint64_t> parent;  // enclosing bough or fork, or the file node
  std::vector<std::uint64_t> children;  // in the order attached
  FlowNodeKind kind = FlowNodeKind::bough;
  io::LineId line_id;  // the bough's or fork's own, once its statement was walked
  bool backup = false;  // set with `fork_backup`
};

struct FlowEdge {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::optional<std::string> label;  // the active conditions joined with " && "
  std::vector<std::string> tags;     // of the choice the divert sits in
  std::optional<std::uint16_t> choice;  // row of `from` the divert sits in
  FlowEdgeKind kind = FlowEdgeKind::plain;
};

// A layout position in units: one layer step is 3 units along x, a basic node 1 unit tall.
struct FlowPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const FlowPoint&, const FlowPoint&) = default;
};

struct FlowGraph {
  std::vector<FlowNode> nodes;  // index = position
  std::vector<FlowEdge> edges;  // in creation order
  // Id of every bough and named-fork node -> its index (the last registered wins).
  analysis::TextMap<std::uint64_t> bough_index;
  std::vector<FlowPoint> positions;  // one per node once laid out
  std::uint64_t next_synthetic_id = 0;
  // The files in scope that could not be read, so left out: the panel says so, as the
  // graph would otherwise look complete.
  std::vector<std::string> unread;
};

// Empties the graph (keeping its buffers) and restarts the running number.
void clear_bough_index(FlowGraph& graph);
std::optional<std::uint64_t> bough_index_get(const FlowGraph& graph, std::string_view key) noexcept;
// Adds a file, decision or end node; its id takes the running number, which then grows.
std::optional<std::uint64_t> flow_node_add(FlowGraph& graph, FlowNodeKind kind, std::string_view label,
                                           std::string_view file, std::uint64_t line);

// Whether a statement list ends in a jump: a fork, a divert or a `fin`, or an `if` whose
// two branches both end in one.
bool ends_with_jump(lang::StmtList statements) noexcept;
std::string negate_condition(std::string_view text);

struct FileFlow;

// Which files a graph is built from: every file of the project, or a part of it.
enum class FlowScope : std::uint8_t { project, part };

// One file in scope and its share.
struct FlowFile {
  std::string_view path;
  const FileFlow* flow = nullptr;
};

// The graph of the files in scope, in the order given (the file containers follow it),
// laid out: first every file's outline nodes, then a container per file, then every
// file's statements in turn. Throws std::bad_alloc; the graph's worker is the boundary.
void assemble_flow_graph(FlowGraph& graph, std::span<const FlowFile> files);

}  // namespace bh::runner
