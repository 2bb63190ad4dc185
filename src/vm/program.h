#pragma once
// The compiled program: the only thing that passes from the compiler to the story
// machine. It holds the top-level code, the constant table, the global-name table and the
// per-file line tables, and it owns every compile-time object its constants refer to (in
// `objects`: functions, classes, enums, anchors, builtins, string and collection
// constants). Freeing the program frees each of those exactly once, however many
// constants, class defaults or methods share one.
//
// Where this lives: the compiler (library bh_compiler) builds programs and depends on this
// library for values, objects and the instruction table; the machine runs them. Keeping
// the format here, with the values, makes the link graph compiler -> vm, never the other
// way round. The compiler-only side of byte code (chunks being emitted and folding their
// per-byte positions into line tables) is in compiler/chunk.h.
//
// Lifetimes: interned `const_string` constants, borrowed string constants, the names of
// anchors and of globals, the names of extern functions and the written line IDs of lines
// point into texts of the module that was compiled, so the module must outlive the
// program; a Vm refers to the program's code, constants and line tables, so the program
// must outlive the Vm.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/line_id.h"
#include "vm/heap.h"
#include "vm/line_table.h"
#include "vm/near_numbers.h"
#include "vm/object.h"
#include "vm/value.h"

namespace bh::vm {

// One name declared in the global scope; entry i describes global slot i. Visit counters
// come first (their names are the full dotted names of their boughs, forks and choices),
// then the top-level `var` and `const` globals in compilation order.
//
// A story has a visit counter for every bough, fork and choice, so an entry is one word:
// the slot is the entry's index, a counter refers to its anchor for its name and line ID
// instead of copying them, and any other global refers to its name's view, which the
// program keeps in `variable_names`. What the entry is sits in the word's low bits, which
// the alignment of both kinds of target leaves free.
class GlobalName {
 public:
  GlobalName() noexcept : GlobalName(variable(EMPTY, false)) {}
  // A `var` or `const` global. `name` stays where it is for as long as the program lives
  // and views a text of the compiled module or a static text.
  static GlobalName variable(const std::string_view& name, bool is_mutable) noexcept {
    return GlobalName(&name, is_mutable ? Kind::mutable_variable : Kind::variable);
  }
  // The visit counter of `anchor`, a constant of the same program. A save names the
  // counter by the anchor's line ID when `saved_by_id` (the ID was written in the source),
  // otherwise by its name.
  static GlobalName counter(const AnchorObject& anchor, bool saved_by_id) noexcept {
    return GlobalName(&anchor, saved_by_id ? Kind::counter_by_id : Kind::counter);
  }

  std::string_view name() const noexcept { return is_counter() ? anchor()->name() : *name_view(); }
  // The declaration's line ID for a visit counter saved by it, zero otherwise.
  ObjectId id() const noexcept { return kind() == Kind::counter_by_id ? anchor()->id : ObjectId::zero(); }
  bool is_mutable() const noexcept { return kind() == Kind::mutable_variable; }

 private:
  enum class Kind : std::uintptr_t { variable, mutable_variable, counter, counter_by_id };
  static constexpr std::uintptr_t KIND_BITS = 3;
  static_assert(alignof(std::string_view) > KIND_BITS && alignof(AnchorObject) > KIND_BITS);
  static constexpr std::string_view EMPTY{};

  GlobalName(const void* target, Kind kind) noexcept
      : m_word(reinterpret_cast<std::uintptr_t>(target) | static_cast<std::uintptr_t>(kind)) {}
  Kind kind() const noexcept { return static_cast<Kind>(m_word & KIND_BITS); }
  bool is_counter() const noexcept { return kind() == Kind::counter || kind() == Kind::counter_by_id; }
  const AnchorObject* anchor() const noexcept { return reinterpret_cast<const AnchorObject*>(m_word & ~KIND_BITS); }
  const std::string_view* name_view() const noexcept {
    return reinterpret_cast<const std::string_view*>(m_word & ~KIND_BITS);
  }

  std::uintptr_t m_word;
};
static_assert(sizeof(GlobalName) == sizeof(void*));

// The name of every global slot. The visit counters come first, one for every bough, fork
// and choice, and a story has tens of thousands of them: a counter's name is read from
// its anchor, found through the runs of consecutive constants that hold the anchors of
// consecutive slots, so a counter costs a bit (whether a save names it by its ID) instead
// of a word. Every other global keeps its word.
class GlobalNames {
 public:
  // Slots first_slot .. first_slot + count - 1 count the visits of the anchors in the
  // constants from first_constant on, one after the other.
  struct CounterRun {
    std::uint32_t first_slot = 0;
    std::uint32_t first_constant = 0;
    std::uint32_t count = 0;
  };

  std::size_t size() const noexcept { return m_counter_count + m_others.size(); }
  bool empty() const noexcept { return size() == 0; }
  // Precondition: `slot` < size().
  GlobalName operator[](std::size_t slot) const noexcept {
    if (slot >= m_counter_count) return m_others[slot - m_counter_count];
    return counter(slot);
  }
  GlobalName back() const noexcept { return (*this)[size() - 1]; }

  // A slot after the others.
  void push_back(const GlobalName& name) { m_others.push_back(name); }
  // The names of slots `counter_count()` .. `count` - 1, empty until `set`.
  void assign_others(std::size_t count) { m_others.assign(count - m_counter_count, GlobalName{}); }
  // Precondition: counter_count() <= `slot` < size().
  void set(std::size_t slot, const GlobalName& name) noexcept { m_others[slot - m_counter_count] = name; }
  std::size_t counter_count() const noexcept { return m_counter_count; }

