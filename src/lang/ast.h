#pragma once
// The Vesk syntax tree as its readers see it. `Expr` is one expression and `Stmt` one
// statement: small views (a tree and a node) passed by value. Readers switch on `kind()`
// and read only that kind's payload (`expr.binary().left()`, `stmt.bough().body()`).
// Lists (`StmtList`, `ExprList`, `TokenList`) are views too, iterated in source order and
// indexed like arrays; their items are made on the fly, so hold an item by value (or by
// a `const&` bound to it) rather than by its address.
//
// Ownership: the nodes, lists and texts live in the arena of the `Module` that owns the
// source file and die with it; a view must not outlive its module. Names, paths and
// string texts are views into the file's source; the template of an interpolated string,
// which the source does not spell out, is put together from it when asked for. Tokens are made
// from the source when asked for (lang/syntax_tree.h says how the tree is stored): keep
// one in a variable rather than asking again.
//
// Names that are C++ keywords carry a trailing underscore (`StmtKind::if_`, `stmt.if_()`,
// `template_()`); everything else is named as the language's own documentation names it.

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "io/line_id.h"
#include "lang/syntax_tree.h"
#include "lang/token.h"

namespace bh::lang {

// Line IDs are the I/O library's, shared with the story machine's object ids.
using io::LineId;

// Statement and expression levels a parsed file nests at most (the parser refuses more).
// Each level costs the recursive descent (and the compiler's walk after it) one or two
// kilobytes of native stack, so this many fit well inside the smallest thread stack the
// front end runs on (8 MiB, sanitizer builds included), while a story still nests far
// deeper than the machine runs: 255 nested loops inside a function inside boughs, with
// deep expressions in the body.
inline constexpr int MAX_NESTING_DEPTH = 512;

class Expr;
class Stmt;

// ---------------------------------------------------------------------------------------
// Lists

// A token of a list: its text and, made when asked, the whole token.
class TokenView {
 public:
  TokenView() noexcept = default;
  TokenView(const SyntaxTree* tree, const TokenRef* ref) noexcept : m_tree(tree), m_ref(ref) {}

  std::string_view text() const noexcept { return m_tree->text_at(m_ref->start, m_ref->tag, m_ref->flags); }
  Token token() const noexcept { return m_tree->token_at(*m_ref); }
  TokenTag tag() const noexcept { return m_ref->tag; }
  std::uint32_t start() const noexcept { return m_ref->start; }

 private:
  const SyntaxTree* m_tree = nullptr;
  const TokenRef* m_ref = nullptr;
};

// One "#" tag of a dialogue line or choice: `text()` is the tag word, without "#";
// `token()` is the `hash` token.
using Tag = TokenView;

// The items of a list stored as a count followed by the records.
template <typename Item, typename Record>
class NodeList {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Item;

    iterator() noexcept = default;
    iterator(const SyntaxTree* tree, const Record* at) noexcept : m_tree(tree), m_at(at) {}
    Item operator*() const noexcept { return Item(m_tree, m_at); }
    iterator& operator++() noexcept {
      ++m_at;
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator before = *this;
      ++m_at;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.m_at == b.m_at; }

   private:
    const SyntaxTree* m_tree = nullptr;
    const Record* m_at = nullptr;
  };

  NodeList() noexcept = default;
  // A list kept inside its owner's record rather than on its own.
  NodeList(const SyntaxTree* tree, const Record* items, std::uint32_t count) noexcept
      : m_tree(tree), m_items(items), m_count(count) {}
  NodeList(const SyntaxTree* tree, NodeRef ref) noexcept : m_tree(tree) {
    if (ref == NO_NODE) return;
    const auto* header = tree->at<std::byte>(ref);
    std::memcpy(&m_count, header, 4);
    m_items = reinterpret_cast<const Record*>(header + 4);
  }

  std::size_t size() const noexcept { return m_count; }
  bool empty() const noexcept { return m_count == 0; }
  iterator begin() const noexcept { return iterator(m_tree, m_items); }
  iterator end() const noexcept { return iterator(m_tree, m_items + m_count); }
  Item operator[](std::size_t index) const noexcept { return Item(m_tree, m_items + index); }
  Item front() const noexcept { return (*this)[0]; }
  Item back() const noexcept { return (*this)[m_count - 1]; }

