// Name resolution: constants by their bough-qualified names, variables through the scope
// chain (with upvalue copies for locals a function reaches outside itself), the stores
// into named variables with their constant and immutability checks, and the "did you
// mean" candidates of each kind of name.

#include <algorithm>
#include <cstring>
#include <limits>

#include "compiler/codegen.h"
#include "fmt/format.h"
#include "io/similar_name.h"
#include "lang/source_path.h"
#include "vm/vm.h"

namespace bh::compiler {

namespace {

// The qualified look-ups build their keys here; one compilation runs on one thread and
// the look-ups do not nest, so one buffer per thread serves them all without allocating.
thread_local std::string g_key_buffer;

Status emit_local_access(Compiler& compiler, vm::OpCode op, const Symbol& symbol, const lang::Token& token) {
  if (symbol.slot > std::numeric_limits<std::uint16_t>::max()) {
    return report_error(compiler, token,
                        fmt::format("Too many local variables: '{}' would need slot {}, at most 65535", symbol.name,
                                    symbol.slot));
  }
  emit_op(compiler, op, token);
  emit_u16(compiler, static_cast<std::uint16_t>(symbol.slot), token);
  return {};
}

Status emit_upvalue_access(Compiler& compiler, vm::OpCode op, const Symbol& symbol, const lang::Token& token) {
  std::uint32_t depth = upvalue_depth(compiler, symbol.name);
  if (depth > std::numeric_limits<std::uint8_t>::max() || symbol.slot > std::numeric_limits<std::uint16_t>::max()) {
    return report_error(compiler, token, fmt::format("'{}' lives too far outside this function", symbol.name));
  }
  emit_op(compiler, op, token);
  emit_u8(compiler, static_cast<std::uint8_t>(depth), token);
  emit_u16(compiler, static_cast<std::uint16_t>(symbol.slot), token);
  return {};
}

void emit_global_access(Compiler& compiler, vm::OpCode op, std::uint32_t slot, const lang::Token& token) {
  emit_op_u32(compiler, op, slot, token);
}

// Whether some prefix of the bough path, P, can make P.name a declared name. Names are
// qualified only by the path of the elements they are declared in, and an element is
// declared before anything inside it, so P.name with a non-empty P is there only when
// its last part is the last part of a dotted name, and, when `name` has more than one
// part, when its first part is too: the element P.first was declared with that dotted
// name. Most names a story reads or diverts to fail one of the two, and then only the
// name as written is looked up.
bool may_be_qualified(const Compiler& compiler, std::string_view name) noexcept {
  const NameFilter& leaves = compiler.dotted_leaves;
  const std::size_t last_dot = name.rfind('.');
  if (last_dot == std::string_view::npos) return leaves.may_contain(name);
  return leaves.may_contain(name.substr(last_dot + 1)) && leaves.may_contain(name.substr(0, name.find('.')));
}

}  // namespace

bool is_builtin_name(std::string_view name) noexcept { return vm::find_builtin(name) != nullptr; }

Status report_error(Compiler& compiler, const lang::Token& token, std::string message,
                    std::optional<lang::Token> other_token, std::optional<std::string> note,
                    std::optional<std::string> help, Error code) {
  return report(compiler,
                Report{lang::Severity::error, std::move(message), token, other_token, std::move(note), std::move(help)},
                code);
}

Status report_too_deep(Compiler& compiler, const lang::Token& token) {
  return report_error(compiler, token, fmt::format("Code is nested too deeply (more than {} levels)", MAX_NESTING_DEPTH));
}

Status check_count(Compiler& compiler, std::size_t count, std::size_t limit, const lang::Token& token,
                   std::string_view what) {
  if (count <= limit) return {};
  return report_error(compiler, token, fmt::format("Too many {}: {} (at most {})", what, count, limit));
}

std::string join_dotted_path(std::string_view a, std::string_view b) {
  std::string joined;
  joined.reserve(a.size() + 1 + b.size());
  joined.append(a);
  joined.push_back('.');
  joined.append(b);
  return joined;
}

std::string join_path(std::span<const std::string_view> parts) {
  std::size_t length = parts.empty() ? 0 : parts.size() - 1;
  for (std::string_view part : parts) length += part.size();
  std::string joined;
  joined.reserve(length);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) joined.push_back('.');
    joined.append(parts[i]);
  }
  return joined;
}

