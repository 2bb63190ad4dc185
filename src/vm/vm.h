#pragma once
// The story machine: the interpreter state of one running story. One Vm runs one compiled
// program for one host. The host builds it with `vm_init`, picks the starting bough with
// `vm_start`, calls `run` again and again, receives lines and choice sets through its
// VmListener, takes choices with `take_choice`, and frees everything by destroying the Vm.
//
// Host protocol:
//   1. vm_init; optionally set `snapshot_limit` (the story panel uses 32) and load a save;
//      then vm_start (BoughNotFound leaves the message in `error_message`).
//   2. While `running`: call run. An error return stops the story; the message, hint and
//      trace are in the error record and `running` is false.
//   3. on_dialogue: copy what is needed; `run` returns right after the callback with
//      `waiting` set; call `continue_after_line` (or clear `waiting`) and run again.
//   4. on_choices: `waiting` stays set; `take_choice(i)` moves the top frame to choice i and
//      clears `waiting`; run again.
//   5. `resend_choices`: the next run only hands the current choice set to on_choices again
//      (after a restored snapshot).
//
// Everything runs on the host's thread; nothing here locks. The Vm refers to the program's
// code, constants and line tables without owning them: the program outlives the Vm.
//
// Bounds: the value stack holds 4096 values, at most 255 calls and 255 open iterators are
// nested. Every read of an operand, a constant, a global, a local or a captured variable is
// checked, and a failed check is a runtime error, never a stray read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "io/hash.h"
#include "io/io.h"
#include "io/random.h"
#include "io/result.h"
#include "vm/heap.h"
#include "vm/object.h"
#include "vm/program.h"
#include "vm/shared_run.h"
#include "vm/value.h"

namespace bh::vm {

inline constexpr std::size_t STACK_CAPACITY = 4096;
inline constexpr std::size_t FRAME_CAPACITY = 255;
inline constexpr std::size_t ITERATOR_CAPACITY = 255;
// The live-heap limit a host gets unless it sets another.
inline constexpr std::uint64_t DEFAULT_HEAP_LIMIT = 1ull << 30;

class Vm;

// What a host allows the stories it runs. `vm_init` takes them; `Vm::set_limits` changes
// them (a change of the budget applies from the next step on).
struct VmLimits {
  // The work one step may do. A step is everything from `vm_start` or a taken choice up
  // to the next choice set or the end of the story, however many lines it hands over on
  // the way (each line returns from `run`, but the step goes on). Work is counted where
  // execution can repeat: every backward jump, call of a script function and divert uses
  // one unit, so straight code between them is free and an endless loop, recursion or
  // divert cycle stops after this many rounds with BudgetExceeded. 0 = no limit.
  std::uint64_t step_budget = 0;
  // Bytes the story's live objects may hold (as the collector counts them, collections
  // with their growth). An allocation that would pass it, even after a collection, stops
  // the story with OutOfMemory: a runtime error with its message and trace, instead of
  // the operating system ending the program. 0 = no limit.
  std::uint64_t heap_limit = DEFAULT_HEAP_LIMIT;
};

// One line handed to on_dialogue. Every text lives only during the call.
struct Dialogue {
  std::string_view speaker;  // data() is null when the line has no speaker
  std::string_view content;
  std::span<const std::string_view> tags;  // in source order

  bool has_speaker() const noexcept { return speaker.data() != nullptr; }
};

// One selectable choice of a choice set. Its texts stay valid until the host takes a
// choice: they point into string objects that the collector keeps alive while the choice
// exists, or into the snapshot a restored choice set came from.
struct Choice {
  std::string_view content;
  std::vector<std::string_view> tags;
  std::uint32_t visits = 0;  // visit count of the choice's anchor when it was offered
  std::uint32_t target = 0;  // code offset of the choice's body

