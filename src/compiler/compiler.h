#pragma once
// The state of one compilation and the scopes of the names it declares. The compile
// driver creates a Compiler for a module, pushes the global scope and the top-level
// chunk, and hands the record to every code-generation function; they write code through
// the emitters (compiler/emit.h), declare names in the scope stack and report problems
// into the module's diagnostics through `report`.
//
// Slots: a global-scope symbol's slot is its global variable number; a local's slot is
// its place in the current call frame. Block scopes number their locals after the locals
// of the blocks around them in the same frame, except that a block directly under the
// global scope starts again at 0 (the globals are not in the main frame); a function
// scope starts at 0. The slot high-water mark records how many slots the current frame
// has needed, which becomes the main frame's or the function's slot count.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/chunk.h"
#include "compiler/name_table.h"
#include "compiler/page_allocator.h"
#include "lang/deferred_body.h"
#include "io/hash.h"
#include "io/result.h"
#include "lang/ast.h"
#include "lang/diagnostic.h"
#include "io/line_id.h"
#include "lang/module.h"
#include "vm/program.h"

namespace bh::compiler {

enum class ScopeKind : std::uint8_t {
  global = 0,
  block = 1,
  function = 2,
  upvalue = 3,  // only as a Symbol's kind: a local captured from an enclosing function
};

// What a variable's initializer shows at compile time; member and method checks read it.
enum class StaticType : std::uint8_t {
  none = 0,
  number = 1,
  bool_ = 2,
  nil = 3,
  string = 4,
  list = 5,
  set = 6,
  map = 7,
  instance = 8,
};

struct StaticTypeInfo {
  static constexpr std::uint32_t NO_CONSTANT = 0xFFFFFFFFu;
  StaticType type = StaticType::none;
  // For `instance`: the constant the class name stood for where the `new` was compiled
  // (a class declared in a bough is known there by a name qualified by its path).
  std::uint32_t class_constant = NO_CONSTANT;
  std::string_view class_name;  // for `instance`: the class of the `new` expression
  friend bool operator==(const StaticTypeInfo&, const StaticTypeInfo&) = default;
};

// The static type of an initializer, by its expression kind.
StaticTypeInfo static_type_of(const lang::Expr& expression) noexcept;

struct Symbol {
  // A view of the source, of a builtin's name or of a qualified name the compilation kept
  // in the module's arena: every one of them outlives the compilation, and the program.
  std::string_view name;
  StaticTypeInfo static_type;
  std::uint32_t slot = 0;
  ScopeKind scope_kind = ScopeKind::global;
  bool is_mutable = false;  // `var` variables and parameters
  bool captured = false;    // a function inside its scope reaches it (as an upvalue)
};
// Scopes keep symbols in raw blocks and never destroy them one by one.
static_assert(std::is_trivially_destructible_v<Symbol>);
// Name, static type, slot and flags: tens of thousands of them in a large story.
static_assert(sizeof(Symbol) == 48);

// Hash and equality that let string-keyed maps be searched with a string_view.
using StringHash = io::TextHash;
template <typename T>
using StringMap = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;

class Scope {
 public:
  Scope(Scope* parent_scope, ScopeKind scope_kind, std::uint32_t first_slot) noexcept
      : parent(parent_scope), count(first_slot), kind(scope_kind) {}

  // Makes a popped scope a new one, keeping its blocks for the symbols to come.
  void reuse(Scope* parent_scope, ScopeKind scope_kind, std::uint32_t first_slot) noexcept {
    parent = parent_scope;
    count = first_slot;
    kind = scope_kind;
    m_count = 0;
    m_slots.clear();
    m_counter_slot = nullptr;
  }

  // The slot of the visit counter of the top-level element named `name`, if there is one.
  using CounterSlot = std::optional<std::uint32_t> (*)(const void* context, std::string_view name) noexcept;
  // For the global scope: names that are none of its symbols are looked up as counters
  // there, which then read as symbols of their own (see `m_counter`).
  void find_counters_with(CounterSlot counter_slot, const void* context) noexcept {
    m_counter_slot = counter_slot;
    m_counter_context = context;
  }

  Symbol* find(std::string_view name) const noexcept;
  // The symbols in declaration order.
  std::size_t symbol_count() const noexcept { return m_count; }
  Symbol& symbol(std::size_t position) const noexcept;

  Scope* parent;
  std::uint32_t count;  // the next free slot
  ScopeKind kind;

 private:
  friend Result<Symbol*> declare_symbol(Scope& scope, std::string_view name, bool is_mutable);
  Symbol* find_symbol_here(std::string_view name) const noexcept;
  // Indexes the newest symbol, spreading the slots first when they are half full.
  void index_last();

