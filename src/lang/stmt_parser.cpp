// The statement parser: dispatch on the first token, the productions of the code
// statements and the body parser. The story statements are in story_parser.cpp.

#include "lang/parser.h"

namespace bh::lang {

namespace {

Stmt make_stmt(StmtKind kind, const Token& token) {
  Stmt stmt;
  stmt.kind = kind;
  stmt.token = token;
  return stmt;
}

std::string lexeme_of(TokenTag tag) { return std::string(token_lexeme(tag)); }

}  // namespace

Result<Stmt> Parser::parse_statement() {
  NestingGuard guard(*this);
  if (guard.too_deep()) return nesting_error();
  switch (current.tag) {
    case TokenTag::left_brace: {
      Stmt stmt = make_stmt(StmtKind::block, current);
      BH_TRY_ASSIGN(Slice<Stmt> statements, parse_block());
      stmt.block = BlockStmt{statements};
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
    case TokenTag::break_: return make_stmt(StmtKind::break_, current);
    case TokenTag::continue_: return make_stmt(StmtKind::continue_, current);
    case TokenTag::fin: return make_stmt(StmtKind::fin, current);
    case TokenTag::comment: {
      Stmt stmt = make_stmt(StmtKind::comment, current);
      stmt.comment = CommentStmt{text_of(current)};
      return stmt;
    }
    default: {
      Stmt stmt = make_stmt(StmtKind::expression, current);
      BH_TRY_ASSIGN(Expr expr, parse_expression());
      stmt.expression = ExpressionStmt{node(expr)};
      return stmt;
    }
  }
}

Result<Slice<Stmt>> Parser::parse_block() {
  ScratchList<Stmt> statements(m_stmt_scratch);
  if (current.tag != TokenTag::left_brace) {
    BH_TRY_ASSIGN(Stmt single, parse_statement());
    statements.push(single);
    return statements.finish(arena);
  }
  advance();
  while (current.tag != TokenTag::right_brace && current.tag != TokenTag::eof) {
    BH_TRY_ASSIGN(Stmt statement, parse_statement());
    statements.push(statement);
    advance();
  }
  if (current.tag == TokenTag::eof) return report_parse_error("Missing closing brace", current);
  return statements.finish(arena);
}

Result<Stmt> Parser::parse_variable() {
  Stmt stmt = make_stmt(StmtKind::variable, current);
  const bool is_mutable = current.tag == TokenTag::var;
  advance();
  const Token name_token = current;
  BH_TRY_ASSIGN(std::string_view name, expect_identifier());
  BH_TRY(expect_current(TokenTag::equal));
  advance();
  BH_TRY_ASSIGN(Expr value, parse_expression());
  stmt.variable = VariableStmt{name, name_token, node(value), is_mutable};
  return stmt;
}

Result<Stmt> Parser::parse_enum() {
  Stmt stmt = make_stmt(StmtKind::enum_, current);
  const bool is_sequence = current.tag == TokenTag::enumseq;
  advance();
  const Token name_token = current;
  BH_TRY_ASSIGN(std::string_view name, expect_identifier());
  BH_TRY(expect_current(TokenTag::left_brace));
  advance();
  ScratchList<std::string_view> values(m_name_scratch);
  while (current.tag != TokenTag::right_brace) {
    BH_TRY_ASSIGN(std::string_view value, expect_identifier());
    values.push(value);
    if (current.tag == TokenTag::comma) advance();
  }
  stmt.enum_ = EnumStmt{name, name_token, values.finish(arena), is_sequence};
  return stmt;
}

Result<Stmt> Parser::parse_function() {
  Stmt stmt = make_stmt(StmtKind::function, current);
  const bool is_extern = current.tag == TokenTag::extern_;
  if (is_extern) advance();  // over the "fn" written after it, whatever it is
  advance();
  const Token name_token = current;
  BH_TRY_ASSIGN(std::string_view name, expect_identifier());
  BH_TRY(expect_current(TokenTag::pipe));
  advance();
  ScratchList<std::string_view> parameters(m_name_scratch);
  if (current.tag == TokenTag::identifier) {
    BH_TRY_ASSIGN(std::string_view parameter, expect_identifier());
    parameters.push(parameter);
    while (current.tag == TokenTag::comma) {
      advance();
      BH_TRY_ASSIGN(parameter, expect_identifier());
      parameters.push(parameter);
    }
  }
  BH_TRY(expect_current(TokenTag::pipe));
  advance();
  const Slice<std::string_view> parameter_list = parameters.finish(arena);
  BH_TRY_ASSIGN(Slice<Stmt> body, parse_block());
  stmt.function = arena.make<FunctionStmt>(FunctionStmt{name, parameter_list, body, name_token, false, is_extern});
  return stmt;
}

Result<Stmt> Parser::parse_if() {
  Stmt stmt = make_stmt(StmtKind::if_, current);
  advance();
  BH_TRY_ASSIGN(Expr condition, parse_expression());
  advance();
  BH_TRY_ASSIGN(Slice<Stmt> then_body, parse_block());
  std::optional<Slice<Stmt>> else_body;
  if (next.tag == TokenTag::else_) {
    advance();
    advance();
    BH_TRY_ASSIGN(else_body, parse_block());
  }
  stmt.if_ = IfStmt{node(condition), then_body, else_body};
  return stmt;
}

Result<Stmt> Parser::parse_while() {
  Stmt stmt = make_stmt(StmtKind::while_, current);
  advance();
  BH_TRY_ASSIGN(Expr condition, parse_expression());
  BH_TRY(expect_next(TokenTag::left_brace));
  BH_TRY_ASSIGN(Slice<Stmt> body, parse_block());
  stmt.while_ = WhileStmt{node(condition), body};
  return stmt;
}

Result<Stmt> Parser::parse_for() {
  Stmt stmt = make_stmt(StmtKind::for_, current);
  advance();
  BH_TRY_ASSIGN(Expr iterable, parse_expression());
  if (iterable.kind != ExprKind::variable && iterable.kind != ExprKind::range) {
    return report_parse_error(
        "Expected list, set, map, or range in for loop, found '" + lexeme_of(iterable.token.tag) + "'",
        iterable.token);
  }
  if (next.tag != TokenTag::pipe) {
    return report_parse_error("Expected next token to be '|', found '" + lexeme_of(next.tag) + "'", next);
  }
  advance();
  advance();
  const Token capture_token = current;
  BH_TRY_ASSIGN(std::string_view capture, expect_identifier());
  BH_TRY(expect_current(TokenTag::pipe));
  BH_TRY(expect_next(TokenTag::left_brace));
  BH_TRY_ASSIGN(Slice<Stmt> body, parse_block());
  stmt.for_ = ForStmt{node(iterable), capture, capture_token, body};
  return stmt;
}

Result<Stmt> Parser::parse_switch() {
  Stmt stmt = make_stmt(StmtKind::switch_, current);
  advance();
  BH_TRY_ASSIGN(Expr subject, parse_expression());
  BH_TRY(expect_next(TokenTag::left_brace));
  advance();
  ScratchList<Stmt> prongs(m_stmt_scratch);
  BH_TRY_ASSIGN(Stmt prong, parse_prong());
  prongs.push(prong);
  while (next.tag == TokenTag::comma) {
    advance();
    if (next.tag == TokenTag::right_brace) break;
    advance();
    BH_TRY_ASSIGN(prong, parse_prong());
    prongs.push(prong);
  }
  if (next.tag != TokenTag::right_brace) {
    return report_parse_error("Expected next token to be '}', found '" + lexeme_of(next.tag) + "'", next);
  }
  advance();
  stmt.switch_ = SwitchStmt{node(subject), prongs.finish(arena)};
  return stmt;
}

Result<Stmt> Parser::parse_prong() {
  Stmt stmt = make_stmt(StmtKind::prong, current);
  ScratchList<Expr> values(m_expr_scratch);
  if (current.tag != TokenTag::else_) {
    BH_TRY_ASSIGN(Expr value, parse_expression());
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
  const Slice<Expr> value_list = values.finish(arena);
  BH_TRY_ASSIGN(Slice<Stmt> body, parse_block());
  stmt.prong = ProngStmt{value_list, body};
  return stmt;
}

Result<Stmt> Parser::parse_return() {
  const Token keyword = current;
  advance();
  if (current.tag == TokenTag::void_) return make_stmt(StmtKind::return_void, keyword);
  Stmt stmt = make_stmt(StmtKind::return_, keyword);
  BH_TRY_ASSIGN(Expr value, parse_expression());
  stmt.return_ = ReturnStmt{node(value)};
  return stmt;
}

Result<Stmt> Parser::parse_class() {
  Stmt stmt = make_stmt(StmtKind::class_, current);
  const Token keyword = current;
  advance();
  const Token name_token = current;
  BH_TRY_ASSIGN(std::string_view name, expect_identifier());
  BH_TRY(expect_current(TokenTag::left_brace));
  advance();
  ScratchList<std::string_view> field_names(m_name_scratch);
  ScratchList<Token> field_tokens(m_token_scratch);
  ScratchList<Expr> field_values(m_expr_scratch);
  ScratchList<Stmt> methods(m_stmt_scratch);
  while (current.tag != TokenTag::right_brace) {
    if (current.tag == TokenTag::fn) {
      BH_TRY_ASSIGN(Stmt method, parse_function());
      method.function->is_method = true;
      methods.push(method);
    } else {
      const Token field_token = current;
      BH_TRY_ASSIGN(std::string_view field, expect_identifier());
      BH_TRY(expect_current(TokenTag::equal));
      advance();
      BH_TRY_ASSIGN(Expr value, parse_expression());
      field_names.push(field);
      field_tokens.push(field_token);
      field_values.push(value);
    }
    advance();
    if (current.tag == TokenTag::comma) advance();
    if (current.tag == TokenTag::eof) return report_parse_error("Unterminated class body", keyword);
  }
  stmt.class_ = arena.make<ClassStmt>(ClassStmt{name, name_token, field_names.finish(arena),
                                                field_tokens.finish(arena), field_values.finish(arena),
                                                methods.finish(arena)});
  return stmt;
}

}  // namespace bh::lang