  // The values whose texts the views above point into (collector roots).
  std::vector<Value> texts_held;
};

struct CallFrame {
  const FunctionObject* function = nullptr;
  std::uint64_t ip = 0;         // offset of the next byte to read in the function's code
  std::uint64_t slot_base = 0;  // stack index of local 0; the callee value sits just below
  // Iterators open when the frame was entered: a return closes the ones it opened, so an
  // enclosing loop of the caller never advances the wrong iterator.
  std::uint32_t iterator_base = 0;
};

struct BackupEntry {
  std::uint64_t depth = 0;  // length of `entered_boughs` when the entry was made
  std::uint32_t return_ip = 0;
  bool from_fork = false;  // made by `fork^`, not by `=>^`
};

struct IteratorEntry {
  Value iterable;
  std::uint64_t index = 0;  // OP_ITER_NEXT executions so far
};

// One source position of a runtime error's trace. The texts are borrowed from the program
// (line tables and function names) and stay valid while the program lives.
struct TraceEntry {
  std::string_view file;      // empty when no line range covers the offset
  std::string_view function;  // empty for the main code
  std::uint32_t line = 0;     // 0 when no line range covers the offset
};

enum class VariationMode : std::uint8_t { cycle = 0, sequence = 1, shuffle = 2 };

// Where cycle, sequence and shuffle are in one list content (keyed by `variation_key`).
struct VariationState {
  VariationMode mode = VariationMode::cycle;
  std::uint32_t position = 0;          // index of the item (cycle, sequence) or into `order` (shuffle)
  std::vector<std::uint32_t> order;    // shuffle only: a permutation of the item indices
};

using VariationStore = std::map<std::uint32_t, VariationState>;

// The state of the random builtins' generator on one thread.
struct RandomState {
  std::array<std::uint64_t, 4> words{};
  bool seeded = false;
};

// A run of consecutive globals as a snapshot saw them. Snapshots share the runs that did
// not change between them, so a story with tens of thousands of visit counters pays for
// the runs its last step wrote, not for all of them.
inline constexpr std::size_t GLOBAL_PAGE_SIZE = 128;
struct GlobalPage {
  // Left unset when made: a page is made to be filled at once (snapshot.cpp), so values
  // set first would only be written over.
  GlobalPage() noexcept {}
  union {
    std::array<Value, GLOBAL_PAGE_SIZE> values;
  };
  // Whether the collector must look at the values: set when a value that names an object
  // may be among them (it stays set after such a value is overwritten).
  bool holds_objects = false;
  // The collection that marked the page last, so a page shared by many snapshots is
  // marked once per collection.
  mutable std::uint64_t marked_in = 0;
};
using SharedGlobalPage = SharedRun<GlobalPage>;
// The flags of a run written since the latest snapshot: written, and whether a value
// written names an object.
inline constexpr std::uint8_t PAGE_WRITTEN = 1;
inline constexpr std::uint8_t PAGE_NAMES_OBJECT = 2;

// The runs of globals in groups, and a table of the groups: a snapshot holds one table, so
// taking one shares the table of the snapshot before it when no global was written, and
// otherwise copies the table and the groups of the runs that were, not a share of every
// run.
inline constexpr std::size_t GLOBAL_GROUP_SIZE = 32;  // runs per group
struct GlobalGroup {
  std::array<SharedGlobalPage, GLOBAL_GROUP_SIZE> pages{};
  mutable std::uint64_t marked_in = 0;  // as GlobalPage::marked_in
};
using SharedGlobalGroup = SharedRun<GlobalGroup>;
struct GlobalTable {
  std::vector<SharedGlobalGroup> groups;
  mutable std::uint64_t marked_in = 0;  // as GlobalPage::marked_in
};
using SharedGlobalTable = SharedRun<GlobalTable>;

// A run of the entered-bough list as a snapshot saw it, linked to the run before it. A
// story that diverts from bough to bough keeps every bough it left entered, so the list
// grows for the whole play; the snapshots share the full runs of its start that stayed as
// they were, and a snapshot holds only its last run, so taking one costs the same however
// long the list is.
inline constexpr std::size_t ENTERED_RUN_SIZE = 256;
struct EnteredRun;
using SharedEnteredRun = SharedRun<EnteredRun>;
struct EnteredRun {
  SharedEnteredRun below;  // the full run of the entries before these; none for the first
  std::uint32_t count = 0;  // ENTERED_RUN_SIZE except in a snapshot's last run
  std::array<std::uint32_t, ENTERED_RUN_SIZE> entries;  // the first `count` are set

