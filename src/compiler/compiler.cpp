#include "compiler/compiler.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <new>
#include <utility>

#include "compiler/codegen.h"

namespace bh::compiler {

namespace {

StaticTypeInfo typed(StaticType type, std::string_view class_name = {}) noexcept {
  StaticTypeInfo info;
  info.type = type;
  info.class_name = class_name;
  return info;
}

}  // namespace

StaticTypeInfo static_type_of(const lang::Expr& expression) noexcept {
  switch (expression.kind()) {
    case lang::ExprKind::boolean_literal: return typed(StaticType::bool_);
    case lang::ExprKind::number_literal: return typed(StaticType::number);
    case lang::ExprKind::string_literal: return typed(StaticType::string);
    case lang::ExprKind::instance: return typed(StaticType::instance, expression.instance().class_name());
    case lang::ExprKind::list_literal: return typed(StaticType::list);
    case lang::ExprKind::set_literal: return typed(StaticType::set);
    case lang::ExprKind::map_literal: return typed(StaticType::map);
    case lang::ExprKind::nil: return typed(StaticType::nil);
    default: return {};
  }
}

namespace {

// The bits of a name: three in one word, so an insert or a question touches one cache
// line, where bits spread over the whole filter would each miss the cache in a filter of
// a large story's size. The low half of the hash picks the word, the high half the bits.
struct FilterBits {
  std::size_t word;
  std::uint64_t mask;
};

FilterBits filter_bits(std::string_view name, std::size_t word_count) noexcept {
  const std::uint64_t hash = io::wyhash(name);
  const std::uint64_t mask = (std::uint64_t{1} << ((hash >> 32) & 63)) | (std::uint64_t{1} << ((hash >> 38) & 63)) |
                             (std::uint64_t{1} << ((hash >> 44) & 63));
  return FilterBits{static_cast<std::size_t>(hash) & (word_count - 1), mask};
}

}  // namespace

void NameFilter::reserve(std::size_t names) {
  // Sixteen bits per name keep false answers below one in a hundred.
  std::size_t words = 64;
  while (words * 64 < names * 16 && words < (std::size_t{1} << 26)) words *= 2;
  if (m_words.empty()) m_words.assign(words, 0);
}

void NameFilter::insert(std::string_view name) {
  if (m_words.empty()) reserve(0);
  const FilterBits bits = filter_bits(name, m_words.size());
  m_words[bits.word] |= bits.mask;
}

bool NameFilter::may_contain(std::string_view name) const noexcept {
  if (m_words.empty()) return false;
  const FilterBits bits = filter_bits(name, m_words.size());
  return (m_words[bits.word] & bits.mask) == bits.mask;
}

namespace {

// Scopes with at most this many symbols are searched in order, without an index.
constexpr std::size_t SCANNED_SYMBOLS = 8;
// The symbols of a scope's first block; every further block holds twice its predecessor's.
constexpr std::size_t FIRST_BLOCK = 4;

// The block of the symbol at `position`, and its place in that block.
std::pair<std::size_t, std::size_t> block_of(std::size_t position) noexcept {
  const std::size_t block = static_cast<std::size_t>(std::bit_width(position / FIRST_BLOCK + 1)) - 1;
  return {block, position - FIRST_BLOCK * ((std::size_t{1} << block) - 1)};
}

}  // namespace

Symbol& Scope::symbol(std::size_t position) const noexcept {
  const auto [block, offset] = block_of(position);
  return *std::launder(reinterpret_cast<Symbol*>(m_blocks[block].get()) + offset);
}

Symbol* Scope::find(std::string_view name) const noexcept {
  if (Symbol* found = find_symbol_here(name)) return found;
  if (m_counter_slot == nullptr) return nullptr;
  const std::optional<std::uint32_t> slot = m_counter_slot(m_counter_context, name);
  if (!slot) return nullptr;
  m_counter = Symbol{};
  m_counter.name = name;
  m_counter.slot = *slot;
  m_counter.scope_kind = ScopeKind::global;
  return &m_counter;
}

Symbol* Scope::find_symbol_here(std::string_view name) const noexcept {
  if (m_slots.empty()) {
    for (std::size_t position = 0; position < m_count; ++position) {
      if (Symbol& found = symbol(position); found.name == name) return &found;
    }
    return nullptr;
  }
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t slot = io::wyhash(name) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = m_slots[slot];
    if (entry == 0) return nullptr;
    if (Symbol& found = symbol(entry - 1); found.name == name) return &found;
  }
}

void Scope::index_last() {
  if (m_count <= SCANNED_SYMBOLS) return;
  auto place = [this](std::size_t position) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = io::wyhash(symbol(position).name) & mask;
    while (m_slots[slot] != 0) slot = (slot + 1) & mask;
    m_slots[slot] = static_cast<std::uint32_t>(position + 1);
  };
  if (m_count * 2 > m_slots.size()) {
    std::vector<std::uint32_t> spread(m_slots.empty() ? SCANNED_SYMBOLS * 4 : m_slots.size() * 2, 0);
    m_slots.swap(spread);
    for (std::size_t position = 0; position < m_count; ++position) place(position);
    return;
  }
  place(m_count - 1);
}

