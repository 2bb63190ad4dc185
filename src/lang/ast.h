#pragma once
// The Vesk syntax tree. `Expr` is one expression node and `Stmt` one statement; each is a
// token, a payload chosen by its kind, and the kind. Readers switch on `kind` and read
// only that kind's payload member.
//
// Ownership: every node, list and string of a tree lives in the arena of the `Module`
// that owns the source file and dies with it; nothing in a tree is freed on its own, and
// a tree is never shared between modules. Nodes are plain, trivially copyable values:
// a list of statements stores the `Stmt` records themselves one after another, a node
// array stores `Expr` records inline, and a child reached through a node field (`Expr*`)
// is a separate arena allocation. Names, paths and string texts are views into the file's
// source, which the module owns too; only the template of an interpolated string, which
// the source does not spell out, is a copy in the arena.
//
// Names that are C++ keywords carry a trailing underscore (`StmtKind::if_`, `stmt.if_`,
// `template_`); everything else is named as the language's own documentation names it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "io/line_id.h"
#include "lang/slice.h"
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

struct Expr;
struct Stmt;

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

// Anchor token: the "." or "[". A member access a.b has as `index` a `variable` node b
// anchored at the identifier b.
struct IndexerExpr {
  Expr* target;
  Expr* index;
};

// Anchor token: the identifier.
struct VariableExpr {
  std::string_view name;
};

// Anchor token: the token just before "(", the last token of the callee.
struct FunctionCallExpr {
  Expr* callee;
  Slice<Expr> arguments;  // in source order; empty for f()
};

struct BooleanLiteralExpr {
  bool value;
};

// Anchor token: the literal, whose text keeps the number as written.
struct NumberLiteralExpr {
  float value;
};

// The parts of an interpolated string that a plain string does not need.
struct StringInterpolation {
  std::string_view template_;
  Slice<Expr> expressions;
};

// Anchor token: the `string` token, or the `string_start` of an interpolated string.
// `raw` is the text between the quotes exactly as written (escapes and interpolations
// included). `template_()` is the literal text with each interpolation replaced by "{",
// its position in `expressions()`, "}" (escapes still undecoded): for Hello {name}! it is
// Hello {0}! with `expressions()` = [name]. A plain string has `template_()` equal to
// `raw` and no expressions. String literals are the most common expressions of a story,
// and most are plain: keeping the interpolation behind a pointer, set only for an
// interpolated string, keeps every expression node a third smaller.
struct StringLiteralExpr {
  std::string_view raw;
  const StringInterpolation* interpolation;  // null for a plain string

  std::string_view template_() const noexcept { return interpolation != nullptr ? interpolation->template_ : raw; }
  Slice<Expr> expressions() const noexcept {
    return interpolation != nullptr ? interpolation->expressions : Slice<Expr>{};
  }
};

// Anchor token: `new`. The three field arrays are parallel, one element per field
// assignment in source order (a field assigned twice occurs twice). This is the largest
// expression payload and a rare one, so the node holds it through a pointer
// (`expr.instance->class_name`) and every other node stays smaller.
struct InstanceExpr {
  std::string_view class_name;
  Token class_name_token;
  Slice<std::string_view> field_names;
  Slice<Token> field_tokens;
  Slice<Expr> field_values;
};

// Anchor token: the "List" keyword.
struct ListLiteralExpr {
  Slice<Expr> elements;
};

// Anchor token: the "Set" keyword. Elements are never `map_entry` nodes.
struct SetLiteralExpr {
  Slice<Expr> elements;
};

// Anchor token: the "Map" keyword. Every entry is a `map_entry` node.
struct MapLiteralExpr {
  Slice<Expr> entries;
};

// Anchor token: the first token of the key.
struct MapEntryExpr {
  Expr* key;
  Expr* value;
};

// Anchor token: the first token after "..", the first token of `to`.
struct RangeExpr {
  Expr* from;
  Expr* to;
};

// Anchor token: the operator.
struct UnaryExpr {
  Expr* operand;
  UnaryOp op;
};

// Anchor token: the operator.
struct BinaryExpr {
  Expr* left;
  Expr* right;
  BinaryOp op;
};