  EnteredRun() noexcept {}  // leaves the entries unset: a run is filled once, in part
  EnteredRun(const EnteredRun&) = delete;
  EnteredRun& operator=(const EnteredRun&) = delete;
  // Lets go of the runs below one at a time, so a long list never unwinds recursively.
  ~EnteredRun();
};

// An offered choice as a snapshot keeps it: its tags are a range of the snapshot's `tags`.
struct SavedChoice {
  std::string_view content;
  std::uint32_t first_tag = 0;
  std::uint32_t tag_count = 0;
  std::uint32_t visits = 0;
  std::uint32_t target = 0;
};

// One entry of the rewind history: everything that decides how the story continues. The
// values name the objects the story held at that point, not copies: an object that
// changes afterwards first keeps its contents as a frozen copy (see SnapshotVersions), so
// a snapshot costs what changed since the one before it. Every snapshot in the Vm's list
// is a collector root; what it holds counts against the heap limit like any object.
struct Snapshot {
  // Numbers grow by one per snapshot taken and are never reused; the frozen copies of an
  // object are matched to snapshots by them.
  std::uint64_t number = 0;
  std::vector<Value> stack;
  std::vector<CallFrame> frames;
  std::vector<IteratorEntry> iterators;
  std::uint64_t ip = 0;
  std::vector<BackupEntry> backup_stack;
  std::vector<std::uint32_t> bough_entry_stack;
  SharedEnteredRun entered;  // the last run of the list; none when it is empty
  std::size_t entered_count = 0;
  SharedGlobalTable globals;  // none when the story has no globals
  std::size_t global_count = 0;
  VariationStore variation_states;
  // The offered choice set. Its views point into the string values of `texts_held`, which
  // the snapshot keeps alive (strings never change), so no text is copied.
  std::vector<SavedChoice> choices;
  std::vector<std::string_view> tags;
  std::vector<Value> texts_held;
  RandomState random;
  bool waiting = false;
  bool running = false;
};

// How the host hears from the Vm. Callbacks run inside `run`; they must not call `run`.
class VmListener {
 public:
  virtual void on_dialogue(Vm& vm, const Dialogue& line) = 0;
  // The set is the Vm's `choice_set`; it stays valid until the host takes a choice. It may
  // be empty.
  virtual void on_choices(Vm& vm, std::span<const Choice> choices) = 0;
  // A watched global changed.
  virtual void on_value_changed(Vm& vm, std::string_view name, const Value& value) {
    (void)vm;
    (void)name;
    (void)value;
  }

 protected:
  ~VmListener() = default;
};

// Translated texts by line id; OP_LOC consults it when installed.
struct LocalizationTable {
  std::unordered_map<std::string, std::string> texts;  // 17-character id -> text
};

// The receiver kind of an empty entry of the Vm's method cache: no object kind has it.
inline constexpr std::uint8_t NO_METHOD_RECEIVER = 0xFF;

class Vm final : private Collector {
 public:
  Vm(io::Io& io, const CompiledProgram& program, VmListener* listener, const VmLimits& limits = {});
  ~Vm();
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  // --- Host-visible state (read freely; write only as the host protocol says) ---

  // Anchors (boughs, forks, choices) whose code was entered and not yet ended, oldest first.
  // Read freely; change it only through enter_anchor, leave_anchor and cut_entered, which
  // keep the look-up of an anchor's position in step.
  std::vector<std::uint32_t> entered_boughs;
  // The choice set last handed to on_choices; live while `choice_taken` is false.
  std::vector<Choice> choice_set;