// ---------------------------------------------------------------------------------------
// Constants

Result<std::uint32_t> add_constant(Compiler& compiler, vm::Value value) {
  std::vector<vm::Value>& constants = compiler.program.constants;
  if (constants.size() >= std::numeric_limits<std::uint32_t>::max()) return fail(Error::OutOfMemory);
  compiler.constants_resident.reach(constants, constants.size() + 1);
  constants.push_back(value);
  return static_cast<std::uint32_t>(constants.size() - 1);
}

Result<std::uint32_t> add_named_constant(Compiler& compiler, std::string_view name, vm::Value value,
                                         const lang::Token* declaring_token) {
  // The name goes in under the index its constant is about to take: one probe finds a
  // duplicate and places a new name. A constant that cannot be added ends the compilation
  // with the whole table.
  if (compiler.program.constants.size() >= std::numeric_limits<std::uint32_t>::max()) return fail(Error::OutOfMemory);
  const auto next = static_cast<std::uint32_t>(compiler.program.constants.size());
  if (!compiler.global_names.insert(name, next)) return fail(Error::SymbolAlreadyDeclared);
  BH_TRY_ASSIGN(std::uint32_t index, add_constant(compiler, value));
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    compiler.dotted_leaves.insert(name.substr(dot + 1));
  }
  if (declaring_token != nullptr) {
    compiler.declaration_places.push_back(Compiler::DeclarationPlace{index, declaring_token->line, declaring_token->file_index});
  }
  return index;
}

std::optional<std::uint32_t> lookup_constant_index(const Compiler& compiler, std::string_view name) noexcept {
  return compiler.global_names.find(name);
}

std::optional<std::uint32_t> find_qualified_name(const Compiler& compiler, const NameTable& table, std::string_view name) {
  const std::vector<std::string_view>& path = compiler.bough_path;
  if (!path.empty() && may_be_qualified(compiler, name)) {
    std::string& key = g_key_buffer;
    key.clear();
    std::size_t ends[64];
    std::vector<std::size_t> long_ends;  // only for paths nested more than 64 deep
    std::size_t* prefix_end = ends;
    if (path.size() > std::size(ends)) {
      long_ends.resize(path.size());
      prefix_end = long_ends.data();
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
      key.append(path[i]);
      key.push_back('.');
      prefix_end[i] = key.size();
    }
    for (std::size_t k = path.size(); k > 0; --k) {
      key.resize(prefix_end[k - 1]);
      key.append(name);
      if (auto index = table.find(key)) return index;
    }
  }
  return table.find(name);
}

std::optional<std::uint32_t> resolve_constant_name(const Compiler& compiler, std::string_view name) {
  return find_qualified_name(compiler, compiler.global_names, name);
}

StaticTypeInfo static_type_here(const Compiler& compiler, const lang::Expr& expression) {
  StaticTypeInfo info = static_type_of(expression);
  if (info.type == StaticType::instance) {
    info.class_constant = resolve_constant_name(compiler, info.class_name).value_or(StaticTypeInfo::NO_CONSTANT);
  }
  return info;
}

vm::Value constant_at(const Compiler& compiler, std::uint32_t index) noexcept {
  const std::vector<vm::Value>& constants = compiler.program.constants;
  return index < constants.size() ? constants[index] : vm::Value{};
}

// ---------------------------------------------------------------------------------------
// Anchors