 private:
  const SyntaxTree* m_tree = nullptr;
  const Record* m_items = nullptr;
  std::uint32_t m_count = 0;
};

using StmtList = NodeList<Stmt, StmtNode>;
using ExprList = NodeList<Expr, ExprNode>;
using TokenList = NodeList<TokenView, TokenRef>;

// ---------------------------------------------------------------------------------------
// Expressions

enum class ExprKind : std::uint8_t {
  indexer,          // a.b, a[i]
  variable,         // a name
  function_call,    // f(x)
  extern_,          // never built by the parser
  boolean_literal,  // true, false
  number_literal,   // 1.5
  string_literal,   // "text", "text {x}"
  instance,         // new Foo { a = 1 }
  list_literal,     // List{...}
  set_literal,      // Set{...}
  map_literal,      // Map{k: v}
  nil,              // nil
  map_entry,        // k: v inside a Map literal
  range,            // a..b
  unary,            // !a, -a
  binary,           // a + b, a = b
  ternary,          // if c a else b
};
inline constexpr int EXPR_KIND_COUNT = 17;

// The words by which messages name an expression kind ("function call", "binary expression").
std::string_view expr_kind_description(ExprKind kind) noexcept;

enum class UnaryOp : std::uint8_t {
  logical_not,  // "!"
  negate,       // "-"
};

// The assignment operators are binary operators too; an assignment's `left` is always a
// `variable` or an `indexer`.
enum class BinaryOp : std::uint8_t {
  add,                 // "+"
  subtract,            // "-"
  multiply,            // "*"
  divide,              // "/"
  modulus,             // "%"
  less_than,           // "<"
  greater_than,        // ">"
  less_than_equal,     // "<="
  greater_than_equal,  // ">="
  equal_to,            // "=="
  not_equal_to,        // "!="
  assign,              // "="
  add_assign,          // "+="
  subtract_assign,     // "-="
  multiply_assign,     // "*="
  divide_assign,       // "/="
  modulus_assign,      // "%="
  logical_and,         // "and"
  logical_or,          // "or"
};
inline constexpr int BINARY_OP_COUNT = 19;

// The text by which messages and the source formatter show an operator ("+", "and").
std::string_view binary_op_text(BinaryOp op) noexcept;
bool is_assignment(BinaryOp op) noexcept;

// What the payload views share: the tree and the node.
template <typename Node>
class NodeView {
 public:
  NodeView() noexcept = default;
  NodeView(const SyntaxTree* tree, const Node* node) noexcept : m_tree(tree), m_node(node) {}

 protected:
  // Records lie on 4-byte boundaries in the pages: one that holds a pointer is copied out.
  template <typename Record>
  const Record* record(NodeRef ref) const noexcept {
    static_assert(alignof(Record) <= 4);
    return m_tree->template at<Record>(ref);
  }
  template <typename Record>
  Record record_copy(NodeRef ref) const noexcept {
    Record copy;
    std::memcpy(&copy, m_tree->template at<std::byte>(ref), sizeof(Record));
    return copy;
  }

  const SyntaxTree* m_tree = nullptr;
  const Node* m_node = nullptr;
};

class IndexerExpr;
class VariableExpr;
class FunctionCallExpr;
class BooleanLiteralExpr;
class NumberLiteralExpr;
class StringLiteralExpr;
class InstanceExpr;
class ListLiteralExpr;
class SetLiteralExpr;
class MapLiteralExpr;
class MapEntryExpr;
class RangeExpr;
class UnaryExpr;
class BinaryExpr;
class TernaryExpr;

