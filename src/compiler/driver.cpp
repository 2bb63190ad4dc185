// The compile driver: load and parse the module's files, then three passes over the root
// file's statements (and, through includes, over every included file): the declarations,
// every statement that is not a bough, then the boughs. Compiling the boughs last puts the
// top-level code of all files first in the code, followed by the boughs, each of which
// straight-line execution jumps over.

#include <algorithm>
#include <iterator>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "compiler/codegen.h"
#include "compiler/compile.h"
#include "compiler/fusion.h"
#include "compiler/page_allocator.h"
#include "io/system_pages.h"
#include "lang/include_loader.h"
#include "vm/vm.h"

namespace bh::compiler {

namespace {

std::int64_t now(lang::Module& module) { return module.io->clock_now(io::Clock::awake); }

Status register_builtins(Compiler& compiler) {
  for (const vm::Builtin& row : vm::builtin_table()) {
    BH_TRY_ASSIGN(vm::BuiltinObject * object, compiler.program.objects.make<vm::BuiltinObject>(vm::ObjectId::zero(), row));
    BH_TRY(add_named_constant(compiler, row.name, vm::Value::from_object(object), nullptr));
  }
  return {};
}

// Whether an error was reported since the list held `before` entries.
bool error_since(const lang::Module& module, std::size_t before) noexcept {
  for (std::size_t i = before; i < module.diagnostics.size(); ++i) {
    if (module.diagnostics[i].severity == lang::Severity::error) return true;
  }
  return false;
}

// The statement passes after the declarations go on past a top-level statement that
// failed, in the root file and in every file an include at the top level takes, so that
// a story's diagnostics hold an error of each such statement: an error in an included
// file does not hide those of the root's boughs. The failed statement may leave the
// compiler inside it (its scopes, its function, its loops); the next one starts where a
// top-level statement does. A failure that left no error of its own (out of memory, a
// body the deferred parse could not place) still ends the compilation at once. The code
// of a compilation with an error is never run, so what the failed statement emitted is
// left as it stands.
class TopLevelRecovery {
 public:
  explicit TopLevelRecovery(Compiler& compiler) noexcept
      : m_compiler(compiler), m_scope(compiler.scope), m_chunk(compiler.chunk), m_file(compiler.current_file),
        m_diagnostics(compiler.module.diagnostics.size()) {}

  // The statement's outcome, or success when the pass may go on after it; the first
  // such failure is kept for the end of the passes.
  Status after(Status status) {
    if (status.ok()) return status;
    const Error error = status.error();
    if (error == Error::OutOfMemory) return status;
    if (error == Error::ParserError || !error_since(m_compiler.module, m_diagnostics)) {
      // Without an error of its own, after one the passes went on past, it is that one's
      // consequence (a class whose making failed has no object for its methods): the
      // compilation ends with the first.
      if (m_compiler.failed_statement) return fail(*m_compiler.failed_statement);
      return status;
    }
    while (m_compiler.scope != m_scope && m_compiler.scope != nullptr) {
      if (!pop_scope(m_compiler).ok()) return status;
    }
    m_compiler.chunk = m_chunk;
    m_compiler.current_file = m_file;
    m_compiler.function_depth = 0;
    m_compiler.controls.clear();
    m_compiler.bough_path.clear();
    m_compiler.enclosing_anchor.reset();
    m_compiler.enclosing_anchor_name = {};
    m_compiler.defaults_depth = 0;
    if (!m_compiler.failed_statement) m_compiler.failed_statement = error;
    return {};
  }