  std::string error_message;
  std::string error_hint;  // "did you mean '...'?" when the last error was a missing name
  std::string error_note;
  std::vector<TraceEntry> trace;  // of the last error only, innermost frame first

  std::vector<Value> globals;  // one per entry of the program's global-name table
  // Global names the host subscribes to: changes reach on_value_changed. Searched with the
  // program's name views, so the set takes a string_view without a copy.
  std::unordered_set<std::string, io::TextHash, std::equal_to<>> watched_globals;
  VariationStore variation_states;

  std::vector<BackupEntry> backup_stack;
  std::vector<std::uint32_t> bough_entry_stack;  // entries still to run, outermost on top
  std::vector<Choice> pending_choices;

  std::uint64_t snapshot_limit = 0;  // 0 turns snapshots off
  std::uint64_t snapshot_cursor = 0;
  // A deque: the oldest entry leaves at every choice point of a long play, and the
  // others stay where they are.
  std::deque<Snapshot> snapshots;

  std::unique_ptr<LocalizationTable> localization;

  bool running = false;
  bool waiting = false;
  bool choice_taken = true;
  bool resend_choices = false;
  bool assertions_on = true;

  // The offset of the instruction being executed in the top frame's code.
  std::uint64_t ip = 0;

  const CompiledProgram& program() const noexcept { return m_program; }
  const VmLimits& limits() const noexcept { return m_limits; }
  void set_limits(const VmLimits& limits) noexcept;
  io::Io& io() noexcept { return m_io; }
  VmListener* listener() const noexcept { return m_listener; }

  // --- Stack and frames ---

  std::span<Value> stack() noexcept { return {m_stack.get(), m_stack_count}; }
  std::size_t stack_count() const noexcept { return m_stack_count; }
  std::span<CallFrame> frames() noexcept { return {m_frames.get(), m_frame_count}; }
  std::span<const CallFrame> frames() const noexcept { return {m_frames.get(), m_frame_count}; }
  std::span<IteratorEntry> iterators() noexcept { return {m_iterators.get(), m_iterator_count}; }
  const FunctionObject& main_function() const noexcept { return *m_main; }

  // "Stack is full" when 4096 values are on the stack.
  Status push(Value value);
  // "Trying to pop an empty stack" when none is.
  Result<Value> pop();

  // --- Allocation and the collector ---

  // Makes a collector object (may collect first). The caller keeps whatever the arguments
  // refer to reachable from the roots. Strings and map pairs are known by what they hold,
  // never by who they are (equality, hashing, saves, the printer and variation keys read
  // their texts and copies), so they take the all-zero id rather than a fresh one.
  template <typename T, typename... Args>
  Result<T*> make(Args&&... args) {
    Result<T*> made = [&] {
      if constexpr (std::is_base_of_v<StringObject, T> || std::is_same_v<T, PairObject>) {
        return m_heap.template make<T>(ObjectId::zero(), std::forward<Args>(args)...);
      } else {
        return m_heap.template make<T>(fresh_id(), std::forward<Args>(args)...);
      }
    }();
    // No snapshot has seen a new object, so it may change freely until the next one.
    if constexpr (requires(T& object) { object.versions; }) {
      if (made.ok()) made.value()->versions.since = m_snapshot_number;
    }
    return made;
  }
  // A new string holding a copy of `text`, in one allocation.
  Result<Value> make_string(std::string_view text);
  // `left`'s text (a string value) followed by `right`, as `+` joins texts. When `left` is
  // the newest string of its block and the block has room, `right` is written into the
  // room and the result shares the block; otherwise the result gets a block of its own,
  // with room to grow when `left` was the newest of a block already (text being built up
  // piece by piece). The caller keeps `left` and the text `right` views reachable.
  Result<Value> join_texts(Value left, std::string_view right);
  // A buffer for text being put together (an interpolation's result before it becomes a
  // string), kept from one use to the next. Nothing may use it across a call that could
  // use it too.
  std::string& text_scratch() noexcept { return m_text_scratch; }
  Heap& heap() noexcept { return m_heap; }
  // Collect before every allocation (a debug switch for tests and fuzzing).
  void set_collect_on_every_allocation(bool on) noexcept { m_heap.set_stress(on); }
  // Runs a collection now (tests).
  void collect_now() { collect(m_heap); }

