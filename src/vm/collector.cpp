// The Vm's collector: mark everything the story can still reach, then let the heap sweep
// the rest. Marking walks an explicit work stack, so data nested a hundred thousand
// levels deep marks without deep native recursion.
//
// Roots: the globals, the value stack, the open iterators, every snapshot (stack,
// iterators, the runs of globals, each run once however many snapshots share it, the
// strings of their choices), the pending choices and the live choice set (their texts
// point into string objects), the program's constants (a `const` collection or a class default can
// come to hold run-time objects), and the heap's temporary roots (objects under
// construction). Compile-time objects are traced like collector objects but never swept;
// their marks are cleared again after the sweep.
//
// An object that changed after a snapshot holds frozen copies of its earlier contents (see
// SnapshotVersions). Marking the object marks the copies that a snapshot still in the list
// needs and unlinks the rest (those of snapshots dropped since), so a long play keeps at
// most one copy per object and snapshot, and the sweep frees the others.

#include <algorithm>

#include "vm/vm.h"

namespace bh::vm {

void Vm::mark_object(HeapObject* object) {
  if (object == nullptr || object->marked) return;
  object->marked = true;
  if (object->family == ObjectFamily::compile_time) m_marked_compile_time.push_back(object);
  switch (object->kind) {
    case ObjectKind::list:
    case ObjectKind::map:
    case ObjectKind::set:
    case ObjectKind::class_:
    case ObjectKind::instance:
    case ObjectKind::map_pair:
      m_mark_stack.push_back(object);
      return;
    case ObjectKind::string:
      // A joined string's characters are its block's, which lives as long as it does.
      if (object->text_form == TextForm::joined) mark_object(static_cast<JoinedStringObject*>(object)->block);
      return;
    default:
      return;  // refers to no other object
  }
}

void Vm::mark_value(Value value) {
  switch (value.tag()) {
    case ValueTag::obj: mark_object(value.as_object()); return;
    case ValueTag::map_pair: mark_object(value.as_pair()); return;
    // The program's enums are never swept, but a loaded save makes enums of its own.
    case ValueTag::enum_value: mark_object(value.enum_object()); return;
    default: return;
  }
}

void Vm::trace_versions(SnapshotVersions& versions) {
  HeapObject** link = &versions.older;
  while (*link != nullptr) {
    HeapObject* copy = *link;
    SnapshotVersions& kept = *snapshot_versions(*copy);
    // The copy serves the snapshots numbered after the next older copy, up to its own.
    const std::uint64_t after = kept.older != nullptr ? snapshot_versions(*kept.older)->frozen_at : 0;
    auto first = std::upper_bound(m_live_snapshot_numbers.begin(), m_live_snapshot_numbers.end(), after);
    if (first == m_live_snapshot_numbers.end() || *first > kept.frozen_at) {
      *link = kept.older;
      continue;
    }
    mark_object(copy);
    link = &kept.older;
  }
}

void Vm::trace_object(HeapObject* object) {
  // A frozen copy's own link belongs to the chain of the object it was copied from.
  if (object->family == ObjectFamily::collected) {
    if (SnapshotVersions* versions = snapshot_versions(*object); versions != nullptr && versions->frozen_at == 0) {
      trace_versions(*versions);
    }
  } else if (auto kept = m_constant_versions.find(object); kept != m_constant_versions.end()) {
    trace_versions(kept->second);
  }
  switch (object->kind) {
    case ObjectKind::list:
      for (Value item : static_cast<ListObject*>(object)->items) mark_value(item);
      return;
    case ObjectKind::map: {
      const ValueMap& map = static_cast<MapObject*>(object)->map;
      for (std::size_t i = 0; i < map.size(); ++i) {
        mark_value(map.key_at(i));
        mark_value(map.value_at(i));
      }
      return;
    }
    case ObjectKind::set:
      for (const SetEntry& entry : static_cast<SetObject*>(object)->set.entries()) mark_value(entry.key);
      return;
    case ObjectKind::class_: {
      auto* klass = static_cast<ClassObject*>(object);
      for (const ClassField& field : klass->fields) mark_value(field.default_value);
      for (const ClassMethod& method : klass->methods) mark_value(method.function);
      return;
    }
    case ObjectKind::instance: {
      auto* instance = static_cast<InstanceObject*>(object);
      mark_object(instance->klass);
      for (Value field : instance->fields) mark_value(field);
      return;
    }
    case ObjectKind::map_pair: {
      auto* pair = static_cast<PairObject*>(object);
      mark_value(pair->key);
      mark_value(pair->value);
      return;
    }
    default: return;
  }
}

void Vm::collect(Heap& heap) {
  ++m_collections;
  m_mark_stack.clear();
  m_marked_compile_time.clear();
  auto mark_choices = [this](const std::vector<Choice>& choices) {
    for (const Choice& choice : choices) {
      for (Value held : choice.texts_held) mark_value(held);
    }
  };

  for (Value global : globals) mark_value(global);
  for (std::size_t i = 0; i < m_stack_count; ++i) mark_value(m_stack[i]);
  for (std::size_t i = 0; i < m_iterator_count; ++i) mark_value(m_iterators[i].iterable);
  m_live_snapshot_numbers.clear();
  for (const Snapshot& snapshot : snapshots) {
    m_live_snapshot_numbers.push_back(snapshot.number);
    for (Value value : snapshot.stack) mark_value(value);
    for (const IteratorEntry& entry : snapshot.iterators) mark_value(entry.iterable);
    for (Value held : snapshot.texts_held) mark_value(held);
    if (!snapshot.globals || snapshot.globals->marked_in == m_collections) continue;
    snapshot.globals->marked_in = m_collections;
    const std::vector<SharedGlobalGroup>& groups = snapshot.globals->groups;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const SharedGlobalGroup& group = groups[g];
      if (!group || group->marked_in == m_collections) continue;
      group->marked_in = m_collections;
      for (std::size_t p = 0; p < GLOBAL_GROUP_SIZE; ++p) {
        const SharedGlobalPage& page = group->pages[p];
        if (page == nullptr || !page->holds_objects || page->marked_in == m_collections) continue;
        page->marked_in = m_collections;
        // The last run of the globals is set only as far as the globals go.
        const std::size_t first = (g * GLOBAL_GROUP_SIZE + p) * GLOBAL_PAGE_SIZE;
        const std::size_t count = first < snapshot.global_count ? std::min(GLOBAL_PAGE_SIZE, snapshot.global_count - first) : 0;
        for (std::size_t i = 0; i < count; ++i) mark_value(page->values[i]);
      }
    }
  }
  // The list is oldest first and numbers only grow, so this finds them in order already.
  std::sort(m_live_snapshot_numbers.begin(), m_live_snapshot_numbers.end());
  mark_choices(pending_choices);
  if (!choice_taken) mark_choices(choice_set);
  for (Value constant : m_program.constants) mark_value(constant);
  for (Value root : heap.temporary_roots()) mark_value(root);

  while (!m_mark_stack.empty()) {
    HeapObject* object = m_mark_stack.back();
    m_mark_stack.pop_back();
    trace_object(object);
  }

  heap.sweep();
  for (HeapObject* object : m_marked_compile_time) object->marked = false;
  m_marked_compile_time.clear();
}

}  // namespace bh::vm
