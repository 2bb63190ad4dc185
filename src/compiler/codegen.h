#pragma once
// What the code generators share beyond the compiler record and the emitters: constants
// and their names, name resolution, the compilers of each statement and expression kind,
// includes and compile-time evaluation. Only the compiler's own files include it.
//
// Every function returns a failed Status on the first error and the caller passes it
// straight up; an error always comes with a diagnostic in the module unless it is an
// allocation failure. Standard containers may throw std::bad_alloc; `compile_module`
// turns that into OutOfMemory at its boundary, and every record here is owned by a
// container or by the program's heap, so nothing leaks on the way out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/compile.h"
#include "compiler/compiler.h"
#include "compiler/emit.h"
#include "compiler/function.h"
#include "compiler/statement.h"
#include "compiler/statement_list.h"
#include "io/result.h"
#include "lang/ast.h"
#include "vm/object.h"
#include "vm/value.h"

namespace bh::compiler {

// True for the names of the builtin functions, which no variable may take.
bool is_builtin_name(std::string_view name) noexcept;

// An operand whose offset the caller does not need.
inline void emit_operand_u32(Compiler& compiler, std::uint32_t value, const lang::Token& token) {
  emit_u32(compiler, value, token);
}


// ---------------------------------------------------------------------------------------
// Nesting guard. Statements and expressions nested deeper than this are refused with a
// diagnostic, so hostile input cannot exhaust the native stack of the recursive walks.
// It matches the parser's limit, so what parses is not refused for its nesting here
// (only member chains, which the parser reads in a loop, can reach it).

inline constexpr int MAX_NESTING_DEPTH = lang::MAX_NESTING_DEPTH;

class NestingGuard {
 public:
  explicit NestingGuard(Compiler& compiler) noexcept : m_compiler(compiler) { ++compiler.nesting; }
  ~NestingGuard() { --m_compiler.nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool too_deep() const noexcept { return m_compiler.nesting > MAX_NESTING_DEPTH; }

 private:
  Compiler& m_compiler;
};

Status report_too_deep(Compiler& compiler, const lang::Token& token);

// An error with the usual fields; shorthand for `report`.
Status report_error(Compiler& compiler, const lang::Token& token, std::string message,
                    std::optional<lang::Token> other_token = std::nullopt, std::optional<std::string> note = std::nullopt,
                    std::optional<std::string> help = std::nullopt, Error code = Error::CompilerError);

// Operand counts that do not fit their operand are refused instead of being truncated.
Status check_count(Compiler& compiler, std::size_t count, std::size_t limit, const lang::Token& token,
                   std::string_view what);
// The same at a node (a lang::Expr or lang::Stmt), whose token is made only for the refusal.
template <typename Node>
Status check_count(Compiler& compiler, std::size_t count, std::size_t limit, const Node& node, std::string_view what) {
  if (count <= limit) return {};
  return check_count(compiler, count, limit, node.token(), what);
}

// ---------------------------------------------------------------------------------------
// Control flow inside one body. While a loop or a switch body runs, the construct keeps
// something on the stacks (a switch its subject, a `for` its placeholder value and its
// iterator), so leaving it early (break, continue, return, a divert) first emits the
// clean-up its normal exit would have done. Each body (the main code, a bough, a function)
// starts with no open constructs.

class ControlScope {
 public:
  ControlScope(Compiler& compiler, ControlKind kind) : m_compiler(compiler) { compiler.controls.push_back(kind); }
  ~ControlScope() { m_compiler.controls.pop_back(); }
  ControlScope(const ControlScope&) = delete;
  ControlScope& operator=(const ControlScope&) = delete;

 private:
  Compiler& m_compiler;
};

// Saves the open constructs and starts a body of its own; restores them when done.
class FreshBody {
 public:
  explicit FreshBody(Compiler& compiler) : m_compiler(compiler), m_saved(std::move(compiler.controls)) {
    compiler.controls.clear();
  }
  ~FreshBody() { m_compiler.controls = std::move(m_saved); }
  FreshBody(const FreshBody&) = delete;
  FreshBody& operator=(const FreshBody&) = delete;