  // --- Changes the rewind history must see (snapshot.cpp) ---

  // Whether a list, map, set, instance or map pair may change in place now: no snapshot
  // was taken since its contents began. The interpreter's quick paths check this and
  // leave every other change to a helper that calls `before_change`.
  bool may_change(const SnapshotVersions& versions) const noexcept { return versions.since == m_snapshot_number; }
  // Call before changing the contents of an object: when a snapshot may still need its
  // present contents, they become a frozen copy first. OutOfMemory (the heap limit
  // included) leaves the object unchanged; the caller must not change it then.
  Status before_change(HeapObject* object) {
    SnapshotVersions* versions = snapshot_versions(*object);
    if (versions == nullptr || may_change(*versions)) return {};
    return keep_contents(object);
  }
  // Call after writing a global: the next snapshot copies the run of globals it is in.
  void global_changed(std::size_t slot) noexcept {
    const std::size_t page = slot / GLOBAL_PAGE_SIZE;
    if (page >= m_global_page_changed.size() || slot >= globals.size()) return;
    const ValueTag tag = globals[slot].tag();
    page_changed(page, tag == ValueTag::obj || tag == ValueTag::map_pair || tag == ValueTag::enum_value);
  }
  // Call after changing globals in a way not told slot by slot (a loaded save, a test).
  void all_globals_changed() noexcept { m_global_table = nullptr; }
  // --- The entered-bough list ---

  // Appends an anchor to `entered_boughs`. Throws std::bad_alloc.
  void enter_anchor(std::uint32_t anchor) {
    if (anchor >= m_entered_first.size()) m_entered_first.resize(std::size_t{anchor} + 1, 0);
    entered_boughs.push_back(anchor);
    if (m_entered_first[anchor] == 0) m_entered_first[anchor] = entered_boughs.size();
  }
  // Drops the newest entry, if any.
  void leave_anchor() noexcept {
    if (entered_boughs.empty()) return;
    cut_entered(entered_boughs.size() - 1);
  }
  // Cuts `entered_boughs` to its first `count` entries.
  void cut_entered(std::size_t count) noexcept {
    while (entered_boughs.size() > count) {
      std::size_t& first = m_entered_first[entered_boughs.back()];
      if (first == entered_boughs.size()) first = 0;
      entered_boughs.pop_back();
    }
    if (count < m_entered_kept) m_entered_kept = count;
  }
  // The position of the oldest entry of `anchor` in `entered_boughs`, if it has one.
  std::optional<std::size_t> entered_position(std::uint32_t anchor) const noexcept {
    if (anchor >= m_entered_first.size() || m_entered_first[anchor] == 0) return std::nullopt;
    return m_entered_first[anchor] - 1;
  }
  std::uint64_t collection_count() const noexcept { return m_collections; }
  // Counts what a run-time collection gained (see Heap::account_growth); OutOfMemory when
  // that passes the heap limit. Compile-time objects are not the collector's to count.
  Status account_growth(HeapObject* object) noexcept {
    if (object->family != ObjectFamily::collected) return {};
    return m_heap.account_growth(*object);
  }
  // The shared builtin object of a method-table row, made on first use.
  Result<Value> get_builtin_object(const Builtin& row);
  ObjectId fresh_id();

  // --- Errors ---

  // Fills the error record (message, no hint, a fresh trace, frames cut to frame 0,
  // `running` cleared) and returns RuntimeError.
  Failure runtime_error(std::string message);
  // The same, with `error_hint` set first (empty when there is no hint).
  Failure runtime_error_with_hint(std::string message, std::string hint);

  // --- Internal entry points shared by the interpreter's files ---