// Anchor token: the `if`.
struct TernaryExpr {
  Expr* condition;
  Expr* then_branch;
  Expr* else_branch;
};

// One expression node. A parenthesised expression has no node of its own.
struct Expr {
  Expr() noexcept : indexer{} {}

  Token token;  // the anchor token; messages about the node point at it
  ExprKind kind = ExprKind::nil;  // beside the token, in the room before the payload
  union {
    IndexerExpr indexer;
    VariableExpr variable;
    FunctionCallExpr function_call;
    BooleanLiteralExpr boolean_literal;
    NumberLiteralExpr number_literal;
    StringLiteralExpr string_literal;
    InstanceExpr* instance;
    ListLiteralExpr list_literal;
    SetLiteralExpr set_literal;
    MapLiteralExpr map_literal;
    MapEntryExpr map_entry;
    RangeExpr range;
    UnaryExpr unary;
    BinaryExpr binary;
    TernaryExpr ternary;
  };  // `extern_` and `nil` have no payload
};
// A node is the anchor token, the kind and a payload of at most three words.
static_assert(sizeof(Expr) == 48);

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

// One "#" tag of a dialogue line or choice.
struct Tag {
  std::string_view text;  // the tag word, without "#"
  Token token;            // the `hash` token
};

// Bodies written as a single statement without braces are one-element lists; bodies with
// braces are the block's statements (those braces make no `block` node).

struct BlockStmt {
  Slice<Stmt> statements;
};

// The line-ID fields of boughs, forks, choices and dialogue lines: when `has_line_id` is
// false, `line_id_token()` is all zero and `line_id()` is a fresh random ID (never all
// zero); when true, `line_id()` is the written ID, all zero when it was malformed.
//
// Most lines of a story carry no written ID, and every statement record is as large as
// its largest payload, so the two cases share one word: the seed a fresh ID is made from,
// or the arena record of a written one. `line_id()` returns the ID by value (a fresh one
// is made from its seed on each call): keep it in a variable before viewing its text.

// A line ID as written: the `line_id` token and the ID it spells.
struct WrittenLineId {
  Token token;
  LineId id;
};

union LineIdWord {
  std::uint64_t seed;            // not written: the ID is io::line_id_from_seed(seed)
  const WrittenLineId* written;  // written: never null
};

inline LineId line_id_of(LineIdWord word, bool written) noexcept {
  return written ? word.written->id : io::line_id_from_seed(word.seed);
}
inline Token line_id_token_of(LineIdWord word, bool written) noexcept {
  return written ? word.written->token : Token{};
}

struct BoughStmt {
  std::string_view name;
  Slice<Stmt> body;
  LineIdWord line_id_word;
  Token name_token;
  bool has_line_id;

  LineId line_id() const noexcept { return line_id_of(line_id_word, has_line_id); }
  Token line_id_token() const noexcept { return line_id_token_of(line_id_word, has_line_id); }
};

// The name is kept as a pointer and a 32-bit length (a token's text never reaches 4 GiB)
// so that the two flags share its word and a choice fits the common statement size.
struct ChoiceStmt {
  const char* name_data;
  std::uint32_t name_size;
  bool has_line_id;
  bool unique;     // "~*"
  Expr* content;   // a string_literal
  Slice<Stmt> body;
  Slice<Tag> tags;
  LineIdWord line_id_word;

  // Empty when the choice has no name.
  std::string_view name() const noexcept { return std::string_view(name_data, name_size); }
  void set_name(std::string_view text) noexcept {
    name_data = text.data();
    name_size = static_cast<std::uint32_t>(text.size());
  }
  LineId line_id() const noexcept { return line_id_of(line_id_word, has_line_id); }
  Token line_id_token() const noexcept { return line_id_token_of(line_id_word, has_line_id); }
};

struct DialogueStmt {
  std::string_view speaker;  // empty for "::"
  Expr* content;             // a string_literal
  Slice<Tag> tags;
  LineIdWord line_id_word;
  bool has_line_id;

  LineId line_id() const noexcept { return line_id_of(line_id_word, has_line_id); }
  Token line_id_token() const noexcept { return line_id_token_of(line_id_word, has_line_id); }
};

