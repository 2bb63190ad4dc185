// The expression parser: precedence climbing. A prefix form chosen by the current token
// builds the left operand; infix and postfix forms are folded in while the next token
// binds more tightly than the caller allows. Equal precedence stops the loop, so binary
// operators group to the left; assignment parses its right side at the lowest level and
// so groups to the right.

#include <charconv>
#include <cmath>
#include <limits>

#include "lang/parser.h"

namespace bh::lang {

namespace {

// What messages show for an offending token: "end of file" for eof, the source text for
// the kinds listed, the kind's lexeme otherwise.
enum class FoundText { fragment_only, literals };

std::string found_text(const Parser& parser, const Token& token, FoundText mode) {
  if (token.tag == TokenTag::eof) return "end of file";
  bool by_text = token.tag == TokenTag::string_fragment;
  if (mode == FoundText::literals) {
    by_text = by_text || token.tag == TokenTag::identifier || token.tag == TokenTag::number ||
              token.tag == TokenTag::string;
  }
  if (by_text) return std::string(parser.text_of(token));
  return std::string(token_lexeme(token.tag));
}

bool is_assignment_token(TokenTag tag) noexcept {
  switch (tag) {
    case TokenTag::equal:
    case TokenTag::plus_equal:
    case TokenTag::minus_equal:
    case TokenTag::star_equal:
    case TokenTag::slash_equal:
    case TokenTag::percent_equal:
      return true;
    default:
      return false;
  }
}

// The tokens with a prefix rule.
bool can_start_expression(TokenTag tag) noexcept {
  switch (tag) {
    case TokenTag::left_paren:
    case TokenTag::bang:
    case TokenTag::minus:
    case TokenTag::identifier:
    case TokenTag::number:
    case TokenTag::string:
    case TokenTag::string_start:
    case TokenTag::true_:
    case TokenTag::false_:
    case TokenTag::if_:
    case TokenTag::list:
    case TokenTag::set:
    case TokenTag::map:
    case TokenTag::new_:
    case TokenTag::nil:
      return true;
    default:
      return false;
  }
}

Expr make_expr(ExprKind kind, const Token& token) {
  Expr expr;
  expr.kind = kind;
  expr.token = token;
  return expr;
}

}  // namespace

Precedence precedence_of(TokenTag tag) noexcept {
  switch (tag) {
    case TokenTag::equal:
    case TokenTag::plus_equal:
    case TokenTag::minus_equal:
    case TokenTag::star_equal:
    case TokenTag::slash_equal:
    case TokenTag::percent_equal:
      return Precedence::assignment;
    case TokenTag::dot_dot: return Precedence::range;
    case TokenTag::or_: return Precedence::or_;
    case TokenTag::and_: return Precedence::and_;
    case TokenTag::equal_equal:
    case TokenTag::bang_equal:
      return Precedence::equality;
    case TokenTag::less:
    case TokenTag::less_equal:
    case TokenTag::greater:
    case TokenTag::greater_equal:
      return Precedence::comparison;
    case TokenTag::plus:
    case TokenTag::minus:
      return Precedence::sum;
    case TokenTag::star:
    case TokenTag::slash:
    case TokenTag::percent:
      return Precedence::product;
    case TokenTag::left_paren: return Precedence::call;
    case TokenTag::left_bracket:
    case TokenTag::dot:
      return Precedence::index;
    default: return Precedence::lowest;
  }
}

BinaryOp binary_op_for_token(TokenTag tag, std::uint32_t line) {
  switch (tag) {
    case TokenTag::plus: return BinaryOp::add;
    case TokenTag::minus: return BinaryOp::subtract;
    case TokenTag::star: return BinaryOp::multiply;
    case TokenTag::slash: return BinaryOp::divide;
    case TokenTag::percent: return BinaryOp::modulus;
    case TokenTag::less: return BinaryOp::less_than;
    case TokenTag::greater: return BinaryOp::greater_than;
    case TokenTag::less_equal: return BinaryOp::less_than_equal;
    case TokenTag::greater_equal: return BinaryOp::greater_than_equal;
    case TokenTag::equal_equal: return BinaryOp::equal_to;
    case TokenTag::bang_equal: return BinaryOp::not_equal_to;
    case TokenTag::equal: return BinaryOp::assign;
    case TokenTag::plus_equal: return BinaryOp::add_assign;
    case TokenTag::minus_equal: return BinaryOp::subtract_assign;
    case TokenTag::star_equal: return BinaryOp::multiply_assign;
    case TokenTag::slash_equal: return BinaryOp::divide_assign;
    case TokenTag::percent_equal: return BinaryOp::modulus_assign;
    case TokenTag::and_: return BinaryOp::logical_and;
    case TokenTag::or_: return BinaryOp::logical_or;
    default: report_internal_compiler_error("expected binary operator token", token_tag_name(tag), line);
  }
}

Result<Expr> Parser::parse_expression(Precedence min_precedence) {
  NestingGuard guard(*this);
  if (guard.too_deep()) return nesting_error();
  BH_TRY_ASSIGN(Expr left, parse_prefix());
  while (min_precedence < precedence_of(next.tag)) {
    BH_TRY_ASSIGN(left, parse_infix(left));
  }
  return left;
}

Expr Parser::make_string_literal(const Token& token) {
  // Raw and template text of a plain string are the same bytes of the source.
  Expr expr = make_expr(ExprKind::string_literal, token);
  const std::string_view text = text_of(token);
  expr.string_literal = StringLiteralExpr{text, nullptr};
  return expr;
}

Result<Expr> Parser::parse_prefix() {
  switch (current.tag) {
    case TokenTag::left_paren: {
      advance();
      BH_TRY_ASSIGN(Expr inner, parse_expression());
      BH_TRY(expect_next(TokenTag::right_paren));
      return inner;
    }
    case TokenTag::bang:
    case TokenTag::minus: {
      const Token op_token = current;
      advance();
      BH_TRY_ASSIGN(Expr operand, parse_expression(Precedence::prefix));
      Expr expr = make_expr(ExprKind::unary, op_token);
      UnaryOp op = UnaryOp::negate;
      if (op_token.tag == TokenTag::bang) {
        op = UnaryOp::logical_not;
      } else if (op_token.tag != TokenTag::minus) {
        report_internal_compiler_error("expected unary operator token (bang/minus)", token_tag_name(op_token.tag),
                                       op_token.line);
      }
      expr.unary = UnaryExpr{node(operand), op};
      return expr;
    }
    case TokenTag::identifier: {
      Expr expr = make_expr(ExprKind::variable, current);
      expr.variable = VariableExpr{text_of(current)};
      return expr;
    }
    case TokenTag::number: return parse_number();
    case TokenTag::string: return make_string_literal(current);
    case TokenTag::string_start: return parse_string_literal();
    case TokenTag::true_:
    case TokenTag::false_: {
      Expr expr = make_expr(ExprKind::boolean_literal, current);
      expr.boolean_literal = BooleanLiteralExpr{current.tag == TokenTag::true_};
      return expr;
    }
    case TokenTag::if_: return parse_ternary();
    case TokenTag::list: return parse_list_literal();
    case TokenTag::set:
    case TokenTag::map: return parse_set_or_map_literal();
    case TokenTag::new_: return parse_instance();
    case TokenTag::nil: return make_expr(ExprKind::nil, current);
    default:
      return report_parse_error(
          "Unexpected token in expression: '" + found_text(*this, current, FoundText::fragment_only) + "'", current);
  }
}

Result<Expr> Parser::parse_number() {
  // The tokenizer takes digits and dots freely, so "1.2.3" arrives as one number; it is
  // reported here and the file's parse goes on.
  const std::string_view text = text_of(current);
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range && end == text.data() + text.size()) {
    // Too many digits for a float: the value saturates (or underflows to zero).
    double wide = 0;
    std::from_chars(text.data(), text.data() + text.size(), wide);
    value = std::abs(wide) > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return report_parse_error("Invalid number literal '" + std::string(text) + "'", current);
  }
  Expr expr = make_expr(ExprKind::number_literal, current);
  expr.number_literal = NumberLiteralExpr{value};
  return expr;
}