  Status execute();
  Status start(std::string_view path);
  Status divert_to(std::uint32_t anchor_index);
  void notify_collection_changed(const HeapObject* collection);
  void record_object_global(const HeapObject* object, std::uint32_t slot);

 private:
  void collect(Heap& heap) override;
  void mark_value(Value value);
  void mark_object(HeapObject* object);
  void trace_object(HeapObject* object);
  // Marks the frozen copies of an object that some snapshot in the list still needs and
  // unlinks the others, which the sweep then frees.
  void trace_versions(SnapshotVersions& versions);
  Status keep_contents(HeapObject* object);
  // The rewind record of an object: its own, or for a compile-time collection (which the
  // program may share with other machines) the one this Vm keeps for it.
  SnapshotVersions& versions_of(HeapObject& object);
  // Flags run `page` of the globals for the next snapshot, noting whether what was written
  // names an object, so the snapshot learns whether the run may hold one without looking.
  void page_changed(std::size_t page, bool names_object) noexcept {
    if (page >= m_global_page_changed.size()) return;
    std::uint8_t& flag = m_global_page_changed[page];
    if (flag == 0) m_changed_pages.push_back(static_cast<std::uint32_t>(page));  // reserved: never grows
    flag |= names_object ? PAGE_NAMES_OBJECT | PAGE_WRITTEN : PAGE_WRITTEN;
  }

  io::Io& m_io;
  const CompiledProgram& m_program;
  VmListener* m_listener;
  VmLimits m_limits;
  // Units of the step budget left to the current step; a new step refills it when `run`
  // is next entered (after vm_start, a choice set handed over or a restored snapshot).
  std::uint64_t m_step_left = 0;
  bool m_step_starts = true;

  // Compile-time objects the Vm owns: the main function and the cached builtin objects.
  Heap m_own_objects{ObjectFamily::compile_time};
  FunctionObject* m_main = nullptr;
  std::unordered_map<const Builtin*, Value> m_builtin_cache;

  // Recent member look-ups on instances, so a field or method read by name in a loop
  // costs one compare: (class, name constant) -> the member's position, direct mapped.
  // Classes belong to the program, which outlives the Vm, so an entry never dangles.
  struct MemberCacheEntry {
    const ClassObject* klass = nullptr;
    std::uint32_t name = 0;
    std::uint32_t position = 0;
    bool is_field = false;
  };
  static constexpr std::size_t MEMBER_CACHE_SIZE = 256;
  std::array<MemberCacheEntry, MEMBER_CACHE_SIZE> m_member_cache{};
  MemberCacheEntry& member_cache(const ClassObject* klass, std::uint32_t name) noexcept {
    const auto bits = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(klass) >> 4);
    return m_member_cache[(name * 0x9E3779B1u ^ bits) % MEMBER_CACHE_SIZE];
  }

  // Recent method look-ups for a call on a list, map, set or text (`items.add(x)`): (name
  // constant, the receiver's kind) -> the method's builtin object, direct mapped. Such a
  // method depends on nothing else: the method tables are fixed, and a map's entries never
  // hide its methods from a call.
  struct MethodCacheEntry {
    std::uint32_t name = 0;
    std::uint8_t kind = NO_METHOD_RECEIVER;
    Value method;
  };
  static constexpr std::size_t METHOD_CACHE_SIZE = 64;
  std::array<MethodCacheEntry, METHOD_CACHE_SIZE> m_method_cache{};
  MethodCacheEntry& method_cache(std::uint32_t name, std::uint8_t kind) noexcept {
    return m_method_cache[(name * 0x9E3779B1u ^ kind) % METHOD_CACHE_SIZE];
  }

  Heap m_heap{ObjectFamily::collected};
  std::uint64_t m_collections = 0;
  // The ids of the objects this Vm makes come from a generator of its own, seeded once
  // from the thread's line-ID generator: an id costs two draws instead of a generator
  // seeded for each one.
  io::Xoshiro256pp m_ids;
  bool m_ids_seeded = false;
  std::string m_text_scratch;
  std::vector<HeapObject*> m_mark_stack;
  std::vector<HeapObject*> m_marked_compile_time;