struct EnumStmt {
  std::string_view name;
  Token name_token;
  Slice<std::string_view> values;  // in written order
  bool is_sequence;                // "enumseq"
};

struct ExpressionStmt {
  Expr* expr;
};

struct ForStmt {
  Expr* iterable;  // a variable or a range
  std::string_view capture;
  Token capture_token;
  Slice<Stmt> body;
};

struct ForkStmt {
  std::string_view name;  // empty when unnamed
  Slice<Stmt> body;
  LineIdWord line_id_word;
  // The last token of the fork's head: the line-ID token when written, else the name,
  // else the "^", else the "fork" keyword.
  Token head_token;
  bool has_line_id;
  bool backup;  // "fork^"

  LineId line_id() const noexcept { return line_id_of(line_id_word, has_line_id); }
  Token line_id_token() const noexcept { return line_id_token_of(line_id_word, has_line_id); }
};

// Held by the statement through a pointer (`stmt.function->name`), like a class: with its
// name token it is larger than every other payload, and far rarer than most.
struct FunctionStmt {
  std::string_view name;
  Slice<std::string_view> parameters;
  Slice<Stmt> body;
  Token name_token;
  bool is_method;  // written inside a class; only methods have it set
  bool is_extern;  // "extern fn"
};

struct IfStmt {
  Expr* condition;
  Slice<Stmt> then_body;
  std::optional<Slice<Stmt>> else_body;  // absent without "else"; distinct from empty
};

struct IncludeStmt {
  std::string_view path;  // exactly as written between the quotes
  Token path_token;       // the `string` token
};

struct DivertStmt {
  Slice<std::string_view> path;  // the dotted path's parts, at least one
  Slice<Token> path_tokens;      // one per part
  Token last_token;              // the token of the last part
  bool backup;                   // "=>^"
};

struct ReturnStmt {
  Expr* value;
};

// The three field arrays are parallel; every method is a `function` with `is_method` set.
// The largest statement payload and a rare one: the node holds it through a pointer
// (`stmt.class_->name`) so that every other statement stays smaller.
struct ClassStmt {
  std::string_view name;
  Token name_token;
  Slice<std::string_view> field_names;
  Slice<Token> field_tokens;
  Slice<Expr> field_values;  // each field's default value
  Slice<Stmt> methods;
};

struct VariableStmt {
  std::string_view name;
  Token name_token;
  Expr* value;
  bool is_mutable;  // "var"; false for "const"
};

struct WhileStmt {
  Expr* condition;
  Slice<Stmt> body;
};

struct CommentStmt {
  std::string_view text;  // including the leading "//"
};

struct SwitchStmt {
  Expr* subject;
  Slice<Stmt> prongs;  // each of kind `prong`
};

// The "else" prong is the one with no values; its `token` is the `else` keyword.
struct ProngStmt {
  Slice<Expr> values;
  Slice<Stmt> body;
};

struct Stmt {
  Stmt() noexcept : block{} {}

  // The statement's first token: the keyword, "===", ":", "~", "=>", "{", or the first
  // token of an expression or prong.
  Token token;
  StmtKind kind = StmtKind::block;  // beside the token, in the room before the payload
  union {
    BlockStmt block;
    BoughStmt bough;
    ChoiceStmt choice;
    DialogueStmt dialogue;
    EnumStmt enum_;
    ExpressionStmt expression;
    ForStmt for_;
    ForkStmt fork;
    FunctionStmt* function;
    IfStmt if_;
    IncludeStmt include;
    DivertStmt divert;
    ReturnStmt return_;
    ClassStmt* class_;
    VariableStmt variable;
    WhileStmt while_;
    CommentStmt comment;
    SwitchStmt switch_;
    ProngStmt prong;
  };  // `return_void`, `fin`, `break_` and `continue_` have no payload
};

// A statement is the first token, the kind and a payload of at most eight words.
static_assert(sizeof(Stmt) == 88);

static_assert(std::is_trivially_copyable_v<Expr> && std::is_trivially_destructible_v<Expr>);
static_assert(std::is_trivially_copyable_v<Stmt> && std::is_trivially_destructible_v<Stmt>);

}  // namespace bh::lang
