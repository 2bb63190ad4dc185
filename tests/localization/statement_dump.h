#pragma once
// A position-free text form of parsed statements, for checking that a rewritten source
// parses to the same statements as the original: kinds, names, texts as written, tags and
// nesting, with line IDs shown only when they are real (a missing ID and an all-zero one
// look the same, and the random ID the parser gives an unstamped line is left out).

#include <memory>
#include <string>
#include <string_view>

#include "lang/module.h"
#include "lang/parse_helpers.h"

namespace bh::localization::test {

class StatementDump {
 public:
  explicit StatementDump(std::string_view source, bool show_ids = true) : m_source(source), m_show_ids(show_ids) {}

  std::string statements(const lang::Slice<lang::Stmt>& list) {
    std::string out = "[";
    for (const lang::Stmt& stmt : list) out += statement(stmt) + ";";
    return out + "]";
  }

 private:
  std::string expr(const lang::Expr& e) {
    using lang::ExprKind;
    switch (e.kind) {
      case ExprKind::number_literal: return "num(" + std::string(lang::token_text(m_source, e.token)) + ")";
      case ExprKind::string_literal: {
        std::string out = "str(" + std::string(e.string_literal.raw) + "|" + std::string(e.string_literal.template_());
        for (const lang::Expr& part : e.string_literal.expressions()) out += "," + expr(part);
        return out + ")";
      }
      case ExprKind::indexer:
        return std::string(e.token.tag == lang::TokenTag::dot ? "member(" : "index(") + expr(*e.indexer.target) + "," +
               expr(*e.indexer.index) + ")";
      case ExprKind::function_call: return "call(" + expr(*e.function_call.callee) + list(e.function_call.arguments) + ")";
      case ExprKind::instance: {
        std::string out = "new(" + std::string(e.instance->class_name);
        for (std::size_t i = 0; i < e.instance->field_names.size(); ++i) {
          out += "," + std::string(e.instance->field_names[i]) + "=" + expr(e.instance->field_values[i]);
        }
        return out + ")";
      }
      case ExprKind::list_literal: return "list(" + list(e.list_literal.elements) + ")";
      case ExprKind::set_literal: return "set(" + list(e.set_literal.elements) + ")";
      case ExprKind::map_literal: return "map(" + list(e.map_literal.entries) + ")";
      case ExprKind::map_entry: return "entry(" + expr(*e.map_entry.key) + "," + expr(*e.map_entry.value) + ")";
      case ExprKind::range: return "range(" + expr(*e.range.from) + "," + expr(*e.range.to) + ")";
      case ExprKind::unary:
        return std::string(e.unary.op == lang::UnaryOp::negate ? "neg(" : "not(") + expr(*e.unary.operand) + ")";
      case ExprKind::binary:
        return lang::test::binary_name(e.binary.op) + "(" + expr(*e.binary.left) + "," + expr(*e.binary.right) + ")";
      case ExprKind::ternary:
        return "ternary(" + expr(*e.ternary.condition) + "," + expr(*e.ternary.then_branch) + "," +
               expr(*e.ternary.else_branch) + ")";
      default: return lang::test::show(e);
    }
  }

  std::string list(const lang::Slice<lang::Expr>& items) {
    std::string out;
    for (const lang::Expr& item : items) out += "," + expr(item);
    return out;
  }

  std::string id(bool has, const io::LineId& line_id) {
    if (!m_show_ids || !has || line_id.is_none()) return "";
    return " @" + std::string(line_id.text());
  }

  std::string tags(const lang::Slice<lang::Tag>& list) {
    std::string out;
    for (const lang::Tag& tag : list) out += " #" + std::string(tag.text);
    return out;
  }

  std::string names(const lang::Slice<std::string_view>& list) {
    std::string out;
    for (std::string_view name : list) out += std::string(name) + ",";
    return out;
  }