// One expression node, or none (`!expr`). A parenthesised expression has no node of its
// own. The anchor token is the one messages about the node point at; each payload names
// its own.
class Expr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;

  explicit operator bool() const noexcept { return m_node != nullptr; }
  ExprKind kind() const noexcept { return m_node->kind; }
  Token token() const noexcept {
    // A name and a string that is not interpolated keep where their token ends.
    if (m_node->kind == ExprKind::variable || (m_node->kind == ExprKind::string_literal && m_node->b == NO_NODE)) {
      return m_tree->token_spanning(m_node->start, m_node->a, m_node->tag);
    }
    return m_tree->token_at(m_node->start, m_node->tag, m_node->flags);
  }
  TokenTag token_tag() const noexcept { return m_node->tag; }
  std::uint32_t start() const noexcept { return m_node->start; }
  const SyntaxTree& tree() const noexcept { return *m_tree; }

  IndexerExpr indexer() const noexcept;
  VariableExpr variable() const noexcept;
  FunctionCallExpr function_call() const noexcept;
  BooleanLiteralExpr boolean_literal() const noexcept;
  NumberLiteralExpr number_literal() const noexcept;
  StringLiteralExpr string_literal() const noexcept;
  InstanceExpr instance() const noexcept;
  ListLiteralExpr list_literal() const noexcept;
  SetLiteralExpr set_literal() const noexcept;
  MapLiteralExpr map_literal() const noexcept;
  MapEntryExpr map_entry() const noexcept;
  RangeExpr range() const noexcept;
  UnaryExpr unary() const noexcept;
  BinaryExpr binary() const noexcept;
  TernaryExpr ternary() const noexcept;
};

// The expression a reference names, or none.
inline Expr expr_at(const SyntaxTree* tree, NodeRef ref) noexcept {
  return ref == NO_NODE ? Expr() : Expr(tree, tree->at<ExprNode>(ref));
}

// Anchor token: the "." or "[". A member access a.b has as `index` a `variable` node b
// anchored at the identifier b.
class IndexerExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  Expr target() const noexcept { return expr_at(m_tree, m_node->a); }
  Expr index() const noexcept { return expr_at(m_tree, m_node->b); }
};

// Anchor token: the identifier.
class VariableExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  std::string_view name() const noexcept { return m_tree->source.substr(m_node->start, m_node->a - m_node->start); }
};

// Anchor token: the token just before "(", the last token of the callee.
class FunctionCallExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  Expr callee() const noexcept { return expr_at(m_tree, m_node->a); }
  ExprList arguments() const noexcept { return ExprList(m_tree, m_node->b); }  // in source order
};

class BooleanLiteralExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  bool value() const noexcept { return m_node->small != 0; }
};

// Anchor token: the literal, whose text keeps the number as written.
class NumberLiteralExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  float value() const noexcept {
    float number = 0;
    std::memcpy(&number, &m_node->a, sizeof number);
    return number;
  }
};

// Anchor token: the `string` token, or the `string_start` of an interpolated string.
// `raw()` is the text between the quotes exactly as written (escapes and interpolations
// included). `template_()` is the literal text with each interpolation replaced by "{",
// its position in `expressions()`, "}" (escapes still undecoded): for Hello {name}! it is
// Hello {0}! with `expressions()` = [name]. A plain string has `template_()` equal to
// `raw()` and no expressions.
class StringLiteralExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  std::string_view raw() const noexcept { return m_tree->source.substr(m_node->start, m_node->a - m_node->start); }
  bool interpolated() const noexcept { return m_node->b != NO_NODE; }
  // A plain string's template is its raw text, viewed in the source; an interpolated
  // string's is put together in `room` (its earlier contents are replaced) and viewed
  // there.
  std::string_view template_(std::string& room) const;
  std::string template_() const {
    if (!interpolated()) return std::string(raw());
    std::string room;
    (void)template_(room);
    return room;
  }
  ExprList expressions() const noexcept {
    return interpolated() ? ExprList(m_tree, record_copy<InterpolationRecord>(m_node->b).expressions) : ExprList();
  }
};

// Anchor token: `new`. `field_names()` and `field_values()` are parallel, one element per
// field assignment in source order (a field assigned twice occurs twice).
class InstanceExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  std::string_view class_name() const noexcept { return m_tree->name_at(head().class_name_start); }
  Token class_name_token() const noexcept { return m_tree->token_at(head().class_name_start, TokenTag::identifier); }
  TokenList field_names() const noexcept { return TokenList(m_tree, head().field_names); }
  ExprList field_values() const noexcept { return ExprList(m_tree, head().field_values); }

 private:
  const InstanceRecord& head() const noexcept { return *record<InstanceRecord>(m_node->a); }
};

// Anchor token: the "List" keyword.
class ListLiteralExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  ExprList elements() const noexcept { return ExprList(m_tree, m_node->a); }
};

// Anchor token: the "Set" keyword. Elements are never `map_entry` nodes.
class SetLiteralExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  ExprList elements() const noexcept { return ExprList(m_tree, m_node->a); }
};

