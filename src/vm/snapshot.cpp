// Rewind history.
//
// At every choice point `take_snapshot` records everything that decides how the story
// continues: the stacks, frames, iterators, globals, the variation store, the offered
// choices (their texts copied) and the random generator of this thread. A restore copies
// it back, so a rewound story replays exactly, random rolls included.
//
// A snapshot costs what changed since the one before it, not the whole state. It keeps the
// values as they are, naming the live objects, and shares the runs of globals that did
// not change with the snapshot before it. The contents of an object are copied only when
// the object is about to change after a snapshot saw it (`Vm::before_change`): they
// become a frozen copy, linked from the object and numbered with the latest snapshot, so a
// 20,000-item list that a story never touches again costs no snapshot anything. A restore
// finds each object's contents as of its snapshot (the oldest frozen copy numbered at or
// after it, or the object itself) and makes fresh objects of them.
//
// The copy on restore walks an explicit work list instead of recursing, copies each object
// once per restore (cycles stay cycles and an object reached twice stays one object,
// unlike the copy of a class default in clone.cpp) and keeps every new copy in a root
// guard until its owner holds it, so neither deep nesting nor a collection in the middle
// of a copy can hurt it.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "io/out_of_memory.h"
#include "vm/copying.h"
#include "vm/interpreter.h"
#include "vm/value_map.h"

namespace bh::vm {

namespace {

bool is_copied_kind(ObjectKind kind) noexcept {
  switch (kind) {
    case ObjectKind::list:
    case ObjectKind::map:
    case ObjectKind::set:
    case ObjectKind::instance:
    case ObjectKind::map_pair: return true;
    default: return false;
  }
}

// The contents an object had when snapshot `number` was taken: the oldest of its frozen
// copies numbered at or after it, or the object itself when none is.
const HeapObject& contents_at(const HeapObject& object, const SnapshotVersions* versions, std::uint64_t number) {
  const HeapObject* contents = &object;
  for (HeapObject* copy = versions != nullptr ? versions->older : nullptr; copy != nullptr;) {
    const SnapshotVersions* older = snapshot_versions(*copy);
    if (older->frozen_at < number) break;
    contents = copy;
    copy = older->older;
  }
  return *contents;
}

class DeepCopier {
 public:
  DeepCopier(Vm& vm, std::uint64_t number, std::unordered_map<HeapObject*, SnapshotVersions>& constant_versions)
      : m_vm(vm), m_number(number), m_constant_versions(constant_versions), m_guard(vm.heap()) {}

  Result<Value> copy(Value value) {
    BH_TRY_ASSIGN(Value result, shallow(value));
    while (!m_work.empty()) {
      auto [original, copy] = m_work.back();
      m_work.pop_back();
      BH_TRY(fill(*original, copy));
    }
    return result;
  }

 private:
  static HeapObject* object_of(Value value) noexcept {
    if (value.is_object()) return value.as_object();
    if (value.is(ValueTag::map_pair)) return value.as_pair();
    return nullptr;
  }

  static Value value_of(HeapObject* object) noexcept {
    if (object->kind == ObjectKind::map_pair) return Value::from_pair(static_cast<PairObject*>(object));
    return Value::from_object(object);
  }

  // The copy of one value, made empty and queued for filling from the contents the
  // original had at the snapshot.
  Result<Value> shallow(Value value) {
    HeapObject* original = object_of(value);
    if (original == nullptr || !is_copied_kind(original->kind)) return value;
    if (auto found = m_table.find(original); found != m_table.end()) return value_of(found->second);
    const SnapshotVersions* versions = snapshot_versions(*original);
    if (original->family == ObjectFamily::compile_time) {
      auto kept = m_constant_versions.find(original);
      versions = kept != m_constant_versions.end() ? &kept->second : nullptr;
    }
    const HeapObject& contents = contents_at(*original, versions, m_number);
    BH_TRY_ASSIGN(HeapObject * copy, make_empty_copy(m_vm, contents));
    Value result = value_of(copy);
    BH_TRY(m_guard.keep(result));
    m_table.emplace(original, copy);
    m_work.emplace_back(&contents, copy);
    return result;
  }

