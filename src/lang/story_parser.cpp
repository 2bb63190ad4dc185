// The story statements: dialogue lines, choices, boughs, forks, diverts and includes,
// with their line content, "#" tags and optional "@" line IDs.

#include "lang/include_loader.h"
#include "lang/parser.h"

namespace bh::lang {

namespace {

Stmt make_stmt(StmtKind kind, const Token& token) {
  Stmt stmt;
  stmt.kind = kind;
  stmt.token = token;
  return stmt;
}

// Whether the module already holds an error on this directive of the file (by line and
// column, which the loader's scan and the parser count alike).
bool reported_at(const Module& module, std::string_view path, const Token& keyword) noexcept {
  for (const Diagnostic& diagnostic : module.diagnostics) {
    if (diagnostic.severity == Severity::error && diagnostic.path == path && diagnostic.token.line == keyword.line &&
        diagnostic.token.column == keyword.column) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<Expr*> Parser::parse_line_content() {
  if (current.tag == TokenTag::string_start) {
    BH_TRY_ASSIGN(Expr content, parse_string_literal());
    return node(content);
  }
  // Whatever token stands here is the text: ":Bob: hello" says "hello".
  return node(make_string_literal(current));
}

Slice<Tag> Parser::parse_tags() {
  ScratchList<Tag> tags(m_tag_scratch);
  while (next.tag == TokenTag::hash) {
    advance();
    tags.push(Tag{text_of(current), current});
  }
  return tags.finish(arena);
}

Result<Stmt> Parser::parse_dialogue() {
  Stmt stmt = make_stmt(StmtKind::dialogue, current);
  const Token first_colon = current;
  advance();
  std::string_view speaker;
  if (current.tag == TokenTag::string) {
    return report_parse_error("Strings are not permitted as Speakers", first_colon, current);
  }
  if (current.tag != TokenTag::colon) {
    BH_TRY_ASSIGN(speaker, expect_identifier());
  }
  BH_TRY(expect_current(TokenTag::colon));
  advance();
  BH_TRY_ASSIGN(Expr* content, parse_line_content());
  const Slice<Tag> tags = parse_tags();
  DialogueStmt dialogue{};
  dialogue.speaker = speaker;
  dialogue.content = content;
  dialogue.tags = tags;
  if (next.tag == TokenTag::at) {
    advance();
    dialogue.line_id_word = written_line_id();
    dialogue.has_line_id = true;
  } else {
    dialogue.line_id_word = fresh_line_id();
  }
  stmt.dialogue = dialogue;
  return stmt;
}

Result<Stmt> Parser::parse_choice() {
  Stmt stmt = make_stmt(StmtKind::choice, current);
  ChoiceStmt choice{};
  if (next.tag == TokenTag::star) {
    advance();
    choice.unique = true;
  }
  if (next.tag == TokenTag::identifier) {
    advance();
    choice.set_name(text_of(current));
  }
  advance();
  BH_TRY_ASSIGN(choice.content, parse_line_content());
  choice.tags = parse_tags();
  if (next.tag == TokenTag::at) {
    advance();
    choice.line_id_word = written_line_id();
    choice.has_line_id = true;
  } else {
    choice.line_id_word = fresh_line_id();
  }
  advance();
  BH_TRY_ASSIGN(choice.body, parse_block());
  stmt.choice = choice;
  return stmt;
}

Result<Stmt> Parser::parse_bough() {
  Stmt stmt = make_stmt(StmtKind::bough, current);
  BoughStmt bough{};
  advance();
  bough.name_token = current;
  BH_TRY_ASSIGN(bough.name, expect_identifier());
  if (current.tag == TokenTag::at) {
    bough.line_id_word = written_line_id();
    bough.has_line_id = true;
    advance();
  } else {
    bough.line_id_word = fresh_line_id();
  }
  BH_TRY_ASSIGN(bough.body, parse_block());
  stmt.bough = bough;
  return stmt;
}

Result<Stmt> Parser::parse_fork() {
  Stmt stmt = make_stmt(StmtKind::fork, current);
  ForkStmt fork{};
  fork.head_token = current;
  advance();
  if (current.tag == TokenTag::caret) {
    fork.backup = true;
    fork.head_token = current;
    advance();
  }
  if (current.tag == TokenTag::identifier) {
    fork.head_token = current;
    BH_TRY_ASSIGN(fork.name, expect_identifier());
  }
  if (current.tag == TokenTag::at) {
    fork.head_token = current;
    fork.line_id_word = written_line_id();
    fork.has_line_id = true;
    advance();
  } else {
    fork.line_id_word = fresh_line_id();
  }
  BH_TRY_ASSIGN(fork.body, parse_block());
  stmt.fork = fork;
  return stmt;
}

Result<Stmt> Parser::parse_divert() {
  Stmt stmt = make_stmt(StmtKind::divert, current);
  DivertStmt divert{};
  if (next.tag == TokenTag::caret) {
    advance();
    divert.backup = true;
  }
  if (next.tag != TokenTag::identifier) {
    return report_parse_error(
        "Expected next token to be '[identifier]', found '" + std::string(token_lexeme(next.tag)) + "'", next);
  }
  advance();
  ScratchList<std::string_view> parts(m_name_scratch);
  ScratchList<Token> tokens(m_token_scratch);
  parts.push(text_of(current));
  tokens.push(current);
  while (next.tag == TokenTag::dot) {
    advance();
    advance();
    parts.push(text_of(current));  // whatever the token is, its text is the part
    tokens.push(current);
  }
  divert.path = parts.finish(arena);
  divert.path_tokens = tokens.finish(arena);
  divert.last_token = current;
  stmt.divert = divert;
  return stmt;
}

Result<Stmt> Parser::parse_include() {
  Stmt stmt = make_stmt(StmtKind::include, current);
  const Token keyword = current;
  advance();
  if (current.tag != TokenTag::string) {
    return report_parse_error("'include' must be followed by a file path string", keyword, current);
  }
  const std::string_view written = text_of(current);
  stmt.include = IncludeStmt{written, current};
  if (file.path.empty()) return report_parse_error("Cannot include. Current file path not set", keyword, current);
  Result<std::string_view> key = resolve_include_path(*file.module, file, written);
  if (!key.ok()) return report_parse_error(format_unresolved_include(written), keyword, current);
  // A file registered without text was found missing (or unreadable) by the include
  // loader, which then reported this directive; the statement fails all the same, without
  // a second message.
  const SourceFile* included = file.module->files.find(*key);
  if (included != nullptr && !included->source && reported_at(*file.module, file.path, keyword)) {
    had_error = true;
    return fail(Error::ParserError);
  }
  if (included == nullptr || !included->source) {
    return report_parse_error("Include file '" + std::string(*key) + "' not found", keyword, current);
  }
  return stmt;
}

}  // namespace bh::lang
