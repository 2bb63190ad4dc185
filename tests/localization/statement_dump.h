/*
 * Turns a parsed statement tree into one string by recursive descent. parse_and_dump parses a text
 * and hands its source and statements to a StatementDump, whose statements() joins the results of
 * statement(). That in turn calls expr() for values and statements() again for bodies, so nesting
 * ends up as nested brackets and parentheses. Two sources can then be compared with a plain string
 * comparison.
 */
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

// The source given must be the text the statements were parsed from, because number literals are
// cut out of it by their tokens. Only a view is kept, so that text has to outlive the dump.
class StatementDump {
 public:
  explicit StatementDump(std::string_view source, bool show_ids = true) : m_source(source), m_show_ids(show_ids) {}

  // A body is bracketed and each statement ends in a semicolon, so moving a statement into or out
  // of a body changes the text. A bough s holding a single fin gives "[bough s[fin;];]", and an
  // empty list gives "[]".
  std::string statements(const lang::StmtList& list) {
    std::string out = "[";
    for (const lang::Stmt& stmt : list) out += statement(stmt) + ";";
    return out + "]";
  }

 private:
  // Operators come before their operands in parentheses, so the grouping the parser chose is
  // visible even where the source has no parentheses.
  std::string expr(const lang::Expr& e) {
    using lang::ExprKind;
    switch (e.kind()) {
      case ExprKind::number_literal: return "num(" + std::string(lang::token_text(m_source, e.token())) + ")";
      // Both the raw text and the template are written, then the embedded expressions, so a change
      // in one of them shows even if the others agree.
      case ExprKind::string_literal: {
        std::string out =
            "str(" + std::string(e.string_literal().raw()) + "|" + std::string(e.string_literal().template_());
        for (const lang::Expr& part : e.string_literal().expressions()) out += "," + expr(part);
        return out + ")";
      }
      // Dot access and bracket access share one expression kind; only the token tells them apart.
      case ExprKind::indexer:
        return std::string(e.token_tag() == lang::TokenTag::dot ? "member(" : "index(") + expr(e.indexer().target()) +
               "," + expr(e.indexer().index()) + ")";
      case ExprKind::function_call:
        return "call(" + expr(e.function_call().callee()) + list(e.function_call().arguments()) + ")";
      case ExprKind::instance: {
        const lang::InstanceExpr instance = e.instance();
        std::string out = "new(" + std::string(instance.class_name());
        // Names and values are parallel lists: the value at an index belongs to the name at the
        // same index.
        for (std::size_t i = 0; i < instance.field_names().size(); ++i) {
          out += "," + std::string(instance.field_names()[i].text()) + "=" + expr(instance.field_values()[i]);
        }
        return out + ")";
      }
      case ExprKind::list_literal: return "list(" + list(e.list_literal().elements()) + ")";
      case ExprKind::set_literal: return "set(" + list(e.set_literal().elements()) + ")";
      case ExprKind::map_literal: return "map(" + list(e.map_literal().entries()) + ")";
      case ExprKind::map_entry: return "entry(" + expr(e.map_entry().key()) + "," + expr(e.map_entry().value()) + ")";
      case ExprKind::range: return "range(" + expr(e.range().from()) + "," + expr(e.range().to()) + ")";
      case ExprKind::unary:
        return std::string(e.unary().op() == lang::UnaryOp::negate ? "neg(" : "not(") + expr(e.unary().operand()) + ")";
      case ExprKind::binary:
        return lang::test::binary_name(e.binary().op()) + "(" + expr(e.binary().left()) + "," +
               expr(e.binary().right()) + ")";
      case ExprKind::ternary:
        return "ternary(" + expr(e.ternary().condition()) + "," + expr(e.ternary().then_branch()) + "," +
               expr(e.ternary().else_branch()) + ")";
      // Kinds without a case of their own are left to the parse helpers' printer.
      default: return lang::test::show(e);
    }
  }

  // The comma comes before each item, so a call can append its arguments straight after the
  // callee: "call(f,x,y)", or "call(f)" without arguments. A list literal therefore starts with a
  // comma, as in "list(,x,y)".
  std::string list(const lang::ExprList& items) {
    std::string out;
    for (const lang::Expr& item : items) out += "," + expr(item);
    return out;
  }

  // The flag has to be asked as well as the ID: an unstamped line carries a random ID that is not
  // none, and printing it would make two dumps of the same text differ.
  std::string id(bool has, const io::LineId& line_id) {
    if (!m_show_ids || !has || line_id.is_none()) return "";
    return " @" + std::string(line_id.text());
  }

  std::string tags(const lang::TokenList& list) {
    std::string out;
    for (const lang::Tag& tag : list) out += " #" + std::string(tag.text());
    return out;
  }

  // Here the comma follows each name, so a divert path of a and b prints as "=> a,b,".
  std::string names(const lang::TokenList& list) {
    std::string out;
    for (const lang::TokenView name : list) out += std::string(name.text()) + ",";
    return out;
  }

