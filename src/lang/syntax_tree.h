#pragma once
// How a parsed file's syntax tree is stored. The readers never see this layout: they read
// the tree through the views of lang/ast.h. Only the parser builds it.
//
// A story's tree is several times larger than its source when every node carries its
// tokens and 64-bit pointers, so the records here hold as little as can be read back:
//
// - A token is its start offset and its tag. Its end is found by scanning it again from
//   the source (`Tokenizer::token_end`), its line and column by looking the offset up in
//   the file's line starts. The only token whose scan depends on where it stood is a
//   string met inside an interpolation, which is scanned with its braces; such a token
//   carries NESTED_STRING.
// - A node refers to another by a 32-bit reference into the file's tree pages; a list is
//   a reference to a count followed by its items, so a list of statements is the
//   statement records themselves, one after the other.
// - An expression is 16 bytes: kind, anchor tag, an operator or flag byte, flags, the
//   anchor's offset and two words. A statement is 24 bytes: kind, first token's tag,
//   flags, the first token's offset and four words. What a kind keeps in its words is
//   written beside its view in lang/ast.h and the parser. A statement whose words would
//   mostly go unused keeps its one expression, or its one token, in them instead of a
//   reference to a record of its own (set_inline_expr).
// - A fresh line ID (a line the source gives none) is made from the file's seed and the
//   statement's offset, so it needs no room of its own; a written one is a small record.
//
// The pages come from the system, not from the module's arena: a compilation, which reads
// each statement in a fixed order and never again after its last pass, gives them back as
// it goes (`release_syntax_tree_before`), so a large story's tree is not held beside all
// of its code. What top-level boughs and includes hold goes to pages of their own, apart
// from what the other top-level statements hold: a compilation is done with the latter a
// pass before the boughs, and gives their pages back then (`release_syntax_tree_early`).
// What a compiled program points to (written line IDs) and the records below live in the
// arena, and so do the line starts of a small file (a large file's have a page of the
// store's).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "io/line_id.h"
#include "io/system_pages.h"
#include "lang/arena.h"
#include "lang/token.h"