  // The symbols, in blocks that double in size (block b has room for 4 << b), so a symbol
  // never moves, a small scope takes one small allocation and a large one needs no
  // allocation per symbol. A symbol is made in its room when it is declared: the unused
  // tail of the last block is never touched.
  std::vector<std::unique_ptr<std::byte[]>> m_blocks;
  std::size_t m_count = 0;
  // The name index of a scope that holds more than a few symbols (the global scope of a
  // story holds one for every bough, fork and choice): open addressing over the symbols,
  // each slot a symbol's position + 1 or 0 when empty, a power of two of slots at most
  // half full. A node-based map would cost several times as much per name.
  std::vector<std::uint32_t> m_slots;
  // A story has a visit counter for every top-level bough, most of the global names, and
  // code names them seldom: they take a slot, not a symbol, and one that is found is
  // described here, as a symbol that cannot be assigned (until the next one is found;
  // nothing keeps it longer).
  CounterSlot m_counter_slot = nullptr;
  const void* m_counter_context = nullptr;
  mutable Symbol m_counter;
};

// A set of names that answers "maybe" for some names it does not hold and never "no" for a
// name it holds: a bit filter with three bits per name. It holds tens of thousands of names
// in a few bits each, where a hash set would need a node of its own for every one.
class NameFilter {
 public:
  // Sized for about `names` names; more still work, with more false answers. Only before
  // the first insert: the bits cannot be spread again.
  void reserve(std::size_t names);
  void insert(std::string_view name);
  bool may_contain(std::string_view name) const noexcept;

 private:
  std::vector<std::uint64_t> m_words;  // a power of two of them, or none
};

// A bough, fork or choice the declaration pass declared, kept in this record until the
// syntax tree is gone: its anchor object is made only then (or when a constant
// expression takes it as a value earlier), so the declarations of a large story, tens of
// thousands of them, are not held as objects beside the whole tree. Until then the
// anchor's constant is void. The records are in the order of their constants.
//
// A record keeps what only it knows, in as few bytes as it can, since all of them are
// held with the whole tree. Its constant follows from its run of consecutive constants
// (AnchorConstantRun); its name is the one `global_names` holds for its constant;
// its visit counter is the global slot of its position (the declaration pass declares no
// other global); its file, and the file's seed and list of written line IDs, are those of
// its run of records (AnchorFileRun); its line ID is made from the file's seed and
// `start`, or is the file's written one at `written`. The offset where its body begins
// is set by the code passes, in `anchor_entries`.
//
// A fork or choice with neither a name nor a written ID is named by the ID its parse gave
// it, which changes with every parse: no source can name it, so its name is not in
// `global_names` and its record is found by its statement (`written` is UNNAMED). Its
// dotted name is made with its object, from its enclosing anchor's name and that ID, so
// a story of many such forks does not hold their names beside the whole tree.
struct PendingAnchor {
  static constexpr std::uint32_t NO_PARENT = 0xFFFFFFFFu;
  static constexpr std::uint32_t UNNAMED = 0xFFFFFFFFu;
  std::uint32_t parent = NO_PARENT;  // the enclosing anchor's constant
  std::uint32_t start = 0;           // where the declaring statement begins in its file
  std::uint32_t written = 0;         // the place + 1 of its written line ID in its file's list, or 0
};
static_assert(sizeof(PendingAnchor) == 12);

// The pending anchors from `first` on, up to the next run, have the constants from
// `constant` on, one after the other: a run ends where a function, class or enum took
// the next constant.
struct AnchorConstantRun {
  std::uint32_t first = 0;
  std::uint32_t constant = 0;
};

// The pending anchors from `first` on, up to the next run, were declared in one file.
struct AnchorFileRun {
  std::uint32_t first = 0;
  std::uint16_t file_index = 0;
  std::uint64_t line_id_seed = 0;
  const lang::WrittenLineRecord* written_ids = nullptr;
};

// A class or enum as the declaration pass met it. Code may make or read it before its
// statement is compiled: a function or method written above it (or inside it, as a
// method making its own class), a class default, or the code of the bough it is declared
// in, above its statement or in a bough inside it compiled earlier. Its object is then
// made at that first use (see compiler/declared_types.cpp); a class's methods are still
// compiled at its statement, where its scope stands. The records are in the order of
// their constants.
struct DeclaredType {
  std::uint32_t constant = 0;
  lang::Stmt statement;              // read only until its object is made
  lang::SourceFile* file = nullptr;  // the file the statement stands in
  std::string_view dotted;           // its qualified name, kept in the module's arena
  bool nested = false;               // declared inside a bough, fork or choice
  // The statement whose object is in the constant (or being made), by its tree and the
  // offset of its first token; null while none is. A class in a block, which the
  // declarations pass does not read, is compiled under a name another statement declared.
  const lang::SyntaxTree* made_tree = nullptr;
  std::uint32_t made_start = 0;
};

// Where a file reached by includes is taken: the include that comes first in the order
// the story reads, by the file it stands in and the offset of its keyword. A file only
// one include names is taken wherever that include is met.
struct FirstInclude {
  static constexpr std::uint32_t ANY_OFFSET = 0xFFFFFFFFu;
  const lang::SourceFile* from = nullptr;
  std::uint32_t keyword = ANY_OFFSET;
};

// An open loop or switch of the body being compiled (see compiler/codegen.h).
enum class ControlKind : std::uint8_t { while_loop, for_loop, switch_ };

struct Compiler {
  explicit Compiler(lang::Module& compiled_module) noexcept
      : module(compiled_module), current_file(compiled_module.root_file) {}
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  lang::Module& module;  // its diagnostics receive every report
  // The program being built: its constants, compile-time objects and global-name table.
  vm::CompiledProgram program;
  // Qualified name -> constant index: builtins, and every function, class, enum and anchor
  // the declaration pass declared. Name resolution reads it. Keys view names that outlive
  // the compilation (see `add_named_constant`); a story has tens of thousands of them.
  NameTable global_names;
  // Interned text -> index of its const_string constant (texts live in the module).
  std::unordered_map<std::string_view, std::uint32_t> interned_strings;
  // Bit pattern of a number -> index of its constant, so equal literals share one.
  std::unordered_map<std::uint32_t, std::uint32_t> number_constants;
  // Where the statements that declared the functions, classes and enums begin, in the
  // order of their constants (a declared name has exactly one constant, so the index
  // stands for the name); an anchor's is found from its record. The note on a second
  // declaration names only the file and the line.
  struct DeclarationPlace {
    std::uint32_t constant = 0;
    std::uint32_t line = 0;
    std::uint16_t file_index = 0;
  };
  std::vector<DeclarationPlace> declaration_places;
  // By global slot: whether the visit counter there belongs to a bough, fork or choice
  // with a written line ID. The program's global name then carries that ID, which the
  // counter's anchor object holds. Counters of dotted names have no symbol (see the
  // declaration pass), so the flag lives here rather than in one.
  std::vector<bool> written_counter_ids;
  // Qualified function name -> arity; the names are the constants' own, in the module's
  // arena.
  NameTable function_arities;