namespace {

// Where the record of the anchor whose constant is `index` is, its object made or not.
std::optional<std::size_t> record_of_constant(const Compiler& compiler, std::uint32_t index) noexcept {
  const std::vector<AnchorConstantRun>& runs = compiler.anchor_constant_runs;
  const auto after = std::upper_bound(runs.begin(), runs.end(), index,
                                      [](std::uint32_t wanted, const AnchorConstantRun& run) { return wanted < run.constant; });
  if (after == runs.begin()) return std::nullopt;
  const AnchorConstantRun& run = *(after - 1);
  const std::size_t position = run.first + static_cast<std::size_t>(index - run.constant);
  const std::size_t end = after == runs.end() ? compiler.pending_anchors.size() : after->first;
  if (position >= end) return std::nullopt;
  return position;
}

// Where the record of a pending anchor's constant is; none once its object is made. The
// record at `expected` is tried before a search.
std::optional<std::size_t> pending_position(const Compiler& compiler, std::uint32_t index,
                                            std::size_t expected = std::numeric_limits<std::size_t>::max()) noexcept {
  if (!constant_at(compiler, index).is_void()) return std::nullopt;
  if (expected < compiler.pending_anchors.size() && pending_anchor_constant(compiler, expected) == index) return expected;
  return record_of_constant(compiler, index);
}

// The run of the record at `position`: the last that starts at or before it.
const AnchorFileRun& file_run_of(const Compiler& compiler, std::size_t position) noexcept {
  const std::vector<AnchorFileRun>& runs = compiler.anchor_file_runs;
  const auto after = std::upper_bound(runs.begin(), runs.end(), position,
                                      [](std::size_t wanted, const AnchorFileRun& run) { return wanted < run.first; });
  return *(after - 1);
}

// The position of the dotted name of the anchor of the record at `position` in
// `global_names`, searched from `from`.
std::size_t name_position_of(const Compiler& compiler, std::size_t position, std::size_t from = 0) noexcept {
  // Every named anchor's name went in under its constant.
  return compiler.global_names.position_of_value(pending_anchor_constant(compiler, position), from).value_or(0);
}

// The entry offset of the record at `position`.
std::uint32_t pending_entry(const Compiler& compiler, std::size_t position) noexcept {
  const std::vector<std::uint32_t>& entries = compiler.anchor_entries;
  return position < entries.size() ? entries[position] : 0;
}

Status make_anchor(Compiler& compiler, std::size_t position, std::size_t name_position);

// The dotted name of an element named by its parse's ID: its enclosing anchor's name (made
// first when it is not yet) and the ID, kept in the module's arena. The parent's object
// is mostly made just before, so the name extends the parent's in place.
Result<std::string_view> unnamed_anchor_name(Compiler& compiler, std::uint32_t parent, std::string_view line_id) {
  if (parent == PendingAnchor::NO_PARENT) return compiler.module.arena.copy_string(line_id);
  if (const std::optional<std::size_t> position = pending_position(compiler, parent)) {
    std::size_t name_position = 0;
    if (compiler.pending_anchors[*position].written != PendingAnchor::UNNAMED) {
      name_position = name_position_of(compiler, *position);
    }
    BH_TRY(make_anchor(compiler, *position, name_position));
  }
  const auto* enclosing = constant_object<vm::AnchorObject>(compiler, parent);
  if (enclosing == nullptr) return fail(Error::NotInitialized);
  const std::string dotted = join_dotted_path(enclosing->name(), line_id);
  return compiler.module.arena.copy_string_after(enclosing->name(), dotted);
}

// Makes the anchor of the record at `position`; `name_position` is where its name is in
// `global_names` (unless it has none there).
Status make_anchor(Compiler& compiler, std::size_t position, std::size_t name_position) {
  const PendingAnchor& pending = compiler.pending_anchors[position];
  const AnchorFileRun& run = file_run_of(compiler, position);
  const bool unnamed = pending.written == PendingAnchor::UNNAMED;
  const bool written = pending.written != 0 && !unnamed;
  lang::LineIdWord word;
  if (written) {
    word.written = &run.written_ids[pending.written - 1].id;
  } else {
    word.seed = run.line_id_seed + pending.start;
  }
  const io::LineId line_id = lang::line_id_of(word, written);
  std::string_view name;
  if (unnamed) {
    BH_TRY_ASSIGN(name, unnamed_anchor_name(compiler, pending.parent, line_id.text()));
  } else {
    name = compiler.global_names.name_at(name_position);
  }
  const vm::ObjectId id = vm::ObjectId::from_text(line_id.text());
  BH_TRY_ASSIGN(vm::AnchorObject * anchor, compiler.program.objects.make<vm::AnchorObject>(id));
  anchor->set_name(name);
  anchor->visit_global = static_cast<std::uint32_t>(position);
  anchor->parent = pending.parent == PendingAnchor::NO_PARENT ? vm::AnchorObject::NO_PARENT : pending.parent;
  anchor->entry = pending_entry(compiler, position);
  compiler.program.constants[pending_anchor_constant(compiler, position)] = vm::Value::from_object(anchor);
  return {};
}

}  // namespace