  Status fill(const HeapObject& contents, HeapObject* copy) {
    return fill_copy(m_vm, contents, *copy, m_guard, [this](Value element) { return shallow(element); });
  }

  Vm& m_vm;
  std::uint64_t m_number;
  std::unordered_map<HeapObject*, SnapshotVersions>& m_constant_versions;
  RootGuard m_guard;
  std::unordered_map<HeapObject*, HeapObject*> m_table;
  std::vector<std::pair<const HeapObject*, HeapObject*>> m_work;
};

// A frozen copy of the contents of a list, map, set, instance or map pair: an object of
// the same kind that no value names, counted like any other.
Result<HeapObject*> frozen_copy(Vm& vm, const HeapObject& object) {
  switch (object.kind) {
    case ObjectKind::list: {
      const ValueArray& items = static_cast<const ListObject&>(object).items;
      ValueArray copied;
      try {
        copied = ValueArray(items.data(), items.size());
      } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
      }
      BH_TRY_ASSIGN(ListObject * list, vm.make<ListObject>(std::move(copied)));
      return list;
    }
    case ObjectKind::map: {
      ValueMap copied;
      BH_TRY(copied.copy_from(static_cast<const MapObject&>(object).map));
      BH_TRY_ASSIGN(MapObject * map, vm.make<MapObject>(std::move(copied)));
      return map;
    }
    case ObjectKind::set: {
      ValueSet copied;
      BH_TRY(copied.copy_from(static_cast<const SetObject&>(object).set));
      BH_TRY_ASSIGN(SetObject * set, vm.make<SetObject>(std::move(copied)));
      return set;
    }
    case ObjectKind::instance: {
      const auto& instance = static_cast<const InstanceObject&>(object);
      std::vector<Value> fields;
      try {
        fields = instance.fields;
      } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
      }
      BH_TRY_ASSIGN(InstanceObject * copy, vm.make<InstanceObject>(instance.klass, std::move(fields)));
      return copy;
    }
    default: {
      const auto& pair = static_cast<const PairObject&>(object);
      BH_TRY_ASSIGN(PairObject * copy, vm.make<PairObject>(pair.key, pair.value));
      return copy;
    }
  }
}

// A run holding entries [first, first + count) of the list, above `below`.
SharedEnteredRun make_entered_run(const std::vector<std::uint32_t>& entered, std::size_t first, std::size_t count,
                                  const SharedEnteredRun& below) {
  SharedEnteredRun run = SharedEnteredRun::make();
  EnteredRun& filled = run.edit();
  filled.below = below;
  filled.count = static_cast<std::uint32_t>(count);
  std::copy_n(entered.begin() + static_cast<std::ptrdiff_t>(first), count, filled.entries.begin());
  return run;
}

// The last run of the entered-bough list for a new snapshot. The full runs of the one
// before that lie wholly in the start of the list that stayed as it was are shared; the
// full runs after them are made once and kept in `runs` for the snapshots to come, and
// the entries after the last full run get a run of this snapshot's own.
SharedEnteredRun share_entered(const std::vector<std::uint32_t>& entered, std::vector<SharedEnteredRun>& runs,
                               std::size_t kept) {
  const std::size_t full = entered.size() / ENTERED_RUN_SIZE;
  runs.resize(std::min({kept / ENTERED_RUN_SIZE, runs.size(), full}));
  while (runs.size() < full) {
    SharedEnteredRun below = runs.empty() ? SharedEnteredRun{} : runs.back();
    runs.push_back(make_entered_run(entered, runs.size() * ENTERED_RUN_SIZE, ENTERED_RUN_SIZE, below));
  }
  SharedEnteredRun last = runs.empty() ? SharedEnteredRun{} : runs.back();
  const std::size_t rest = entered.size() - full * ENTERED_RUN_SIZE;
  if (rest == 0) return last;
  return make_entered_run(entered, full * ENTERED_RUN_SIZE, rest, last);
}

