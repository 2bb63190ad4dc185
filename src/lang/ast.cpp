#include "lang/ast.h"

#include <array>

namespace bh::lang {

namespace {

constexpr std::array<std::string_view, EXPR_KIND_COUNT> EXPR_KIND_DESCRIPTIONS = {
    "indexer",       "variable",    "function call", "extern",      "boolean literal", "number literal",
    "string literal", "instance",   "list literal",  "set literal", "map literal",     "nil",
    "map entry",     "range",       "unary expression", "binary expression", "ternary expression",
};

constexpr std::array<std::string_view, BINARY_OP_COUNT> BINARY_OP_TEXTS = {
    "+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "=", "+=", "-=", "*=", "/=", "%=", "and", "or",
};

}  // namespace

std::string_view expr_kind_description(ExprKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return index < EXPR_KIND_DESCRIPTIONS.size() ? EXPR_KIND_DESCRIPTIONS[index] : std::string_view("expression");
}

std::string_view binary_op_text(BinaryOp op) noexcept {
  const auto index = static_cast<std::size_t>(op);
  return index < BINARY_OP_TEXTS.size() ? BINARY_OP_TEXTS[index] : std::string_view("?");
}

bool is_assignment(BinaryOp op) noexcept { return op >= BinaryOp::assign && op <= BinaryOp::modulus_assign; }

}  // namespace bh::lang