std::uint32_t pending_anchor_constant(const Compiler& compiler, std::size_t position) noexcept {
  const std::vector<AnchorConstantRun>& runs = compiler.anchor_constant_runs;
  const auto after = std::upper_bound(runs.begin(), runs.end(), position,
                                      [](std::size_t wanted, const AnchorConstantRun& run) { return wanted < run.first; });
  const AnchorConstantRun& run = *(after - 1);
  return run.constant + static_cast<std::uint32_t>(position - run.first);
}

bool is_anchor_constant(const Compiler& compiler, std::uint32_t index) noexcept {
  return constant_object<vm::AnchorObject>(compiler, index) != nullptr || pending_position(compiler, index).has_value();
}

std::optional<std::uint32_t> anchor_visit_global(const Compiler& compiler, std::uint32_t index) noexcept {
  if (const auto* anchor = constant_object<vm::AnchorObject>(compiler, index)) return anchor->visit_global;
  if (const std::optional<std::size_t> position = pending_position(compiler, index)) {
    return static_cast<std::uint32_t>(*position);
  }
  return std::nullopt;
}

std::uint32_t* anchor_entry(Compiler& compiler, std::uint32_t index) noexcept {
  if (auto* anchor = constant_object<vm::AnchorObject>(compiler, index)) return &anchor->entry;
  // The records never move once the declaration pass is done.
  const std::optional<std::size_t> position = pending_position(compiler, index, compiler.next_element_record);
  if (!position) return nullptr;
  compiler.next_element_record = *position + 1;
  // Reserved for every record after the declaration pass: growing never moves them.
  std::vector<std::uint32_t>& entries = compiler.anchor_entries;
  if (*position >= entries.capacity()) return nullptr;
  if (*position >= entries.size()) entries.resize(*position + 1, 0);
  return &entries[*position];
}

Result<vm::Value> constant_value(Compiler& compiler, std::uint32_t index) {
  if (const std::optional<std::size_t> position = pending_position(compiler, index)) {
    const PendingAnchor& pending = compiler.pending_anchors[*position];
    const bool unnamed = pending.written == PendingAnchor::UNNAMED;
    BH_TRY(make_anchor(compiler, *position, unnamed ? 0 : name_position_of(compiler, *position)));
  }
  return constant_at(compiler, index);
}