 private:
  Compiler& m_compiler;
  Scope* m_scope;
  Chunk* m_chunk;
  lang::SourceFile* m_file;
  std::size_t m_diagnostics;
};

Status compile_non_boughs(Compiler& compiler, const lang::Stmt& statement) {
  TopLevelRecovery recovery(compiler);
  if (statement.kind() == lang::StmtKind::include) {
    return recovery.after(for_each_included_statement(
        compiler, statement, [&](const lang::Stmt& included) { return compile_non_boughs(compiler, included); },
        LastPass::early));
  }
  if (statement.kind() == lang::StmtKind::bough) return {};
  return recovery.after(compile_statement(compiler, statement));
}

Status compile_boughs(Compiler& compiler, const lang::Stmt& statement) {
  TopLevelRecovery recovery(compiler);
  if (statement.kind() == lang::StmtKind::include) {
    return recovery.after(for_each_included_statement(
        compiler, statement, [&](const lang::Stmt& included) { return compile_boughs(compiler, included); },
        LastPass::late));
  }
  if (statement.kind() != lang::StmtKind::bough) return {};
  return recovery.after(compile_statement(compiler, statement));
}

// What the tables are sized by, counted in one walk over every file (each walk over a
// large story's tree reads it all from memory): the names the declaration pass will
// register, so the name tables are sized once instead of rehashing as a large story fills
// them, and the dialogue lines and choices anywhere, each of which makes one string
// constant. Declarations are counted where the declaration pass looks for them, not in
// blocks, function bodies or switches; lines everywhere.
struct TableSizes {
  std::size_t declarations = 0;
  // Of them, those declared inside a bough, fork or choice, whose names are dotted and
  // kept (all of an included file's, which an include inside a bough may take there).
  std::size_t nested_declarations = 0;
  // Of them, the forks and choices named by their parse's IDs, whose names are not kept.
  std::size_t unnamed_elements = 0;
  std::size_t line_contents = 0;
};

void count_table_sizes(lang::StmtList statements, bool declarations_here, bool nested, TableSizes& sizes) {
  const std::size_t declared = declarations_here ? 1 : 0;
  const std::size_t nested_declared = declarations_here && nested ? 1 : 0;
  for (const lang::Stmt& statement : statements) {
    switch (statement.kind()) {
      case lang::StmtKind::dialogue: sizes.line_contents += 1; break;
      case lang::StmtKind::choice:
      case lang::StmtKind::bough:
      case lang::StmtKind::fork: {
        sizes.declarations += declared;
        if (is_unnamed_element(statement)) {
          sizes.unnamed_elements += declared;
        } else {
          sizes.nested_declarations += nested_declared;
        }
        const bool choice = statement.kind() == lang::StmtKind::choice;
        if (choice) sizes.line_contents += 1;
        const lang::StmtList body = choice ? statement.choice().body()
                                    : statement.kind() == lang::StmtKind::bough ? statement.bough().body()
                                                                                : statement.fork().body();
        count_table_sizes(body, declarations_here, true, sizes);
        break;
      }
      case lang::StmtKind::function: {
        sizes.declarations += declared;
        sizes.nested_declarations += nested_declared;
        // A body the parse stepped over left its count of lines and choices behind.
        const lang::FunctionStmt function = statement.function();
        if (function.body_deferred()) {
          sizes.line_contents += function.deferred_body().line_contents;
        } else {
          count_table_sizes(function.body(), false, nested, sizes);
        }
        break;
      }
      case lang::StmtKind::class_:
      case lang::StmtKind::enum_:
        sizes.declarations += declared;
        sizes.nested_declarations += nested_declared;
        break;
      case lang::StmtKind::block: count_table_sizes(statement.block().statements(), false, nested, sizes); break;
      case lang::StmtKind::if_:
        count_table_sizes(statement.if_().then_body(), declarations_here, nested, sizes);
        if (statement.if_().else_body()) {
          count_table_sizes(*statement.if_().else_body(), declarations_here, nested, sizes);
        }
        break;
      case lang::StmtKind::while_: count_table_sizes(statement.while_().body(), declarations_here, nested, sizes); break;
      case lang::StmtKind::for_: count_table_sizes(statement.for_().body(), declarations_here, nested, sizes); break;
      case lang::StmtKind::switch_: count_table_sizes(statement.switch_().prongs(), false, nested, sizes); break;
      case lang::StmtKind::prong: count_table_sizes(statement.prong().body(), false, nested, sizes); break;
      default: break;
    }
  }
}

// The files whose every statement the boughs' pass may compile: an include inside a bough
// stands for the statements of the file it names, all of which that pass compiles there,
// and so are those of every file such a file includes, wherever the include stands. The
// pass before it must leave their trees whole.
std::vector<bool> files_compiled_in_boughs(const lang::Module& module) {
  std::vector<bool> marked;
  std::vector<const lang::SourceFile*> to_visit;
  auto mark = [&](const lang::SourceFile* file) {
    if (file->tree == nullptr) return;
    if (marked.empty()) marked.assign(module.files.size(), false);
    const std::size_t index = file->tree->file_index;
    if (index >= marked.size() || marked[index]) return;
    marked[index] = true;
    to_visit.push_back(file);
  };
  for (const lang::SourceFile* file : module.files) {
    for (const lang::SourceFile* named : file->bough_includes) mark(named);
  }
  while (!to_visit.empty()) {
    const lang::SourceFile* file = to_visit.back();
    to_visit.pop_back();
    for (const lang::SourceFile* named : file->includes) mark(named);
  }
  return marked;
}

template <typename Pass>
Status run_pass(Compiler& compiler, lang::SourceFile& root, Pass pass, LastPass last = LastPass::no) {
  compiler.included_files.clear();
  const lang::StmtList statements = root.statements;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    BH_TRY(pass(compiler, statements[i]));
    release_passed(compiler, root, i + 1, last);
  }
  return {};
}

// Loads every file; returns the clock reading that ends the load.
Result<std::int64_t> load(lang::Module& module, std::int64_t start) {
  lang::SourceFile& root = *module.root_file;
  BH_TRY(lang::loadSource(root));
  BH_TRY(lang::load_includes(module, root));

  const std::int64_t loaded = now(module);
  module.load_ns = loaded - start;
  module.file_count = module.files.size();
  module.source_bytes = 0;
  for (const lang::SourceFile* file : module.files) {
    if (file->source) module.source_bytes += file->source->size();
  }
  return loaded;
}

// Every file is parsed, also after one that failed, so that the syntax errors of every
// file are reported at once; the first failure is the outcome.
Status parse_files(lang::Module& module, lang::ParseMode mode) {
  Status outcome;
  for (lang::SourceFile* file : module.files) {
    Status parsed = lang::parse_file(*file, mode);
    if (parsed.ok()) continue;
    if (parsed.error() != Error::ParserError) return parsed;
    if (outcome.ok()) outcome = parsed;
  }
  return outcome;
}

bool any_deferred_body(const lang::Module& module) noexcept {
  for (const lang::SourceFile* file : module.files) {
    if (file->tree != nullptr && file->tree->deferred_bodies != 0) return true;
  }
  return false;
}

// Takes the module back to where the load left it: no trees, and only the load's
// diagnostics.
void forget_parse(lang::Module& module, std::size_t loaded_diagnostics) {
  for (lang::SourceFile* file : module.files) {
    lang::release_syntax_tree(*file);
    file->parsed = false;
  }
  module.diagnostics.erase(module.diagnostics.begin() + static_cast<std::ptrdiff_t>(loaded_diagnostics),
                           module.diagnostics.end());
}

// Parses every file, the top-level functions' bodies deferred; sets `deferred` when one
// was. A deferred body is only stepped over, brace by brace: a syntax error inside it is
// found only when it is parsed again, and one that leaves its braces unbalanced makes the
// step run on to the end of the file. So a parse that fails after a body was stepped
// over (or was begun to be) is made again whole, wherever its error stands: the story's
// diagnostics are the ones a whole parse gives, in its order.
Status parse_for_compilation(lang::Module& module, std::size_t loaded_diagnostics, bool& deferred) {
  Status parsed = parse_files(module, lang::ParseMode::defer_function_bodies);
  deferred = any_deferred_body(module);
  if (deferred && !parsed.ok()) {
    forget_parse(module, loaded_diagnostics);
    deferred = false;
    parsed = parse_files(module, lang::ParseMode::whole);
  }
  BH_TRY(parsed);
  // A story with any error (a missing or circular include among them) never compiles.
  if (lang::has_errors(module)) return fail(Error::CompilerError);
  if (!module.root_file->parsed) return fail(Error::CompilerError);
  return {};
}

// After a compilation of a parse with deferred bodies failed: a body it never reached
// may hold a syntax error, which a whole parse reports before any compilation starts, so
// the story's diagnostics are then that parse's. Without one, the compilation's own
// diagnostics stand and it is not made again, unless it failed on a body that did not
// parse where the step over it ended (ParserError, which only a deferred body gives);
// the whole parse is then compiled. Succeeds only when it is to be compiled; otherwise
// fails with the error the story's compilation ends with.
Status check_deferred_bodies(lang::Module& module, std::size_t loaded_diagnostics, Error failed) {
  std::vector<lang::Diagnostic> compiled(std::make_move_iterator(module.diagnostics.begin() +
                                                                 static_cast<std::ptrdiff_t>(loaded_diagnostics)),
                                         std::make_move_iterator(module.diagnostics.end()));
  forget_parse(module, loaded_diagnostics);
  BH_TRY(parse_files(module, lang::ParseMode::whole));
  if (lang::has_errors(module) || !module.root_file->parsed) return fail(Error::CompilerError);
  if (failed == Error::ParserError) return {};
  for (lang::SourceFile* file : module.files) lang::release_syntax_tree(*file);
  module.diagnostics.insert(module.diagnostics.end(), std::make_move_iterator(compiled.begin()),
                            std::make_move_iterator(compiled.end()));
  return fail(failed);
}

// After the last pass nothing resolves names any more: the constant and declaration tables
// and the index of the qualified names go before the fusion and the anchors, and the names
// the anchors take theirs from go after them, before the line tables and the program's
// global names are made, at the end of a compilation, when it holds the most.
void release_lookup_tables(Compiler& compiler) noexcept {
  compiler.interned_strings = decltype(compiler.interned_strings)();
  compiler.recent_line_texts = decltype(compiler.recent_line_texts)();
  compiler.number_constants = decltype(compiler.number_constants)();
  compiler.declaration_places = decltype(compiler.declaration_places)();
  compiler.function_arities = decltype(compiler.function_arities)();
  compiler.dotted_leaves = decltype(compiler.dotted_leaves)();
  compiler.included_files = decltype(compiler.included_files)();
  compiler.global_names.drop_index();
}

void release_name_tables(Compiler& compiler) noexcept {
  compiler.global_names = NameTable();
  compiler.pending_anchors = decltype(compiler.pending_anchors)();
  compiler.anchor_file_runs = decltype(compiler.anchor_file_runs)();
  compiler.anchor_constant_runs = decltype(compiler.anchor_constant_runs)();
  compiler.anchor_entries = decltype(compiler.anchor_entries)();
}

// The fusion moves the offsets where the boughs, forks and choices enter the main code:
// those of the anchors a constant expression made already, and the rest in their records.
// It runs before the other anchors are made, so that its buffers, and the line runs it
// replaces, are gone before the anchors take their room.
void fuse_main_code(Compiler& compiler, Chunk& top) {
  const std::vector<vm::Value>& constants = compiler.program.constants;
  const auto& pending = compiler.pending_anchors;
  // Every record has its entry from here on (room for them all is reserved).
  std::vector<std::uint32_t>& entries = compiler.anchor_entries;
  if (entries.size() < pending.size()) entries.resize(pending.size(), 0);
  fuse_instructions(top, constants, EntryWalk([&](const EntryWalk::Visit& visit) {
                      for (std::size_t i = 0; i < pending.size(); ++i) {
                        const vm::Value constant = constants[pending_anchor_constant(compiler, i)];
                        if (constant.is_void()) {
                          visit(entries[i]);
                        } else if (auto* anchor = constant.object_as<vm::AnchorObject>()) {
                          visit(anchor->entry);
                        }
                      }
                    }));
}

// A copy that trims a buffer is worth it only when much of the buffer is unused: the copy
// and the buffer live side by side while it is made, at the compilation's peak. The old
// buffer's pages go back to the system before it is freed: a large block freed to the heap
// allocator may stay with it, resident, once the allocator has taken to keeping large
// blocks (after a few freed ones, as in a program that compiled before), and the copy
// would then cost its room for the rest of the compilation.
template <typename T>
void trim_if_wasteful(std::vector<T>& buffer) {
  static_assert(std::is_trivially_destructible_v<T>, "the old items are not read after their pages go");
  if (buffer.capacity() - buffer.size() <= buffer.size() / 2) return;
  std::vector<T> trimmed(buffer.begin(), buffer.end());
  io::discard_pages(buffer.data(), sizeof(T) * buffer.capacity());
  buffer.swap(trimmed);
}

// The code is complete at the compilation's end, where it holds the most: a copy that
// trimmed it would be made beside it there. The unused tail of its reservation is mostly
// untouched and so not resident; whatever of it is (a reservation from blocks the heap
// allocator had used before) goes back to the system, and the code stays where it is.
template <typename T>
void give_back_unused_tail(std::vector<T>& buffer) noexcept {
  static_assert(std::is_trivially_destructible_v<T>, "the tail holds no items");
  io::discard_pages(buffer.data() + buffer.size(), sizeof(T) * (buffer.capacity() - buffer.size()));
}

// Gives back every file's syntax tree when the compilation is done with them, whatever
// its outcome.
class TreeRelease {
 public:
  explicit TreeRelease(lang::Module& module) noexcept : m_module(module) {}
  ~TreeRelease() {
    for (lang::SourceFile* file : m_module.files) lang::release_syntax_tree(*file);
  }
  TreeRelease(const TreeRelease&) = delete;
  TreeRelease& operator=(const TreeRelease&) = delete;

