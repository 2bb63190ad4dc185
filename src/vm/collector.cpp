// The Vm's collector: mark everything the story can still reach, then let the heap sweep
// the rest. Marking walks an explicit work stack, so data nested a hundred thousand
// levels deep marks without deep native recursion.
//
// Roots: the globals, the value stack, the open iterators, every snapshot (stack,
// iterators, globals), the pending choices and the live choice set (their texts point into
// string objects), the program's constants (a `const` collection or a class default can
// come to hold run-time objects), and the heap's temporary roots (objects under
// construction). Compile-time objects are traced like collector objects but never swept;
// their marks are cleared again after the sweep.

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

void Vm::trace_object(HeapObject* object) {
  switch (object->kind) {
    case ObjectKind::list:
      for (Value item : static_cast<ListObject*>(object)->items) mark_value(item);
      return;
    case ObjectKind::map:
      for (const MapEntry& entry : static_cast<MapObject*>(object)->map.entries()) {
        mark_value(entry.key);
        mark_value(entry.value);
      }
      return;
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
  for (const Snapshot& snapshot : snapshots) {
    for (Value value : snapshot.stack) mark_value(value);
    for (const IteratorEntry& entry : snapshot.iterators) mark_value(entry.iterable);
    for (Value value : snapshot.globals) mark_value(value);
  }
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
