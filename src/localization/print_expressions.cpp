// Printing expressions. The tree keeps no parentheses, so they are put back from the
// parser's binding powers: an operand gets them exactly when printing it bare would let
// the parser group the text differently. Binary operators group to the left; assignment,
// the end of a range and the branches of a ternary are parsed at the lowest level and so
// run to the end of their expression, which is why a range or ternary (or assignment)
// inside a larger expression is always enclosed.
//
// Long operator chains, call chains and member chains ("a + b + ... + z", "a.b.c.d")
// lean left without bound, since the parser builds them in a loop; they are printed by
// walking the left spine with an explicit list rather than by recursion.

#include "lang/parser.h"
#include "localization/line_walks.h"
#include "localization/source_printer.h"

namespace bh::localization {

namespace {

using lang::BinaryOp;
using lang::Expr;
using lang::ExprKind;
using lang::Precedence;

// The binding power of an expression as an operand: how tightly its printed text holds
// together against the operators around it.
constexpr int ATOM = 12;

int binary_precedence(BinaryOp op) noexcept {
  switch (op) {
    case BinaryOp::add:
    case BinaryOp::subtract: return static_cast<int>(Precedence::sum);
    case BinaryOp::multiply:
    case BinaryOp::divide:
    case BinaryOp::modulus: return static_cast<int>(Precedence::product);
    case BinaryOp::less_than:
    case BinaryOp::greater_than:
    case BinaryOp::less_than_equal:
    case BinaryOp::greater_than_equal: return static_cast<int>(Precedence::comparison);
    case BinaryOp::equal_to:
    case BinaryOp::not_equal_to: return static_cast<int>(Precedence::equality);
    case BinaryOp::logical_and: return static_cast<int>(Precedence::and_);
    case BinaryOp::logical_or: return static_cast<int>(Precedence::or_);
    default: return static_cast<int>(Precedence::assignment);
  }
}

int precedence(const Expr& expr) noexcept {
  switch (expr.kind()) {
    case ExprKind::binary: return binary_precedence(expr.binary().op());
    case ExprKind::range: return static_cast<int>(Precedence::range);
    case ExprKind::ternary: return static_cast<int>(Precedence::lowest);
    case ExprKind::unary: return static_cast<int>(Precedence::prefix);
    default: return ATOM;
  }
}

// The operand on the left edge of an expression whose text starts with that operand, or
// none.
Expr left_operand(const Expr& expr) noexcept {
  switch (expr.kind()) {
    case ExprKind::binary: return expr.binary().left();
    case ExprKind::function_call: return expr.function_call().callee();
    case ExprKind::indexer: return expr.indexer().target();
    case ExprKind::range: return expr.range().from();
    default: return Expr();
  }
}

bool left_needs_parens(const Expr& expr) noexcept {
  switch (expr.kind()) {
    case ExprKind::binary:
      // An assignment's target is a name or an indexer, which never needs them.
      if (lang::is_assignment(expr.binary().op())) return false;
      return precedence(expr.binary().left()) < binary_precedence(expr.binary().op());
    case ExprKind::range:
      // The end of a range is parsed at the lowest level, so ranges group to the right.
      return precedence(expr.range().from()) <= static_cast<int>(Precedence::range);
    case ExprKind::function_call: return precedence(expr.function_call().callee()) < ATOM;
    case ExprKind::indexer: return precedence(expr.indexer().target()) < ATOM;
    default: return false;
  }
}

bool right_needs_parens(const Expr& expr) noexcept {
  if (lang::is_assignment(expr.binary().op())) return false;
  return precedence(expr.binary().right()) <= binary_precedence(expr.binary().op());
}

void print_enclosed(SourcePrinter& printer, const Expr& expr, bool parens) {
  if (parens) printer.output += '(';
  print_expression(printer, expr);
  if (parens) printer.output += ')';
}

void print_list(SourcePrinter& printer, const lang::ExprList& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) printer.output += ", ";
    print_expression(printer, items[i]);
  }
}

// What follows the left operand of a binary expression, call or indexer.
void print_tail(SourcePrinter& printer, const Expr& expr) {
  switch (expr.kind()) {
    case ExprKind::binary:
      printer.output += ' ';
      printer.output += lang::binary_op_text(expr.binary().op());
      printer.output += ' ';
      print_enclosed(printer, expr.binary().right(), right_needs_parens(expr));
      return;
    case ExprKind::function_call:
      printer.output += '(';
      print_list(printer, expr.function_call().arguments());
      printer.output += ')';
      return;
    case ExprKind::indexer:
      if (expr.token_tag() == lang::TokenTag::dot) {
        // "1.a" would scan as the number "1." and a name: a number keeps a blank.
        if (expr.indexer().target().kind() == ExprKind::number_literal) printer.output += ' ';
        printer.output += '.';
        print_expression(printer, expr.indexer().index());
        return;
      }
      printer.output += '[';
      print_expression(printer, expr.indexer().index());
      printer.output += ']';
      return;
    default: return;
  }
}

