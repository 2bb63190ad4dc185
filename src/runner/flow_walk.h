#pragma once
// One file's share of the flow graph, recorded from one parse of the file alone: its
// outline nodes (the boughs and named forks, as the symbol index's outline walk finds them)
// and what the statement walk over it found: which node each bough and named fork
// statement enters, the choices met on the current node, an edge per divert and `fin`
// labelled with the conditions of the `if`s and `switch` prongs it sits in, and a dead end
// per top-level bough that simply runs out.
//
// A share depends on its file's text only, so a graph is assembled from the shares of the
// files in scope without parsing any of them again (flow_graph.h), and a share is kept
// while its file stays the same. The nodes it names are kept as the keys of the graph's
// bough index (`keys`): which node a key stands for is known only once every file's outline
// is registered (the last outline node registered under an id wins, and a statement that
// matches no outline node of its own file is looked up by its name alone).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/symbol_index.h"
#include "io/io.h"
#include "io/line_id.h"
#include "lang/ast.h"
#include "runner/flow_graph.h"

namespace bh::runner {

// The outline the index makes of a file's top-level statements. The runner only reads the
// index's records, so whoever builds graphs hands this walk in.
using OutlineOf = std::vector<std::unique_ptr<analysis::SymbolNode>> (*)(const lang::StmtList& statements);

// One outline node, in the order the outline is registered (each node before its
// children, children in source order).
struct FlowOutlineNode {
  std::string id;  // the dotted path
  std::string label;
  std::uint64_t line = 0;
  std::uint64_t end_line = 0;
  std::optional<std::uint32_t> parent;  // index in the file's outline
  FlowNodeKind kind = FlowNodeKind::bough;
};

// A bough or named fork statement met: the line ID its node takes, and whether it is a
// `fork^`.
struct FlowMark {
  std::uint32_t node = 0;  // key
  io::LineId line_id;
  bool backup = false;
};

// A choice met while `node` was current.
struct FlowRow {
  std::uint32_t node = 0;  // key
  ChoiceRow row;
};

enum class FlowStepKind : std::uint8_t { divert, backup_divert, fin, dead_end };

// A divert, a `fin` or a dead end, in the order the walk met them.
struct FlowStep {
  std::uint32_t from = 0;       // key
  std::string target;           // divert: the dotted path as written
  std::uint64_t line = 0;       // fin and dead end: their line
  std::optional<std::string> label;
  std::optional<std::uint32_t> row;  // the file's row (index in `rows`) the step sits in
  FlowStepKind kind = FlowStepKind::divert;
};

struct FileFlow {
  std::vector<FlowOutlineNode> outline;
  // The keys of the nodes the steps name: the outline's ids first (key i is outline node
  // i), then the bare names of statements no outline node of the file matched.
  std::vector<std::string> keys;
  std::vector<FlowMark> marks;
  std::vector<FlowRow> rows;
  std::vector<FlowStep> steps;
};

// The source text of an expression, trimmed of blanks and line breaks; none when empty.
std::optional<std::string> condition_text(const lang::Expr& expr, std::string_view source);

// The share of a file holding `text`, parsed on its own (never its includes). A parse that
// recovered from errors still gives the statements it made.
FileFlow file_flow_of(io::Io& io, std::string_view text, OutlineOf outline_of);

}  // namespace bh::runner