  Scope* scope = nullptr;         // the innermost scope
  Scope* global_scope = nullptr;  // the outermost, for the whole compilation
  Chunk* chunk = nullptr;         // receives the code
  std::uint64_t slot_high_water = 0;
  // How many function bodies enclose the code being compiled (0 at the top level).
  std::uint32_t function_depth = 0;

  lang::SourceFile* current_file;  // its path goes into each diagnostic
  std::unordered_set<std::string_view> included_files;
  // By included file: the include that takes its statements (see `find_first_includes`).
  std::unordered_map<const lang::SourceFile*, FirstInclude> first_includes;
  // By file index: the files whose every statement the boughs' pass may compile (see
  // `files_compiled_in_boughs`), whose trees stay whole until it ends. Empty when no
  // include stands inside a bough.
  std::vector<bool> compiled_in_boughs;
  // Names of the enclosing boughs, forks and choices, outermost first.
  std::vector<std::string_view> bough_path;
  // In the declaration pass: the constant index of the innermost of them, the parent of
  // an anchor declared there, and its dotted name.
  std::optional<std::uint32_t> enclosing_anchor;
  std::string_view enclosing_anchor_name;
  // Every anchor declared, in the order of their constants (see PendingAnchor), and the
  // runs of them that one file declared.
  std::vector<PendingAnchor, PageAllocator<PendingAnchor>> pending_anchors;
  std::vector<AnchorFileRun> anchor_file_runs;
  std::vector<AnchorConstantRun> anchor_constant_runs;
  // By record position: the code offset where the anchor's body begins (0 until its
  // statement is compiled; past the end, none is yet). The room for all of them is
  // reserved once the declaration pass is done and is written as the code passes reach
  // them, while they give the tree back, not beside the whole tree.
  std::vector<std::uint32_t> anchor_entries;
  // The code passes meet the boughs, forks and choices, and the functions, classes and
  // enums, mostly in the order the declaration pass declared them: where the next one's
  // name (and an element's record) are expected in `global_names` and `pending_anchors`,
  // tried before a search.
  std::uint32_t next_element_name = 0;
  std::size_t next_element_record = 0;
  std::uint32_t next_placeholder_name = 0;
  // Every class and enum the declaration pass declared (see DeclaredType), and how many
  // class defaults are being evaluated (they read every class and enum in reach, made or
  // not).
  std::vector<DeclaredType> declared_types;
  int defaults_depth = 0;