  // Makes slots 0 .. `count` - 1 counters, when `runs` (in any order) cover exactly those
  // slots with anchors of `constants`, whose room never moves again; `by_id[slot]` says
  // the counter is saved by its anchor's ID. False, changing nothing, when they do not.
  bool set_counters(std::vector<CounterRun>&& runs, std::size_t count, std::vector<bool>&& by_id,
                    const Value* constants) {
    std::sort(runs.begin(), runs.end(),
              [](const CounterRun& a, const CounterRun& b) { return a.first_slot < b.first_slot; });
    std::size_t covered = 0;
    for (const CounterRun& run : runs) {
      if (run.first_slot != covered) return false;
      covered += run.count;
    }
    if (covered != count || !m_others.empty()) return false;
    m_runs = std::move(runs);
    m_by_id = std::move(by_id);
    m_constants = constants;
    m_counter_count = count;
    return true;
  }

 private:
  GlobalName counter(std::size_t slot) const noexcept {
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), slot,
                                        [](std::size_t wanted, const CounterRun& run) { return wanted < run.first_slot; });
    const CounterRun& run = *(after - 1);
    const Value constant = m_constants[run.first_constant + (slot - run.first_slot)];
    const bool by_id = slot < m_by_id.size() && m_by_id[slot];
    return GlobalName::counter(*static_cast<const AnchorObject*>(constant.as_object()), by_id);
  }

  std::size_t m_counter_count = 0;
  std::vector<CounterRun> m_runs;  // by slot
  std::vector<bool> m_by_id;
  const Value* m_constants = nullptr;  // the program's constants
  std::vector<GlobalName> m_others;    // from slot m_counter_count on
};

// The first constants are the 13 builtin function objects, in this order.
inline constexpr std::size_t BUILTIN_CONSTANT_COUNT = 13;

// The lines of one syntax tree (a file, or a function body parsed on its own) that follow
// one another in a program's line table, from `first_line` on. The ID of such a line that viewed its text is made from `seed` plus its
// entry in `line_id_places` (where its statement begins in the file), or when the ID was
// written in the source it is the file's written ID at that place: the written IDs lie
// `written_stride` bytes apart in the module's text from `written_ids` on.
struct LineIdRun {
  std::uint32_t first_line = 0;
  std::uint32_t file_index = 0;
  std::uint64_t seed = 0;
  const std::byte* written_ids = nullptr;
  std::size_t written_stride = 0;
};

struct CompiledProgram {
  // Declared first so it is destroyed last: everything below may point into it.
  Heap objects{ObjectFamily::compile_time};
  // Local slots the main frame needs: the largest slot count of any block scope closed
  // while the top-level code was compiled.
  std::uint64_t main_slot_count = 0;
  // A constant's position is its index operand. Filled by the compiler and never grown
  // after: `global_names` reads the counters' anchors where they lie.
  std::vector<Value> constants;
  GlobalNames global_names;
  // The names of the globals that are not visit counters, which their `global_names`
  // entries refer to: filled once, at its full size, so no view moves.
  std::vector<std::string_view> variable_names;
  std::vector<std::uint8_t> code;
  std::vector<LineTable> line_tables;
  // The dialogue lines and choices, in the order the compiler met them: an OP_LOC names
  // its line by its position here, not its text's constant, so lines with the same text
  // share one constant (a story of short lines says "yes" and "the river" thousands of
  // times) and each still keeps its own ID. `line_texts` holds each line's text constant.
  // A text without escapes is a `const_string` (a view of the module's text), whose line
  // ID is kept in 4 bytes and a bit: its place in `line_id_places`, whether it was written
  // in `line_id_written`, and its file's run in `line_id_runs`. A text that needed
  // unescaping is an owned string object of its own, which carries its ID itself (its
  // entries here are unused).
  // Both are kept in about two bytes a line (NearNumbers).
  NearNumbers line_texts;
  NearNumbers line_id_places;
  std::vector<bool> line_id_written;
  std::vector<LineIdRun> line_id_runs;  // by increasing first line
};

// The constant index of line `line`'s text, if the program has that line.
inline std::optional<std::uint32_t> line_text_constant(const CompiledProgram& program, std::uint32_t line) noexcept {
  if (line >= program.line_texts.size() || program.line_texts[line] >= program.constants.size()) return std::nullopt;
  return program.line_texts[line];
}

// The line ID of line `line`: its text object's, or the one kept beside a viewed text;
// none when the program has no such line.
inline std::optional<ObjectId> line_id_of_line(const CompiledProgram& program, std::uint32_t line) noexcept {
  const std::optional<std::uint32_t> constant = line_text_constant(program, line);
  if (!constant) return std::nullopt;
  const Value text = program.constants[*constant];
  if (const auto* object = text.object_as<StringObject>()) return object->id;
  if (line >= program.line_id_places.size() || line >= program.line_id_written.size()) return std::nullopt;
  const auto after = std::upper_bound(program.line_id_runs.begin(), program.line_id_runs.end(), line,
                                      [](std::uint32_t wanted, const LineIdRun& run) { return wanted < run.first_line; });
  if (after == program.line_id_runs.begin()) return std::nullopt;
  const LineIdRun& run = *(after - 1);
  const std::uint32_t place = program.line_id_places[line];
  if (!program.line_id_written[line]) return ObjectId::from_text(io::line_id_from_seed(run.seed + place).text());
  if (run.written_ids == nullptr) return std::nullopt;
  const auto* written = reinterpret_cast<const io::LineId*>(run.written_ids + std::size_t{place} * run.written_stride);
  return ObjectId::from_text(written->text());
}

}  // namespace bh::vm
