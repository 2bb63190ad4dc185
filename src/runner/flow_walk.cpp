// The flow graph's statement walk and the source text of conditions.
//
// An expression node's token is not always its first one (a binary expression's is its
// operator, a call's the callee's last token), and the tree keeps no parentheses, so the
// text of an expression is found from the extent of all its tokens: the smallest start
// and the largest end over the node and its operands, widened over the closing brackets,
// quotes and braces that the tree does not hold, and then over parentheses until they
// balance, so that "(a or b) and c" keeps both of its own.

#include "runner/flow_walk.h"

#include <algorithm>

namespace bh::runner {

namespace {

using lang::Expr;
using lang::ExprKind;
using lang::Stmt;
using lang::StmtKind;

struct Extent {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  void widen(const Extent& other) noexcept {
    start = std::min(start, other.start);
    end = std::max(end, other.end);
  }
};

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `end` moved past the characters of `closers`, each after optional blanks, as far as
// they follow in that order.
std::uint64_t close_after(std::string_view source, std::uint64_t end, std::string_view closers) noexcept {
  for (char closer : closers) {
    std::uint64_t at = end;
    while (at < source.size() && is_blank(source[at])) ++at;
    if (at >= source.size() || source[at] != closer) return end;
    end = at + 1;
  }
  return end;
}

Extent string_extent(const lang::StringLiteralExpr& string, const lang::Token& token, std::string_view source) {
  const char* first = source.data();
  if (string.raw().data() < first || string.raw().data() + string.raw().size() > first + source.size()) {
    return {token.start, token.end};
  }
  Extent extent{static_cast<std::uint64_t>(string.raw().data() - first), 0};
  extent.end = extent.start + string.raw().size();
  if (extent.start > 0 && source[extent.start - 1] == '"') --extent.start;
  if (extent.end < source.size() && source[extent.end] == '"') ++extent.end;
  return extent;
}

Extent extent_of(const Expr& expr, std::string_view source);

void widen_all(Extent& extent, lang::ExprList list, std::string_view source) {
  for (const Expr& item : list) extent.widen(extent_of(item, source));
}

void widen_by(Extent& extent, const Expr& expr, std::string_view source) {
  if (expr) extent.widen(extent_of(expr, source));
}

// A literal's items, then its closing brace: "{}" after the keyword when it has none.
void close_collection(Extent& extent, lang::ExprList items, std::string_view source) {
  if (items.empty()) {
    extent.end = close_after(source, extent.end, "{}");
    return;
  }
  widen_all(extent, items, source);
  extent.end = close_after(source, extent.end, "}");
}

Extent extent_of(const Expr& expr, std::string_view source) {
  Extent extent{expr.start(), expr.token().end};
  switch (expr.kind()) {
    case ExprKind::indexer:
      widen_by(extent, expr.indexer().target(), source);
      widen_by(extent, expr.indexer().index(), source);
      if (expr.token_tag() == lang::TokenTag::left_bracket) extent.end = close_after(source, extent.end, "]");
      break;
    case ExprKind::function_call:
      widen_by(extent, expr.function_call().callee(), source);
      if (expr.function_call().arguments().empty()) {
        extent.end = close_after(source, extent.end, "()");
      } else {
        widen_all(extent, expr.function_call().arguments(), source);
        extent.end = close_after(source, extent.end, ")");
      }
      break;
    case ExprKind::string_literal: extent = string_extent(expr.string_literal(), expr.token(), source); break;
    case ExprKind::instance:
      close_collection(extent, expr.instance().field_values(), source);
      break;
    case ExprKind::list_literal: close_collection(extent, expr.list_literal().elements(), source); break;
    case ExprKind::set_literal: close_collection(extent, expr.set_literal().elements(), source); break;
    case ExprKind::map_literal: close_collection(extent, expr.map_literal().entries(), source); break;
    case ExprKind::map_entry:
      widen_by(extent, expr.map_entry().key(), source);
      widen_by(extent, expr.map_entry().value(), source);
      break;
    case ExprKind::range:
      widen_by(extent, expr.range().from(), source);
      widen_by(extent, expr.range().to(), source);
      break;
    case ExprKind::unary: widen_by(extent, expr.unary().operand(), source); break;
    case ExprKind::binary:
      widen_by(extent, expr.binary().left(), source);
      widen_by(extent, expr.binary().right(), source);
      break;
    case ExprKind::ternary:
      widen_by(extent, expr.ternary().condition(), source);
      widen_by(extent, expr.ternary().then_branch(), source);
      widen_by(extent, expr.ternary().else_branch(), source);
      break;
    default: break;
  }
  return extent;
}

// Widens the extent over the parentheses its text opens or closes without the other half
// (quoted text does not count).
Extent balance_parentheses(std::string_view source, Extent extent) noexcept {
  auto depths = [&](const Extent& range) {
    int depth = 0;
    int lowest = 0;
    bool quoted = false;
    for (std::uint64_t i = range.start; i < range.end; ++i) {
      const char c = source[i];
      if (quoted) {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          quoted = false;
        }
        continue;
      }
      if (c == '"') quoted = true;
      if (c == '(') ++depth;
      if (c == ')') lowest = std::min(lowest, --depth);
    }
    return std::pair{depth, lowest};
  };
  auto [depth, lowest] = depths(extent);
  for (int missing = -lowest; missing > 0; --missing) {
    std::uint64_t at = extent.start;
    while (at > 0 && is_blank(source[at - 1])) --at;
    if (at == 0 || source[at - 1] != '(') break;
    extent.start = at - 1;
  }
  depth = depths(extent).first;
  for (; depth > 0; --depth) {
    const std::uint64_t end = close_after(source, extent.end, ")");
    if (end == extent.end) break;
    extent.end = end;
  }
  return extent;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::vector<std::string> tag_texts(lang::TokenList tags) {
  std::vector<std::string> texts;
  texts.reserve(tags.size());
  for (const lang::Tag& tag : tags) texts.emplace_back(tag.text());
  return texts;
}

}  // namespace

std::optional<std::string> condition_text(const Expr& expr, std::string_view source) {
  Extent extent = extent_of(expr, source);
  extent.end = std::min<std::uint64_t>(extent.end, source.size());
  if (extent.start >= extent.end) return std::nullopt;
  extent = balance_parentheses(source, extent);
  std::string_view text = source.substr(extent.start, extent.end - extent.start);
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::optional<std::uint64_t> FlowWalk::resolve(std::string_view name, std::uint64_t line) const {
  auto first = std::lower_bound(m_nodes.begin(), m_nodes.end(), LineNode{line, 0});
  for (auto at = first; at != m_nodes.end() && at->line == line; ++at) {
    const FlowNode& node = m_graph.nodes[at->node];
    if (node.label == name) return bough_index_get(m_graph, node.id);
  }
  return bough_index_get(m_graph, name);
}

void FlowWalk::walk_all(lang::StmtList statements) {
  for (const Stmt& statement : statements) walk(statement);
}

void FlowWalk::enter(std::optional<std::uint64_t> node, lang::StmtList body) {
  const auto from = m_from;
  const auto choice = m_choice;
  m_from = node;
  m_choice.reset();
  walk_all(body);
  m_from = from;
  m_choice = choice;
}

void FlowWalk::walk(const Stmt& statement) {
  switch (statement.kind()) {
    case StmtKind::block: walk_all(statement.block().statements()); return;
    case StmtKind::bough: {
      const lang::BoughStmt bough = statement.bough();
      const auto node = resolve(bough.name(), bough.name_token().line);
      if (node) m_graph.nodes[*node].line_id = bough.line_id();
      enter(node, bough.body());
      return;
    }
    case StmtKind::fork: walk_fork(statement); return;
    case StmtKind::choice: walk_choice(statement); return;
    case StmtKind::if_: walk_if(statement.if_()); return;
    case StmtKind::switch_: walk_switch(statement.switch_()); return;
    case StmtKind::prong: walk_all(statement.prong().body()); return;
    case StmtKind::for_: walk_all(statement.for_().body()); return;
    case StmtKind::while_: walk_all(statement.while_().body()); return;
    case StmtKind::divert: add_divert(statement.divert()); return;
    case StmtKind::fin: add_fin(statement); return;
    default: return;  // nothing flows out of lines, code, functions or classes
  }
}

void FlowWalk::walk_fork(const Stmt& statement) {
  const lang::ForkStmt fork = statement.fork();
  if (fork.name().empty()) {
    walk_all(fork.body());
    return;
  }
  const auto node = resolve(fork.name(), statement.token().line);
  const auto backup_return = m_backup_return;
  const bool in_backup_fork = m_in_backup_fork;
  if (node) m_graph.nodes[*node].line_id = fork.line_id();
  if (fork.backup()) {
    if (node) {
      m_graph.nodes[*node].kind = FlowNodeKind::fork_backup;
      m_graph.nodes[*node].backup = true;
    }
    m_in_backup_fork = true;
    m_backup_return = m_from;
  }
  enter(node, fork.body());
  m_backup_return = backup_return;
  m_in_backup_fork = in_backup_fork;
}

void FlowWalk::walk_choice(const Stmt& statement) {
  const lang::ChoiceStmt choice = statement.choice();
  if (!m_from) {
    walk_all(choice.body());
    return;
  }
  FlowNode& node = m_graph.nodes[*m_from];
  ChoiceRow row;
  if (choice.content()) row.text = condition_text(choice.content(), m_source).value_or(std::string());
  row.tags = tag_texts(choice.tags());
  row.line_id = choice.line_id();
  row.unique = choice.unique();
  node.rows.push_back(std::move(row));
  const auto saved = m_choice;
  const std::size_t index = node.rows.size() - 1;
  // A row past the 16-bit range cannot be named by an edge; its diverts count as plain.
  m_choice = index <= UINT16_MAX ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(index)) : std::nullopt;
  walk_all(choice.body());
  m_choice = saved;
}

void FlowWalk::walk_conditioned(std::optional<std::string> condition, lang::StmtList body) {
  if (!condition) {
    walk_all(body);
    return;
  }
  m_conditions.push_back(std::move(*condition));
  walk_all(body);
  m_conditions.pop_back();
}

void FlowWalk::walk_if(const lang::IfStmt& branch) {
  std::optional<std::string> condition;
  if (branch.condition()) condition = condition_text(branch.condition(), m_source);
  if (!condition) {
    walk_all(branch.then_body());
    if (branch.else_body()) walk_all(*branch.else_body());
    return;
  }
  std::string negated = negate_condition(*condition);
  walk_conditioned(std::move(condition), branch.then_body());
  if (branch.else_body()) walk_conditioned(std::move(negated), *branch.else_body());
}

void FlowWalk::walk_switch(const lang::SwitchStmt& switch_) {
  std::optional<std::string> subject;
  if (switch_.subject()) subject = condition_text(switch_.subject(), m_source);
  for (const Stmt& entry : switch_.prongs()) {
    if (entry.kind() != StmtKind::prong) {
      walk(entry);
      continue;
    }
    const lang::ProngStmt prong = entry.prong();
    std::optional<std::string> label;
    if (subject && prong.values().empty() && entry.token_tag() == lang::TokenTag::else_) {
      label = *subject;
    } else if (subject && !prong.values().empty()) {
      const std::string value = condition_text(prong.values()[0], m_source).value_or(std::string());
      label = prong.values().size() == 1 ? *subject + " == " + value : *subject + " in [" + value + ", ...";
    }
    walk_conditioned(std::move(label), prong.body());
  }
}

std::optional<std::string> FlowWalk::label() const {
  if (m_conditions.empty()) return std::nullopt;
  return joined(m_conditions, " && ");
}

void FlowWalk::add_divert(const lang::DivertStmt& divert) {
  if (!m_from) return;
  std::string target;
  const lang::TokenList path = divert.path();
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i != 0) target += '.';
    target += path[i].text();
  }
  const auto to = bough_index_get(m_graph, target);
  if (!to) return;
  FlowEdge edge;
  edge.from = *m_from;
  edge.to = *to;
  edge.label = label();
  edge.choice = m_choice;
  const auto& rows = m_graph.nodes[*m_from].rows;
  if (m_choice && *m_choice < rows.size()) edge.tags = rows[*m_choice].tags;
  edge.kind = divert.backup() ? FlowEdgeKind::backup : m_choice ? FlowEdgeKind::choice : FlowEdgeKind::plain;
  m_graph.edges.push_back(std::move(edge));
}

void FlowWalk::add_fin(const Stmt& statement) {
  if (!m_from) return;
  const auto end = flow_node_add(m_graph, FlowNodeKind::end, "fin", m_file, statement.token().line);
  if (!end) return;
  FlowEdge edge;
  edge.from = *m_from;
  edge.to = *end;
  edge.label = label();
  edge.choice = m_choice;
  m_graph.edges.push_back(std::move(edge));
}

}  // namespace bh::runner