namespace {

// Only a name without a dot can be met as a variable's name (an identifier has none), so
// only the counter of an element declared under such a name reads as a variable.
std::optional<std::uint32_t> top_level_counter_slot(const void* context, std::string_view name) noexcept {
  const auto& compiler = *static_cast<const Compiler*>(context);
  if (name.find('.') != std::string_view::npos) return std::nullopt;
  const std::optional<std::uint32_t> constant = compiler.global_names.find(name);
  if (!constant) return std::nullopt;
  return anchor_visit_global(compiler, *constant);
}

}  // namespace

void push_scope(Compiler& compiler, ScopeKind kind) {
  Scope* parent = compiler.scope;
  // Blocks continue their frame's numbering; the globals are no frame's locals, so a block
  // directly under the global scope starts at 0 like a function.
  std::uint32_t first_slot = 0;
  if (kind == ScopeKind::block && parent != nullptr && parent->kind != ScopeKind::global) first_slot = parent->count;
  compiler.m_scopes.reserve(compiler.m_scopes.size() + 1);
  // Room for every scope on the stack to be kept when it is popped, so the pop cannot fail.
  compiler.m_spare_scopes.reserve(compiler.m_scopes.size() + compiler.m_spare_scopes.size() + 1);
  if (compiler.m_spare_scopes.empty()) {
    compiler.m_scopes.push_back(std::make_unique<Scope>(parent, kind, first_slot));
  } else {
    compiler.m_scopes.push_back(std::move(compiler.m_spare_scopes.back()));
    compiler.m_spare_scopes.pop_back();
    compiler.m_scopes.back()->reuse(parent, kind, first_slot);
  }
  compiler.scope = compiler.m_scopes.back().get();
  if (kind == ScopeKind::global && compiler.global_scope == nullptr) {
    compiler.global_scope = compiler.scope;
    compiler.global_scope->find_counters_with(top_level_counter_slot, &compiler);
  }
}

Status pop_scope(Compiler& compiler) {
  Scope* popped = compiler.scope;
  if (popped == nullptr || popped->parent == nullptr) return fail(Error::OutOfScope);
  Scope* parent = popped->parent;
  std::uint64_t used = popped->count;
  if (popped->kind != ScopeKind::block) used += parent->count;
  if (used > compiler.slot_high_water) compiler.slot_high_water = used;
  compiler.scope = parent;
  // Kept for the next push; the push made the room.
  compiler.m_spare_scopes.push_back(std::move(compiler.m_scopes.back()));
  compiler.m_scopes.pop_back();
  return {};
}

Result<Symbol*> declare_symbol(Scope& scope, std::string_view name, bool is_mutable) {
  if (scope.find(name) != nullptr) return fail(Error::SymbolAlreadyDeclared);
  const auto [block, offset] = block_of(scope.m_count);
  if (block == scope.m_blocks.size()) {
    scope.m_blocks.reserve(block + 1);
    scope.m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(sizeof(Symbol) * (FIRST_BLOCK << block)));
  }
  Symbol& symbol = *new (reinterpret_cast<Symbol*>(scope.m_blocks[block].get()) + offset) Symbol();
  symbol.name = name;
  symbol.slot = scope.count;
  symbol.scope_kind = scope.kind;
  symbol.is_mutable = is_mutable;
  ++scope.m_count;
  // An index that cannot grow takes the symbol back out, so the scope stays as it was.
  struct TakeBack {
    std::size_t& count;
    bool kept = false;
    ~TakeBack() {
      if (!kept) --count;
    }
  } take_back{scope.m_count};
  scope.index_last();
  take_back.kept = true;
  ++scope.count;
  return &symbol;
}

Symbol* find_in_enclosing_scopes(const Scope& scope, std::string_view name) noexcept {
  for (const Scope* outer = scope.parent; outer != nullptr; outer = outer->parent) {
    if (Symbol* symbol = outer->find(name)) return symbol;
  }
  return nullptr;
}

std::string qualify_name(const Compiler& compiler, std::string_view name) {
  std::size_t length = name.size();
  for (std::string_view part : compiler.bough_path) length += part.size() + 1;
  std::string qualified;
  qualified.reserve(length);
  for (std::string_view part : compiler.bough_path) {
    qualified += part;
    qualified += '.';
  }
  qualified += name;
  return qualified;
}

Status report(Compiler& compiler, Report entry, Error code) {
  lang::Diagnostic diagnostic;
  diagnostic.path = compiler.current_file != nullptr ? compiler.current_file->path : std::string_view{};
  diagnostic.message = std::move(entry.message);
  diagnostic.token = entry.token;
  diagnostic.other_token = entry.other_token;
  diagnostic.note = std::move(entry.note);
  diagnostic.help = std::move(entry.help);
  diagnostic.severity = entry.severity;
  BH_TRY(lang::add_diagnostic(compiler.module, std::move(diagnostic)));
  if (entry.severity == lang::Severity::error) return fail(code);
  return {};
}

Status warn_shadowing(Compiler& compiler, const lang::Token& statement_token, std::string_view name,
                      const lang::Token& name_token) {
  return report(compiler, Report{lang::Severity::warning,
                                 "'" + std::string(name) + "' hides a variable from an outer scope",
                                 statement_token, name_token, std::nullopt, std::nullopt});
}

Status report_already_declared(Compiler& compiler, const lang::Token& statement_token, std::string_view name,
                               const lang::Token& name_token) {
  return report(compiler, Report{lang::Severity::error, "'" + std::string(name) + "' is already declared in this scope",
                                 statement_token, name_token, std::nullopt, std::nullopt});
}

}  // namespace bh::compiler