 private:
  lang::Module& m_module;
};

// The code a line of a story of short lines compiles to, at most about: its line's
// instruction and operands, and its share of its bough's entry, counter and divert.
constexpr std::uint64_t CODE_BYTES_PER_SHORT_LINE = 10;

Result<vm::CompiledProgram> generate(lang::Module& module) {
  const TreeRelease release(module);
  // Sized once from the source; the buffers grow beyond that only when the code needs it.
  // A story of short lines makes more runs of line positions than one per 32 bytes, about
  // one a line, and more code than half its size, about nine bytes a line;
  // growing either late in the compilation would copy it and hold the old and the new copy
  // at once. The unused tail of a reservation is never touched.
  Chunk top;
  const std::uint64_t source_bytes = module.source_bytes;
  std::uint64_t source_lines = 0;
  for (const lang::SourceFile* file : module.files) {
    if (file->tree != nullptr) source_lines += file->tree->line_count;
  }
  if (source_bytes >= 4) {
    top.code.reserve(std::max(source_bytes / 2, source_lines * CODE_BYTES_PER_SHORT_LINE) + 128);
    top.line_entries.reserve(std::max(source_bytes / 32, source_lines));
  }

  Compiler compiler(module);
  push_scope(compiler, ScopeKind::global);
  compiler.chunk = &top;
  compiler.current_file = module.root_file;
  TableSizes sizes;
  for (const lang::SourceFile* file : module.files) {
    count_table_sizes(file->statements, true, file != module.root_file, sizes);
  }
  const std::size_t declarations = vm::builtin_table().size() + sizes.declarations;
  const std::size_t line_contents = sizes.line_contents;
  compiler.global_names.reserve(declarations - sizes.unnamed_elements);
  // Only the last parts of dotted names go into the filter.
  compiler.dotted_leaves.reserve(sizes.nested_declarations);
  compiler.pending_anchors.reserve(declarations);
  // Speaker names, tags and numbers add a few more; an unused tail of the reservation is
  // never touched, so a margin costs next to nothing.
  // They are made resident a stretch ahead of their writes (ResidentAhead), not now: the
  // lines' part is written after the declarations pass, where a compilation holds the most.
  compiler.program.constants.reserve(declarations + line_contents + line_contents / 16 + 256);
  compiler.program.line_texts.reserve(line_contents);
  compiler.program.line_id_places.reserve(line_contents);
  compiler.program.line_id_written.reserve(line_contents);
  BH_TRY(register_builtins(compiler));
  find_first_includes(compiler);

  BH_TRY(run_pass(compiler, *module.root_file, declare_symbols));
  compiler.anchor_entries.reserve(compiler.pending_anchors.size());
  // The boughs' pass reads nothing else of the files no bough includes: what their other
  // statements hold goes as this pass passes it, and what an include never reached goes
  // after it.
  compiler.compiled_in_boughs = files_compiled_in_boughs(module);
  BH_TRY(run_pass(compiler, *module.root_file, compile_non_boughs, LastPass::early));
  for (lang::SourceFile* file : module.files) {
    if (!compiled_in_boughs(compiler, *file)) lang::release_syntax_tree_early(*file);
  }
  // The boughs' pass is the last to read the statements: the tree goes as it is passed,
  // so a large story's tree is not held beside all of its code.
  BH_TRY(run_pass(compiler, *module.root_file, compile_boughs, LastPass::late));
  if (compiler.failed_statement) return fail(*compiler.failed_statement);
  for (lang::SourceFile* file : module.files) lang::release_syntax_tree(*file);
  // The passes made every constant: the anchors only fill their places. Lines that share
  // a text share its constant, so the reservation's tail may be large; its copy is made
  // here, before the anchors take their room, not at the end, where a compilation holds
  // the most.
  trim_if_wasteful(compiler.program.constants);

  if (!top.line_entries.empty()) {
    // The final OP_END takes the position of the code before it, so it opens no line range.
    const LineEntry last = top.line_entries.back();
    lang::Token position;
    position.file_index = last.file_index;
    position.line = last.line;
    emit_op(compiler, vm::OpCode::OP_END, position);
  }
  // Nothing resolves names from here on: the tables make room for the fusion and the
  // anchors, and the names for the program's global names.
  release_lookup_tables(compiler);
  fuse_main_code(compiler, top);
  BH_TRY(make_pending_anchors(compiler));
  release_name_tables(compiler);
  emit_padding(compiler);
  if (compiler.scope != compiler.global_scope) return fail(Error::OutOfScope);
  vm::CompiledProgram& program = compiler.program;
  // One name per global slot: the symbols of the global scope, and the visit counters,
  // whose anchors hold their names (a counter of a dotted name has no symbol).
  // The counters' names are read from their anchors, through the runs of constants that
  // hold them (vm::GlobalNames); should the counters not be the first slots, one after
  // another, every slot keeps a word.
  const Scope& globals = *compiler.global_scope;
  std::vector<vm::GlobalNames::CounterRun> counter_runs;
  std::size_t counters = 0;
  std::size_t first_symbol_slot = globals.count;
  for (std::size_t i = 0; i < globals.symbol_count(); ++i) {
    first_symbol_slot = std::min<std::size_t>(first_symbol_slot, globals.symbol(i).slot);
  }
  for (std::size_t i = 0; i < program.constants.size(); ++i) {
    const auto* anchor = program.constants[i].object_as<vm::AnchorObject>();
    if (anchor == nullptr || anchor->visit_global >= globals.count) continue;
    ++counters;
    vm::GlobalNames::CounterRun* last = counter_runs.empty() ? nullptr : &counter_runs.back();
    if (last != nullptr && last->first_slot + last->count == anchor->visit_global &&
        last->first_constant + last->count == i) {
      ++last->count;
    } else {
      counter_runs.push_back(vm::GlobalNames::CounterRun{anchor->visit_global, static_cast<std::uint32_t>(i), 1});
    }
  }
  vm::GlobalNames& names = program.global_names;
  const bool compact = counters <= first_symbol_slot &&
                       names.set_counters(std::move(counter_runs), counters, std::move(compiler.written_counter_ids),
                                          program.constants.data());
  names.assign_others(globals.count);
  program.variable_names.reserve(globals.symbol_count());
  for (std::size_t i = 0; i < globals.symbol_count(); ++i) {
    const Symbol& symbol = globals.symbol(i);
    const std::string_view& name = program.variable_names.emplace_back(symbol.name);
    names.set(symbol.slot, vm::GlobalName::variable(name, symbol.is_mutable));
  }
  for (vm::Value constant : compact ? std::span<const vm::Value>() : std::span<const vm::Value>(program.constants)) {
    const auto* anchor = constant.object_as<vm::AnchorObject>();
    if (anchor == nullptr || anchor->visit_global >= names.size()) continue;
    const std::uint32_t slot = anchor->visit_global;
    const bool written = slot < compiler.written_counter_ids.size() && compiler.written_counter_ids[slot];
    names.set(slot, vm::GlobalName::counter(*anchor, written));
  }
  program.line_tables = take_line_tables(top, module);
  program.code = std::move(top.code);
  give_back_unused_tail(program.code);
  program.main_slot_count = compiler.slot_high_water;
  return std::move(program);
}

}  // namespace