namespace bh::lang {

enum class ExprKind : std::uint8_t;
enum class StmtKind : std::uint8_t;

// A reference to a record in a file's tree pages; 0 is none. The high half numbers the
// page, the low half counts 4-byte units into it.
using NodeRef = std::uint32_t;
inline constexpr NodeRef NO_NODE = 0;
inline constexpr unsigned TREE_PAGE_BITS = 18;
inline constexpr std::size_t TREE_PAGE_BYTES = std::size_t{4} << TREE_PAGE_BITS;

// Which pages a top-level statement's records go to: `late` for boughs and includes, whose
// last reader is a compilation's last pass, `early` for the rest.
enum class TreeStream : std::uint8_t { late = 0, early = 1 };

// Flag bit of a token's record: a string token scanned inside an interpolation.
inline constexpr std::uint8_t NESTED_STRING = 0x01;

// A token in a list (a divert's path, tags, names): where it starts, its tag and flags.
struct TokenRef {
  std::uint32_t start = 0;
  TokenTag tag = TokenTag::eof;
  std::uint8_t flags = 0;
  std::uint16_t unused = 0;
};
static_assert(sizeof(TokenRef) == 8);

struct ExprNode {
  ExprKind kind{};
  TokenTag tag{};         // the anchor token's tag
  std::uint8_t small = 0;  // the operator, or a boolean's value
  std::uint8_t flags = 0;  // NESTED_STRING for the anchor
  std::uint32_t start = 0;  // the anchor token's offset
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};
static_assert(sizeof(ExprNode) == 16);

struct StmtNode {
  StmtKind kind{};
  TokenTag tag{};  // the first token's tag
  std::uint8_t flags = 0;
  std::uint8_t unused = 0;
  std::uint32_t start = 0;  // the first token's offset
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;
  std::uint32_t d = 0;
};
static_assert(sizeof(StmtNode) == 24);

// A statement that holds one expression and little else may keep that expression's node
// in its four words instead of a reference to it (a dialogue line that is only its
// speaker and its text, see DialogueStmt): a story of short lines has one such node per
// line, and the room of a reference and a node of its own is a third of its tree.
inline constexpr std::size_t INLINE_EXPR_OFFSET = offsetof(StmtNode, a);
static_assert(sizeof(StmtNode) - INLINE_EXPR_OFFSET == sizeof(ExprNode) && alignof(ExprNode) <= 4);
inline void set_inline_expr(StmtNode& stmt, const ExprNode& expr) noexcept {
  std::memcpy(reinterpret_cast<std::byte*>(&stmt) + INLINE_EXPR_OFFSET, &expr, sizeof expr);
}
inline const ExprNode* inline_expr(const StmtNode* stmt) noexcept {
  return reinterpret_cast<const ExprNode*>(reinterpret_cast<const std::byte*>(stmt) + INLINE_EXPR_OFFSET);
}

// A line ID written in the source: its `at` token and the ID it spells (all zero when
// malformed). Kept in the arena, in the file's list of them: the program keeps pointers to
// `id`. A statement refers to one by its place in the list plus 1.
struct WrittenLineRecord {
  std::uint32_t start = 0;
  io::LineId id;
};

// A stretch of the source: where it begins and how many bytes it has.
struct SourcePiece {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
};

// What a parsed interpolated string keeps besides its raw text: the list of expressions,
// and the pieces of text around them, one more than there are expressions (the opening
// piece, then the piece after each expression), from which its template (see
// StringLiteralExpr) is put together when it is asked for. Kept as a copy of its own, the
// template would take about as much room again as the literal's text, beside the whole
// tree, for as long as the module lives.
struct InterpolationRecord {
  NodeRef expressions = NO_NODE;
  NodeRef pieces = NO_NODE;  // a list of SourcePiece
};

// A `new` expression's class name and fields.
struct InstanceRecord {
  std::uint32_t class_name_start = 0;
  NodeRef field_names = NO_NODE;   // TokenRef list
  NodeRef field_values = NO_NODE;  // expression list
};

// A named choice keeps its name here, beside its tags.
struct ChoiceHeadRecord {
  std::uint32_t name_start = 0;
  NodeRef tags = NO_NODE;
};

// The three parts of a ternary besides its condition.
struct BranchPairRecord {
  NodeRef then_branch = NO_NODE;
  NodeRef else_branch = NO_NODE;
};

// A top-level function's braced body that a compilation's parse stepped over (see
// ParseMode): where its braces are, and at most how many dialogue lines and choices it
// holds (the ":" and "~" tokens in it), for sizing the constant table before it is parsed.
struct DeferredBodyRecord {
  std::uint32_t open = 0;   // the "{"
  std::uint32_t close = 0;  // its "}"
  std::uint32_t line_contents = 0;
};

// What the views of one file's tree read besides the nodes: the source, the line starts,
// the file's position in its module, its seed for fresh line IDs and the page table.
class SyntaxTree {
 public:
  std::string_view source;
  const std::byte* const* pages = nullptr;
  static constexpr std::uint32_t NO_PAGE = 0xFFFFFFFFu;
  // Where every LINE_MARK_STRIDE-th line begins (the first, the ninth, ...): a line between
  // two marks is found by stepping over line feeds from the mark before it, so a file of
  // short lines keeps a few bytes of line index per line instead of four.
  static constexpr std::uint32_t LINE_MARK_STRIDE = 8;
  const std::uint32_t* line_marks = nullptr;
  std::uint32_t line_count = 0;
  std::uint32_t line_marks_page = NO_PAGE;  // their page in the module's store, if they have one
  std::uint16_t file_index = 0;
  std::uint64_t line_id_seed = 0;
  const WrittenLineRecord* written_ids = nullptr;

  // For giving the pages back: each page's number in the module's store and its stream,
  // how many there are, and by stream: how many pages from the first have been looked at
  // by `release_syntax_tree_before`, and where each top-level statement's records begin:
  // the first page of the stream that may hold a part of it (the stream's pages below it
  // hold only statements before it). That page grows with the statements, a page every
  // few thousand of them, so only the statements where it grows are kept (PageStep): a
  // story of many small boughs would otherwise keep eight bytes per bough until the
  // module goes.
  struct PageStep {
    std::uint32_t statement = 0;  // from this top-level statement on ...
    std::uint32_t page = 0;       // ... the first page that may hold it is this one or a later one
  };
  const std::uint32_t* page_ids = nullptr;
  const TreeStream* page_streams = nullptr;
  std::uint32_t page_count = 0;
  std::uint32_t pages_released[2] = {0, 0};
  const PageStep* page_steps[2] = {nullptr, nullptr};
  std::uint32_t page_step_count[2] = {0, 0};
  std::uint32_t statement_count = 0;
  // How many function bodies the parse stepped over or began to: a step that failed
  // reported what a whole parse may report otherwise.
  std::uint32_t deferred_bodies = 0;
  // Where the first token lies that the parse stepped over without keeping it anywhere
  // in the tree (the word after "extern" when it is not "fn", a stray token before a
  // set's or map's closing brace), or NO_STRAY_TOKEN: text made from the tree alone
  // would lose it.
  static constexpr std::uint32_t NO_STRAY_TOKEN = 0xFFFFFFFFu;
  std::uint32_t stray_token = NO_STRAY_TOKEN;