// Whether a value in run `p` of the globals names an object.
bool page_names_object(const std::vector<Value>& globals, std::size_t p) noexcept {
  const std::size_t first = p * GLOBAL_PAGE_SIZE;
  const std::size_t end = std::min(globals.size(), first + GLOBAL_PAGE_SIZE);
  // Without an early exit, so the scan runs through the run in one go.
  bool names_object = false;
  for (std::size_t i = first; i < end; ++i) {
    const ValueTag tag = globals[i].tag();
    names_object |= tag == ValueTag::obj || tag == ValueTag::map_pair || tag == ValueTag::enum_value;
  }
  return names_object;
}

// A fresh copy of run `p` of the globals; `holds_objects` says whether a value in it may
// name an object.
SharedGlobalPage copy_page(const std::vector<Value>& globals, std::size_t p, bool holds_objects) {
  SharedGlobalPage page = SharedGlobalPage::make();
  GlobalPage& filled = page.edit();
  const std::size_t first = p * GLOBAL_PAGE_SIZE;
  const std::size_t count = std::min(GLOBAL_PAGE_SIZE, globals.size() - first);
  // The last run may be short: its values past the globals stay unset, and nothing reads
  // them (the collector and a restore stop at the snapshot's count of globals).
  std::memcpy(static_cast<void*>(filled.values.data()), globals.data() + first, count * sizeof(Value));
  filled.holds_objects = holds_objects;
  return page;
}

// The table of globals for a new snapshot: the table of the one before when nothing was
// written since; else a copy of it in which the groups of the written runs are copies
// holding fresh copies of those runs; every run afresh when there is no table to start
// from. Throws std::bad_alloc, leaving `table` and the flags as they were.
void share_globals(const std::vector<Value>& globals, SharedGlobalTable& table, std::vector<std::uint8_t>& flags,
                   std::vector<std::uint32_t>& changed) {
  const std::size_t page_count = (globals.size() + GLOBAL_PAGE_SIZE - 1) / GLOBAL_PAGE_SIZE;
  const std::size_t group_count = (page_count + GLOBAL_GROUP_SIZE - 1) / GLOBAL_GROUP_SIZE;
  if (!table || table->groups.size() != group_count || flags.size() != page_count) {
    SharedGlobalTable fresh = SharedGlobalTable::make();
    fresh.edit().groups.resize(group_count);
    for (std::size_t g = 0; g < group_count; ++g) {
      SharedGlobalGroup group = SharedGlobalGroup::make();
      for (std::size_t p = g * GLOBAL_GROUP_SIZE; p < std::min(page_count, (g + 1) * GLOBAL_GROUP_SIZE); ++p) {
        group.edit().pages[p % GLOBAL_GROUP_SIZE] = copy_page(globals, p, page_names_object(globals, p));
      }
      fresh.edit().groups[g] = std::move(group);
    }
    // Each run is listed at most once, so the list never outgrows what is reserved here.
    flags.reserve(page_count);
    changed.reserve(page_count);
    flags.assign(page_count, 0);
    changed.clear();
    table = std::move(fresh);
    return;
  }
  if (changed.empty()) return;
  SharedGlobalTable copy = SharedGlobalTable::make();
  std::vector<SharedGlobalGroup>& groups = copy.edit().groups;
  groups = table->groups;
  for (std::uint32_t p : changed) {
    SharedGlobalGroup& group = groups[p / GLOBAL_GROUP_SIZE];
    if (group.get() == table->groups[p / GLOBAL_GROUP_SIZE].get()) {
      SharedGlobalGroup own = SharedGlobalGroup::make();
      own.edit().pages = group->pages;
      group = std::move(own);
    }
    // What the run held before may still be there, unless every such value was written
    // over: keeping the flag of the run before is on the safe side.
    const SharedGlobalPage& before = group->pages[p % GLOBAL_GROUP_SIZE];
    const bool holds_objects = (flags[p] & PAGE_NAMES_OBJECT) != 0 || !before || before->holds_objects;
    group.edit().pages[p % GLOBAL_GROUP_SIZE] = copy_page(globals, p, holds_objects);
  }
  for (std::uint32_t p : changed) flags[p] = 0;
  changed.clear();
  table = std::move(copy);
}

