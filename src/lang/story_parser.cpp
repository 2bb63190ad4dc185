// The story statements: dialogue lines, choices, boughs, forks, diverts and includes,
// with their line content, "#" tags and optional "@" line IDs.

#include <cstring>

#include "io/utf8.h"
#include "lang/include_loader.h"
#include "lang/parser.h"

namespace bh::lang {

namespace {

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

// A speaker written with a letter outside a-z and A-Z ends at that letter; the parse then
// goes on from the colon after the name, whose string reads as a speaker. That line's
// diagnostic names the letter right before its colon.
std::optional<std::string> Parser::speaker_letter_hint(const Token& colon) const {
  const std::string_view source = file.source.value_or(std::string_view());
  if (colon.start <= tokenizer.base_offset()) return std::nullopt;
  const std::uint64_t end = colon.start - tokenizer.base_offset();
  if (end > source.size()) return std::nullopt;
  const std::uint64_t start = io::utf8_floor(source, end - 1);
  std::optional<ForeignLetter> letter = foreign_letter_at(start);
  if (!letter || start + letter->length != end) return std::nullopt;
  return std::move(letter->help);
}

Result<ExprNode> Parser::parse_line_content() {
  if (current.tag == TokenTag::string_start) return parse_string_literal();
  // Whatever token stands here is the text: ":Bob: hello" says "hello".
  return make_string_literal(current, current_nested);
}

NodeRef Parser::parse_tags() {
  ScratchList<TokenRef> tags(m_token_scratch);
  while (next.tag == TokenTag::hash) {
    advance();
    tags.push(token_ref(current));
  }
  return tags.finish(builder);
}

Result<StmtNode> Parser::parse_dialogue() {
  StmtNode stmt = make_stmt(StmtKind::dialogue, current);
  const Token first_colon = current;
  advance();
  if (current.tag == TokenTag::identifier && next.tag == TokenTag::colon) {
    // Most lines: a speaker's name and the second colon.
    stmt.a = current.start;
    stmt.flags |= DialogueStmt::HAS_SPEAKER;
    advance();
  } else if (current.tag != TokenTag::colon) {
    if (current.tag == TokenTag::string) {
      return report_parse_error("Strings are not permitted as Speakers", first_colon, current,
                                speaker_letter_hint(first_colon));
    }
    BH_TRY_ASSIGN(stmt.a, expect_identifier());
    stmt.flags |= DialogueStmt::HAS_SPEAKER;
    BH_TRY(expect_current(TokenTag::colon));
  }
  advance();
  // A plain string is the text of most lines.
  ExprNode content;
  if (current.tag == TokenTag::string) {
    content = make_string_literal(current, current_nested);
  } else {
    BH_TRY_ASSIGN(content, parse_line_content());
  }
  if (next.tag == TokenTag::hash) stmt.c = parse_tags();
  if (next.tag == TokenTag::at) {
    advance();
    stmt.d = written_line_id();
  }
  keep_dialogue_content(stmt, content);
  return stmt;
}

void Parser::keep_dialogue_content(StmtNode& stmt, const ExprNode& content) {
  // Most lines are a plain string, with the speaker right after the colon and neither tags
  // nor a written ID: the content's node then takes the words those would have taken.
  const bool speaker_found = (stmt.flags & DialogueStmt::HAS_SPEAKER) == 0 || stmt.a == stmt.start + 1;
  if (speaker_found && content.b == NO_NODE && stmt.c == NO_NODE && stmt.d == NO_NODE) {
    set_inline_expr(stmt, content);
    stmt.flags |= DialogueStmt::INLINE_CONTENT;
  } else {
    stmt.b = place(content);
  }
}

Result<StmtNode> Parser::parse_choice() {
  StmtNode stmt = make_stmt(StmtKind::choice, current);
  if (next.tag == TokenTag::star) {
    advance();
    stmt.flags |= ChoiceStmt::UNIQUE;
  }
  std::optional<std::uint32_t> name_start;
  if (next.tag == TokenTag::identifier) {
    advance();
    name_start = current.start;
  }
  advance();
  BH_TRY_ASSIGN(const ExprNode content, parse_line_content());
  stmt.a = place(content);
  const NodeRef tags = parse_tags();
  if (name_start) {
    stmt.flags |= ChoiceStmt::NAMED;
    ChoiceHeadRecord head;
    head.name_start = *name_start;
    head.tags = tags;
    stmt.c = place(head);
  } else {
    stmt.c = tags;
  }
  if (next.tag == TokenTag::at) {
    advance();
    stmt.d = written_line_id();
  }
  advance();
  BH_TRY_ASSIGN(stmt.b, parse_block());
  return stmt;
}

Result<StmtNode> Parser::parse_bough() {
  StmtNode stmt = make_stmt(StmtKind::bough, current);
  advance();
  const Token name_token = current;
  BH_TRY(expect_identifier());
  stmt.a = name_token.start;
  stmt.c = name_token.end;
  if (current.tag == TokenTag::at) {
    stmt.d = written_line_id();
    advance();
  }
  BH_TRY_ASSIGN(stmt.b, parse_block());
  return stmt;
}

Result<StmtNode> Parser::parse_fork() {
  StmtNode stmt = make_stmt(StmtKind::fork, current);
  advance();
  if (current.tag == TokenTag::caret) {
    stmt.flags |= ForkStmt::BACKUP;
    stmt.c = current.start;
    advance();
  }
  if (current.tag == TokenTag::identifier) {
    stmt.flags |= ForkStmt::NAMED;
    BH_TRY_ASSIGN(stmt.a, expect_identifier());
  }
  if (current.tag == TokenTag::at) {
    stmt.d = written_line_id();
    advance();
  }
  BH_TRY_ASSIGN(stmt.b, parse_block());
  return stmt;
}

Result<StmtNode> Parser::parse_divert() {
  StmtNode stmt = make_stmt(StmtKind::divert, current);
  if (next.tag == TokenTag::caret) {
    advance();
    stmt.flags |= DivertStmt::BACKUP;
  }
  if (next.tag != TokenTag::identifier) {
    return report_parse_error(
        "Expected next token to be '[identifier]', found '" + std::string(token_lexeme(next.tag)) + "'", next);
  }
  advance();
  const TokenRef first = token_ref(current);
  if (next.tag != TokenTag::dot) {
    // Most diverts name one element: its token takes the words a list would be.
    std::memcpy(&stmt.b, &first, sizeof first);
    stmt.flags |= DivertStmt::INLINE_PATH;
    return stmt;
  }
  ScratchList<TokenRef> parts(m_token_scratch);
  parts.push(first);
  while (next.tag == TokenTag::dot) {
    advance();
    advance();
    parts.push(token_ref(current, current_nested));  // whatever the token is, its text is the part
  }
  stmt.a = parts.finish(builder);
  return stmt;
}

// Only a keyword without a path string fails the statement. The other faults are about the
// file it names, not the text: they are reported (and fail the file's parse, so a story
// with one never compiles), but the statement stands, so the bough, function or choice
// around it keeps the statements after it instead of being dropped whole, and the walks
// over the tree (outline, bough lookup, flow graph) go on past it.
Result<StmtNode> Parser::parse_include() {
  StmtNode stmt = make_stmt(StmtKind::include, current);
  const Token keyword = current;
  advance();
  if (current.tag != TokenTag::string) {
    return report_parse_error("'include' must be followed by a file path string", keyword, current);
  }
  const std::string_view written = text_of(current);
  stmt.a = current.start;
  if (current_nested) stmt.flags |= IncludeStmt::NESTED_PATH;
  if (file.path.empty()) {
    (void)report_parse_error("Cannot include. Current file path not set", keyword, current);
    return stmt;
  }
  Result<std::string_view> key = resolve_include_path(*file.module, file, written);
  if (!key.ok()) {
    (void)report_parse_error(format_unresolved_include(written), keyword, current);
    return stmt;
  }
  // A file registered without text was found missing (or unreadable) by the include
  // loader, which then reported this directive; the parse fails all the same, without a
  // second message.
  SourceFile* included = file.module->files.find(*key);
  if (included != nullptr && !included->source && reported_at(*file.module, file.path, keyword)) {
    had_error = true;
    return stmt;
  }
  if (included == nullptr || !included->source) {
    (void)report_parse_error("Include file '" + std::string(*key) + "' not found", keyword, current);
    return stmt;
  }
  if (in_bough) bough_includes.push_back(included);
  return stmt;
}

}  // namespace bh::lang
