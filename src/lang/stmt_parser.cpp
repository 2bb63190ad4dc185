// The statement parser: dispatch on the first token, the productions of the code
// statements and the body parser. The story statements are in story_parser.cpp.

#include "lang/parser.h"

namespace bh::lang {

namespace {

// Gives an owned string, so the error messages below can join it with literals using +.
std::string lexeme_of(TokenTag tag) { return std::string(token_lexeme(tag)); }

}  // namespace

Result<StmtNode> Parser::parse_statement() {
  // The guard's destructor gives the level back on every return path, failures included. A braced
  // body costs one level here for each statement nested in it, as parse_block counts none itself.
  NestingGuard guard(*this);
  if (guard.too_deep()) return nesting_error();
  switch (current.tag) {
    case TokenTag::left_brace: {
      // The node is made before parse_block moves on, so it is anchored at the "{".
      StmtNode stmt = make_stmt(StmtKind::block, current);
      BH_TRY_ASSIGN(stmt.a, parse_block());
      return stmt;
    }
    case TokenTag::colon: return parse_dialogue();
    case TokenTag::tilde: return parse_choice();
    case TokenTag::bough: return parse_bough();
    case TokenTag::fork: return parse_fork();
    case TokenTag::divert: return parse_divert();
    case TokenTag::include: return parse_include();
    case TokenTag::var:
    case TokenTag::const_: return parse_variable();
    case TokenTag::enum_:
    case TokenTag::enumseq: return parse_enum();
    case TokenTag::fn:
    case TokenTag::extern_: return parse_function();
    case TokenTag::class_: return parse_class();
    case TokenTag::if_: return parse_if();
    case TokenTag::while_: return parse_while();
    case TokenTag::for_: return parse_for();
    case TokenTag::switch_: return parse_switch();
    case TokenTag::return_: return parse_return();
    // In the one-token statements `current` is both the first and the last token, so nothing is
    // advanced.
    case TokenTag::break_: return make_stmt(StmtKind::break_, current);
    case TokenTag::continue_: return make_stmt(StmtKind::continue_, current);
    case TokenTag::fin: return make_stmt(StmtKind::fin, current);
    case TokenTag::comment: return make_stmt(StmtKind::comment, current);
    default: {
      // An expression has no keyword to start it, so its first token may be a string scanned
      // inside an interpolation; current_nested keeps that fact in the node's flags.
      StmtNode stmt = make_stmt(StmtKind::expression, current, current_nested);
      BH_TRY_ASSIGN(ExprNode expr, parse_expression());
      set_inline_expr(stmt, expr);
      return stmt;
    }
  }
}

Result<NodeRef> Parser::parse_block() {
  // The scratch stack is shared with every enclosing list. Parsing a nested statement piles items
  // on top and drops them before it returns, so the push that follows always lands directly after
  // this list's own items.
  ScratchList<StmtNode> statements(m_stmt_scratch);
  // A body without braces becomes a list of one statement, so callers store both forms alike.
  if (current.tag != TokenTag::left_brace) {
    BH_TRY_ASSIGN(StmtNode single, parse_statement());
    statements.push(single);
    return statements.finish(builder);
  }
  advance();
  // Each statement ends on its own last token, and the advance in the loop moves to the next
  // statement or the "}". For "{}" the loop never runs and the list is empty.
  while (current.tag != TokenTag::right_brace && current.tag != TokenTag::eof) {
    BH_TRY_ASSIGN(StmtNode statement, parse_statement());
    statements.push(statement);
    advance();
  }
  if (current.tag == TokenTag::eof) return report_parse_error("Missing closing brace", current);
  return statements.finish(builder);
}

Result<StmtNode> Parser::parse_variable() {
  StmtNode stmt = make_stmt(StmtKind::variable, current);
  if (current.tag == TokenTag::var) stmt.flags |= VariableStmt::MUTABLE;
  advance();
  // expect_identifier has already stepped past the name, so the "=" is now `current`;
  // expect_current only checks it, hence the separate advance.
  BH_TRY_ASSIGN(stmt.a, expect_identifier());
  BH_TRY(expect_current(TokenTag::equal));
  advance();
  BH_TRY_ASSIGN(ExprNode value, parse_expression());
  stmt.b = place(value);
  return stmt;
}

Result<StmtNode> Parser::parse_enum() {
  StmtNode stmt = make_stmt(StmtKind::enum_, current);
  if (current.tag == TokenTag::enumseq) stmt.flags |= EnumStmt::SEQUENCE;
  advance();
  BH_TRY_ASSIGN(stmt.a, expect_identifier());
  BH_TRY(expect_current(TokenTag::left_brace));
  advance();
  ScratchList<TokenRef> values(m_token_scratch);
  // A comma is taken where there is one, so a trailing comma before the "}" is accepted.
  while (current.tag != TokenTag::right_brace) {
    // Copied first because expect_identifier moves `current` past the name.
    const Token value = current;
    BH_TRY(expect_identifier());
    values.push(token_ref(value));
    if (current.tag == TokenTag::comma) advance();
  }
  stmt.b = values.finish(builder);
  return stmt;
}

Result<StmtNode> Parser::parse_function() {
  // Read and cleared before anything else is parsed, so the request holds for one function only.
  // Otherwise a function inside an unbraced body, which parse_block reads below, would be deferred
  // as well.
  const bool defer = defer_function_body;
  defer_function_body = false;
  StmtNode stmt = make_stmt(StmtKind::function, current);
  const bool is_extern = current.tag == TokenTag::extern_;
  if (is_extern) {
    stmt.flags |= FunctionStmt::EXTERN;
    // Over the "fn" written after it, whatever it is.
    if (next.tag != TokenTag::fn) skip_stray_token(next);
    advance();
  }
  // For "extern fn f" this is the second step, from "fn" to the name; a plain "fn f" needs only
  // this one.
  advance();
  BH_TRY_ASSIGN(stmt.a, expect_identifier());
  BH_TRY(expect_current(TokenTag::pipe));
  advance();
  ScratchList<TokenRef> parameters(m_token_scratch);
  // With two pipes and nothing between them, this is skipped and the closing pipe is checked next.
  // After a comma a name is required, so a trailing comma is an error here, unlike in an enum.
  if (current.tag == TokenTag::identifier) {
    parameters.push(token_ref(current));
    BH_TRY(expect_identifier());
    while (current.tag == TokenTag::comma) {
      advance();
      const Token parameter = current;
      BH_TRY(expect_identifier());
      parameters.push(token_ref(parameter));
    }
  }
  BH_TRY(expect_current(TokenTag::pipe));
  advance();
  stmt.b = parameters.finish(builder);
  // Only a braced body can be stepped over, since its end is found by counting braces; a single
  // statement is parsed at once.
  if (defer && current.tag == TokenTag::left_brace) {
    stmt.flags |= FunctionStmt::DEFERRED;
    // With DEFERRED set, `c` refers to a DeferredBodyRecord; without it, to a list of statements.
    // Readers must check the flag first.
    BH_TRY_ASSIGN(stmt.c, skip_body());
    return stmt;
  }
  BH_TRY_ASSIGN(stmt.c, parse_block());
  return stmt;
}

Result<NodeRef> Parser::skip_body() {
  // Steps through the tokens, so comments and unterminated strings are met as a whole
  // parse meets them; a body that parses ends at the "}" that closes its "{".
  DeferredBodyRecord body;
  body.open = current.start;
  ++tree.deferred_bodies;
  // Starts at 1 because `current` is already the opening brace and the loop advances before it
  // looks. For "{ if x { } }" the count goes 1, 2, 1, 0.
  std::uint64_t open_braces = 1;
  for (;;) {
    advance();
    switch (current.tag) {
      case TokenTag::left_brace: ++open_braces; break;
      case TokenTag::right_brace:
        if (--open_braces == 0) {
          body.close = current.start;
          return place(body);
        }
        break;
      // These tokens start dialogue lines and choices in parse_statement, but a switch prong has a
      // colon too, so the count can be higher than the number of such statements.
      case TokenTag::colon:
      case TokenTag::tilde: ++body.line_contents; break;
      // The only way out besides the matching brace; without it a body that is never closed would
      // keep the loop running.
      case TokenTag::eof: return report_parse_error("Missing closing brace", current);
      default: break;
    }
  }
}

Result<StmtNode> Parser::parse_if() {
  StmtNode stmt = make_stmt(StmtKind::if_, current);
  advance();
  BH_TRY_ASSIGN(ExprNode condition, parse_expression());
  // Steps from the condition's last token to the body, which needs no braces here, unlike in while
  // and for.
  advance();
  stmt.a = place(condition);
  BH_TRY_ASSIGN(stmt.b, parse_block());
  // The "else" is looked for in `next`, so that without one `current` stays on the body's last
  // token. The two advances go onto "else" and past it. As parse_block takes a single statement,
  // "else if" is simply an if in the else body, and an "else" after nested unbraced ifs belongs to
  // the innermost.
  if (next.tag == TokenTag::else_) {
    advance();
    advance();
    stmt.flags |= IfStmt::HAS_ELSE;
    BH_TRY_ASSIGN(stmt.c, parse_block());
  }
  return stmt;
}

Result<StmtNode> Parser::parse_while() {
  StmtNode stmt = make_stmt(StmtKind::while_, current);
  advance();
  BH_TRY_ASSIGN(ExprNode condition, parse_expression());
  // expect_next also moves onto the "{", which parse_block needs as `current` to read a braced
  // body.
  BH_TRY(expect_next(TokenTag::left_brace));
  stmt.a = place(condition);
  BH_TRY_ASSIGN(stmt.b, parse_block());
  return stmt;
}

Result<StmtNode> Parser::parse_for() {
  StmtNode stmt = make_stmt(StmtKind::for_, current);
  advance();
  BH_TRY_ASSIGN(ExprNode iterable, parse_expression());
  // Only the form of the expression is checked: a name or a range passes, while a list literal
  // written in place is refused. What a name holds is not known at this point.
  if (iterable.kind != ExprKind::variable && iterable.kind != ExprKind::range) {
    const Token iterable_token = token_of(iterable);
    return report_parse_error(
        "Expected list, set, map, or range in for loop, found '" + lexeme_of(iterable_token.tag) + "'",
        iterable_token);
  }
  if (next.tag != TokenTag::pipe) {
    return report_parse_error("Expected next token to be '|', found '" + lexeme_of(next.tag) + "'", next);
  }
  // Onto the "|", then onto the loop variable's name.
  advance();
  advance();
  BH_TRY_ASSIGN(stmt.b, expect_identifier());
  BH_TRY(expect_current(TokenTag::pipe));
  BH_TRY(expect_next(TokenTag::left_brace));
  stmt.a = place(iterable);
  BH_TRY_ASSIGN(stmt.c, parse_block());
  return stmt;
}

Result<StmtNode> Parser::parse_switch() {
  StmtNode stmt = make_stmt(StmtKind::switch_, current);
  advance();
  BH_TRY_ASSIGN(ExprNode subject, parse_expression());
  BH_TRY(expect_next(TokenTag::left_brace));
  advance();
  stmt.a = place(subject);
  ScratchList<StmtNode> prongs(m_stmt_scratch);
  // The first prong is parsed unconditionally, so a switch needs at least one.
  BH_TRY_ASSIGN(StmtNode prong, parse_prong());
  prongs.push(prong);
  while (next.tag == TokenTag::comma) {
    advance();
    // After a trailing comma `current` is the comma and `next` the "}", so the check and the
    // advance below work the same with or without it.
    if (next.tag == TokenTag::right_brace) break;
    advance();
    BH_TRY_ASSIGN(prong, parse_prong());
    prongs.push(prong);
  }
  if (next.tag != TokenTag::right_brace) {
    return report_parse_error("Expected next token to be '}', found '" + lexeme_of(next.tag) + "'", next);
  }
  advance();
  stmt.b = prongs.finish(builder);
  return stmt;
}

Result<StmtNode> Parser::parse_prong() {
  StmtNode stmt = make_stmt(StmtKind::prong, current, current_nested);
  ScratchList<ExprNode> values(m_expr_scratch);
  // An `else` prong keeps an empty value list, while any other prong has at least one value. For
  // "1, 2: x" the loop steps over the comma twice-advancing to 2, then finds the colon in `next`.
  if (current.tag != TokenTag::else_) {
    BH_TRY_ASSIGN(ExprNode value, parse_expression());
    values.push(value);
    while (next.tag == TokenTag::comma) {
      advance();
      advance();
      BH_TRY_ASSIGN(value, parse_expression());
      values.push(value);
    }
  }
  if (next.tag != TokenTag::colon) {
    return report_parse_error("Expected next token to be ':', found '" + lexeme_of(next.tag) + "'", next);
  }
  advance();
  advance();
  stmt.a = values.finish(builder);
  BH_TRY_ASSIGN(stmt.b, parse_block());
  return stmt;
}

Result<StmtNode> Parser::parse_return() {
  // Kept so that the statement is anchored at "return", not at its value.
  const Token keyword = current;
  advance();
  // "return void" has a kind of its own and no expression; anything else after "return" is parsed
  // as the value.
  if (current.tag == TokenTag::void_) return make_stmt(StmtKind::return_void, keyword);
  StmtNode stmt = make_stmt(StmtKind::return_, keyword);
  BH_TRY_ASSIGN(ExprNode value, parse_expression());
  set_inline_expr(stmt, value);
  return stmt;
}

Result<StmtNode> Parser::parse_class() {
  StmtNode stmt = make_stmt(StmtKind::class_, current);
  const Token keyword = current;
  advance();
  BH_TRY_ASSIGN(stmt.a, expect_identifier());
  BH_TRY(expect_current(TokenTag::left_brace));
  advance();
  // Fields and methods may be mixed in the source, so each kind is gathered on a different stack
  // and keeps its own order.
  ScratchList<TokenRef> field_names(m_token_scratch);
  ScratchList<ExprNode> field_values(m_expr_scratch);
  ScratchList<StmtNode> methods(m_stmt_scratch);
  while (current.tag != TokenTag::right_brace) {
    if (current.tag == TokenTag::fn) {
      BH_TRY_ASSIGN(StmtNode method, parse_function());
      method.flags |= FunctionStmt::METHOD;
      methods.push(method);
    } else {
      const Token field_token = current;
      BH_TRY(expect_identifier());
      BH_TRY(expect_current(TokenTag::equal));
      advance();
      BH_TRY_ASSIGN(ExprNode value, parse_expression());
      // Name and value are pushed together, once both have parsed, so the two lists have equal
      // length and the same index means the same field.
      field_names.push(token_ref(field_token));
      field_values.push(value);
    }
    advance();
    if (current.tag == TokenTag::comma) advance();
    // Reported at the "class" keyword rather than at the end of the file, so the message points to
    // the class left open.
    if (current.tag == TokenTag::eof) return report_parse_error("Unterminated class body", keyword);
  }
  stmt.b = field_names.finish(builder);
  stmt.c = field_values.finish(builder);
  stmt.d = methods.finish(builder);
  return stmt;
}

}  // namespace bh::lang