  // Modifiers become part of the leading word, such as "choice*", "fork^" or "=>^", so losing one
  // in a rewrite changes the dump. The switch has no default, which lets a compiler's switch
  // warning point out a kind without a case.
  std::string statement(const lang::Stmt& s) {
    using lang::StmtKind;
    switch (s.kind()) {
      case StmtKind::block: return "block" + statements(s.block().statements());
      case StmtKind::bough: {
        const lang::BoughStmt bough = s.bough();
        return "bough " + std::string(bough.name()) + id(bough.has_line_id(), bough.line_id()) +
               statements(bough.body());
      }
      case StmtKind::choice: {
        const lang::ChoiceStmt choice = s.choice();
        return std::string(choice.unique() ? "choice* " : "choice ") + std::string(choice.name()) + " " +
               expr(choice.content()) + tags(choice.tags()) + id(choice.has_line_id(), choice.line_id()) +
               statements(choice.body());
      }
      case StmtKind::dialogue: {
        const lang::DialogueStmt dialogue = s.dialogue();
        return "line " + std::string(dialogue.speaker()) + " " + expr(dialogue.content()) + tags(dialogue.tags()) +
               id(dialogue.has_line_id(), dialogue.line_id());
      }
      case StmtKind::enum_:
        return std::string(s.enum_().is_sequence() ? "enumseq " : "enum ") + std::string(s.enum_().name()) + "(" +
               names(s.enum_().values()) + ")";
      case StmtKind::expression: return expr(s.expression().expr());
      case StmtKind::for_:
        return "for " + expr(s.for_().iterable()) + " " + std::string(s.for_().capture()) +
               statements(s.for_().body());
      case StmtKind::fork: {
        const lang::ForkStmt fork = s.fork();
        return std::string(fork.backup() ? "fork^ " : "fork ") + std::string(fork.name()) +
               id(fork.has_line_id(), fork.line_id()) + statements(fork.body());
      }
      case StmtKind::function: {
        const lang::FunctionStmt function = s.function();
        return std::string(function.is_extern() ? "extern fn " : "fn ") + std::string(function.name()) + "(" +
               names(function.parameters()) + ")" + statements(function.body());
      }
      case StmtKind::if_:
        // A missing else adds nothing while an empty one adds "else[]", so the two stay distinct.
        return "if " + expr(s.if_().condition()) + statements(s.if_().then_body()) +
               (s.if_().else_body() ? "else" + statements(*s.if_().else_body()) : "");
      case StmtKind::include: return "include " + std::string(s.include().path());
      case StmtKind::divert: return std::string(s.divert().backup() ? "=>^ " : "=> ") + names(s.divert().path());
      case StmtKind::return_: return "return " + expr(s.return_().value());
      case StmtKind::return_void: return "return void";
      case StmtKind::fin: return "fin";
      case StmtKind::class_: {
        const lang::ClassStmt klass = s.class_();
        std::string out = "class " + std::string(klass.name()) + "(";
        for (std::size_t i = 0; i < klass.field_names().size(); ++i) {
          out += std::string(klass.field_names()[i].text()) + "=" + expr(klass.field_values()[i]) + ",";
        }
        return out + ")" + statements(klass.methods());
      }
      case StmtKind::variable:
        return std::string(s.variable().is_mutable() ? "var " : "const ") + std::string(s.variable().name()) + "=" +
               expr(s.variable().value());
      case StmtKind::while_: return "while " + expr(s.while_().condition()) + statements(s.while_().body());
      case StmtKind::break_: return "break";
      case StmtKind::continue_: return "continue";
      case StmtKind::comment: {
        // Trailing carriage returns are dropped so that a comment reads the same from a file with
        // CRLF line ends as from one with LF.
        std::string_view text = s.comment().text();
        while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        return "comment " + std::string(text);
      }
      case StmtKind::switch_: return "switch " + expr(s.switch_().subject()) + statements(s.switch_().prongs());
      // A prong without values is the else prong and prints "prong(else)"; the values 1 and 2
      // print "prong(,num(1),num(2))".
      case StmtKind::prong:
        return "prong(" + (s.prong().values().empty() ? std::string("else") : list(s.prong().values())) + ")" +
               statements(s.prong().body());
    }
    // Reached only by a kind that matches no case above.
    return "?";
  }

  std::string_view m_source;
  // When false, real IDs are left out too, so a text can be compared with its stamped form.
  bool m_show_ids;
};

// Parses `source` as one folder-less file: the dump of its statements, or nothing when it
// does not parse.
inline std::optional<std::string> parse_and_dump(io::Io& io, std::string_view source, bool show_ids = true) {
  lang::test::Parsed parsed = lang::test::parse_text(io, source);
  // Two texts that both fail to parse give equal results, so a caller comparing dumps must check
  // separately that the parse succeeds.
  if (!parsed.status.ok()) return std::nullopt;
  // The parse result stays alive in this function until the dump is finished; the returned string
  // owns its text.
  return StatementDump(*parsed.file->source, show_ids).statements(parsed.statements());
}

}  // namespace bh::localization::test
