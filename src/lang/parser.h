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
#include "lang/syntax_tree.h"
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

// The line IDs written in a file, in order, kept where the tree reads them: in the
// module's arena, in room made for as many as the text has "@" bytes (or lines, if fewer),
// so the list is written in place rather than collected and copied. A list that outgrows
// its room moves to room twice as large.
class WrittenIdList {
 public:
  explicit WrittenIdList(Arena& arena) noexcept : m_arena(arena) {}

  // Begins a new list with room for `expected` records; the last list's records stay
  // where they are (a compiled program points to them).
  void start(std::size_t expected);
  // Adds a record; gives its place + 1, as statements refer to it.
  NodeRef push(const WrittenLineRecord& record);
  const WrittenLineRecord* data() const noexcept { return m_records; }
  std::size_t size() const noexcept { return m_size; }

 private:
  void make_room(std::size_t capacity);

  Arena& m_arena;
  WrittenLineRecord* m_records = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

// The productions hand the nodes they build around by value and place them in the tree
// (lang/syntax_tree.h) once their parent needs a reference to them.
class Parser {
 public:
  // Reads the first two tokens directly, so a comment among them is not filtered.
  Parser(SourceFile& file, Tokenizer& tokenizer, std::uint32_t file_index, SyntaxTree& tree);

  // Token stepping: `current` becomes `next`, and `next` the following token; comments
  // met on the way become comment statements in `pending_comments`.
  void advance();
  // Skips tokens until `current` can start a statement (does not move when it can).
  void recover();

  Result<StmtNode> parse_statement();
  // A braced body (`current` ends on its "}") or a single statement.
  Result<NodeRef> parse_block();
  // Parses again, from its "{", a body `parse_function` stepped over, as that parse would
  // have built it: the records go to `builder`, comments in it are dropped (the file's
  // statements have them). Fails, with or without a diagnostic, when the body does not
  // parse cleanly or ends anywhere but at its recorded "}".
  Result<NodeRef> parse_deferred_body(const DeferredBodyRecord& body);

  Result<ExprNode> parse_expression(Precedence min_precedence = Precedence::lowest);
  // `current` is a string_start; ends on its string_end.
  Result<ExprNode> parse_string_literal();

  // Records a diagnostic and gives the failure to return. A diagnostic at an `illegal`
  // token that is a letter outside a-z and A-Z covers that whole character and gets the
  // hint of `foreign_letter_at`.
  Failure report_parse_error(std::string message, const Token& token, std::optional<Token> other_token = std::nullopt,
                             std::optional<std::string> help = std::nullopt);
  // A name written with a letter the language does not take in names (an accented or
  // other non-ASCII letter): the byte length of the character at `offset` of the source
  // and the hint naming it, when it is such a letter.
  struct ForeignLetter {
    std::size_t length = 0;
    std::string help;
  };
  std::optional<ForeignLetter> foreign_letter_at(std::uint64_t offset) const;
  // The hint for a dialogue line whose colon follows such a letter.
  std::optional<std::string> speaker_letter_hint(const Token& colon) const;
  Status expect_current(TokenTag tag);
  Status expect_next(TokenTag tag);
  // Advances past the current identifier; gives its offset.
  Result<std::uint32_t> expect_identifier();

  // The token's bytes in the file's source. Trees keep these views: the source lives in
  // the module as long as the trees do.
  std::string_view text_of(const Token& token) const noexcept;
  // The whole token a node's anchor (or a statement's first token) is.
  Token token_of(const ExprNode& node) const noexcept { return tree.token_at(node.start, node.tag, node.flags); }

  Token current;
  Token next;
  // Whether `current` and `next` are strings scanned inside an interpolation.
  bool current_nested = false;
  bool next_nested = false;
  TreeBuilder builder;
  SyntaxTree& tree;
  Tokenizer& tokenizer;
  SourceFile& file;
  std::uint32_t file_index;
  std::vector<StmtNode> pending_comments;
  // The line IDs written in the file, in order; statements refer to them by place + 1.
  WrittenIdList written_ids;
  bool had_error = false;
  // Set before a top-level statement: a function it starts steps over its braced body.
  bool defer_function_body = false;
  // Set while a top-level bough is parsed; the files its includes name are kept in
  // `bough_includes` (see SourceFile::bough_includes).
  bool in_bough = false;
  std::vector<SourceFile*> bough_includes;

 private:
  friend class NestingGuard;