 private:
  Compiler& m_compiler;
  std::vector<ControlKind> m_saved;
};

// ---------------------------------------------------------------------------------------
// Constants and names (compiler/names.cpp)

// Appends a constant and returns its index.
Result<std::uint32_t> add_constant(Compiler& compiler, vm::Value value);
// A constant under a name; SymbolAlreadyDeclared when the name is taken (nothing changes).
// The name table views `name`: a source view, a builtin's name or a qualified name in the module's arena.
Result<std::uint32_t> add_named_constant(Compiler& compiler, std::string_view name, vm::Value value,
                                         const lang::Token* declaring_token);
// The exact look-up, without qualification.
std::optional<std::uint32_t> lookup_constant_index(const Compiler& compiler, std::string_view name) noexcept;
// The bough-qualified look-up: inside A.B the name X is tried as A.B.X, A.X, then X.
std::optional<std::uint32_t> resolve_constant_name(const Compiler& compiler, std::string_view name);
// The same look-up in `table`, whose names are some of `global_names`'.
std::optional<std::uint32_t> find_qualified_name(const Compiler& compiler, const NameTable& table, std::string_view name);
vm::Value constant_at(const Compiler& compiler, std::uint32_t index) noexcept;
// The static type of an initializer compiled here: static_type_of, and for `new` the
// constant its class name resolves to.
StaticTypeInfo static_type_here(const Compiler& compiler, const lang::Expr& expression);

template <typename T>
T* constant_object(const Compiler& compiler, std::uint32_t index) noexcept {
  return constant_at(compiler, index).object_as<T>();
}

// Anchors by their constant, made or pending (see PendingAnchor): whether the constant is
// one, the global that counts its visits, and where its entry offset is written.
bool is_anchor_constant(const Compiler& compiler, std::uint32_t index) noexcept;
// The constant of the pending anchor record at `position` (see AnchorConstantRun).
std::uint32_t pending_anchor_constant(const Compiler& compiler, std::size_t position) noexcept;
// A fork or choice named by the ID its parse gave it (see PendingAnchor::UNNAMED), and
// the constant of its anchor, found by its statement.
bool is_unnamed_element(const lang::Stmt& statement) noexcept;
std::optional<std::uint32_t> find_unnamed_anchor(Compiler& compiler, const lang::Stmt& statement) noexcept;
std::optional<std::uint32_t> anchor_visit_global(const Compiler& compiler, std::uint32_t index) noexcept;
std::uint32_t* anchor_entry(Compiler& compiler, std::uint32_t index) noexcept;
// The constant's value for an expression that takes it as a value: a pending anchor is
// made now.
Result<vm::Value> constant_value(Compiler& compiler, std::uint32_t index);
// The value of a declared constant that code reads at compile time (a class to make, an
// enum or class whose members are checked, a static default): a class or enum whose
// statement has not been compiled yet is made first, unless the code reading it is top-
// level code (outside every function, method and class default) and it is a top-level
// one. Such code is compiled in its file's order and meets a top-level class or enum only
// from its statement on, as the declaration pass's placeholder until then.
Result<vm::Value> declared_value(Compiler& compiler, std::uint32_t index);
// The declaration pass records each class and enum.
void record_declared_type(Compiler& compiler, std::uint32_t constant, const lang::Stmt& statement,
                          std::string_view dotted);
// At the statement of a class or enum of this qualified name: whether its object is to be
// made there, which it is not when a use before the statement made it already.
bool claim_declared_type(Compiler& compiler, std::string_view dotted, const lang::Stmt& statement);
// Makes the object of every anchor still pending; the names come from `global_names`. The
// pending records are gone afterwards, and so are the names of `global_names` when its
// index was dropped before: nothing may read them again.
Status make_pending_anchors(Compiler& compiler);

// The anchor constant that a dotted path names, resolved against the bough path.
std::optional<std::uint32_t> find_divert_target(const Compiler& compiler, std::span<const std::string_view> path);

// The scope-chain look-up; a local of an enclosing function reached from a function scope
// gets an upvalue copy in that scope.
Symbol* find_symbol(Scope& scope, std::string_view name);
// How many function frames outward the captured variable lives.
std::uint32_t upvalue_depth(const Compiler& compiler, std::string_view name) noexcept;

// Reading an identifier: a bough, fork or choice name reads its visit count; otherwise a
// variable, a constant, or the "Unknown name" error.
Status emit_read_identifier(Compiler& compiler, std::string_view name, const lang::Token& token);
// The variable read without the anchor rule (a variable, else a constant, else the error).
Status emit_load_variable(Compiler& compiler, std::string_view name, const lang::Token& token);
// The store of the top value into a named variable; `declaration` for `var` and `const`.
Status emit_store_variable(Compiler& compiler, std::string_view name, Symbol* symbol, const lang::Token& token,
                           bool declaration);

// "did you mean '...'?" for the closest candidate, or none.
std::optional<std::string> suggest_similar(std::span<const std::string_view> candidates, std::string_view name);
std::optional<std::string> suggest_variable_name(const Compiler& compiler, std::string_view name);
std::optional<std::string> suggest_anchor(const Compiler& compiler, std::string_view name);
// "previous declaration at <file>:<line>", or none when the name has no declaring token.
std::optional<std::string> format_previous_declaration(const Compiler& compiler, std::string_view name);
std::string join_path(std::span<const std::string_view> parts);

// ---------------------------------------------------------------------------------------
// The bough path (compiler/names.cpp)

class BoughPathEntry {
 public:
  BoughPathEntry(Compiler& compiler, std::string_view name) : m_compiler(compiler) {
    compiler.bough_path.push_back(name);
  }
  ~BoughPathEntry() { m_compiler.bough_path.pop_back(); }
  BoughPathEntry(const BoughPathEntry&) = delete;
  BoughPathEntry& operator=(const BoughPathEntry&) = delete;

