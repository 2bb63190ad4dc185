// Token stepping, expectations, error reporting and the per-file parse loop.

#include "lang/parser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "io/crash.h"
#include "io/letters.h"
#include "io/system_pages.h"
#include "io/utf8.h"
#include "io/out_of_memory.h"
#include "io/page_allocator.h"
#include "lang/diagnostic.h"

namespace bh::lang {

namespace {

bool starts_statement(TokenTag tag) noexcept {
  switch (tag) {
    case TokenTag::left_brace:
    case TokenTag::colon:
    case TokenTag::tilde:
    case TokenTag::const_:
    case TokenTag::enum_:
    case TokenTag::enumseq:
    case TokenTag::extern_:
    case TokenTag::fn:
    case TokenTag::for_:
    case TokenTag::if_:
    case TokenTag::include:
    case TokenTag::return_:
    case TokenTag::class_:
    case TokenTag::switch_:
    case TokenTag::var:
    case TokenTag::while_:
    case TokenTag::bough:
    case TokenTag::divert:
    case TokenTag::fork:
    case TokenTag::fin:
    case TokenTag::comment:
    case TokenTag::eof:
      return true;
    default:
      return false;
  }
}

}  // namespace

void report_internal_compiler_error(std::string_view description, std::string_view tag_name, std::uint32_t line) {
  constexpr std::size_t LIMIT = 4096;
  std::string message = "Internal compiler error: ";
  message.append(description);
  message.append(", got ");
  message.append(tag_name);
  message.append(" at line ");
  message.append(std::to_string(line));
  message.append(" \xE2\x80\x94 please report this");
  if (message.size() > LIMIT) {
    message.resize(LIMIT);
    message.append("(msg truncated)");
  }
  io::panic(message);
}

Parser::Parser(SourceFile& source_file, Tokenizer& scanner, std::uint32_t index, SyntaxTree& syntax_tree)
    : builder(source_file.module->tree_pages, source_file.module->arena),
      tree(syntax_tree),
      tokenizer(scanner),
      file(source_file),
      file_index(index),
      written_ids(source_file.module->arena) {
  current = pull(current_nested);
  next = pull(next_nested);
}

// The tokenizer ends a string at the end of its line (or of the text) when no closing
// quote comes first; the string's last piece then stops before a line feed or the end
// instead of a quote. That is an error at the string's opening quote, and the string is
// taken as ending with its line, so the next line parses as its own statements.
void Parser::check_string_closed(const Token& token) {
  const std::string_view source = file.source.value_or(std::string_view());
  const std::uint64_t end = token.end - tokenizer.base_offset();
  if (end < source.size() && source[end] == '"') return;
  const Token& opening = token.tag == TokenTag::string ? token : m_open_quote;
  Token quote = opening;
  quote.start = opening.start - 1;
  quote.end = opening.start;
  quote.column = opening.column - 1;
  (void)report_parse_error("Unterminated string", quote);
}

std::string_view Parser::text_of(const Token& token) const noexcept {
  return token_text(file.source.value_or(std::string_view()), token, tokenizer.base_offset());
}

void Parser::advance() {
  current = next;
  current_nested = next_nested;
  next = pull(next_nested);
  while (next.tag == TokenTag::comment) {
    pending_comments.push_back(make_stmt(StmtKind::comment, next));
    next = pull(next_nested);
  }
}

void Parser::recover() {
  while (!starts_statement(current.tag)) advance();
}

std::optional<Parser::ForeignLetter> Parser::foreign_letter_at(std::uint64_t offset) const {
  const std::string_view source = file.source.value_or(std::string_view());
  if (offset >= source.size() || static_cast<unsigned char>(source[offset]) < 0x80) return std::nullopt;
  const io::Decoded decoded = io::utf8_decode(source, offset);
  if (!io::is_letter(decoded.code_point)) return std::nullopt;
  ForeignLetter letter;
  letter.length = decoded.length;
  letter.help = "names take the letters a\u2013z and A\u2013Z, digits and '_': '" +
                std::string(source.substr(offset, decoded.length)) + "' is not one of them";
  return letter;
}

Failure Parser::report_parse_error(std::string message, const Token& token, std::optional<Token> other_token,
                                   std::optional<std::string> help) {
  had_error = true;
  Diagnostic diagnostic;
  diagnostic.path = file.path;
  diagnostic.message = std::move(message);
  diagnostic.token = token;
  diagnostic.other_token = other_token;
  diagnostic.help = std::move(help);
  diagnostic.severity = Severity::error;
  // The tokenizer gives each byte of a character it cannot place a token of its own; the
  // diagnostic points at the whole character.
  if (token.tag == TokenTag::illegal && token.start >= tokenizer.base_offset()) {
    if (std::optional<ForeignLetter> letter = foreign_letter_at(token.start - tokenizer.base_offset())) {
      diagnostic.token.end = token.start + letter->length;
      if (!diagnostic.help) diagnostic.help = std::move(letter->help);
    }
  }
  if (!add_diagnostic(*file.module, std::move(diagnostic)).ok()) throw std::bad_alloc();
  return fail(Error::ParserError);
}

Status Parser::expect_current(TokenTag tag) {
  if (current.tag == tag) return {};
  return report_parse_error("Expected current token to be '" + std::string(token_lexeme(tag)) + "', found '" +
                                std::string(token_lexeme(current.tag)) + "'",
                            current);
}

Status Parser::expect_next(TokenTag tag) {
  if (next.tag == tag) {
    advance();
    return {};
  }
  return report_parse_error("Expected next token to be '" + std::string(token_lexeme(tag)) + "', found '" +
                                std::string(token_lexeme(next.tag)) + "'",
                            next);
}

Result<std::uint32_t> Parser::expect_identifier() {
  BH_TRY(expect_current(TokenTag::identifier));
  const std::uint32_t start = current.start;
  advance();
  return start;
}

Failure Parser::nesting_error() {
  return report_parse_error("Nesting too deep: more than " + std::to_string(MAX_NESTING_DEPTH) + " levels", current);
}

NodeRef Parser::written_line_id() {
  WrittenLineRecord record;
  record.start = current.start;
  record.id = io::parse_line_id(text_of(current).substr(1));
  return written_ids.push(record);
}

void WrittenIdList::start(std::size_t expected) {
  m_records = nullptr;
  m_size = 0;
  m_capacity = 0;
  if (expected > 0) make_room(expected);
}

NodeRef WrittenIdList::push(const WrittenLineRecord& record) {
  if (m_size == m_capacity) make_room(m_capacity < 8 ? 16 : m_capacity * 2);
  m_records[m_size++] = record;
  return static_cast<NodeRef>(m_size);
}

void WrittenIdList::make_room(std::size_t capacity) {
  // References are 32-bit and 0 is none.
  if (capacity >= 0xFFFFFFFFu) capacity = 0xFFFFFFFFu - 1;
  if (capacity <= m_size) throw std::bad_alloc();
  auto* records = static_cast<WrittenLineRecord*>(
      m_arena.allocate(sizeof(WrittenLineRecord) * capacity, alignof(WrittenLineRecord)));
  if (m_size > 0) std::memcpy(static_cast<void*>(records), m_records, sizeof(WrittenLineRecord) * m_size);
  m_records = records;
  m_capacity = capacity;
}

namespace {

template <typename T>
const T* keep_in_arena(Arena& arena, const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  auto* kept = static_cast<T*>(arena.allocate(sizeof(T) * items.size(), alignof(T)));
  std::memcpy(static_cast<void*>(kept), items.data(), sizeof(T) * items.size());
  return kept;
}

// From this size on a file's line marks take pages of their own.
constexpr std::size_t LINE_MARKS_PAGE_BYTES = std::size_t{64} * 1024;

// The file's line marks. Only the tree reads them, so a large file's go to a page of the
// tree's that is given back with the whole tree, made resident in one request before
// they are written; a small file's stay in the arena, where they cost no page of their
// own. They are counted first (by the load, while the text was still in the cache, when
// it can) and written straight into their room, so no growing buffer is copied.
void set_line_marks(SyntaxTree& tree, const SourceFile& file, std::string_view source) {
  Module& module = *file.module;
  const std::size_t lines = file.load_scan.holds_for(source) ? file.load_scan.line_count : count_line_starts(source);
  const std::size_t bytes = sizeof(std::uint32_t) * count_line_marks(lines);
  std::uint32_t* marks = nullptr;
  if (bytes >= LINE_MARKS_PAGE_BYTES) {
    std::uint32_t id = 0;
    bool resident = false;
    std::byte* page = module.tree_pages.allocate(bytes, id, &resident);
    if (!resident) io::prefault_pages(page, bytes);
    marks = reinterpret_cast<std::uint32_t*>(page);
    tree.line_marks_page = id;
  } else {
    marks = static_cast<std::uint32_t*>(module.arena.allocate(bytes, alignof(std::uint32_t)));
  }
  write_line_marks(source, marks);
  tree.line_marks = marks;
  tree.line_count = static_cast<std::uint32_t>(lines);
}

}  // namespace

namespace {

Status parse_file_with(SourceFile& file, ParseMode mode, StatementListener* listener) {
  if (file.parsed) return {};
  if (!file.source) {
    file.statements = {};
    file.parsed = true;
    return {};
  }
  Module& module = *file.module;
  return io::out_of_memory_boundary([&]() -> Status {
    Tokenizer tokenizer(*file.source);
    const auto index = static_cast<std::uint32_t>(module.files.index_of(file.path).value_or(0));
    SyntaxTree* tree = module.arena.make<SyntaxTree>();
    tree->source = *file.source;
    tree->file_index = static_cast<std::uint16_t>(index);
    tree->line_id_seed = io::new_line_id_seed(*module.io);
    set_line_marks(*tree, file, *file.source);
    Parser parser(file, tokenizer, index, *tree);
    const bool scanned = file.load_scan.holds_for(*file.source);
    const std::size_t ats = scanned ? file.load_scan.at_count : count_byte(*file.source, '@');
    parser.written_ids.start(std::min<std::size_t>(ats, tree->line_count));
    // The list doubles as it grows and goes once it is in the tree: its large blocks are
    // the system's pages, so none stays with the heap allocator and counts in the resident
    // size through the whole compilation (megabytes for a story of many small boughs).
    std::vector<StmtNode, io::PageAllocator<StmtNode>> statements;
    // For each stream, the statements where the page their parse began on grows (see
    // SyntaxTree::PageStep).
    std::vector<SyntaxTree::PageStep> page_steps[2];
    auto note_page = [&](std::size_t stream, std::uint32_t page) {
      std::vector<SyntaxTree::PageStep>& steps = page_steps[stream];
      if (steps.empty() || steps.back().page != page) {
        steps.push_back(SyntaxTree::PageStep{static_cast<std::uint32_t>(statements.size()), page});
      }
    };
    auto place_comments = [&] {
      if (parser.pending_comments.empty()) return;
      for (const TreeStream stream : {TreeStream::late, TreeStream::early}) {
        note_page(static_cast<std::size_t>(stream), parser.builder.stream_page(stream));
      }
      statements.insert(statements.end(), parser.pending_comments.begin(), parser.pending_comments.end());
      parser.pending_comments.clear();
    };
    while (parser.current.tag != TokenTag::eof) {
      const Token first = parser.current;
      const std::uint32_t first_pages[2] = {parser.builder.stream_page(TreeStream::late),
                                            parser.builder.stream_page(TreeStream::early)};
      const bool late = first.tag == TokenTag::bough || first.tag == TokenTag::include;
      parser.builder.set_stream(late ? TreeStream::late : TreeStream::early);
      parser.in_bough = first.tag == TokenTag::bough;
      parser.defer_function_body = mode == ParseMode::defer_function_bodies &&
                                   (first.tag == TokenTag::fn || first.tag == TokenTag::extern_);
      Result<StmtNode> statement = parser.parse_statement();
      parser.defer_function_body = false;
      if (!statement.ok()) {
        if (statement.error() != Error::ParserError) return fail(statement.error());
        // A statement that failed on its own first token would be retried for ever when
        // that token can start a statement: step over it first.
        if (parser.current == first) parser.advance();
        parser.recover();
        continue;
      }
      for (std::size_t stream = 0; stream < 2; ++stream) note_page(stream, first_pages[stream]);
      statements.push_back(*statement);
      place_comments();
      if (listener != nullptr) {
        parser.builder.lend(*tree);
        tree->written_ids = parser.written_ids.data();
        listener->parsed(*tree, statements.data(), statements.size());
      }
      parser.advance();
    }
    place_comments();
    // The statement list is read to the end of the last pass.
    parser.builder.set_stream(TreeStream::late);
    const NodeRef top = parser.builder.place_list(statements.data(), statements.size());
    parser.builder.finish(*tree);
    tree->written_ids = parser.written_ids.data();
    for (std::size_t stream = 0; stream < 2; ++stream) {
      tree->page_steps[stream] = keep_in_arena(module.arena, page_steps[stream]);
      tree->page_step_count[stream] = static_cast<std::uint32_t>(page_steps[stream].size());
    }
    tree->statement_count = static_cast<std::uint32_t>(statements.size());
    file.bough_includes = module.arena.copy_array(
        std::span<SourceFile* const>(parser.bough_includes.data(), parser.bough_includes.size()));
    file.tree = tree;
    file.statements = StmtList(tree, top);
    file.parsed = true;
    if (parser.had_error) return fail(Error::ParserError);
    return {};
  });
}

}  // namespace

Status parse_file(SourceFile& file, ParseMode mode) { return parse_file_with(file, mode, nullptr); }

Status parse_file(SourceFile& file, StatementListener& listener) {
  return parse_file_with(file, ParseMode::whole, &listener);
}

Result<NodeRef> Parser::parse_deferred_body(const DeferredBodyRecord& body) {
  tokenizer.resume_at(body.open, tree.line_of(body.open), tree.line_start_of(body.open));
  had_error = false;
  const std::string_view source = file.source.value_or(std::string_view());
  const std::size_t end = std::min<std::size_t>(body.close, source.size());
  written_ids.start(body.open < end ? count_byte(source.substr(body.open, end - body.open), '@') : 0);
  current = pull(current_nested);
  next = pull(next_nested);
  while (next.tag == TokenTag::comment) next = pull(next_nested);
  // As deep as the body of a top-level statement.
  m_depth = 1;
  Result<NodeRef> parsed = parse_block();
  m_depth = 0;
  pending_comments.clear();
  if (!parsed.ok()) return parsed;
  if (had_error || current.tag != TokenTag::right_brace || current.start != body.close) {
    return fail(Error::ParserError);
  }
  return parsed;
}

void release_syntax_tree_before(SourceFile& file, std::size_t statement, TreeStream stream) noexcept {
  SyntaxTree* tree = file.tree;
  if (tree == nullptr || statement >= tree->statement_count) return;
  const auto index = static_cast<std::size_t>(stream);
  // The last step at or before the statement; the first step is the first statement's.
  const SyntaxTree::PageStep* steps = tree->page_steps[index];
  const SyntaxTree::PageStep* after =
      std::upper_bound(steps, steps + tree->page_step_count[index], statement,
                       [](std::size_t wanted, const SyntaxTree::PageStep& step) { return wanted < step.statement; });
  if (after == steps) return;
  const std::uint32_t below = after[-1].page;
  for (std::uint32_t& page = tree->pages_released[index]; page < below; ++page) {
    if (tree->page_streams[page] == stream) file.module->tree_pages.release(tree->page_ids[page]);
  }
}

void release_syntax_tree_early(SourceFile& file) noexcept {
  const SyntaxTree* tree = file.tree;
  if (tree == nullptr) return;
  for (std::uint32_t page = 0; page < tree->page_count; ++page) {
    if (tree->page_streams[page] == TreeStream::early) file.module->tree_pages.release(tree->page_ids[page]);
  }
}

void release_syntax_tree(SourceFile& file) noexcept {
  SyntaxTree* tree = file.tree;
  if (tree == nullptr) return;
  for (std::uint32_t page = 0; page < tree->page_count; ++page) file.module->tree_pages.release(tree->page_ids[page]);
  if (tree->line_marks_page != SyntaxTree::NO_PAGE) file.module->tree_pages.release(tree->line_marks_page);
  tree->line_marks = nullptr;
  tree->line_count = 0;
  file.statements = {};
  file.bough_includes = {};
  file.tree = nullptr;
}

}  // namespace bh::lang