// The value global `i` had in a snapshot's table, nil when the table has none.
Value saved_global(const Snapshot& snapshot, std::size_t i) {
  if (i >= snapshot.global_count || !snapshot.globals) return Value{};
  const std::size_t page = i / GLOBAL_PAGE_SIZE;
  const std::size_t group = page / GLOBAL_GROUP_SIZE;
  if (group >= snapshot.globals->groups.size() || !snapshot.globals->groups[group]) return Value{};
  const SharedGlobalPage& run = snapshot.globals->groups[group]->pages[page % GLOBAL_GROUP_SIZE];
  return run ? run->values[i % GLOBAL_PAGE_SIZE] : Value{};
}

// Keeps the offered choices in the snapshot: their views as they are, and the string
// values those views point into, in lists of the snapshot's own.
void copy_choices(const std::vector<Choice>& choices, Snapshot& snapshot) {
  for (const Choice& choice : choices) {
    snapshot.texts_held.insert(snapshot.texts_held.end(), choice.texts_held.begin(), choice.texts_held.end());
    SavedChoice saved;
    saved.content = choice.content;
    saved.first_tag = static_cast<std::uint32_t>(snapshot.tags.size());
    saved.tag_count = static_cast<std::uint32_t>(choice.tags.size());
    saved.visits = choice.visits;
    saved.target = choice.target;
    snapshot.tags.insert(snapshot.tags.end(), choice.tags.begin(), choice.tags.end());
    snapshot.choices.push_back(saved);
  }
}

}  // namespace

EnteredRun::~EnteredRun() {
  SharedEnteredRun next = std::move(below);
  // A run nothing else shares goes now: take its link first, so it frees nothing below.
  while (next.unique()) {
    SharedEnteredRun deeper = std::move(next.edit().below);
    next = std::move(deeper);
  }
}

Status take_snapshot(Vm& vm) {
  if (vm.snapshot_limit == 0) return {};
  // An entry that leaves the history lends its arrays to the new one, so a long play
  // stops allocating them; every field is written below.
  Snapshot snapshot;
  while (vm.snapshots.size() > vm.snapshot_cursor) {
    snapshot = std::move(vm.snapshots.back());
    vm.snapshots.pop_back();
  }
  if (vm.snapshots.size() >= vm.snapshot_limit) {
    std::size_t excess = vm.snapshots.size() - vm.snapshot_limit + 1;
    snapshot = std::move(vm.snapshots.front());
    vm.snapshots.erase(vm.snapshots.begin(), vm.snapshots.begin() + static_cast<std::ptrdiff_t>(excess));
  }
  CollectionPause pause(vm.heap());
  try {
    snapshot.number = vm.m_snapshot_number + 1;
    snapshot.stack.assign(vm.m_stack.get(), vm.m_stack.get() + vm.m_stack_count);
    snapshot.frames.assign(vm.m_frames.get(), vm.m_frames.get() + vm.m_frame_count);
    snapshot.iterators.assign(vm.m_iterators.get(), vm.m_iterators.get() + vm.m_iterator_count);
    snapshot.backup_stack = vm.backup_stack;
    snapshot.bough_entry_stack = vm.bough_entry_stack;
    snapshot.entered = share_entered(vm.entered_boughs, vm.m_entered_runs, vm.m_entered_kept);
    snapshot.entered_count = vm.entered_boughs.size();
    share_globals(vm.globals, vm.m_global_table, vm.m_global_page_changed, vm.m_changed_pages);
    snapshot.globals = vm.m_global_table;
    snapshot.global_count = vm.globals.size();
    snapshot.variation_states = vm.variation_states;
    snapshot.choices.clear();
    snapshot.tags.clear();
    snapshot.texts_held.clear();
    if (!vm.choice_taken) copy_choices(vm.choice_set, snapshot);
    snapshot.ip = vm.ip;
    snapshot.random = seeded_thread_random_state(vm.io());
    snapshot.waiting = vm.waiting;
    snapshot.running = vm.running;
    vm.snapshots.push_back(std::move(snapshot));
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  }
  // From here on a change to anything the snapshot reaches keeps its contents first.
  vm.m_snapshot_number = vm.snapshots.back().number;
  vm.m_entered_kept = vm.entered_boughs.size();
  vm.snapshot_cursor = vm.snapshots.size();
  return {};
}