  template <typename T>
  const T* at(NodeRef ref) const noexcept {
    return reinterpret_cast<const T*>(pages[ref >> TREE_PAGE_BITS] +
                                      std::size_t{4} * (ref & ((std::uint32_t{1} << TREE_PAGE_BITS) - 1)));
  }

  // The token scanned at `start` with that tag, with its end, line and column.
  Token token_at(std::uint32_t start, TokenTag tag, std::uint8_t flags = 0) const noexcept;
  // The same for a token whose end is known, which is then not scanned for.
  Token token_spanning(std::uint32_t start, std::uint32_t end, TokenTag tag) const noexcept;
  Token token_at(const TokenRef& ref) const noexcept { return token_at(ref.start, ref.tag, ref.flags); }
  // The token's text, without scanning for its line.
  std::string_view text_at(std::uint32_t start, TokenTag tag, std::uint8_t flags = 0) const noexcept;
  // An identifier's text (names are always identifiers).
  std::string_view name_at(std::uint32_t start) const noexcept;
  // The line (from 1) of an offset.
  std::uint32_t line_of(std::uint32_t offset) const noexcept {
    if (m_hint_start <= offset && offset < m_hint_end) return m_line_hint + 1;
    return line_of_slow(offset);
  }
  // Where the line of an offset begins (an offset before the first line, inside a
  // byte-order mark, gives the first line's start).
  std::uint32_t line_start_of(std::uint32_t offset) const noexcept {
    (void)line_of(offset);
    return line_count == 0 ? 0 : m_hint_start;
  }

  // The ID of a line without a written one, from the file's seed and the line's offset.
  std::uint64_t fresh_line_id_seed(std::uint32_t start) const noexcept { return line_id_seed + start; }

 private:
  std::uint32_t line_of_slow(std::uint32_t offset) const noexcept;

  // The line looked up last (from 0), where it begins and where the next one does: reads
  // go mostly forward through a file, so most look-ups find their line there or a few
  // line feeds after it.
  mutable std::uint32_t m_line_hint = 0;
  mutable std::uint32_t m_hint_start = 1;
  mutable std::uint32_t m_hint_end = 0;
};

// The offsets where the lines of `source` begin, as the tokenizer counts them: the first
// after a byte-order mark, then one after every line feed.
std::vector<std::uint32_t> scan_line_starts(std::string_view source);
// The same in two steps, for a caller that keeps them elsewhere: how many there are, then
// writing them to room for that many.
std::size_t count_line_starts(std::string_view source) noexcept;
// How many times `byte` occurs in `source`.
std::size_t count_byte(std::string_view source, char byte) noexcept;
void write_line_starts(std::string_view source, std::uint32_t* starts) noexcept;
// The line marks of a SyntaxTree: how many a text of `line_count` lines has, and writing
// them to room for that many.
inline std::size_t count_line_marks(std::size_t line_count) noexcept {
  return (line_count + SyntaxTree::LINE_MARK_STRIDE - 1) / SyntaxTree::LINE_MARK_STRIDE;
}
void write_line_marks(std::string_view source, std::uint32_t* marks) noexcept;
std::vector<std::uint32_t> scan_line_marks(std::string_view source);

// The pages of a module's syntax trees, taken from the system, or from the pool that the
// thread which made the store had in place (ScopedTreePagePool). A page given back early is
// gone for good; the store gives back the rest when it goes, to that pool while it has room.
class TreePageStore {
 public:
  TreePageStore();
  ~TreePageStore();
  TreePageStore(const TreePageStore&) = delete;
  TreePageStore& operator=(const TreePageStore&) = delete;

  // A new page and its number. Throws std::bad_alloc when the system has no memory.
  // `resident`, when given, tells whether the page came back from the pool: cleared and
  // in memory already, so faulting it in ahead of time would be wasted.
  std::byte* allocate(std::size_t bytes, std::uint32_t& id, bool* resident = nullptr);
  void release(std::uint32_t id) noexcept;

 private:
  struct Page {
    std::byte* memory;
    std::size_t bytes;
  };
  void give_back(const Page& page) noexcept;