Result<Expr> Parser::parse_infix(Expr left) {
  const TokenTag tag = next.tag;
  switch (tag) {
    case TokenTag::plus:
    case TokenTag::minus:
    case TokenTag::star:
    case TokenTag::slash:
    case TokenTag::percent:
    case TokenTag::equal_equal:
    case TokenTag::bang_equal:
    case TokenTag::less:
    case TokenTag::less_equal:
    case TokenTag::greater:
    case TokenTag::greater_equal:
    case TokenTag::and_:
    case TokenTag::or_:
    case TokenTag::equal:
    case TokenTag::plus_equal:
    case TokenTag::minus_equal:
    case TokenTag::star_equal:
    case TokenTag::slash_equal:
    case TokenTag::percent_equal: {
      const bool assignment = is_assignment_token(tag);
      if (assignment && left.kind != ExprKind::variable && left.kind != ExprKind::indexer) {
        return report_parse_error("Cannot assign to '" + found_text(*this, left.token, FoundText::literals) + "'",
                                  left.token);
      }
      advance();
      const Token op_token = current;
      const BinaryOp op = binary_op_for_token(tag, op_token.line);
      advance();
      BH_TRY_ASSIGN(Expr right, parse_expression(assignment ? Precedence::lowest : precedence_of(tag)));
      Expr expr = make_expr(ExprKind::binary, op_token);
      expr.binary = BinaryExpr{node(left), node(right), op};
      return expr;
    }
    case TokenTag::dot_dot: {
      advance();
      advance();
      const Token upper_token = current;
      BH_TRY_ASSIGN(Expr upper, parse_expression());
      Expr expr = make_expr(ExprKind::range, upper_token);
      expr.range = RangeExpr{node(left), node(upper)};
      return expr;
    }
    case TokenTag::left_paren: return parse_call(left);
    default: return parse_indexer_tail(left);
  }
}

