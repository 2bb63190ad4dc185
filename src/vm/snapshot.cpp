// Rewind history and its deep copy.
//
// At every choice point `take_snapshot` records a private copy of everything that decides
// how the story continues: the stacks, frames, iterators, globals, the variation store,
// the offered choices (their texts copied) and the random generator of this thread. A
// restore copies it back, so a rewound story replays exactly, random rolls included.
//
// The deep copy walks an explicit work list instead of recursing, copies each object once
// per snapshot or restore (cycles stay cycles and an object reached twice stays one
// object, unlike the copy of a class default in clone.cpp) and keeps every new copy in a
// root guard until its owner holds it, so neither deep nesting nor a collection in the
// middle of a copy can hurt it.

#include <unordered_map>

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

class DeepCopier {
 public:
  explicit DeepCopier(Vm& vm) : m_vm(vm), m_guard(vm.heap()) {}

  Result<Value> copy(Value value) {
    BH_TRY_ASSIGN(Value result, shallow(value));
    while (!m_work.empty()) {
      auto [original, copy] = m_work.back();
      m_work.pop_back();
      BH_TRY(fill(original, copy));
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

  // The copy of one value, made empty and queued for filling.
  Result<Value> shallow(Value value) {
    HeapObject* original = object_of(value);
    if (original == nullptr || !is_copied_kind(original->kind)) return value;
    if (auto found = m_table.find(original); found != m_table.end()) return value_of(found->second);
    BH_TRY_ASSIGN(HeapObject * copy, make_empty_copy(m_vm, *original));
    Value result = value_of(copy);
    BH_TRY(m_guard.keep(result));
    m_table.emplace(original, copy);
    m_work.emplace_back(original, copy);
    return result;
  }

  Status fill(HeapObject* original, HeapObject* copy) {
    return fill_copy(*original, *copy, m_guard, [this](Value element) { return shallow(element); });
  }

  Vm& m_vm;
  RootGuard m_guard;
  std::unordered_map<HeapObject*, HeapObject*> m_table;
  std::vector<std::pair<HeapObject*, HeapObject*>> m_work;
};

// Copies the offered choices with their texts into the snapshot's own storage.
void copy_choices(const std::vector<Choice>& choices, Snapshot& snapshot) {
  std::size_t text_count = 0;
  for (const Choice& choice : choices) text_count += 1 + choice.tags.size();
  snapshot.texts.reserve(text_count);
  for (const Choice& choice : choices) {
    snapshot.texts.emplace_back(choice.content);
    for (std::string_view tag : choice.tags) snapshot.texts.emplace_back(tag);
  }
  // The views are made only once every text is in place.
  std::size_t next = 0;
  snapshot.choices.reserve(choices.size());
  for (const Choice& choice : choices) {
    Choice saved;
    saved.content = snapshot.texts[next++];
    for (std::size_t i = 0; i < choice.tags.size(); ++i) saved.tags.push_back(snapshot.texts[next++]);
    saved.visits = choice.visits;
    saved.target = choice.target;
    snapshot.choices.push_back(std::move(saved));
  }
}

}  // namespace

Status take_snapshot(Vm& vm) {
  if (vm.snapshot_limit == 0) return {};
  while (vm.snapshots.size() > vm.snapshot_cursor) vm.snapshots.pop_back();
  if (vm.snapshots.size() >= vm.snapshot_limit) {
    std::size_t excess = vm.snapshots.size() - vm.snapshot_limit + 1;
    vm.snapshots.erase(vm.snapshots.begin(), vm.snapshots.begin() + static_cast<std::ptrdiff_t>(excess));
  }
  CollectionPause pause(vm.heap());
  Snapshot snapshot;
  {
    DeepCopier copier(vm);
    snapshot.stack.reserve(vm.m_stack_count);
    for (std::size_t i = 0; i < vm.m_stack_count; ++i) {
      BH_TRY_ASSIGN(Value value, copier.copy(vm.m_stack[i]));
      snapshot.stack.push_back(value);
    }
    snapshot.frames.assign(vm.m_frames.get(), vm.m_frames.get() + vm.m_frame_count);
    for (std::size_t i = 0; i < vm.m_iterator_count; ++i) {
      BH_TRY_ASSIGN(Value iterable, copier.copy(vm.m_iterators[i].iterable));
      snapshot.iterators.push_back(IteratorEntry{iterable, vm.m_iterators[i].index});
    }
    snapshot.backup_stack = vm.backup_stack;
    snapshot.bough_entry_stack = vm.bough_entry_stack;
    snapshot.entered_boughs = vm.entered_boughs;
    snapshot.globals.reserve(vm.globals.size());
    for (Value global : vm.globals) {
      BH_TRY_ASSIGN(Value value, copier.copy(global));
      snapshot.globals.push_back(value);
    }
    snapshot.variation_states = vm.variation_states;
    if (!vm.choice_taken) copy_choices(vm.choice_set, snapshot);
    snapshot.ip = vm.ip;
    snapshot.random = seeded_thread_random_state(vm.io());
    snapshot.waiting = vm.waiting;
    snapshot.running = vm.running;
    // The copies are reachable from the list before the copier lets go of them.
    vm.snapshots.push_back(std::move(snapshot));
  }
  vm.snapshot_cursor = vm.snapshots.size();
  return {};
}

Status restore_snapshot(const Snapshot& snapshot, Vm& vm) {
  DeepCopier copier(vm);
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
  vm.entered_boughs = snapshot.entered_boughs;
  for (std::size_t i = 0; i < vm.globals.size(); ++i) {
    Value saved = i < snapshot.globals.size() ? snapshot.globals[i] : Value{};
    BH_TRY_ASSIGN(vm.globals[i], copier.copy(saved));
    // The copies have new ids: record them so that changes to a collection held by a
    // watched global still reach the host after a rewind.
    if (vm.globals[i].is_object()) vm.record_object_global(vm.globals[i].as_object(), static_cast<std::uint32_t>(i));
  }
  vm.variation_states = snapshot.variation_states;
  // The restored choice set borrows its texts from the snapshot, which outlives it.
  vm.choice_set.clear();
  for (const Choice& saved : snapshot.choices) {
    Choice choice;
    choice.content = saved.content;
    choice.tags = saved.tags;
    choice.visits = saved.visits;
    choice.target = saved.target;
    vm.choice_set.push_back(std::move(choice));
  }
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
  BH_TRY(restore_snapshot(vm.snapshots[vm.snapshot_cursor - 1], vm));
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