  std::vector<Page> m_pages;  // by number; a released page has no memory
  std::shared_ptr<io::SystemPagePool> m_pool;  // none: straight to and from the system
};

// The pool a worker that parses file after file keeps (a few trees' worth of pages): the
// worker's resident size grows by at most this much.
inline constexpr std::size_t TREE_PAGE_POOL_BYTES = std::size_t{1} << 20;

// Puts `pool` in place for the tree page stores this thread makes while it lives (the one
// before it again afterwards). For a worker that parses file after file and drops each
// tree: a compilation that gives its pages back as it goes, to bring its peak down, is
// left without one.
class ScopedTreePagePool {
 public:
  explicit ScopedTreePagePool(std::shared_ptr<io::SystemPagePool> pool) noexcept;
  ~ScopedTreePagePool();
  ScopedTreePagePool(const ScopedTreePagePool&) = delete;
  ScopedTreePagePool& operator=(const ScopedTreePagePool&) = delete;

 private:
  std::shared_ptr<io::SystemPagePool> m_previous;
};

// Builds a file's tree pages during its parse, in two streams of pages (TreeStream) that
// records go to by turns. In each stream the first page is small (most parsed files are
// small) and they double up to a quarter of TREE_PAGE_BYTES (see syntax_tree.cpp). An allocation larger than that (a long
// list) gets a page of its own, after which a new page starts, so the pages of a stream
// are in the order of what they hold. Throws std::bad_alloc when memory or the references
// run out.
class TreeBuilder {
 public:
  TreeBuilder(TreePageStore& store, Arena& arena);
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  // Room for `bytes` bytes, 4-aligned; the caller writes all of them.
  NodeRef allocate(std::size_t bytes) {
    bytes = (bytes + 3) & ~std::size_t{3};
    if (m_used + bytes > m_capacity) return allocate_slow(bytes);
    const auto ref = static_cast<NodeRef>((m_current << TREE_PAGE_BITS) | (m_used / 4));
    m_used += bytes;
    return ref;
  }
  void* address(NodeRef ref) const noexcept {
    return m_pages[ref >> TREE_PAGE_BITS] + std::size_t{4} * (ref & ((std::uint32_t{1} << TREE_PAGE_BITS) - 1));
  }
  template <typename T>
  NodeRef place(const T& value) {
    const NodeRef ref = allocate(sizeof(T));
    std::memcpy(address(ref), &value, sizeof(T));
    return ref;
  }
  // A list: the count, then the items.
  template <typename T>
  NodeRef place_list(const T* items, std::size_t count) {
    if (count == 0) return NO_NODE;
    if (count > 0xFFFFFFFFu) throw std::bad_alloc();
    const NodeRef ref = allocate(4 + sizeof(T) * count);
    auto* header = static_cast<std::byte*>(address(ref));
    const auto stored = static_cast<std::uint32_t>(count);
    std::memcpy(header, &stored, 4);
    std::memcpy(header + 4, items, sizeof(T) * count);
    return ref;
  }
  // The stream the records go to from here on.
  void set_stream(TreeStream stream) noexcept;
  // The page of `stream` that records go to next; the stream's pages below it are complete.
  std::uint32_t stream_page(TreeStream stream) const noexcept;
  // Copies the page table and page numbers into the arena and sets them in `tree`.
  void finish(SyntaxTree& tree);
  // Sets the page table in `tree` without a copy: `tree` reads it for as long as this
  // builder makes no new page.
  void lend(SyntaxTree& tree) const noexcept;
  // For a builder that fills one stream again and again: every page but the first goes
  // back to the store and records start over on the first, which is already resident.
  void rewind() noexcept;
  // Gives every page back to the store.
  void release_pages() noexcept;

 private:
  NodeRef allocate_slow(std::size_t bytes);
  void start_page(std::size_t size);

  TreePageStore& m_store;
  Arena& m_arena;
  std::vector<std::byte*> m_pages;
  std::vector<std::uint32_t> m_page_ids;
  std::vector<TreeStream> m_page_streams;
  // The current stream's page that small records go to, the bytes taken in it, how far
  // records may go before the slow path (the part of a large page made resident so far)
  // and the page's size (both 0 before the stream's first page); the other stream's are
  // kept in `m_other`.
  std::size_t m_current = 0;
  std::size_t m_used = 0;
  std::size_t m_capacity = 0;
  std::size_t m_page_end = 0;
  TreeStream m_stream = TreeStream::late;
  struct Cursor {
    std::size_t current = 0;
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::size_t page_end = 0;
  };
  Cursor m_other;
  // The first page's end and resident part when it was made, for `rewind`.
  std::size_t m_first_page_end = 0;
  std::size_t m_first_capacity = 0;
};

}  // namespace bh::lang
