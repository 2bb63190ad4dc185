/*
 * Gives parser tests one call from source text to parsed statements, and a printed form to compare
 * expressions by. `parse_text` builds a module, registers one file, sets its source directly
 * instead of loading it, and parses. `show` walks an expression recursively, with `show_list` for
 * its sequences and `binary_name` for operators.
 */
#pragma once
// Helpers for parser tests: parse a text as one file of a folder-less module, and print
// expressions as compact prefix forms such as add(1, multiply(2, 3)).

#include <memory>
#include <string>
#include <string_view>

#include "lang/module.h"
#include "memory_io.h"

namespace bh::lang::test {

struct Parsed {
  // Owns the file and the arena with its text, so statements, tokens and views taken from this
  // result are valid only while it lives. Moving the result moves the pointer alone, and `file`
  // stays valid.
  std::unique_ptr<Module> module;
  SourceFile* file = nullptr;
  Status status;

  StmtList statements() const { return file->statements; }
  // The file's source must be set, as `parse_text` leaves it.
  std::string_view text(const Token& token) const { return token_text(*file->source, token); }
};

// With a `listener`, it sees the statements while the parse goes on.
inline Parsed parse_text(io::Io& io, std::string_view source, std::string_view path = "test.vesk",
                         StatementListener* listener = nullptr) {
  Parsed parsed;
  parsed.module = Module::without_folder(io);
  parsed.file = *module_add_file(*parsed.module, path);
  // The copy lets callers pass a temporary string: the tokens refer to the arena's text.
  parsed.file->source = parsed.module->arena.copy_string(source);
  // The view is empty but set, so the file still counts as loaded.
  if (source.empty()) parsed.file->source = std::string_view();
  // The status is handed back unchecked, since many tests expect the parse to fail.
  parsed.status = listener != nullptr ? parse_file(*parsed.file, *listener) : parse_file(*parsed.file);
  return parsed;
}

inline std::string binary_name(BinaryOp op) {
  // Indexed by the enumerator's number, so the names must stand in the order of `BinaryOp`; an
  // operator inserted there needs its name at the same place here.
  static const char* const NAMES[] = {"add", "subtract", "multiply", "divide", "modulus", "less_than",
                                      "greater_than", "less_than_equal", "greater_than_equal", "equal_to",
                                      "not_equal_to", "assign", "add_assign", "subtract_assign",
                                      "multiply_assign", "divide_assign", "modulus_assign", "logical_and",
                                      "logical_or"};
  return NAMES[static_cast<int>(op)];
}

// Declared ahead because `show_list` and `show` call each other.
inline std::string show(const Expr& expr);

inline std::string show_list(const ExprList& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += show(items[i]);
  }
  return out;
}

inline std::string show(const Expr& expr) {
  switch (expr.kind()) {
    case ExprKind::indexer: return "index(" + show(expr.indexer().target()) + ", " + show(expr.indexer().index()) + ")";
    case ExprKind::variable: return std::string(expr.variable().name());
    case ExprKind::function_call:
      // The callee comes first, so `b()` prints as call(b) and `g(a, 1)` as call(g, a, 1).
      return "call(" + show(expr.function_call().callee()) +
             (expr.function_call().arguments().empty() ? "" : ", " + show_list(expr.function_call().arguments())) + ")";
    case ExprKind::extern_: return "extern";
    case ExprKind::boolean_literal: return expr.boolean_literal().value() ? "true" : "false";
    case ExprKind::number_literal: {
      // `std::to_string` writes six decimals: 1.5 becomes "1.500000" and is cut to "1.5", while 10
      // becomes "10.000000", then "10.", then "10". The point stops the trimming before it reaches
      // the zeros of the whole part.
      std::string text = std::to_string(expr.number_literal().value());
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
      return text;
    }
    case ExprKind::string_literal: {
      // The template has numbered places where the expressions stood, so `"x {a}"` prints as "x
      // {0}"[a].
      std::string out = "\"" + std::string(expr.string_literal().template_()) + "\"";
      if (!expr.string_literal().expressions().empty()) out += "[" + show_list(expr.string_literal().expressions()) + "]";
      return out;
    }
    case ExprKind::instance: {
      std::string out = "new " + std::string(expr.instance().class_name()) + "{";
      for (std::size_t i = 0; i < expr.instance().field_names().size(); ++i) {
        if (i > 0) out += ", ";
        // Names and values are parallel lists: the same index belongs to the same field.
        out += std::string(expr.instance().field_names()[i].text()) + "=" + show(expr.instance().field_values()[i]);
      }
      return out + "}";
    }
    case ExprKind::list_literal: return "List[" + show_list(expr.list_literal().elements()) + "]";
    case ExprKind::set_literal: return "Set[" + show_list(expr.set_literal().elements()) + "]";
    case ExprKind::map_literal: return "Map[" + show_list(expr.map_literal().entries()) + "]";
    case ExprKind::nil: return "nil";
    case ExprKind::map_entry: return show(expr.map_entry().key()) + ": " + show(expr.map_entry().value());
    case ExprKind::range: return "range(" + show(expr.range().from()) + ", " + show(expr.range().to()) + ")";
    case ExprKind::unary:
      return std::string(expr.unary().op() == UnaryOp::logical_not ? "not" : "negate") + "(" + show(expr.unary().operand()) +
             ")";
    case ExprKind::binary:
      return binary_name(expr.binary().op()) + "(" + show(expr.binary().left()) + ", " + show(expr.binary().right()) + ")";
    case ExprKind::ternary:
      return "ternary(" + show(expr.ternary().condition()) + ", " + show(expr.ternary().then_branch()) + ", " +
             show(expr.ternary().else_branch()) + ")";
  }
  // Reached only by a kind that has no case above.
  return "?";
}

}  // namespace bh::lang::test