void print_instance(SourcePrinter& printer, const lang::InstanceExpr& instance) {
  printer.output += "new ";
  printer.output += instance.class_name();
  printer.output += '{';
  for (std::size_t i = 0; i < instance.field_values().size(); ++i) {
    printer.output += i == 0 ? " " : ",  ";
    printer.output += instance.field_names()[i].text();
    printer.output += " = ";
    print_expression(printer, instance.field_values()[i]);
  }
  if (!instance.field_values().empty()) printer.output += ' ';
  printer.output += '}';
}

// Every expression whose text does not begin with an operand of its own.
void print_leaf(SourcePrinter& printer, const Expr& expr) {
  switch (expr.kind()) {
    case ExprKind::variable: printer.output += expr.variable().name(); return;
    case ExprKind::number_literal: printer.output += expr.tree().text_at(expr.start(), expr.token_tag()); return;
    case ExprKind::string_literal: print_string_literal(printer, expr); return;
    case ExprKind::boolean_literal: printer.output += expr.boolean_literal().value() ? "true" : "false"; return;
    case ExprKind::nil: printer.output += "nil"; return;
    case ExprKind::extern_: printer.output += "extern"; return;
    case ExprKind::instance: print_instance(printer, expr.instance()); return;
    case ExprKind::list_literal:
      printer.output += "List{";
      print_list(printer, expr.list_literal().elements());
      printer.output += '}';
      return;
    case ExprKind::set_literal:
      printer.output += "Set{";
      print_list(printer, expr.set_literal().elements());
      printer.output += '}';
      return;
    case ExprKind::map_literal:
      printer.output += "Map{";
      print_list(printer, expr.map_literal().entries());
      printer.output += '}';
      return;
    case ExprKind::map_entry:
      print_expression(printer, expr.map_entry().key());
      printer.output += ": ";
      print_expression(printer, expr.map_entry().value());
      return;
    case ExprKind::unary:
      printer.output += expr.unary().op() == lang::UnaryOp::logical_not ? '!' : '-';
      print_enclosed(printer, expr.unary().operand(), precedence(expr.unary().operand()) < static_cast<int>(Precedence::prefix));
      return;
    case ExprKind::range:
      print_enclosed(printer, expr.range().from(), left_needs_parens(expr));
      // "1. ..2": a number written with a final dot would join the range's dots.
      if (!printer.output.empty() && printer.output.back() == '.') printer.output += ' ';
      printer.output += "..";
      print_expression(printer, expr.range().to());
      return;
    case ExprKind::ternary:
      printer.output += "if ";
      print_expression(printer, expr.ternary().condition());
      printer.output += ' ';
      print_expression(printer, expr.ternary().then_branch());
      printer.output += " else ";
      print_expression(printer, expr.ternary().else_branch());
      return;
    case ExprKind::binary:
    case ExprKind::function_call:
    case ExprKind::indexer:
      // Reached only with a left operand that needs parentheses.
      print_enclosed(printer, left_operand(expr), true);
      print_tail(printer, expr);
      return;
  }
}

bool on_left_spine(const Expr& expr) noexcept {
  return expr.kind() == ExprKind::binary || expr.kind() == ExprKind::function_call || expr.kind() == ExprKind::indexer;
}

}  // namespace

void mark_open_end(SourcePrinter& printer, OpenEnd what_may_follow) {
  printer.open_end = printer.output.size();
  printer.open_end_takes_blanks = what_may_follow == OpenEnd::blanks_after;
}

void print_quoted_text(SourcePrinter& printer, std::string_view text) {
  printer.output += '"';
  printer.output += text;
  if (is_closable_string(text)) {
    printer.output += '"';
  } else {
    mark_open_end(printer, OpenEnd::nothing_after);
  }
}

void print_string_literal(SourcePrinter& printer, const Expr& expr) {
  const lang::StringLiteralExpr literal = expr.string_literal();
  const std::string_view raw = literal.raw();
  if (!literal.expressions().empty()) printer.verbatim_spans.emplace_back(expr.start(), expr.start() + raw.size());
  print_quoted_text(printer, raw);
}

void print_expression(SourcePrinter& printer, const Expr& expr) {
  // Down the left spine while each operand prints bare, then back up appending tails.
  // The spine stack is shared by the nested calls: each uses the part above its base.
  std::vector<Expr>& spine = printer.spine;
  const std::size_t base = spine.size();
  Expr bottom = expr;
  while (on_left_spine(bottom) && !left_needs_parens(bottom)) {
    spine.push_back(bottom);
    bottom = left_operand(bottom);
  }
  print_leaf(printer, bottom);
  while (spine.size() > base) {
    const Expr node = spine.back();
    spine.pop_back();
    print_tail(printer, node);
  }
}

bool begins_with_operand_continuation(const Expr& expr) {
  Expr current = expr;
  for (;;) {
    if (current.kind() == ExprKind::unary) return current.unary().op() == lang::UnaryOp::negate;
    const Expr left = left_operand(current);
    if (!left) return false;
    if (left_needs_parens(current)) return true;
    current = left;
  }
}

}  // namespace bh::localization
