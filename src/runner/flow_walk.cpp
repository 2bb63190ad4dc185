// The statement walk that records a file's share of the flow graph, and the source text
// of conditions.
//
// An expression node's token is not always its first one (a binary expression's is its
// operator, a call's the callee's last token), and the tree keeps no parentheses, so the
// text of an expression is found from the extent of all its tokens: the smallest start
// and the largest end over the node and its operands, widened over the closing brackets,
// quotes and braces that the tree does not hold, and then over parentheses until they
// balance, so that "(a or b) and c" keeps both of its own.

#include "runner/flow_walk.h"

#include <algorithm>

#include "lang/module.h"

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

namespace {

// One outline node of the walked file, for matching statements to nodes by line.
struct LineNode {
  std::uint64_t line = 0;
  std::uint32_t node = 0;
  friend auto operator<=>(const LineNode&, const LineNode&) = default;
};

void flatten_outline(const analysis::SymbolNode& node, std::optional<std::uint32_t> parent,
                     std::vector<FlowOutlineNode>& out) {
  const auto index = static_cast<std::uint32_t>(out.size());
  FlowOutlineNode& flat = out.emplace_back();
  flat.id = node.path;
  flat.label = node.name;
  flat.line = node.first_line;
  flat.end_line = node.last_line;
  flat.parent = parent;
  flat.kind = node.kind == analysis::SymbolNode::Kind::fork ? FlowNodeKind::fork : FlowNodeKind::bough;
  // Nesting is as deep as the story's boughs and named forks, which the parser bounds.
  for (const auto& child : node.children) flatten_outline(*child, index, out);
}

// The walk's context: the node current (as a key), the row of the choice being walked and
// the condition stack.
class FlowWalk {
 public:
  FlowWalk(FileFlow& out, std::string_view source) : m_out(out), m_source(source) {
    m_by_line.reserve(out.outline.size());
    for (std::uint32_t i = 0; i < out.outline.size(); ++i) {
      m_out.keys.push_back(out.outline[i].id);
      m_by_line.push_back({out.outline[i].line, i});
    }
    std::sort(m_by_line.begin(), m_by_line.end());
  }

  void walk_all(lang::StmtList statements) {
    for (const Stmt& statement : statements) walk(statement);
  }

  // A top-level bough whose body does not end in a jump runs out into a dead end.
  void add_dead_ends(lang::StmtList statements) {
    for (const Stmt& statement : statements) {
      if (statement.kind() != StmtKind::bough || ends_with_jump(statement.bough().body())) continue;
      const std::uint64_t head = statement.bough().name_token().line;
      FlowStep& step = m_out.steps.emplace_back();
      step.from = resolve(statement.bough().name(), head);
      step.line = head;
      step.kind = FlowStepKind::dead_end;
    }
  }

 private:
  // The key of the bough or fork `name` whose head is on `line`: the first of the file's
  // outline nodes in order with that line and label; failing that, the name itself.
  std::uint32_t resolve(std::string_view name, std::uint64_t line) {
    auto first = std::lower_bound(m_by_line.begin(), m_by_line.end(), LineNode{line, 0});
    for (auto at = first; at != m_by_line.end() && at->line == line; ++at) {
      if (m_out.outline[at->node].label == name) return at->node;
    }
    const auto outline_count = static_cast<std::uint32_t>(m_out.outline.size());
    for (std::uint32_t key = outline_count; key < m_out.keys.size(); ++key) {
      if (m_out.keys[key] == name) return key;
    }
    m_out.keys.emplace_back(name);
    return static_cast<std::uint32_t>(m_out.keys.size() - 1);
  }

  void enter(std::uint32_t node, lang::StmtList body) {
    const auto from = m_from;
    const auto row = m_row;
    m_from = node;
    m_row.reset();
    walk_all(body);
    m_from = from;
    m_row = row;
  }

  void walk(const Stmt& statement) {
    switch (statement.kind()) {
      case StmtKind::block: walk_all(statement.block().statements()); return;
      case StmtKind::bough: {
        const lang::BoughStmt bough = statement.bough();
        const std::uint32_t node = resolve(bough.name(), bough.name_token().line);
        m_out.marks.push_back({node, bough.line_id(), false});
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
      case StmtKind::fin: add_step(FlowStepKind::fin, statement.token().line); return;
      default: return;  // nothing flows out of lines, code, functions or classes
    }
  }

  void walk_fork(const Stmt& statement) {
    const lang::ForkStmt fork = statement.fork();
    if (fork.name().empty()) {
      walk_all(fork.body());
      return;
    }
    const std::uint32_t node = resolve(fork.name(), statement.token().line);
    m_out.marks.push_back({node, fork.line_id(), fork.backup()});
    enter(node, fork.body());
  }

  void walk_choice(const Stmt& statement) {
    const lang::ChoiceStmt choice = statement.choice();
    if (!m_from) {
      walk_all(choice.body());
      return;
    }
    FlowRow& row = m_out.rows.emplace_back();
    row.node = *m_from;
    if (choice.content()) row.row.text = condition_text(choice.content(), m_source).value_or(std::string());
    row.row.tags = tag_texts(choice.tags());
    row.row.line_id = choice.line_id();
    row.row.unique = choice.unique();
    const auto saved = m_row;
    m_row = static_cast<std::uint32_t>(m_out.rows.size() - 1);
    walk_all(choice.body());
    m_row = saved;
  }

  void walk_conditioned(std::optional<std::string> condition, lang::StmtList body) {
    if (!condition) {
      walk_all(body);
      return;
    }
    m_conditions.push_back(std::move(*condition));
    walk_all(body);
    m_conditions.pop_back();
  }

  void walk_if(const lang::IfStmt& branch) {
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

  void walk_switch(const lang::SwitchStmt& switch_) {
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

  FlowStep* add_step(FlowStepKind kind, std::uint64_t line) {
    if (!m_from) return nullptr;
    FlowStep& step = m_out.steps.emplace_back();
    step.from = *m_from;
    step.line = line;
    if (!m_conditions.empty()) step.label = joined(m_conditions, " && ");
    step.row = m_row;
    step.kind = kind;
    return &step;
  }

  void add_divert(const lang::DivertStmt& divert) {
    FlowStep* step = add_step(divert.backup() ? FlowStepKind::backup_divert : FlowStepKind::divert, 0);
    if (step == nullptr) return;
    const lang::TokenList path = divert.path();
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (i != 0) step->target += '.';
      step->target += path[i].text();
    }
  }

  FileFlow& m_out;
  std::string_view m_source;
  std::vector<LineNode> m_by_line;
  std::optional<std::uint32_t> m_from;
  std::optional<std::uint32_t> m_row;
  std::vector<std::string> m_conditions;
};

}  // namespace

FileFlow file_flow_of(io::Io& io, std::string_view text, OutlineOf outline_of) {
  FileFlow flow;
  std::unique_ptr<lang::Module> module = lang::Module::without_folder(io);
  Result<lang::SourceFile*> file = lang::module_add_file(*module, "");
  if (!file) return flow;
  (*file)->source = text;
  // A parse that recovered from errors still gives the statements it made.
  (void)lang::parse_file(**file);
  if (!(*file)->parsed) return flow;
  const lang::StmtList statements = (*file)->statements;
  for (const auto& root : outline_of(statements)) flatten_outline(*root, std::nullopt, flow.outline);
  FlowWalk walk(flow, text);
  walk.walk_all(statements);
  walk.add_dead_ends(statements);
  return flow;
}

}  // namespace bh::runner