 private:
  Compiler& m_compiler;
};

// ---------------------------------------------------------------------------------------
// Declarations and includes (compiler/declarations.cpp, compiler/includes.cpp)

Status declare_symbols(Compiler& compiler, const lang::Stmt& statement);

// Finds, for every file the root reaches through includes, the include that takes its
// statements (Compiler::first_includes). Runs once, before the passes.
void find_first_includes(Compiler& compiler);
// Whether the include whose keyword is `keyword`, standing in `from`, is the one that
// takes `file`'s statements.
bool takes_file_here(const Compiler& compiler, const lang::SourceFile& file, const lang::SourceFile& from,
                     const lang::Token& keyword) noexcept;
// The parsed file an include names, or null when the include is not the one that takes
// it or this pass has already taken it there.
Result<lang::SourceFile*> resolve_reference(Compiler& compiler, std::string_view path,
                                            const lang::Token& statement_token, const lang::Token& path_token);

// Whether the statements a visit has passed are read again. After the pass of the
// statements other than boughs those statements are not (`early`), unless the boughs'
// pass compiles all of their file (an include of it stands in a bough); after the last
// pass none is (`late`). Their tree pages go back as the pass goes.
enum class LastPass : std::uint8_t { no, early, late };

inline bool compiled_in_boughs(const Compiler& compiler, const lang::SourceFile& file) noexcept {
  const std::vector<bool>& files = compiler.compiled_in_boughs;
  return file.tree != nullptr && file.tree->file_index < files.size() && files[file.tree->file_index];
}

inline void release_passed(const Compiler& compiler, lang::SourceFile& file, std::size_t next, LastPass last) noexcept {
  if (last == LastPass::no) return;
  if (last == LastPass::early && compiled_in_boughs(compiler, file)) return;
  lang::release_syntax_tree_before(file, next, last == LastPass::early ? lang::TreeStream::early : lang::TreeStream::late);
}

// Runs `visit` over the statements of the file an include names, with that file as the
// current source file for as long as they take (also when one of them fails).
template <typename Visit>
Status for_each_included_statement(Compiler& compiler, const lang::Stmt& include, Visit&& visit,
                                   LastPass last = LastPass::no) {
  BH_TRY_ASSIGN(lang::SourceFile * file,
                resolve_reference(compiler, include.include().path(), include.token(), include.include().path_token()));
  if (file == nullptr) return {};
  lang::SourceFile* saved = compiler.current_file;
  compiler.current_file = file;
  const lang::StmtList statements = file->statements;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    Status status = visit(statements[i]);
    if (!status.ok()) {
      compiler.current_file = saved;
      return status;
    }
    release_passed(compiler, *file, i + 1, last);
  }
  compiler.current_file = saved;
  return {};
}

// ---------------------------------------------------------------------------------------
// Statements (compiler/story_statements.cpp, compiler/code_statements.cpp)

Status compile_bough(Compiler& compiler, const lang::Stmt& statement);
Status compile_dialogue(Compiler& compiler, const lang::Stmt& statement);
Status compile_choice(Compiler& compiler, const lang::Stmt& statement);
Status compile_fork(Compiler& compiler, const lang::Stmt& statement);
Status compile_divert(Compiler& compiler, const lang::Stmt& statement);
void compile_fin(Compiler& compiler, const lang::Stmt& statement);

Status compile_variable(Compiler& compiler, const lang::Stmt& statement);
Status compile_expression_statement(Compiler& compiler, const lang::Stmt& statement);
Status compile_return(Compiler& compiler, const lang::Stmt& statement);
Status compile_if(Compiler& compiler, const lang::Stmt& statement);
Status compile_while(Compiler& compiler, const lang::Stmt& statement);
Status compile_for(Compiler& compiler, const lang::Stmt& statement);
Status compile_break_or_continue(Compiler& compiler, const lang::Stmt& statement);
Status compile_switch(Compiler& compiler, const lang::Stmt& statement);
Status compile_function_statement(Compiler& compiler, const lang::Stmt& statement);
Status compile_class(Compiler& compiler, const lang::Stmt& statement);
Status compile_enum(Compiler& compiler, const lang::Stmt& statement);
// Make the object of a class or enum statement and store it in its constant. A class's
// object holds its fields and the names of its methods; `compile_methods` compiles them
// into it afterwards, so a method finds its own class, and every class it names, made.
Status make_class(Compiler& compiler, const lang::Stmt& statement);
Status compile_methods(Compiler& compiler, const lang::Stmt& statement, std::string_view dotted);
Status build_enum(Compiler& compiler, const lang::Stmt& statement);
Status compile_include(Compiler& compiler, const lang::Stmt& statement);

// Stores a value into the constant the declaration pass registered under the name.
Status set_constant(Compiler& compiler, std::string_view qualified_name, vm::Value value, const lang::Token& token);

// ---------------------------------------------------------------------------------------
// Expressions (compiler/expressions.cpp, compiler/calls.cpp, compiler/assignment.cpp,
// compiler/static_eval.cpp)

Status compile_expression(Compiler& compiler, const lang::Expr& expression);
// Pushes an interned text (module-owned) with OP_CONSTANT.
Status emit_string_constant(Compiler& compiler, std::string_view text, const lang::Token& token);
// The constant index of an interned text, added on first use.
Result<std::uint32_t> intern_string(Compiler& compiler, std::string_view text);
// The text of a string literal with its backslash escapes processed.
std::string unescape_string(std::string_view text);
// An interpolated text: its values in order, then `op` (OP_STRING or OP_LOC, whose bytes
// carry `token`'s line) with a new string constant of id `id` holding the format text.
// An escaped brace that would read as a placeholder is formatted from a value of its own.
Status emit_format(Compiler& compiler, const lang::Expr& literal, vm::OpCode op, const vm::ObjectId& id,
                   const lang::Token& token);
// The content of a dialogue line or choice (`line`, of `statement`): its interpolations,
// then OP_LOC with a new line of the program's line table. The line's text is a view of
// the module's text, shared with the lines before it that had the same text, and its ID
// is kept in the line table; or, for a text that needed unescaping, a string object whose
// id is the line's ID.
Status emit_line_content(Compiler& compiler, const lang::Expr& content, const lang::Stmt& statement,
                         const lang::LineIdView& line, const lang::Token& token);
// The line of a content that is one plain text (no values, nothing to unescape), added to
// the line table as emit_line_content adds it, for an instruction that formats and says it
// at once; none, adding nothing, for any other content.
Result<std::optional<std::uint32_t>> add_plain_line(Compiler& compiler, const lang::Expr& content,
                                                    const lang::Stmt& statement, const lang::LineIdView& line);

Status compile_call(Compiler& compiler, const lang::Expr& expression);
// What an indexer (obj.member or obj[key]) is compiled for. A value read ends in
// OP_GET_MEMBER or OP_GET_INDEX, which push a method found there alone; the callee of a
// call ends in OP_GET_METHOD or OP_INDEX, which push a method with the receiver the call
// takes. A store target leaves the object (and the key of obj[key]) for the store.
enum class IndexerUse : std::uint8_t { value, callee, store };
Status compile_indexer(Compiler& compiler, const lang::Expr& expression, IndexerUse use);
// The object of obj.member or obj[key] and the instruction for the use; for a store the
// object and the key of obj[key] only. Answers the constant index of the member's name
// (for a store into obj.member), none for obj[key].
Result<std::optional<std::uint32_t>> compile_member_access(Compiler& compiler, const lang::Expr& expression,
                                                          IndexerUse use);
// The compile-time check of obj.member on a variable whose static type is known.
Status check_member_access(Compiler& compiler, const lang::Expr& object, const lang::Expr& member,
                           lang::TokenTag tag);
std::optional<std::size_t> find_field_index(const vm::ClassObject& klass, std::string_view name) noexcept;
std::optional<std::size_t> find_method_index(const vm::ClassObject& klass, std::string_view name) noexcept;
std::optional<std::string> suggest_class_member(const vm::ClassObject& klass, std::string_view name);

// Whether an assignment's value is wanted: an assignment statement drops it, so its code
// stores and leaves nothing instead of reading the value back for a pop.
enum class ResultUse : std::uint8_t { value, discarded };
Status compile_assignment(Compiler& compiler, const lang::Expr& expression, ResultUse use = ResultUse::value);
Status compile_instance(Compiler& compiler, const lang::Expr& expression);

// Evaluates a class field default at compile time.
Result<vm::Value> eval_static(Compiler& compiler, const lang::Expr& expression);

}  // namespace bh::compiler