  // Code generation (compiler/codegen.h): the open loops and switches of the current body,
  // innermost last, and how deeply the statements and expressions being compiled nest.
  std::vector<ControlKind> controls;
  // The first failure of a top-level statement the statement passes went on past.
  std::optional<Error> failed_statement;
  int nesting = 0;
  // The code buffers of the function bodies being compiled, by how deeply they nest,
  // kept from one body to the next: a story has thousands of small functions, and each
  // buffer would otherwise grow from nothing. A finished body keeps an exact copy.
  std::vector<std::vector<std::uint8_t>> function_code_buffers;
  // Their line entries, kept the same way.
  std::vector<LineEntries> function_line_buffers;
  // Builds the deferred bodies of top-level functions (lang::ParseMode), for the file
  // whose functions are being compiled.
  std::unique_ptr<lang::DeferredBodyParser> deferred_bodies;
  // The program's constants are reserved for the whole story up front and filled as the
  // passes go; their room becomes resident a stretch ahead of them.
  ResidentAhead constants_resident;
  // The latest line text of each hash, by its hash's tag and its constant's index + 1 (0:
  // none), so lines with the same text share its constant (see emit_line_content).
  std::vector<std::uint64_t> recent_line_texts;
  // Where the template of an interpolated string is put together (see StringLiteralExpr);
  // a constant that views it views a copy in the module's arena. A line's text has a room
  // of its own: the strings inside its interpolations are compiled while it is held.
  std::string template_room;
  std::string line_template_room;
  // The last component of every dotted name in `global_names` ("X" of "A.B.X"): a name
  // that is none of them cannot resolve to a qualified name, which spares the look-ups.
  NameFilter dotted_leaves;

 private:
  friend void push_scope(Compiler& compiler, ScopeKind kind);
  friend Status pop_scope(Compiler& compiler);
  std::vector<std::unique_ptr<Scope>> m_scopes;  // owns the scope stack, innermost last
  // Popped scopes, made new by the next pushes: a story opens a scope for every bough,
  // choice and block, and each would otherwise take and give back its memory.
  std::vector<std::unique_ptr<Scope>> m_spare_scopes;
};

// --- Scopes ---

// Pushes a scope of kind `global`, `block` or `function` (see the slot rule above).
void push_scope(Compiler& compiler, ScopeKind kind);
// Pops the innermost scope and raises the slot high-water mark to the slots it used.
// OutOfScope when only the global scope is left.
Status pop_scope(Compiler& compiler);
// A new symbol at the scope's next slot; SymbolAlreadyDeclared when the scope holds the name.
// The symbol views `name`, which must outlive the compilation (see `Symbol::name`).
Result<Symbol*> declare_symbol(Scope& scope, std::string_view name, bool is_mutable);
// The first symbol of that name in the scope's parent, its parent and so on; the scope
// itself is not searched.
Symbol* find_in_enclosing_scopes(const Scope& scope, std::string_view name) noexcept;

// The enclosing bough, fork and choice names and `name`, joined with ".".
std::string qualify_name(const Compiler& compiler, std::string_view name);

// --- Diagnostics ---

struct Report {
  lang::Severity severity = lang::Severity::error;
  std::string message;
  lang::Token token;  // normally the statement's first token
  std::optional<lang::Token> other_token;
  std::optional<std::string> note;
  std::optional<std::string> help;
};

// Records the report in the module's diagnostics with the current file's path. An error
// returns `code`; a warning or info returns success, and compilation goes on.
Status report(Compiler& compiler, Report entry, Error code = Error::CompilerError);

// "'" name "' hides a variable from an outer scope": a warning.
Status warn_shadowing(Compiler& compiler, const lang::Token& statement_token, std::string_view name,
                      const lang::Token& name_token);
// "'" name "' is already declared in this scope": an error, CompilerError.
Status report_already_declared(Compiler& compiler, const lang::Token& statement_token, std::string_view name,
                               const lang::Token& name_token);

}  // namespace bh::compiler