Result<Expr> Parser::parse_call(Expr callee) {
  const Token anchor = current;
  advance();  // onto "("
  ScratchList<Expr> arguments(m_expr_scratch);
  if (next.tag == TokenTag::right_paren) {
    advance();
  } else {
    advance();
    BH_TRY_ASSIGN(Expr argument, parse_expression());
    arguments.push(argument);
    while (next.tag == TokenTag::comma) {
      advance();
      advance();
      BH_TRY_ASSIGN(argument, parse_expression());
      arguments.push(argument);
    }
    BH_TRY(expect_next(TokenTag::right_paren));
  }
  Expr expr = make_expr(ExprKind::function_call, anchor);
  expr.function_call = FunctionCallExpr{node(callee), arguments.finish(arena)};
  return expr;
}

Result<Expr> Parser::parse_indexer_tail(Expr target) {
  advance();
  const Token anchor = current;
  if (anchor.tag != TokenTag::dot && anchor.tag != TokenTag::left_bracket) {
    report_internal_compiler_error("indexerTail expected dot or left_bracket", token_tag_name(anchor.tag), anchor.line);
  }
  advance();
  Expr index;
  if (anchor.tag == TokenTag::left_bracket) {
    BH_TRY_ASSIGN(index, parse_expression());
    BH_TRY(expect_next(TokenTag::right_bracket));
  } else {
    if (current.tag != TokenTag::identifier) {
      return report_parse_error(
          "Expected identifier after index '.', found '" + found_text(*this, current, FoundText::literals) + "'",
          anchor, current);
    }
    index = make_expr(ExprKind::variable, current);
    index.variable = VariableExpr{text_of(current)};
  }
  Expr expr = make_expr(ExprKind::indexer, anchor);
  expr.indexer = IndexerExpr{node(target), node(index)};
  return expr;
}

Result<Expr> Parser::parse_ternary() {
  const Token if_token = current;
  advance();
  BH_TRY_ASSIGN(Expr condition, parse_expression());
  advance();
  BH_TRY_ASSIGN(Expr then_branch, parse_expression());
  BH_TRY(expect_next(TokenTag::else_));
  advance();
  BH_TRY_ASSIGN(Expr else_branch, parse_expression());
  Expr expr = make_expr(ExprKind::ternary, if_token);
  expr.ternary = TernaryExpr{node(condition), node(then_branch), node(else_branch)};
  return expr;
}

Result<Expr> Parser::parse_list_literal() {
  const Token keyword = current;
  BH_TRY(expect_next(TokenTag::left_brace));
  advance();
  ScratchList<Expr> elements(m_expr_scratch);
  if (current.tag != TokenTag::right_brace) {
    BH_TRY_ASSIGN(Expr element, parse_expression());
    elements.push(element);
    while (next.tag == TokenTag::comma) {
      advance();
      advance();
      BH_TRY_ASSIGN(element, parse_expression());
      elements.push(element);
    }
    advance();
    BH_TRY(expect_current(TokenTag::right_brace));
  }
  Expr expr = make_expr(ExprKind::list_literal, keyword);
  expr.list_literal = ListLiteralExpr{elements.finish(arena)};
  return expr;
}