  Result<ExprNode> parse_prefix();
  Result<ExprNode> parse_infix(const ExprNode& left);
  Result<ExprNode> parse_call(const ExprNode& callee);
  Result<ExprNode> parse_indexer_tail(const ExprNode& target);
  Result<ExprNode> parse_ternary();
  Result<ExprNode> parse_list_literal();
  Result<ExprNode> parse_set_or_map_literal();
  Result<ExprNode> parse_map_entry_or_expression();
  Result<ExprNode> parse_instance();
  Result<ExprNode> parse_number();

  Result<StmtNode> parse_variable();
  Result<StmtNode> parse_enum();
  Result<StmtNode> parse_function();
  // `current` is a function's "{"; ends on its "}" with the body's record placed.
  Result<NodeRef> skip_body();
  Result<StmtNode> parse_if();
  Result<StmtNode> parse_while();
  Result<StmtNode> parse_for();
  Result<StmtNode> parse_switch();
  Result<StmtNode> parse_prong();
  Result<StmtNode> parse_return();
  Result<StmtNode> parse_class();

  // Story statements.
  Result<StmtNode> parse_dialogue();
  Result<StmtNode> parse_choice();
  Result<StmtNode> parse_bough();
  Result<StmtNode> parse_fork();
  Result<StmtNode> parse_divert();
  Result<StmtNode> parse_include();
  Result<ExprNode> parse_line_content();
  // Keeps a dialogue line's content once its speaker, tags and written ID are set: in the
  // statement's own words when nothing else needs them (DialogueStmt), else in a record.
  void keep_dialogue_content(StmtNode& stmt, const ExprNode& content);
  NodeRef parse_tags();

  template <typename T>
  NodeRef place(const T& node) {
    return builder.place(node);
  }
  template <typename Node, typename Kind>
  static Node make_node(Kind kind, const Token& token, bool nested) noexcept {
    Node node;
    node.kind = kind;
    node.tag = token.tag;
    node.flags = nested ? NESTED_STRING : 0;
    node.start = token.start;
    return node;
  }
  static ExprNode make_expr(ExprKind kind, const Token& token, bool nested = false) noexcept {
    return make_node<ExprNode>(kind, token, nested);
  }
  static StmtNode make_stmt(StmtKind kind, const Token& token, bool nested = false) noexcept {
    return make_node<StmtNode>(kind, token, nested);
  }
  static TokenRef token_ref(const Token& token, bool nested = false) noexcept {
    TokenRef ref;
    ref.start = token.start;
    ref.tag = token.tag;
    ref.flags = nested ? NESTED_STRING : 0;
    return ref;
  }
  ExprNode make_string_literal(const Token& token, bool nested);
  // The line ID written at `current` (the `at` token), added to `written_ids`; its place + 1.
  NodeRef written_line_id();
  Failure nesting_error();
  // Notes a token stepped over and kept nowhere (SyntaxTree::stray_token).
  void skip_stray_token(const Token& token) noexcept {
    if (tree.stray_token == SyntaxTree::NO_STRAY_TOKEN) tree.stray_token = token.start;
  }
  // The next token from the tokenizer; reports a string its line ends. Inline: it runs
  // for every token, and only strings need more than the scan.
  Token pull(bool& nested) {
    // A quote met while an interpolation is open starts a string scanned with its braces.
    const bool inside = tokenizer.in_interpolation();
    const Token token = tokenizer.next_token(file_index);
    nested = inside && token.tag == TokenTag::string;
    if (token.tag == TokenTag::string_start) {
      m_open_quote = token;
    } else if (token.tag == TokenTag::string || token.tag == TokenTag::string_end) {
      check_string_closed(token);
    }
    return token;
  }
  // Reports the string piece `token` ends when no closing quote follows it.
  void check_string_closed(const Token& token);

  int m_depth = 0;
  Token m_open_quote;  // the `string_start` of the interpolated string being scanned
  // Scratch stacks for lists being built; nested lists stack on top of outer ones and
  // are placed in the tree when complete, so building a list allocates nothing more.
  std::vector<StmtNode> m_stmt_scratch;
  std::vector<ExprNode> m_expr_scratch;
  std::vector<TokenRef> m_token_scratch;
  // The text pieces of interpolated strings being parsed (see parse_string_literal).
  std::vector<SourcePiece> m_piece_scratch;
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
  NodeRef finish(TreeBuilder& builder) const { return builder.place_list(m_stack.data() + m_mark, size()); }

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