  // The number of the latest snapshot taken (0: none yet). Objects made now start with
  // it, so changing them needs no frozen copy until the next snapshot.
  std::uint64_t m_snapshot_number = 0;
  // The numbers of the snapshots in the list, oldest first, while a collection runs.
  std::vector<std::uint64_t> m_live_snapshot_numbers;
  // The rewind records of compile-time collections the story changed.
  std::unordered_map<HeapObject*, SnapshotVersions> m_constant_versions;
  // The runs of globals as the latest snapshot (or restore) left them, with a flag per
  // run written since (PAGE_WRITTEN, with PAGE_NAMES_OBJECT when a value written names an
  // object) and the list of the flagged runs; no table when every run must be copied
  // afresh.
  SharedGlobalTable m_global_table;
  std::vector<std::uint8_t> m_global_page_changed;
  std::vector<std::uint32_t> m_changed_pages;
  // For each anchor, one past the position of its oldest entry in `entered_boughs` (0: not
  // entered), so a divert finds an entered bough without searching the list.
  std::vector<std::size_t> m_entered_first;
  // The full runs of the entered-bough list as the latest snapshot (or restore) left them,
  // and how long a start of the list has stayed as it was since.
  std::vector<SharedEnteredRun> m_entered_runs;
  std::size_t m_entered_kept = 0;

  friend Result<std::unique_ptr<Vm>> vm_init(io::Io& io, const CompiledProgram& program, VmListener* listener,
                                             const VmLimits& limits);
  friend Status take_snapshot(Vm& vm);
  friend Status restore_snapshot(const Snapshot& snapshot, Vm& vm);
  friend class Interpreter;

  // Fixed stacks, allocated once by the constructor.
  std::unique_ptr<Value[]> m_stack;
  std::size_t m_stack_count = 0;
  std::unique_ptr<CallFrame[]> m_frames;
  std::size_t m_frame_count = 0;
  std::unique_ptr<IteratorEntry[]> m_iterators;
  std::size_t m_iterator_count = 0;
  // Object id -> the global slot that holds it (collection methods notify through it).
  std::unordered_map<std::string, std::uint32_t> m_object_globals;
};

// --- Host API ---

// Builds a Vm for the program. OutOfMemory when allocation fails.
Result<std::unique_ptr<Vm>> vm_init(io::Io& io, const CompiledProgram& program, VmListener* listener,
                                    const VmLimits& limits = {});
// Prepares the Vm to run from the bough whose dotted path equals `path` byte for byte, its
// parents' code first. BoughNotFound ("Could not find starting path " + path).
Status vm_start(Vm& vm, std::string_view path);
// Runs until a line or a choice set is handed over, the story ends, or an error. The step
// budget and the heap limit of `limits()` apply: BudgetExceeded ("Step budget of N
// exceeded") and OutOfMemory stop the story like a runtime error, with a message and a
// trace in the error record.
Status run(Vm& vm);
// Takes choice `index` of the current choice set: InvalidChoice when there is no live set
// or the index is not below its count.
Status take_choice(Vm& vm, std::size_t index);
// After a line: clears `waiting` so that `run` goes on.
inline void continue_after_line(Vm& vm) noexcept { vm.waiting = false; }
// Schedules entry into an anchor, parents first.
Status divert_to(Vm& vm, std::uint32_t anchor_index);

// --- Snapshots ---

// Records a rewind snapshot (nothing when the limit is 0).
Status take_snapshot(Vm& vm);
// Copies a snapshot back into the Vm (history and cursor unchanged); afterwards the Vm
// waits at the restored choice point; set `resend_choices` and run to show it again.
Status restore_snapshot(const Snapshot& snapshot, Vm& vm);
// Rewind and fast-forward as the story panel does: move the cursor one entry and restore
// that entry (with collection paused), then set `resend_choices`. InvalidChoice when there
// is nothing to move to.
Status rewind(Vm& vm);
Status fast_forward(Vm& vm);