Status make_pending_anchors(Compiler& compiler) {
  // The records are read once more, in order, while their objects take more room than
  // they do: the pages passed go as the objects are made, 64 KB at a time (each hand-back
  // flushes the address translations, which costs more than the pages are worth when done
  // every few of them; what has not gone when the last object is made is held at the
  // compilation's peak, up to a stride of records and of names).
  constexpr std::size_t DISCARD_STRIDE = std::size_t{64} * 1024 / sizeof(PendingAnchor);
  // The names the anchors view are in the module; those of the table that point to them
  // go the same way, once the index is gone.
  auto& pending = compiler.pending_anchors;
  std::size_t name_position = 0;
  std::size_t names_discarded = 0;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (compiler.program.constants[pending_anchor_constant(compiler, i)].is_void()) {
      // The names went in in the order of the records, with a few others between them.
      if (pending[i].written != PendingAnchor::UNNAMED) name_position = name_position_of(compiler, i, name_position);
      BH_TRY(make_anchor(compiler, i, name_position));
    }
    if ((i + 1) % DISCARD_STRIDE == 0) {
      discard_passed(pending, i + 1 - DISCARD_STRIDE, i + 1);
      if (compiler.global_names.index_dropped()) {
        compiler.global_names.discard_names_before(names_discarded, name_position);
        names_discarded = name_position;
      }
    }
  }
  return {};
}

bool is_unnamed_element(const lang::Stmt& statement) noexcept {
  if (statement.kind() == lang::StmtKind::fork) {
    const lang::ForkStmt fork = statement.fork();
    return fork.name().empty() && !fork.has_line_id();
  }
  if (statement.kind() == lang::StmtKind::choice) {
    const lang::ChoiceStmt choice = statement.choice();
    return choice.name().empty() && !choice.has_line_id();
  }
  return false;
}