// Anchor token: the "Map" keyword. Every entry is a `map_entry` node.
class MapLiteralExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  ExprList entries() const noexcept { return ExprList(m_tree, m_node->a); }
};

// Anchor token: the first token of the key.
class MapEntryExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  Expr key() const noexcept { return expr_at(m_tree, m_node->a); }
  Expr value() const noexcept { return expr_at(m_tree, m_node->b); }
};

// Anchor token: the first token after "..", the first token of `to`.
class RangeExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  Expr from() const noexcept { return expr_at(m_tree, m_node->a); }
  Expr to() const noexcept { return expr_at(m_tree, m_node->b); }
};

// Anchor token: the operator.
class UnaryExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  Expr operand() const noexcept { return expr_at(m_tree, m_node->a); }
  UnaryOp op() const noexcept { return static_cast<UnaryOp>(m_node->small); }
};

// Anchor token: the operator.
class BinaryExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  Expr left() const noexcept { return expr_at(m_tree, m_node->a); }
  Expr right() const noexcept { return expr_at(m_tree, m_node->b); }
  BinaryOp op() const noexcept { return static_cast<BinaryOp>(m_node->small); }
};

// Anchor token: the `if`.
class TernaryExpr : public NodeView<ExprNode> {
 public:
  using NodeView::NodeView;
  Expr condition() const noexcept { return expr_at(m_tree, m_node->a); }
  Expr then_branch() const noexcept { return expr_at(m_tree, record<BranchPairRecord>(m_node->b)->then_branch); }
  Expr else_branch() const noexcept { return expr_at(m_tree, record<BranchPairRecord>(m_node->b)->else_branch); }
};

inline IndexerExpr Expr::indexer() const noexcept { return {m_tree, m_node}; }
inline VariableExpr Expr::variable() const noexcept { return {m_tree, m_node}; }
inline FunctionCallExpr Expr::function_call() const noexcept { return {m_tree, m_node}; }
inline BooleanLiteralExpr Expr::boolean_literal() const noexcept { return {m_tree, m_node}; }
inline NumberLiteralExpr Expr::number_literal() const noexcept { return {m_tree, m_node}; }
inline StringLiteralExpr Expr::string_literal() const noexcept { return {m_tree, m_node}; }
inline InstanceExpr Expr::instance() const noexcept { return {m_tree, m_node}; }
inline ListLiteralExpr Expr::list_literal() const noexcept { return {m_tree, m_node}; }
inline SetLiteralExpr Expr::set_literal() const noexcept { return {m_tree, m_node}; }
inline MapLiteralExpr Expr::map_literal() const noexcept { return {m_tree, m_node}; }
inline MapEntryExpr Expr::map_entry() const noexcept { return {m_tree, m_node}; }
inline RangeExpr Expr::range() const noexcept { return {m_tree, m_node}; }
inline UnaryExpr Expr::unary() const noexcept { return {m_tree, m_node}; }
inline BinaryExpr Expr::binary() const noexcept { return {m_tree, m_node}; }
inline TernaryExpr Expr::ternary() const noexcept { return {m_tree, m_node}; }

// ---------------------------------------------------------------------------------------
// Statements

enum class StmtKind : std::uint8_t {
  block,        // "{" statements "}"
  bough,        // "===" or "bough", name, optional line ID, body
  choice,       // "~" or "~*", optional name, content, tags, optional line ID, body
  dialogue,     // ":" speaker ":" or "::", content, tags, optional line ID
  enum_,        // "enum" or "enumseq", name, "{" values "}"
  expression,   // any expression (calls, assignments)
  for_,         // "for" iterable |capture| block
  fork,         // "fork" or "fork^", optional name, optional line ID, body
  function,     // "fn" or "extern fn", name, |parameters|, body
  if_,          // "if" condition, body, optional "else" body
  include,      // "include" and a path string
  divert,       // "=>" or "=>^" and a dotted path
  return_,      // "return" and an expression
  return_void,  // "return void"
  fin,          // "fin"
  class_,       // "class", name, "{" fields and methods "}"
  variable,     // "var" or "const", name, "=", expression
  while_,       // "while" condition, block
  break_,       // "break"
  continue_,    // "continue"
  comment,      // a "//" comment
  switch_,      // "switch" subject "{" prongs "}"
  prong,        // one entry of a switch: values ":" body, or "else" ":" body
};
inline constexpr int STMT_KIND_COUNT = 23;

