#pragma once
// The flow graph's statement walk over one parsed file: it finds the node of each bough
// and named fork it enters, records the choices met on the current node, and adds an edge
// per divert and `fin`, labelled with the conditions of the `if`s and `switch` prongs it
// sits in. Used by the graph build only (flow_graph.cpp).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang/ast.h"
#include "runner/flow_graph.h"

namespace bh::runner {

// One outline node of the walked file, for matching statements to nodes by line.
struct LineNode {
  std::uint64_t line = 0;
  std::uint64_t node = 0;
  friend auto operator<=>(const LineNode&, const LineNode&) = default;
};

// The source text of an expression, trimmed of blanks and line breaks; none when empty.
std::optional<std::string> condition_text(const lang::Expr& expr, std::string_view source);

class FlowWalk {
 public:
  // `nodes`: the file's outline nodes sorted by line, then index.
  FlowWalk(FlowGraph& graph, std::string_view source, std::string_view file, std::span<const LineNode> nodes) noexcept
      : m_graph(graph), m_source(source), m_file(file), m_nodes(nodes) {}

  void walk(const lang::Stmt& statement);
  void walk_all(lang::StmtList statements);
  // The node of the bough or fork `name` whose head is on `line`: the first of the file's
  // nodes in index order with that line and label, reached through its id; failing that,
  // the node whose id is the name itself.
  std::optional<std::uint64_t> resolve(std::string_view name, std::uint64_t line) const;

 private:
  void enter(std::optional<std::uint64_t> node, lang::StmtList body);
  void walk_fork(const lang::Stmt& statement);
  void walk_choice(const lang::Stmt& statement);
  void walk_if(const lang::IfStmt& branch);
  void walk_switch(const lang::SwitchStmt& switch_);
  void walk_conditioned(std::optional<std::string> condition, lang::StmtList body);
  void add_divert(const lang::DivertStmt& divert);
  void add_fin(const lang::Stmt& statement);
  std::optional<std::string> label() const;

  FlowGraph& m_graph;
  std::string_view m_source;
  std::string_view m_file;
  std::span<const LineNode> m_nodes;
  // The walk's context: the current node, the node current before a `fork^` was entered,
  // the condition stack and the row of the choice being walked.
  std::optional<std::uint64_t> m_from;
  std::optional<std::uint64_t> m_backup_return;
  std::vector<std::string> m_conditions;
  std::optional<std::uint16_t> m_choice;
  bool m_in_backup_fork = false;
};

}  // namespace bh::runner
