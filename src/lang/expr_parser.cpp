// The expression parser: precedence climbing. A prefix form chosen by the current token
// builds the left operand; infix and postfix forms are folded in while the next token
// binds more tightly than the caller allows. Equal precedence stops the loop, so binary
// operators group to the left; assignment parses its right side at the lowest level and
// so groups to the right.

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "lang/parser.h"

namespace bh::lang {

namespace {

// What messages show for an offending token: "end of file" for eof, the source text for
// the kinds listed, the kind's lexeme otherwise.
enum class FoundText { fragment_only, literals };

std::string found_text(const Parser& parser, const Token& token, FoundText mode) {
  if (token.tag == TokenTag::eof) return "end of file";
  // A string_fragment is shown by its source text in both modes; `literals` adds identifiers,
  // numbers and plain strings, so a misplaced name reads as itself and not as its kind's lexeme.
  bool by_text = token.tag == TokenTag::string_fragment;
  if (mode == FoundText::literals) {
    by_text = by_text || token.tag == TokenTag::identifier || token.tag == TokenTag::number ||
              token.tag == TokenTag::string;
  }
  if (by_text) return std::string(parser.text_of(token));
  return std::string(token_lexeme(token.tag));
}

// parse_infix uses this both to check the assignment target and to choose the level of the right
// side, so the list must match the tags that precedence_of puts at assignment. An operator missing
// here would accept a left side such as `a + b` and group to the left.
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
  // Keep this in step with the cases of parse_prefix. parse_set_or_map_literal asks it whether the
  // token before a closing brace starts an element; a prefix form missing here would be skipped as
  // stray there instead of parsed.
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

}  // namespace

// A tag without an infix or postfix form gets `lowest`, which can't exceed a caller's minimum and
// so ends the loop in parse_expression; commas, colons and closing brackets stop an operand this
// way. A tag given a higher level here also needs a case in parse_infix, whose default hands it to
// parse_indexer_tail, where an unknown tag is an internal compiler error.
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

// Covers the operator tags that parse_infix groups in its binary case. A tag added there but not
// here ends in the internal compiler error, not in a diagnostic about the story.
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

// Starts with `current` on the expression's first token and ends with `current` on its last, so
// `next` is the token that follows it. Callers rely on this when they call expect_next or advance
// afterwards.
Result<ExprNode> Parser::parse_expression(Precedence min_precedence) {
  // The prefix, infix and postfix forms recurse through this method, so one guard here bounds the
  // nesting of them together.
  NestingGuard guard(*this);
  if (guard.too_deep()) return nesting_error();
  BH_TRY_ASSIGN(ExprNode left, parse_prefix());
  // In `a - b - c` the first minus beats `lowest`, and parse_infix reads its right side at `sum`.
  // There the second minus is not above `sum`, so that call returns just b, and this loop then
  // folds the result into (a - b) - c.
  while (min_precedence < precedence_of(next.tag)) {
    BH_TRY_ASSIGN(left, parse_infix(left));
  }
  return left;
}

ExprNode Parser::make_string_literal(const Token& token, bool nested) {
  // Raw and template text of a plain string are the same bytes of the source.
  ExprNode expr = make_expr(ExprKind::string_literal, token, nested);
  // The end offset of the text goes into `a`, as it does for variables and for strings with
  // expressions in them.
  expr.a = token.end;
  return expr;
}

// Chooses the form by `current` and leaves `current` on the form's last token, such as the closing
// parenthesis or brace. parse_expression then looks at `next` for an operator.
Result<ExprNode> Parser::parse_prefix() {
  switch (current.tag) {
    case TokenTag::left_paren: {
      advance();
      // Parentheses get no node of their own: the inner expression is returned as it is, and the
      // grouping survives in the shape of the tree. In `(a + b) * c` the sum simply becomes the
      // left operand.
      BH_TRY_ASSIGN(ExprNode inner, parse_expression());
      BH_TRY(expect_next(TokenTag::right_paren));
      return inner;
    }
    case TokenTag::bang:
    case TokenTag::minus: {
      // Copied because the operand's parse moves `current`, while the node must be anchored on the
      // operator.
      const Token op_token = current;
      advance();
      // Parsing at the prefix level keeps a looser operator out of the operand: in `-a - b` only a
      // is negated, and the second minus is left to the caller's loop.
      BH_TRY_ASSIGN(ExprNode operand, parse_expression(Precedence::prefix));
      ExprNode expr = make_expr(ExprKind::unary, op_token);
      UnaryOp op = UnaryOp::negate;
      if (op_token.tag == TokenTag::bang) {
        op = UnaryOp::logical_not;
      } else if (op_token.tag != TokenTag::minus) {
        report_internal_compiler_error("expected unary operator token (bang/minus)", token_tag_name(op_token.tag),
                                       op_token.line);
      }
      expr.small = static_cast<std::uint8_t>(op);
      // Nodes travel between the parse methods by value. The parent places its operands once it
      // has them and keeps the references in `a` and `b`.
      expr.a = place(operand);
      return expr;
    }
    case TokenTag::identifier: {
      ExprNode expr = make_expr(ExprKind::variable, current);
      expr.a = current.end;
      return expr;
    }
    case TokenTag::number: return parse_number();
    case TokenTag::string: return make_string_literal(current, current_nested);
    case TokenTag::string_start: return parse_string_literal();
    case TokenTag::true_:
    case TokenTag::false_: {
      ExprNode expr = make_expr(ExprKind::boolean_literal, current);
      expr.small = current.tag == TokenTag::true_ ? 1 : 0;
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

Result<ExprNode> Parser::parse_number() {
  // The tokenizer takes digits and dots freely, so "1.2.3" arrives as one number; it is
  // reported here and the file's parse goes on.
  const std::string_view text = text_of(current);
  float value = 0;
  // Most numbers in a story are a few digits: a whole number below 2^24 is a float exactly,
  // so it is converted here without the general conversion's cost.
  if (text.size() <= 7) {
    // Seven digits give at most 9,999,999, which is below 2^24 (16,777,216) and also far from
    // overflowing the 32-bit sum.
    std::uint32_t whole = 0;
    bool digits = true;
    for (const char c : text) {
      digits &= c >= '0' && c <= '9';
      // For a character that is not a digit, as the dot in "12.5", the unsigned arithmetic may
      // wrap. That does no harm, since `digits` is then false and `whole` is dropped.
      whole = whole * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (digits) {
      value = static_cast<float>(whole);
      ExprNode expr = make_expr(ExprKind::number_literal, current);
      // The float's bytes are copied into `a` unchanged, so a reader must copy them back into a
      // float and not convert the integer.
      std::memcpy(&expr.a, &value, sizeof value);
      return expr;
    }
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check matters for both branches: from_chars stops at the first character that doesn't
  // fit, so for "1.2.3" it ends after "1.2" and the text is reported as invalid.
  if (error == std::errc::result_out_of_range && end == text.data() + text.size()) {
    // Too many digits for a float: the value saturates (or underflows to zero).
    double wide = 0;
    std::from_chars(text.data(), text.data() + text.size(), wide);
    value = std::abs(wide) > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return report_parse_error("Invalid number literal '" + std::string(text) + "'", current);
  }
  ExprNode expr = make_expr(ExprKind::number_literal, current);
  std::memcpy(&expr.a, &value, sizeof value);
  return expr;
}

// Called with `current` on the last token of `left` and `next` on the operator. On return
// `current` is on the last token of the combined expression, ready for another round of the loop
// in parse_expression.
Result<ExprNode> Parser::parse_infix(const ExprNode& left) {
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
      // Checked before the operator is consumed. In `a + b = c` the sum is already folded when `=`
      // is seen, so `left` is a binary node and the error points at its token, the plus.
      if (assignment && left.kind != ExprKind::variable && left.kind != ExprKind::indexer) {
        const Token left_token = token_of(left);
        return report_parse_error("Cannot assign to '" + found_text(*this, left_token, FoundText::literals) + "'",
                                  left_token);
      }
      advance();
      const Token op_token = current;
      const BinaryOp op = binary_op_for_token(tag, op_token.line);
      advance();
      // In `a = b = c` the right side is read at `lowest`, so it takes in `b = c` whole. The other
      // operators pass their own level, which leaves an equal operator to the caller.
      BH_TRY_ASSIGN(ExprNode right, parse_expression(assignment ? Precedence::lowest : precedence_of(tag)));
      ExprNode expr = make_expr(ExprKind::binary, op_token);
      expr.small = static_cast<std::uint8_t>(op);
      expr.a = place(left);
      expr.b = place(right);
      return expr;
    }
    case TokenTag::dot_dot: {
      // The first advance moves onto `..`, the second onto the first token of the upper bound.
      advance();
      advance();
      // A range is anchored on the start of its upper bound, so the token and its nested flag are
      // saved before the parse moves past them.
      const Token upper_token = current;
      const bool upper_nested = current_nested;
      // The upper bound is read at `lowest` and takes in whatever operators follow: `1..n + 1`
      // ends at n + 1.
      BH_TRY_ASSIGN(ExprNode upper, parse_expression());
      ExprNode expr = make_expr(ExprKind::range, upper_token, upper_nested);
      expr.a = place(left);
      expr.b = place(upper);
      return expr;
    }
    case TokenTag::left_paren: return parse_call(left);
    // Of the tags that precedence_of puts above `lowest`, just the dot and the left bracket get
    // here.
    default: return parse_indexer_tail(left);
  }
}

Result<ExprNode> Parser::parse_call(const ExprNode& callee) {
  // The call is anchored on the last token of the callee, not on the parenthesis: f in `f(x)`, b
  // in `a.b(x)`, the first closing parenthesis in `f(x)(y)`.
  const Token anchor = current;
  const bool anchor_nested = current_nested;
  advance();  // onto "("
  // Calls and literals inside an argument build their lists on the same scratch buffer. That works
  // because an argument is pushed after its parse has returned, when the inner lists are finished.
  ScratchList<ExprNode> arguments(m_expr_scratch);
  // An empty argument list needs its own path, since parse_expression would report the closing
  // parenthesis. For the same reason a comma must be followed by another argument: `f(a,)` is an
  // error.
  if (next.tag == TokenTag::right_paren) {
    advance();
  } else {
    advance();
    BH_TRY_ASSIGN(ExprNode argument, parse_expression());
    arguments.push(argument);
    while (next.tag == TokenTag::comma) {
      advance();
      advance();
      BH_TRY_ASSIGN(argument, parse_expression());
      arguments.push(argument);
    }
    BH_TRY(expect_next(TokenTag::right_paren));
  }
  ExprNode expr = make_expr(ExprKind::function_call, anchor, anchor_nested);
  expr.a = place(callee);
  expr.b = arguments.finish(builder);
  return expr;
}

// Handles one step, `.name` or `[index]`. A chain such as `a.b[0]` comes from the loop in
// parse_expression, which passes the finished indexer back as the next target.
Result<ExprNode> Parser::parse_indexer_tail(const ExprNode& target) {
  advance();
  const Token anchor = current;
  if (anchor.tag != TokenTag::dot && anchor.tag != TokenTag::left_bracket) {
    report_internal_compiler_error("indexerTail expected dot or left_bracket", token_tag_name(anchor.tag), anchor.line);
  }
  advance();
  ExprNode index;
  if (anchor.tag == TokenTag::left_bracket) {
    BH_TRY_ASSIGN(index, parse_expression());
    BH_TRY(expect_next(TokenTag::right_bracket));
  } else {
    if (current.tag != TokenTag::identifier) {
      return report_parse_error(
          "Expected identifier after index '.', found '" + found_text(*this, current, FoundText::literals) + "'",
          anchor, current);
    }
    // The name after a dot becomes a variable node, just as b does in `a[b]`. The two forms differ
    // in the indexer's own token, a dot or a bracket, which is why the node is anchored there.
    index = make_expr(ExprKind::variable, current);
    index.a = current.end;
  }
  ExprNode expr = make_expr(ExprKind::indexer, anchor);
  expr.a = place(target);
  expr.b = place(index);
  return expr;
}

Result<ExprNode> Parser::parse_ternary() {
  const Token if_token = current;
  advance();
  BH_TRY_ASSIGN(ExprNode condition, parse_expression());
  // No keyword stands between the condition and the first branch: the condition ends at the first
  // token that can't continue it. In `if (ready) 1 else 2` this step moves from the closing
  // parenthesis onto 1.
  advance();
  BH_TRY_ASSIGN(ExprNode then_branch, parse_expression());
  BH_TRY(expect_next(TokenTag::else_));
  advance();
  // Read at `lowest`, so a following `if` becomes the whole else branch and chains nest to the
  // right.
  BH_TRY_ASSIGN(ExprNode else_branch, parse_expression());
  ExprNode expr = make_expr(ExprKind::ternary, if_token);
  expr.a = place(condition);
  // The condition takes `a`, so the two branches share a record that `b` refers to.
  BranchPairRecord branches;
  branches.then_branch = place(then_branch);
  branches.else_branch = place(else_branch);
  expr.b = place(branches);
  return expr;
}

Result<ExprNode> Parser::parse_list_literal() {
  const Token keyword = current;
  BH_TRY(expect_next(TokenTag::left_brace));
  advance();
  ScratchList<ExprNode> elements(m_expr_scratch);
  if (current.tag != TokenTag::right_brace) {
    BH_TRY_ASSIGN(ExprNode element, parse_expression());
    elements.push(element);
    // Unlike sets and maps, a list needs its commas and takes no trailing one: `List{1 2}` fails
    // the brace check below at 2, and `List{1,}` fails when the brace is parsed as an expression.
    while (next.tag == TokenTag::comma) {
      advance();
      advance();
      BH_TRY_ASSIGN(element, parse_expression());
      elements.push(element);
    }
    advance();
    BH_TRY(expect_current(TokenTag::right_brace));
  }
  ExprNode expr = make_expr(ExprKind::list_literal, keyword);
  expr.a = elements.finish(builder);
  return expr;
}

Result<ExprNode> Parser::parse_set_or_map_literal() {
  const Token keyword = current;
  const bool is_map = keyword.tag == TokenTag::map;
  BH_TRY(expect_next(TokenTag::left_brace));
  advance();
  ScratchList<ExprNode> elements(m_expr_scratch);
  // parse_map_entry_or_expression accepts both shapes, so the literal's kind is enforced here:
  // `Map{1}` and `Set{a: 1}` are reported at the element's token.
  auto check = [&](const ExprNode& element) -> Status {
    if (is_map && element.kind != ExprKind::map_entry) {
      return report_parse_error("Map entries must use 'key: value' syntax", token_of(element));
    }
    if (!is_map && element.kind == ExprKind::map_entry) {
      return report_parse_error("Set items cannot use 'key: value' syntax", token_of(element));
    }
    return {};
  };
  if (current.tag != TokenTag::right_brace) {
    BH_TRY_ASSIGN(ExprNode element, parse_map_entry_or_expression());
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
      // In `Set{1, 2,}` the last comma precedes the brace and starts no expression, so it counts
      // as stray and is passed over. In `Set{1 2 3}` the 3 also precedes the brace, but it can
      // start an expression and goes round the loop as an element.
      const bool stray = current.tag != TokenTag::right_brace && next.tag == TokenTag::right_brace &&
                         !can_start_expression(current.tag);
      // A trailing comma is accepted syntax, so it is dropped without this call; another stray
      // token is handed over before it is passed.
      if (stray && current.tag != TokenTag::comma) skip_stray_token(current);
      if (current.tag == TokenTag::comma || stray) advance();
    }
  }
  ExprNode expr = make_expr(is_map ? ExprKind::map_literal : ExprKind::set_literal, keyword);
  expr.a = elements.finish(builder);
  return expr;
}

Result<ExprNode> Parser::parse_map_entry_or_expression() {
  const Token first = current;
  const bool first_nested = current_nested;
  BH_TRY_ASSIGN(ExprNode key, parse_expression());
  // The colon has no infix level, so the key's parse stops in front of it. Without a colon the
  // plain expression is returned, and the caller decides whether that is allowed.
  if (next.tag != TokenTag::colon) return key;
  advance();
  advance();
  BH_TRY_ASSIGN(ExprNode value, parse_expression());
  ExprNode expr = make_expr(ExprKind::map_entry, first, first_nested);
  expr.a = place(key);
  expr.b = place(value);
  return expr;
}

Result<ExprNode> Parser::parse_instance() {
  const Token new_token = current;
  advance();
  BH_TRY_ASSIGN(std::uint32_t class_name_start, expect_identifier());
  BH_TRY(expect_current(TokenTag::left_brace));
  advance();
  ScratchList<TokenRef> names(m_token_scratch);
  ScratchList<ExprNode> values(m_expr_scratch);
  while (current.tag != TokenTag::right_brace) {
    // Kept because expect_identifier moves past the name, and the reference to it is stored after
    // the value has parsed.
    const Token field_token = current;
    BH_TRY(expect_identifier());
    BH_TRY(expect_current(TokenTag::equal));
    advance();
    BH_TRY_ASSIGN(ExprNode value, parse_expression());
    // Name and value are pushed together once the value has parsed, so the two lists stay equally
    // long and entry i of one belongs to entry i of the other.
    names.push(token_ref(field_token));
    values.push(value);
    advance();
    // Commas between fields are optional and a trailing one is accepted: `new P{x = 1 y = 2}`
    // gives two fields.
    if (current.tag == TokenTag::comma) advance();
  }
  BH_TRY(expect_current(TokenTag::right_brace));
  ExprNode expr = make_expr(ExprKind::instance, new_token);
  InstanceRecord record;
  record.class_name_start = class_name_start;
  record.field_names = names.finish(builder);
  record.field_values = values.finish(builder);
  expr.a = place(record);
  return expr;
}

Result<ExprNode> Parser::parse_string_literal() {
  const Token start = current;
  // The pieces of text between the expressions are kept where they lie in the source
  // (the tree's source is the file's); the template is made of them when it is read.
  const char* const source = file.source ? file.source->data() : nullptr;
  auto piece_of = [&](const Token& token) {
    const std::string_view text = text_of(token);
    // An empty piece is stored as offset 0 with size 0, without subtracting pointers, which is
    // defined just for pointers into the same buffer.
    return SourcePiece{static_cast<std::uint32_t>(text.empty() ? 0 : text.data() - source),
                       static_cast<std::uint32_t>(text.size())};
  };
  ScratchList<SourcePiece> pieces(m_piece_scratch);
  pieces.push(piece_of(start));
  ScratchList<ExprNode> expressions(m_expr_scratch);
  // A round reads one expression and the piece of text after it, so there is one more piece than
  // there are expressions: two expressions come with a start, one fragment and an end.
  for (;;) {
    advance();
    BH_TRY_ASSIGN(ExprNode expression, parse_expression());
    expressions.push(expression);
    advance();
    if (current.tag == TokenTag::string_fragment) {
      pieces.push(piece_of(current));
      continue;
    }
    if (current.tag == TokenTag::string_end) {
      pieces.push(piece_of(current));
      break;
    }
    // Reached when something is left over after an expression, as the second name in `{a b}`:
    // parse_expression stops after a, and b is neither a fragment nor the end.
    return report_parse_error("expected string continuation or end", current);
  }
  // The raw text runs from the first piece to the last, braces and fragments included.
  ExprNode expr = make_expr(ExprKind::string_literal, start);
  // `current` is the string_end token here, so the text reaches past the last expression to the
  // end of the literal's text.
  expr.a = current.end;
  InterpolationRecord record;
  record.expressions = expressions.finish(builder);
  record.pieces = pieces.finish(builder);
  expr.b = place(record);
  return expr;
}

}  // namespace bh::lang