// The copy of a class field default a new instance gets: every list, map, set and
// instance in it is copied wherever it occurs (a collection held twice becomes two
// copies; one that contains itself stays a cycle); every other value is shared.
Result<Value> clone_value(Vm& vm, Value value);

// --- Builtins and variation state (builtins.cpp) ---

// The 13 builtin rows in constant order: rnd, abs, rnd01, print, round, cycle, assert,
// mstime, random, typeOf, shuffle, weighted, sequence.
std::span<const Builtin> builtin_table() noexcept;
const Builtin* find_builtin(std::string_view name) noexcept;
std::uint32_t variation_key(std::span<const Value> items) noexcept;
// The state for a key, inserted (default mode cycle) when missing; `found` tells which.
VariationState& get_variation_state(VariationStore& store, std::uint32_t key, bool& found);
RandomState& thread_random_state() noexcept;
// The same, seeded first (8 bytes of system entropy through `io`) when no random builtin
// has run on this thread yet. A snapshot records the state this way, so a rewind to a
// choice point reached before the first draw replays the same draws.
RandomState& seeded_thread_random_state(io::Io& io) noexcept;
// Seeds this thread's generator as a first random builtin would, from `seed` instead of
// system entropy (reproducible runs and tests).
void seed_thread_random(std::uint64_t seed) noexcept;

// --- Host functions ---

// Binds the host's implementation to every `extern fn` of that name: calls of the function
// run `call` with `context` instead of the script's own body; `release` gets the context
// back when the program is freed. Answers how many functions were bound.
std::size_t bind_extern_function(CompiledProgram& program, std::string_view name, ExternCall call, void* context,
                                 ExternRelease release = nullptr);

// --- Members of instances (objects.cpp) ---

// A field value of the instance or a method of its class (fields first); NUL bytes around
// the name are ignored.
std::optional<Value> find_instance_member(const InstanceObject& instance, std::string_view name) noexcept;
// "did you mean '...'?" over the class's field names, then its method names; empty when
// nothing is close.
std::string suggest_member_name(const ClassObject& klass, std::string_view name);

// --- Methods (methods.cpp) ---

// The row of a string method; none for other names.
const Builtin* find_string_method(std::string_view name) noexcept;
// The row of a list, set or map method; `for_map` lets "add" take a key and a value.
const Builtin* find_collection_method(std::string_view name, bool for_map) noexcept;
// `add` of a list or a set, the collections' "add" row. The interpreter knows the row by
// this routine and appends to a list that has room without calling it.
Result<Value> collection_add(Vm& vm, Value* args, std::uint64_t count);
inline constexpr std::string_view STRING_METHOD_NAMES = "length, has, upper, lower, replace, split, substr, trim";
inline constexpr std::string_view COLLECTION_METHOD_NAMES = "count, add, remove, has, clear";

// --- Text helpers shared by the interpreter's files ---

// The text of a string object or an interned string (trailing NUL bytes removed); none
// for any other value.
bool value_text_of(Value value, std::string_view& text) noexcept;
// A number in the shortest plain decimal form that reads back ("3", "2.5", "-0.125").
void append_number_plain(std::string& out, float number);
// Truncation toward zero as the language defines it where the result must be
// reproduced: NaN and values outside the integer's range give its lowest value (the bit
// pattern the processor's own conversion yields), so `round`, `rnd` and the content key
// of a list agree with stories and saves made elsewhere.
std::int32_t truncate_i32(float value) noexcept;
std::int64_t truncate_i64(float value) noexcept;
// Float-to-integer conversions that saturate (NaN gives 0) instead of being undefined,
// where no result is prescribed (ranges, switch prongs, indices).
std::int32_t saturate_i32(float value) noexcept;
std::int64_t saturate_i64(float value) noexcept;
std::uint64_t saturate_u64(float value) noexcept;

}  // namespace bh::vm
