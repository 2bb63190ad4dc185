/*
 * Names expression kinds and binary operators, and rebuilds an interpolated string's template from
 * the pieces the tree stores. The two name lookups index a table by enum value and return a
 * generic text for a value outside it.
 */
#include "lang/ast.h"

#include <array>
#include <charconv>
#include <cstring>

namespace bh::lang {

namespace {

// Entries must follow the order of ExprKind. One too few still compiles and leaves an empty text
// at the end.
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

// A range test, so the enumerators from assign to modulus_assign must stay contiguous with no
// other operator among them.
bool is_assignment(BinaryOp op) noexcept { return op >= BinaryOp::assign && op <= BinaryOp::modulus_assign; }

std::string_view StringLiteralExpr::template_(std::string& room) const {
  if (!interpolated()) return raw();
  const InterpolationRecord head = record_copy<InterpolationRecord>(m_node->b);
  std::uint32_t count = 0;
  const std::byte* list = m_tree->at<std::byte>(head.pieces);
  std::memcpy(&count, list, 4);
  room.clear();
  for (std::uint32_t position = 0; position < count; ++position) {
    SourcePiece piece;
    std::memcpy(&piece, list + 4 + std::size_t{position} * sizeof piece, sizeof piece);
    // Piece 0 is the text before the first expression. Hello {name}! has the pieces "Hello " and
    // "!", so position 1 writes {0} and then "!".
    if (position != 0) {
      // Each expression stands as its position in braces: "Hello {0}!".
      char digits[16];
      const auto written = std::to_chars(digits, digits + sizeof digits, position - 1);
      room += '{';
      room.append(digits, written.ptr);
      room += '}';
    }
    room.append(m_tree->source.substr(piece.start, piece.size));
  }
  return room;
}

}  // namespace bh::lang