Result<Expr> Parser::parse_set_or_map_literal() {
  const Token keyword = current;
  const bool is_map = keyword.tag == TokenTag::map;
  BH_TRY(expect_next(TokenTag::left_brace));
  advance();
  ScratchList<Expr> elements(m_expr_scratch);
  auto check = [&](const Expr& element) -> Status {
    if (is_map && element.kind != ExprKind::map_entry) {
      return report_parse_error("Map entries must use 'key: value' syntax", element.token);
    }
    if (!is_map && element.kind == ExprKind::map_entry) {
      return report_parse_error("Set items cannot use 'key: value' syntax", element.token);
    }
    return {};
  };
  if (current.tag != TokenTag::right_brace) {
    BH_TRY_ASSIGN(Expr element, parse_map_entry_or_expression());
    BH_TRY(check(element));
    advance();
    if (current.tag == TokenTag::comma) advance();
    elements.push(element);
    // Commas may be left out and a trailing comma is fine; a single stray token right
    // before the closing brace is skipped. Neither the closing brace itself (a literal
    // inside a block would swallow the block's "}") nor a token that begins an element
    // (Set{1 2 3} would lose its 3) counts as stray.
    while (current.tag != TokenTag::right_brace) {
      BH_TRY_ASSIGN(element, parse_map_entry_or_expression());
      BH_TRY(check(element));
      elements.push(element);
      advance();
      const bool stray = current.tag != TokenTag::right_brace && next.tag == TokenTag::right_brace &&
                         !can_start_expression(current.tag);
      if (current.tag == TokenTag::comma || stray) advance();
    }
  }
  Expr expr = make_expr(is_map ? ExprKind::map_literal : ExprKind::set_literal, keyword);
  if (is_map) {
    expr.map_literal = MapLiteralExpr{elements.finish(arena)};
  } else {
    expr.set_literal = SetLiteralExpr{elements.finish(arena)};
  }
  return expr;
}

Result<Expr> Parser::parse_map_entry_or_expression() {
  const Token first = current;
  BH_TRY_ASSIGN(Expr key, parse_expression());
  if (next.tag != TokenTag::colon) return key;
  advance();
  advance();
  BH_TRY_ASSIGN(Expr value, parse_expression());
  Expr expr = make_expr(ExprKind::map_entry, first);
  expr.map_entry = MapEntryExpr{node(key), node(value)};
  return expr;
}

Result<Expr> Parser::parse_instance() {
  const Token new_token = current;
  advance();
  const Token class_name_token = current;
  BH_TRY_ASSIGN(std::string_view class_name, expect_identifier());
  BH_TRY(expect_current(TokenTag::left_brace));
  advance();
  ScratchList<std::string_view> names(m_name_scratch);
  ScratchList<Token> tokens(m_token_scratch);
  ScratchList<Expr> values(m_expr_scratch);
  while (current.tag != TokenTag::right_brace) {
    const Token field_token = current;
    BH_TRY_ASSIGN(std::string_view name, expect_identifier());
    BH_TRY(expect_current(TokenTag::equal));
    advance();
    BH_TRY_ASSIGN(Expr value, parse_expression());
    names.push(name);
    tokens.push(field_token);
    values.push(value);
    advance();
    if (current.tag == TokenTag::comma) advance();
  }
  BH_TRY(expect_current(TokenTag::right_brace));
  Expr expr = make_expr(ExprKind::instance, new_token);
  expr.instance = arena.make<InstanceExpr>(InstanceExpr{class_name, class_name_token, names.finish(arena),
                                                        tokens.finish(arena), values.finish(arena)});
  return expr;
}

Result<Expr> Parser::parse_string_literal() {
  const Token start = current;
  std::string template_text(text_of(start));
  ScratchList<Expr> expressions(m_expr_scratch);
  for (std::size_t position = 0;; ++position) {
    template_text += '{';
    template_text += std::to_string(position);
    template_text += '}';
    advance();
    BH_TRY_ASSIGN(Expr expression, parse_expression());
    expressions.push(expression);
    advance();
    if (current.tag == TokenTag::string_fragment) {
      template_text.append(text_of(current));
      continue;
    }
    if (current.tag == TokenTag::string_end) {
      template_text.append(text_of(current));
      break;
    }
    return report_parse_error("expected string continuation or end", current);
  }
  // The raw text runs from the first piece to the last, braces and fragments included.
  const std::string_view source = file.source.value_or(std::string_view());
  Token whole = start;
  whole.end = current.end;
  Expr expr = make_expr(ExprKind::string_literal, start);
  const StringInterpolation* interpolation =
      arena.make<StringInterpolation>(StringInterpolation{arena.copy_string(template_text), expressions.finish(arena)});
  expr.string_literal = StringLiteralExpr{token_text(source, whole, tokenizer.base_offset()), interpolation};
  return expr;
}

}  // namespace bh::lang