Status Vm::keep_contents(HeapObject* object) {
  SnapshotVersions& versions = versions_of(*object);
  if (may_change(versions)) return {};
  BH_TRY_ASSIGN(HeapObject * frozen, frozen_copy(*this, *object));
  // The copy was made with the present number as a live object; it is a frozen one.
  SnapshotVersions& kept = *snapshot_versions(*frozen);
  kept.frozen_at = m_snapshot_number;
  kept.older = versions.older;
  versions.older = frozen;
  versions.since = m_snapshot_number;
  return {};
}

SnapshotVersions& Vm::versions_of(HeapObject& object) {
  if (object.family == ObjectFamily::collected) return *snapshot_versions(object);
  // A compile-time collection counts as made before the first snapshot.
  return m_constant_versions[&object];
}

Status restore_snapshot(const Snapshot& snapshot, Vm& vm) {
  DeepCopier copier(vm, snapshot.number, vm.m_constant_versions);
  if (snapshot.stack.size() > STACK_CAPACITY || snapshot.frames.size() > FRAME_CAPACITY ||
      snapshot.iterators.size() > ITERATOR_CAPACITY) {
    return fail(Error::InvalidArgument);
  }
  // Each part is written into the Vm as soon as it is copied, so it is rooted there.
  vm.m_stack_count = 0;
  for (Value value : snapshot.stack) {
    BH_TRY_ASSIGN(Value copy, copier.copy(value));
    vm.m_stack[vm.m_stack_count++] = copy;
  }
  if (snapshot.frames.empty()) {
    vm.m_frames[0] = CallFrame{&vm.main_function(), 0, 0, 0};
    vm.m_frame_count = 1;
  } else {
    std::copy(snapshot.frames.begin(), snapshot.frames.end(), vm.m_frames.get());
    vm.m_frame_count = snapshot.frames.size();
  }
  vm.m_iterator_count = 0;
  for (const IteratorEntry& entry : snapshot.iterators) {
    BH_TRY_ASSIGN(Value iterable, copier.copy(entry.iterable));
    vm.m_iterators[vm.m_iterator_count++] = IteratorEntry{iterable, entry.index};
  }
  vm.backup_stack = snapshot.backup_stack;
  vm.bough_entry_stack = snapshot.bough_entry_stack;
  // The runs, oldest first; the list is now the restored one, so the next snapshot shares
  // the full runs of this one.
  vm.m_entered_runs.clear();
  for (SharedEnteredRun run = snapshot.entered; run; run = run->below) vm.m_entered_runs.push_back(run);
  std::reverse(vm.m_entered_runs.begin(), vm.m_entered_runs.end());
  vm.cut_entered(0);
  for (const SharedEnteredRun& run : vm.m_entered_runs) {
    for (std::size_t i = 0; i < run->count; ++i) vm.enter_anchor(run->entries[i]);
  }
  if (!vm.m_entered_runs.empty() && vm.m_entered_runs.back()->count < ENTERED_RUN_SIZE) vm.m_entered_runs.pop_back();
  vm.m_entered_kept = vm.entered_boughs.size();
  // Every global is written below; until the table is in step again the next snapshot
  // would copy every run afresh.
  vm.all_globals_changed();
  for (std::size_t i = 0; i < vm.globals.size(); ++i) {
    BH_TRY_ASSIGN(vm.globals[i], copier.copy(saved_global(snapshot, i)));
    // The copies have new ids: record them so that changes to a collection held by a
    // watched global still reach the host after a rewind.
    if (vm.globals[i].is_object()) vm.record_object_global(vm.globals[i].as_object(), static_cast<std::uint32_t>(i));
  }
  // The globals now hold what the snapshot's table holds, but for the fresh copies of the
  // objects: the next snapshot shares the table and copies only the runs that hold objects.
  if (snapshot.globals && snapshot.global_count == vm.globals.size() &&
      vm.m_global_page_changed.size() == (vm.globals.size() + GLOBAL_PAGE_SIZE - 1) / GLOBAL_PAGE_SIZE) {
    vm.m_global_table = snapshot.globals;
    std::fill(vm.m_global_page_changed.begin(), vm.m_global_page_changed.end(), 0);
    vm.m_changed_pages.clear();
    const std::vector<SharedGlobalGroup>& groups = snapshot.globals->groups;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (!groups[g]) continue;
      for (std::size_t p = 0; p < GLOBAL_GROUP_SIZE; ++p) {
        const SharedGlobalPage& page = groups[g]->pages[p];
        if (page && page->holds_objects) vm.page_changed(g * GLOBAL_GROUP_SIZE + p, true);
      }
    }
  }
  vm.variation_states = snapshot.variation_states;
  // The restored choice set views the same strings; its first choice holds them all for
  // the collector (the set lives and dies as a whole).
  vm.choice_set.clear();
  for (const SavedChoice& saved : snapshot.choices) {
    Choice choice;
    choice.content = saved.content;
    if (saved.first_tag <= snapshot.tags.size() && saved.tag_count <= snapshot.tags.size() - saved.first_tag) {
      choice.tags.assign(snapshot.tags.begin() + saved.first_tag, snapshot.tags.begin() + saved.first_tag + saved.tag_count);
    }
    choice.visits = saved.visits;
    choice.target = saved.target;
    vm.choice_set.push_back(std::move(choice));
  }
  if (!vm.choice_set.empty()) vm.choice_set.front().texts_held = snapshot.texts_held;
  vm.choice_taken = false;
  vm.ip = snapshot.frames.empty() ? snapshot.ip : snapshot.frames.back().ip;
  vm.waiting = snapshot.waiting;
  vm.running = snapshot.running;
  vm.m_step_starts = true;
  thread_random_state() = snapshot.random;
  return {};
}

namespace {

Status restore_at_cursor(Vm& vm) {
  CollectionPause pause(vm.heap());
  // The restore's one boundary: memory that runs out anywhere in it fails it as a copy
  // that could not be made does.
  const Snapshot& snapshot = vm.snapshots[vm.snapshot_cursor - 1];
  const Status restored = io::out_of_memory_boundary([&] { return restore_snapshot(snapshot, vm); });
  if (!restored) return fail(restored.error());
  vm.resend_choices = true;
  return {};
}

}  // namespace

Status rewind(Vm& vm) {
  if (vm.snapshot_cursor <= 1 || vm.snapshot_cursor > vm.snapshots.size()) return fail(Error::InvalidChoice);
  --vm.snapshot_cursor;
  return restore_at_cursor(vm);
}

Status fast_forward(Vm& vm) {
  if (vm.snapshot_cursor >= vm.snapshots.size()) return fail(Error::InvalidChoice);
  ++vm.snapshot_cursor;
  return restore_at_cursor(vm);
}

}  // namespace bh::vm