Result<vm::CompiledProgram> compile_module(lang::Module& module) {
  const std::int64_t start = now(module);
  auto finish_failed = [&](Error error) -> Result<vm::CompiledProgram> {
    module.total_ns = now(module) - start;
    return fail(error);
  };
  try {
    Result<std::int64_t> loaded = load(module, start);
    if (!loaded.ok()) return finish_failed(loaded.error());
    const std::size_t loaded_diagnostics = module.diagnostics.size();
    bool deferred = false;
    Status parsed_files = parse_for_compilation(module, loaded_diagnostics, deferred);
    std::int64_t parsed = now(module);
    module.parse_ns = parsed - loaded.value();
    if (!parsed_files.ok()) return finish_failed(parsed_files.error());
    Result<vm::CompiledProgram> program = generate(module);
    if (!program.ok() && deferred && program.error() != Error::OutOfMemory) {
      Status checked = check_deferred_bodies(module, loaded_diagnostics, program.error());
      parsed = now(module);
      if (!checked.ok()) return finish_failed(checked.error());
      program = generate(module);
    }
    if (!program.ok()) return finish_failed(program.error());
    const std::int64_t done = now(module);
    module.compile_ns = done - parsed;
    module.total_ns = done - start;
    return program;
  } catch (const std::bad_alloc&) {
    return finish_failed(Error::OutOfMemory);
  }
}

}  // namespace bh::compiler
