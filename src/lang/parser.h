#pragma once
// The Vesk parser's state and productions: recursive descent for statements and
// precedence climbing for expressions, with one token of lookahead and no backtracking.
// `parse_file` (module.h) owns the loop over a file's top-level statements and the
// recovery between them; everything else is here.
//
// Convention shared by every production: on entry `current` is the first token of what
// it parses; on success `current` is its last token and the caller advances past it; on
// failure `current` stays where the failure was found. A syntax error is one diagnostic
// in the module's list plus the result ParserError.
//
// Nesting is bounded: every statement and expression level counts against a depth limit,
// so hostile input (ten thousand "(" in a row) gives a diagnostic, not a stack overflow.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/result.h"
#include "lang/arena.h"
#include "lang/ast.h"
#include "lang/module.h"
#include "lang/tokenizer.h"

namespace bh::lang {

// Binding power of a token in infix position; higher binds tighter.
enum class Precedence : std::uint8_t {
  lowest = 0,
  assignment = 1,  // = += -= *= /= %=
  range = 2,       // ..
  or_ = 3,
  and_ = 4,
  equality = 5,    // == !=
  comparison = 6,  // < <= > >=
  sum = 7,         // + -
  product = 8,     // * / %
  prefix = 9,      // operand of unary ! and -
  call = 10,       // (
  index = 11,      // [ .
};

Precedence precedence_of(TokenTag tag) noexcept;
// The operator of a binary or assignment token; any other tag is an internal error.
BinaryOp binary_op_for_token(TokenTag tag, std::uint32_t line);

// Ends the program through the panic handler: a state the parser's own dispatch makes
// impossible. Never a diagnostic.
[[noreturn]] void report_internal_compiler_error(std::string_view description, std::string_view tag_name,
                                                 std::uint32_t line);

class Parser {
 public:
  // Reads the first two tokens directly, so a comment among them is not filtered.
  Parser(SourceFile& file, Tokenizer& tokenizer, std::uint32_t file_index);

  // Token stepping: `current` becomes `next`, and `next` the following token; comments
  // met on the way become comment statements in `pending_comments`.
  void advance();
  // Skips tokens until `current` can start a statement (does not move when it can).
  void recover();

  Result<Stmt> parse_statement();
  // A braced body (`current` ends on its "}") or a single statement.
  Result<Slice<Stmt>> parse_block();

  Result<Expr> parse_expression(Precedence min_precedence = Precedence::lowest);
  // `current` is a string_start; ends on its string_end.
  Result<Expr> parse_string_literal();

  // Records a diagnostic and gives the failure to return.
  Failure report_parse_error(std::string message, const Token& token, std::optional<Token> other_token = std::nullopt);
  Status expect_current(TokenTag tag);
  Status expect_next(TokenTag tag);
  // The current identifier's text; advances past it.
  Result<std::string_view> expect_identifier();

  // The token's bytes in the file's source. Trees keep these views: the source lives in
  // the module as long as the trees do.
  std::string_view text_of(const Token& token) const noexcept;

  Token current;
  Token next;
  Arena& arena;
  Tokenizer& tokenizer;
  SourceFile& file;
  std::uint32_t file_index;
  std::vector<Stmt> pending_comments;
  bool had_error = false;

 private:
  friend class NestingGuard;

  Result<Expr> parse_prefix();
  Result<Expr> parse_infix(Expr left);
  Result<Expr> parse_call(Expr callee);
  Result<Expr> parse_indexer_tail(Expr target);
  Result<Expr> parse_ternary();
  Result<Expr> parse_list_literal();
  Result<Expr> parse_set_or_map_literal();
  Result<Expr> parse_map_entry_or_expression();
  Result<Expr> parse_instance();
  Result<Expr> parse_number();

  Result<Stmt> parse_variable();
  Result<Stmt> parse_enum();
  Result<Stmt> parse_function();
  Result<Stmt> parse_if();
  Result<Stmt> parse_while();
  Result<Stmt> parse_for();
  Result<Stmt> parse_switch();
  Result<Stmt> parse_prong();
  Result<Stmt> parse_return();
  Result<Stmt> parse_class();

  // Story statements.
  Result<Stmt> parse_dialogue();
  Result<Stmt> parse_choice();
  Result<Stmt> parse_bough();
  Result<Stmt> parse_fork();
  Result<Stmt> parse_divert();
  Result<Stmt> parse_include();
  Result<Expr*> parse_line_content();
  Slice<Tag> parse_tags();

  Expr* node(const Expr& expr) { return arena.make<Expr>(expr); }
  Expr make_string_literal(const Token& token);
  // The line-ID word of a statement: a fresh ID's seed, or the written ID at `current`
  // (the `line_id` token) kept in the arena.
  LineIdWord fresh_line_id();
  LineIdWord written_line_id();
  Failure nesting_error();
  // The next token from the tokenizer; reports a string its line ends.
  Token pull();

  int m_depth = 0;
  Token m_open_quote;  // the `string_start` of the interpolated string being scanned
  // Scratch stacks for lists being built; nested lists stack on top of outer ones and
  // are copied into the arena when complete, so building a list allocates nothing more.
  std::vector<Stmt> m_stmt_scratch;
  std::vector<Expr> m_expr_scratch;
  std::vector<std::string_view> m_name_scratch;
  std::vector<Token> m_token_scratch;
  std::vector<Tag> m_tag_scratch;
};

// The list being built on a scratch stack; its items are dropped from the stack when it
// goes out of scope, whether it finished or failed.
template <typename T>
class ScratchList {
 public:
  explicit ScratchList(std::vector<T>& stack) : m_stack(stack), m_mark(stack.size()) {}
  ~ScratchList() { m_stack.resize(m_mark); }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  void push(const T& item) { m_stack.push_back(item); }
  std::size_t size() const noexcept { return m_stack.size() - m_mark; }
  Slice<T> finish(Arena& arena) const {
    return arena.copy_array(std::span<const T>(m_stack.data() + m_mark, m_stack.size() - m_mark));
  }

 private:
  std::vector<T>& m_stack;
  std::size_t m_mark;
};

// Counts one nesting level for as long as it lives.
class NestingGuard {
 public:
  explicit NestingGuard(Parser& parser) : m_parser(parser) { ++m_parser.m_depth; }
  ~NestingGuard() { --m_parser.m_depth; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool too_deep() const noexcept { return m_parser.m_depth > MAX_NESTING_DEPTH; }

 private:
  Parser& m_parser;
};

}  // namespace bh::lang