// Flags of a statement record.
inline constexpr std::uint8_t STMT_NESTED_STRING = NESTED_STRING;  // its first token
inline constexpr std::uint8_t STMT_FLAG_A = 0x02;                  // the kind's first flag
inline constexpr std::uint8_t STMT_FLAG_B = 0x04;                  // the kind's second flag
inline constexpr std::uint8_t STMT_FLAG_C = 0x08;                  // the kind's third flag
inline constexpr std::uint8_t STMT_FLAG_D = 0x10;                  // the kind's fourth flag

// The line-ID fields of boughs, forks, choices and dialogue lines: when `has_line_id()` is
// false, `line_id_token()` is all zero and `line_id()` is a fresh ID (never all zero) that
// stays the same for as long as the tree lives; when true, `line_id()` is the written ID,
// all zero when it was malformed. `line_id()` returns the ID by value (a fresh one is made
// each call): keep it in a variable before viewing its text.
//
// The word a program keeps for a line's ID: the seed a fresh ID is made from, or the
// arena record of a written one.
union LineIdWord {
  std::uint64_t seed;     // not written: the ID is io::line_id_from_seed(seed)
  const LineId* written;  // written: never null
};

inline LineId line_id_of(LineIdWord word, bool written) noexcept {
  return written ? *word.written : io::line_id_from_seed(word.seed);
}

// What the four line-bearing statements share: the record of a written ID in one word.
class LineIdView : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;

  bool has_line_id() const noexcept { return written_ref() != NO_NODE; }
  LineIdWord line_id_word() const noexcept {
    LineIdWord word;
    if (has_line_id()) {
      word.written = &m_tree->written_ids[written_ref() - 1].id;
    } else {
      word.seed = m_tree->fresh_line_id_seed(m_node->start);
    }
    return word;
  }
  LineId line_id() const noexcept { return line_id_of(line_id_word(), has_line_id()); }
  // The written ID's place + 1 in the tree's list of them (SyntaxTree::written_ids), or 0.
  std::uint32_t written_id_place() const noexcept { return written_ref(); }
  Token line_id_token() const noexcept {
    if (!has_line_id()) return Token{};
    return m_tree->token_at(m_tree->written_ids[written_ref() - 1].start, TokenTag::at);
  }
  // The written ID's text with its "@" (empty when none is written), without the line
  // look-up a whole token costs.
  std::string_view line_id_text() const noexcept {
    if (!has_line_id()) return {};
    return m_tree->text_at(m_tree->written_ids[written_ref() - 1].start, TokenTag::at);
  }

 private:
  NodeRef written_ref() const noexcept { return m_node->d; }
};

class BlockStmt;
class BoughStmt;
class ChoiceStmt;
class DialogueStmt;
class EnumStmt;
class ExpressionStmt;
class ForStmt;
class ForkStmt;
class FunctionStmt;
class IfStmt;
class IncludeStmt;
class DivertStmt;
class ReturnStmt;
class ClassStmt;
class VariableStmt;
class WhileStmt;
class CommentStmt;
class SwitchStmt;
class ProngStmt;

// One statement. Its token is its first: the keyword, "===", ":", "~", "=>", "{", or the
// first token of an expression or prong. Bodies written as a single statement without
// braces are one-element lists; bodies with braces are the block's statements (those
// braces make no `block` node).
class Stmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;

  explicit operator bool() const noexcept { return m_node != nullptr; }
  StmtKind kind() const noexcept { return m_node->kind; }
  Token token() const noexcept { return m_tree->token_at(m_node->start, m_node->tag, m_node->flags & NESTED_STRING); }
  TokenTag token_tag() const noexcept { return m_node->tag; }
  std::uint32_t start() const noexcept { return m_node->start; }
  // The line of the first token, without making the token.
  std::uint32_t line() const noexcept { return m_tree->line_of(m_node->start); }
  const SyntaxTree& tree() const noexcept { return *m_tree; }

  BlockStmt block() const noexcept;
  BoughStmt bough() const noexcept;
  ChoiceStmt choice() const noexcept;
  DialogueStmt dialogue() const noexcept;
  EnumStmt enum_() const noexcept;
  ExpressionStmt expression() const noexcept;
  ForStmt for_() const noexcept;
  ForkStmt fork() const noexcept;
  FunctionStmt function() const noexcept;
  IfStmt if_() const noexcept;
  IncludeStmt include() const noexcept;
  DivertStmt divert() const noexcept;
  ReturnStmt return_() const noexcept;
  ClassStmt class_() const noexcept;
  VariableStmt variable() const noexcept;
  WhileStmt while_() const noexcept;
  CommentStmt comment() const noexcept;
  SwitchStmt switch_() const noexcept;
  ProngStmt prong() const noexcept;
};

class BlockStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  StmtList statements() const noexcept { return StmtList(m_tree, m_node->a); }
};

// Words: name, body, name end, written line ID.
class BoughStmt : public LineIdView {
 public:
  using LineIdView::LineIdView;
  std::string_view name() const noexcept { return m_tree->source.substr(m_node->a, m_node->c - m_node->a); }
  Token name_token() const noexcept { return m_tree->token_at(m_node->a, TokenTag::identifier); }
  StmtList body() const noexcept { return StmtList(m_tree, m_node->b); }
};

// Words: content, body, tags (or the head of a named choice), written line ID.
class ChoiceStmt : public LineIdView {
 public:
  using LineIdView::LineIdView;
  static constexpr std::uint8_t UNIQUE = STMT_FLAG_A;  // "~*"
  static constexpr std::uint8_t NAMED = STMT_FLAG_B;

  // Empty when the choice has no name.
  std::string_view name() const noexcept {
    if ((m_node->flags & NAMED) == 0) return {};
    return m_tree->name_at(record<ChoiceHeadRecord>(m_node->c)->name_start);
  }
  bool unique() const noexcept { return (m_node->flags & UNIQUE) != 0; }
  Expr content() const noexcept { return expr_at(m_tree, m_node->a); }  // a string_literal
  StmtList body() const noexcept { return StmtList(m_tree, m_node->b); }
  TokenList tags() const noexcept {
    if ((m_node->flags & NAMED) == 0) return TokenList(m_tree, m_node->c);
    return TokenList(m_tree, record<ChoiceHeadRecord>(m_node->c)->tags);
  }
};

// Words: speaker start, content, tags, written line ID. A line without tags or a written ID
// whose content is a plain string and whose speaker, if any, starts right after the colon
// keeps the content's node in the words instead (INLINE_CONTENT, see set_inline_expr):
// its written ID word is then the node's last, which is none for a plain string.
class DialogueStmt : public LineIdView {
 public:
  using LineIdView::LineIdView;
  static constexpr std::uint8_t HAS_SPEAKER = STMT_FLAG_A;
  static constexpr std::uint8_t INLINE_CONTENT = STMT_FLAG_B;

  // Empty for "::".
  std::string_view speaker() const noexcept {
    if ((m_node->flags & HAS_SPEAKER) == 0) return {};
    return m_tree->name_at(inline_content() ? m_node->start + 1 : m_node->a);
  }
  // A string_literal.
  Expr content() const noexcept {
    return inline_content() ? Expr(m_tree, inline_expr(m_node)) : expr_at(m_tree, m_node->b);
  }
  TokenList tags() const noexcept { return inline_content() ? TokenList() : TokenList(m_tree, m_node->c); }

 private:
  bool inline_content() const noexcept { return (m_node->flags & INLINE_CONTENT) != 0; }
};

// Words: name, values.
class EnumStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  static constexpr std::uint8_t SEQUENCE = STMT_FLAG_A;
  std::string_view name() const noexcept { return m_tree->name_at(m_node->a); }
  Token name_token() const noexcept { return m_tree->token_at(m_node->a, TokenTag::identifier); }
  TokenList values() const noexcept { return TokenList(m_tree, m_node->b); }  // in written order
  bool is_sequence() const noexcept { return (m_node->flags & SEQUENCE) != 0; }  // "enumseq"
};

// The expression's node takes the four words (see set_inline_expr).
class ExpressionStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  Expr expr() const noexcept { return Expr(m_tree, inline_expr(m_node)); }
};