std::optional<std::uint32_t> find_unnamed_anchor(Compiler& compiler, const lang::Stmt& statement) noexcept {
  const auto& pending = compiler.pending_anchors;
  const std::uint16_t file_index = statement.tree().file_index;
  const std::uint32_t start = statement.start();
  auto matches = [&](std::size_t position) {
    return pending[position].written == PendingAnchor::UNNAMED && pending[position].start == start;
  };
  const std::size_t expected = compiler.next_element_record;
  if (expected < pending.size() && matches(expected) && file_run_of(compiler, expected).file_index == file_index) {
    return pending_anchor_constant(compiler, expected);
  }
  // The records of one run were declared in the order of their statements in its file.
  const std::vector<AnchorFileRun>& runs = compiler.anchor_file_runs;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (runs[r].file_index != file_index) continue;
    const auto first = pending.begin() + static_cast<std::ptrdiff_t>(runs[r].first);
    const auto last = r + 1 < runs.size() ? pending.begin() + static_cast<std::ptrdiff_t>(runs[r + 1].first) : pending.end();
    const auto found = std::lower_bound(first, last, start,
                                        [](const PendingAnchor& anchor, std::uint32_t wanted) { return anchor.start < wanted; });
    const auto position = static_cast<std::size_t>(found - pending.begin());
    if (found != last && matches(position)) return pending_anchor_constant(compiler, position);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> find_divert_target(const Compiler& compiler, std::span<const std::string_view> path) {
  if (path.empty()) return std::nullopt;
  std::optional<std::uint32_t> index =
      path.size() == 1 ? resolve_constant_name(compiler, path[0]) : resolve_constant_name(compiler, join_path(path));
  if (!index || !is_anchor_constant(compiler, *index)) return std::nullopt;
  return index;
}

// ---------------------------------------------------------------------------------------
// Variables

Symbol* find_symbol(Scope& scope, std::string_view name) {
  if (Symbol* symbol = scope.find(name)) return symbol;
  if (scope.parent == nullptr) return nullptr;
  Symbol* found = find_symbol(*scope.parent, name);
  if (found == nullptr || found->scope_kind == ScopeKind::global || scope.kind != ScopeKind::function) return found;

  // A local of an enclosing function: this function reaches it through a copy of its own
  // that takes no slot here and keeps the declared local's slot.
  found->captured = true;
  auto declared = declare_symbol(scope, found->name, found->is_mutable);
  if (!declared.ok()) return found;
  Symbol* copy = declared.value();
  --scope.count;
  copy->slot = found->slot;
  copy->static_type = found->static_type;
  copy->scope_kind = ScopeKind::upvalue;
  return copy;
}

std::uint32_t upvalue_depth(const Compiler& compiler, std::string_view name) noexcept {
  std::uint32_t depth = 0;
  for (const Scope* scope = compiler.scope; scope != nullptr; scope = scope->parent) {
    if (scope->kind == ScopeKind::function) ++depth;
    if (scope->find(name) != nullptr) break;
  }
  return depth;
}

namespace {

// The variable read, or else the read of the constant `constant` found for the name.
Status emit_variable_or_constant(Compiler& compiler, std::string_view name, std::optional<std::uint32_t> constant,
                                 const lang::Token& token) {
  if (Symbol* symbol = find_symbol(*compiler.scope, name)) {
    switch (symbol->scope_kind) {
      case ScopeKind::global:
        emit_global_access(compiler, vm::OpCode::OP_GET_GLOBAL, symbol->slot, token);
        return {};
      case ScopeKind::upvalue: return emit_upvalue_access(compiler, vm::OpCode::OP_GET_UPVALUE, *symbol, token);
      default: return emit_local_access(compiler, vm::OpCode::OP_GET_LOCAL, *symbol, token);
    }
  }
  if (constant) {
    emit_op_u32(compiler, vm::OpCode::OP_CONSTANT, *constant, token);
    return {};
  }
  return report_error(compiler, token, "Unknown name '" + std::string(name) + "'", std::nullopt, std::nullopt,
                      suggest_variable_name(compiler, name), Error::SymbolNotFound);
}

}  // namespace

Status emit_load_variable(Compiler& compiler, std::string_view name, const lang::Token& token) {
  return emit_variable_or_constant(compiler, name, resolve_constant_name(compiler, name), token);
}

// Nothing between the anchor test and the constant read changes the constants, so the
// name is resolved once for both.
Status emit_read_identifier(Compiler& compiler, std::string_view name, const lang::Token& token) {
  std::optional<std::uint32_t> constant = resolve_constant_name(compiler, name);
  if (constant) {
    if (const std::optional<std::uint32_t> counter = anchor_visit_global(compiler, *constant)) {
      emit_global_access(compiler, vm::OpCode::OP_GET_GLOBAL, *counter, token);
      return {};
    }
  }
  return emit_variable_or_constant(compiler, name, constant, token);
}

Status emit_store_variable(Compiler& compiler, std::string_view name, Symbol* symbol, const lang::Token& token,
                           bool declaration) {
  if (resolve_constant_name(compiler, name)) {
    return report_error(compiler, token, "Cannot assign to constant '" + std::string(name) + "'");
  }
  if (symbol == nullptr) {
    return report_error(compiler, token, "Unknown name '" + std::string(name) + "'", std::nullopt, std::nullopt,
                        suggest_variable_name(compiler, name), Error::SymbolNotFound);
  }
  if (!declaration && !symbol->is_mutable) {
    return report_error(compiler, token, "Cannot assign to constant variable '" + std::string(name) + "'");
  }
  switch (symbol->scope_kind) {
    case ScopeKind::global:
      emit_global_access(compiler, declaration ? vm::OpCode::OP_DECL_GLOBAL : vm::OpCode::OP_SET_GLOBAL, symbol->slot,
                         token);
      return {};
    case ScopeKind::upvalue: return emit_upvalue_access(compiler, vm::OpCode::OP_SET_UPVALUE, *symbol, token);
    default: return emit_local_access(compiler, vm::OpCode::OP_SET_LOCAL, *symbol, token);
  }
}

// ---------------------------------------------------------------------------------------
// Suggestions and notes

std::optional<std::string> suggest_similar(std::span<const std::string_view> candidates, std::string_view name) {
  std::optional<std::string> similar = io::find_similar_name(name, candidates);
  if (!similar) return std::nullopt;
  return io::format_did_you_mean(*similar);
}

namespace {

// The names of the global slots in slot order: the global scope's symbols, and the visit
// counters of dotted names, which take a slot without a symbol.
void append_global_slot_names(const Compiler& compiler, std::vector<std::string_view>& names) {
  const Scope& globals = *compiler.global_scope;
  std::vector<std::string_view> by_slot(globals.count);
  for (std::size_t i = 0; i < globals.symbol_count(); ++i) {
    const Symbol& symbol = globals.symbol(i);
    if (symbol.slot < by_slot.size()) by_slot[symbol.slot] = symbol.name;
  }
  std::size_t name_position = 0;
  const auto& pending = compiler.pending_anchors;
  for (std::size_t slot = 0; slot < pending.size(); ++slot) {
    // An element named by its parse's ID has no name a source could spell.
    if (pending[slot].written == PendingAnchor::UNNAMED) continue;
    name_position = name_position_of(compiler, slot, name_position);
    if (slot < by_slot.size()) by_slot[slot] = compiler.global_names.name_at(name_position);
  }
  for (std::string_view name : by_slot) {
    if (!name.empty()) names.push_back(name);
  }
}

}  // namespace

std::optional<std::string> suggest_variable_name(const Compiler& compiler, std::string_view name) {
  std::vector<std::string_view> candidates;
  for (const Scope* scope = compiler.scope; scope != nullptr; scope = scope->parent) {
    if (scope == compiler.global_scope) {
      append_global_slot_names(compiler, candidates);
      continue;
    }
    for (std::size_t i = 0; i < scope->symbol_count(); ++i) candidates.push_back(scope->symbol(i).name);
  }
  compiler.global_names.for_each([&](std::string_view key, std::uint32_t) {
    if (key.find('.') == std::string_view::npos) candidates.push_back(key);
  });
  return suggest_similar(candidates, name);
}

std::optional<std::string> suggest_anchor(const Compiler& compiler, std::string_view name) {
  std::vector<std::string_view> candidates;
  compiler.global_names.for_each([&](std::string_view key, std::uint32_t index) {
    if (is_anchor_constant(compiler, index)) candidates.push_back(key);
  });
  return suggest_similar(candidates, name);
}

namespace {

// Where the statement that declared the constant begins, when a statement did: the places
// of functions, classes and enums are kept, an anchor's is read from its record and its
// file's tree (which a second declaration is met beside, in the declaration pass).
std::optional<Compiler::DeclarationPlace> declaration_place(const Compiler& compiler, std::uint32_t index) {
  const auto& places = compiler.declaration_places;
  const auto place = std::lower_bound(places.begin(), places.end(), index,
                                      [](const Compiler::DeclarationPlace& p, std::uint32_t wanted) { return p.constant < wanted; });
  if (place != places.end() && place->constant == index) return *place;
  const std::optional<std::size_t> position = record_of_constant(compiler, index);
  if (!position) return std::nullopt;
  const PendingAnchor* found = &compiler.pending_anchors[*position];
  const AnchorFileRun& run = file_run_of(compiler, *position);
  if (run.file_index >= compiler.module.files.size()) return Compiler::DeclarationPlace{index, 0, run.file_index};
  const lang::SyntaxTree* tree = compiler.module.files[run.file_index]->tree;
  if (tree == nullptr) return std::nullopt;
  return Compiler::DeclarationPlace{index, tree->line_of(found->start), run.file_index};
}

}  // namespace

std::optional<std::string> format_previous_declaration(const Compiler& compiler, std::string_view name) {
  std::optional<std::uint32_t> index = lookup_constant_index(compiler, name);
  if (!index) return std::nullopt;
  const std::optional<Compiler::DeclarationPlace> place = declaration_place(compiler, *index);
  if (!place) return std::nullopt;
  std::string_view file = "?";
  if (place->file_index < compiler.module.files.size()) {
    file = lang::source_base_name(compiler.module.files[place->file_index]->path);
  }
  return fmt::format("previous declaration at {}:{}", file, place->line);
}

}  // namespace bh::compiler