  std::string statement(const lang::Stmt& s) {
    using lang::StmtKind;
    switch (s.kind) {
      case StmtKind::block: return "block" + statements(s.block.statements);
      case StmtKind::bough:
        return "bough " + std::string(s.bough.name) + id(s.bough.has_line_id, s.bough.line_id()) +
               statements(s.bough.body);
      case StmtKind::choice:
        return std::string(s.choice.unique ? "choice* " : "choice ") + std::string(s.choice.name()) + " " +
               expr(*s.choice.content) + tags(s.choice.tags) + id(s.choice.has_line_id, s.choice.line_id()) +
               statements(s.choice.body);
      case StmtKind::dialogue:
        return "line " + std::string(s.dialogue.speaker) + " " + expr(*s.dialogue.content) + tags(s.dialogue.tags) +
               id(s.dialogue.has_line_id, s.dialogue.line_id());
      case StmtKind::enum_:
        return std::string(s.enum_.is_sequence ? "enumseq " : "enum ") + std::string(s.enum_.name) + "(" +
               names(s.enum_.values) + ")";
      case StmtKind::expression: return expr(*s.expression.expr);
      case StmtKind::for_:
        return "for " + expr(*s.for_.iterable) + " " + std::string(s.for_.capture) + statements(s.for_.body);
      case StmtKind::fork:
        return std::string(s.fork.backup ? "fork^ " : "fork ") + std::string(s.fork.name) +
               id(s.fork.has_line_id, s.fork.line_id()) + statements(s.fork.body);
      case StmtKind::function:
        return std::string(s.function->is_extern ? "extern fn " : "fn ") + std::string(s.function->name) + "(" +
               names(s.function->parameters) + ")" + statements(s.function->body);
      case StmtKind::if_:
        return "if " + expr(*s.if_.condition) + statements(s.if_.then_body) +
               (s.if_.else_body ? "else" + statements(*s.if_.else_body) : "");
      case StmtKind::include: return "include " + std::string(s.include.path);
      case StmtKind::divert: return std::string(s.divert.backup ? "=>^ " : "=> ") + names(s.divert.path);
      case StmtKind::return_: return "return " + expr(*s.return_.value);
      case StmtKind::return_void: return "return void";
      case StmtKind::fin: return "fin";
      case StmtKind::class_: {
        std::string out = "class " + std::string(s.class_->name) + "(";
        for (std::size_t i = 0; i < s.class_->field_names.size(); ++i) {
          out += std::string(s.class_->field_names[i]) + "=" + expr(s.class_->field_values[i]) + ",";
        }
        return out + ")" + statements(s.class_->methods);
      }
      case StmtKind::variable:
        return std::string(s.variable.is_mutable ? "var " : "const ") + std::string(s.variable.name) + "=" +
               expr(*s.variable.value);
      case StmtKind::while_: return "while " + expr(*s.while_.condition) + statements(s.while_.body);
      case StmtKind::break_: return "break";
      case StmtKind::continue_: return "continue";
      case StmtKind::comment: {
        std::string_view text = s.comment.text;
        while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        return "comment " + std::string(text);
      }
      case StmtKind::switch_: return "switch " + expr(*s.switch_.subject) + statements(s.switch_.prongs);
      case StmtKind::prong:
        return "prong(" + (s.prong.values.empty() ? std::string("else") : list(s.prong.values)) + ")" +
               statements(s.prong.body);
    }
    return "?";
  }

  std::string_view m_source;
  bool m_show_ids;
};

// Parses `source` as one folder-less file: the dump of its statements, or nothing when it
// does not parse.
inline std::optional<std::string> parse_and_dump(io::Io& io, std::string_view source, bool show_ids = true) {
  lang::test::Parsed parsed = lang::test::parse_text(io, source);
  if (!parsed.status.ok()) return std::nullopt;
  return StatementDump(*parsed.file->source, show_ids).statements(parsed.statements());
}

}  // namespace bh::localization::test