// Words: iterable, capture, body.
class ForStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  Expr iterable() const noexcept { return expr_at(m_tree, m_node->a); }  // a variable or a range
  std::string_view capture() const noexcept { return m_tree->name_at(m_node->b); }
  Token capture_token() const noexcept { return m_tree->token_at(m_node->b, TokenTag::identifier); }
  StmtList body() const noexcept { return StmtList(m_tree, m_node->c); }
};

// Words: name, body, head token, written line ID.
class ForkStmt : public LineIdView {
 public:
  using LineIdView::LineIdView;
  static constexpr std::uint8_t BACKUP = STMT_FLAG_A;  // "fork^"
  static constexpr std::uint8_t NAMED = STMT_FLAG_B;

  std::string_view name() const noexcept {  // empty when unnamed
    return (m_node->flags & NAMED) != 0 ? m_tree->name_at(m_node->a) : std::string_view();
  }
  StmtList body() const noexcept { return StmtList(m_tree, m_node->b); }
  // The last token of the fork's head: the line-ID token when written, else the name,
  // else the "^", else the "fork" keyword.
  Token head_token() const noexcept {
    if (has_line_id()) return line_id_token();
    if ((m_node->flags & NAMED) != 0) return m_tree->token_at(m_node->a, TokenTag::identifier);
    if (backup()) return m_tree->token_at(m_node->c, TokenTag::caret);
    return m_tree->token_at(m_node->start, m_node->tag);
  }
  bool backup() const noexcept { return (m_node->flags & BACKUP) != 0; }
};

// Words: name, parameters, body (or, when deferred, the DeferredBodyRecord).
class FunctionStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  static constexpr std::uint8_t METHOD = STMT_FLAG_A;
  static constexpr std::uint8_t EXTERN = STMT_FLAG_B;
  static constexpr std::uint8_t DEFERRED = STMT_FLAG_C;

  std::string_view name() const noexcept { return m_tree->name_at(m_node->a); }
  Token name_token() const noexcept { return m_tree->token_at(m_node->a, TokenTag::identifier); }
  TokenList parameters() const noexcept { return TokenList(m_tree, m_node->b); }
  // Empty when the body is deferred: a compilation parses it again (DeferredBodyParser).
  StmtList body() const noexcept { return body_deferred() ? StmtList() : StmtList(m_tree, m_node->c); }
  // Only a parse for a compilation defers a body (ParseMode).
  bool body_deferred() const noexcept { return (m_node->flags & DEFERRED) != 0; }
  DeferredBodyRecord deferred_body() const noexcept { return *record<DeferredBodyRecord>(m_node->c); }
  bool is_method() const noexcept { return (m_node->flags & METHOD) != 0; }  // written inside a class
  bool is_extern() const noexcept { return (m_node->flags & EXTERN) != 0; }  // "extern fn"
};

// Words: condition, then body, else body.
class IfStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  static constexpr std::uint8_t HAS_ELSE = STMT_FLAG_A;
  Expr condition() const noexcept { return expr_at(m_tree, m_node->a); }
  StmtList then_body() const noexcept { return StmtList(m_tree, m_node->b); }
  // Absent without "else"; distinct from empty.
  std::optional<StmtList> else_body() const noexcept {
    if ((m_node->flags & HAS_ELSE) == 0) return std::nullopt;
    return StmtList(m_tree, m_node->c);
  }
};

// Words: the path token (a `string`).
class IncludeStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  static constexpr std::uint8_t NESTED_PATH = STMT_FLAG_A;
  // Exactly as written between the quotes.
  std::string_view path() const noexcept { return m_tree->text_at(m_node->a, TokenTag::string, path_flags()); }
  Token path_token() const noexcept { return m_tree->token_at(m_node->a, TokenTag::string, path_flags()); }

 private:
  std::uint8_t path_flags() const noexcept { return (m_node->flags & NESTED_PATH) != 0 ? NESTED_STRING : 0; }
};

// Words: the path's parts; a path of one part keeps its token in the second and third
// words instead (INLINE_PATH).
class DivertStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  static constexpr std::uint8_t BACKUP = STMT_FLAG_A;
  static constexpr std::uint8_t INLINE_PATH = STMT_FLAG_B;
  // The dotted path's parts, at least one; each part's text is its token's.
  TokenList path() const noexcept {
    if ((m_node->flags & INLINE_PATH) == 0) return TokenList(m_tree, m_node->a);
    static_assert(sizeof(TokenRef) == 2 * sizeof(std::uint32_t) && alignof(TokenRef) <= 4);
    return TokenList(m_tree, reinterpret_cast<const TokenRef*>(&m_node->b), 1);
  }
  Token last_token() const noexcept { return path().back().token(); }  // the token of the last part
  bool backup() const noexcept { return (m_node->flags & BACKUP) != 0; }  // "=>^"
};

// The value's node takes the four words (see set_inline_expr).
class ReturnStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  Expr value() const noexcept { return Expr(m_tree, inline_expr(m_node)); }
};

// Words: name, field names, field values (each field's default), methods. The field
// lists are parallel; every method is a `function` with `is_method()` set.
class ClassStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  std::string_view name() const noexcept { return m_tree->name_at(m_node->a); }
  Token name_token() const noexcept { return m_tree->token_at(m_node->a, TokenTag::identifier); }
  TokenList field_names() const noexcept { return TokenList(m_tree, m_node->b); }
  ExprList field_values() const noexcept { return ExprList(m_tree, m_node->c); }
  StmtList methods() const noexcept { return StmtList(m_tree, m_node->d); }
};

// Words: name, value.
class VariableStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  static constexpr std::uint8_t MUTABLE = STMT_FLAG_A;
  std::string_view name() const noexcept { return m_tree->name_at(m_node->a); }
  Token name_token() const noexcept { return m_tree->token_at(m_node->a, TokenTag::identifier); }
  Expr value() const noexcept { return expr_at(m_tree, m_node->b); }
  bool is_mutable() const noexcept { return (m_node->flags & MUTABLE) != 0; }  // "var"; false for "const"
};

class WhileStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  Expr condition() const noexcept { return expr_at(m_tree, m_node->a); }
  StmtList body() const noexcept { return StmtList(m_tree, m_node->b); }
};

class CommentStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  // Including the leading "//".
  std::string_view text() const noexcept { return m_tree->text_at(m_node->start, TokenTag::comment); }
};

class SwitchStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  Expr subject() const noexcept { return expr_at(m_tree, m_node->a); }
  StmtList prongs() const noexcept { return StmtList(m_tree, m_node->b); }  // each of kind `prong`
};

// The "else" prong is the one with no values; its token is the `else` keyword.
class ProngStmt : public NodeView<StmtNode> {
 public:
  using NodeView::NodeView;
  ExprList values() const noexcept { return ExprList(m_tree, m_node->a); }
  StmtList body() const noexcept { return StmtList(m_tree, m_node->b); }
};

inline BlockStmt Stmt::block() const noexcept { return {m_tree, m_node}; }
inline BoughStmt Stmt::bough() const noexcept { return {m_tree, m_node}; }
inline ChoiceStmt Stmt::choice() const noexcept { return {m_tree, m_node}; }
inline DialogueStmt Stmt::dialogue() const noexcept { return {m_tree, m_node}; }
inline EnumStmt Stmt::enum_() const noexcept { return {m_tree, m_node}; }
inline ExpressionStmt Stmt::expression() const noexcept { return {m_tree, m_node}; }
inline ForStmt Stmt::for_() const noexcept { return {m_tree, m_node}; }
inline ForkStmt Stmt::fork() const noexcept { return {m_tree, m_node}; }
inline FunctionStmt Stmt::function() const noexcept { return {m_tree, m_node}; }
inline IfStmt Stmt::if_() const noexcept { return {m_tree, m_node}; }
inline IncludeStmt Stmt::include() const noexcept { return {m_tree, m_node}; }
inline DivertStmt Stmt::divert() const noexcept { return {m_tree, m_node}; }
inline ReturnStmt Stmt::return_() const noexcept { return {m_tree, m_node}; }
inline ClassStmt Stmt::class_() const noexcept { return {m_tree, m_node}; }
inline VariableStmt Stmt::variable() const noexcept { return {m_tree, m_node}; }
inline WhileStmt Stmt::while_() const noexcept { return {m_tree, m_node}; }
inline CommentStmt Stmt::comment() const noexcept { return {m_tree, m_node}; }
inline SwitchStmt Stmt::switch_() const noexcept { return {m_tree, m_node}; }
inline ProngStmt Stmt::prong() const noexcept { return {m_tree, m_node}; }

}  // namespace bh::lang
