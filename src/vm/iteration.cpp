// Iteration: `for <iterable> |item| { ... }` walks a range (both ends included, downward
// when the start is above the end), a list, a set, a map (as key/value pairs) or a string
// (once per byte, with nil elements). Element counts and items are read afresh at every
// step, so a body that appends to the list it walks sees the new items.
//
// The range and list steps of OP_ITER_LOOP_LOCAL are inlined in the dispatch loop; this
// file has the rest.

#include "vm/interpreter.h"

namespace bh::vm {

namespace {

bool iterable_kind(Value value) noexcept {
  if (value.is(ValueTag::range) || value.is(ValueTag::const_string)) return true;
  if (!value.is_object()) return false;
  switch (value.as_object()->kind) {
    case ObjectKind::list:
    case ObjectKind::map:
    case ObjectKind::set:
    case ObjectKind::string: return true;
    default: return false;
  }
}

std::uint64_t element_count(Value iterable) noexcept {
  if (iterable.is(ValueTag::range)) {
    std::int64_t start = iterable.range_start();
    std::int64_t end = iterable.range_end();
    return static_cast<std::uint64_t>(start <= end ? end - start : start - end) + 1;
  }
  if (iterable.is(ValueTag::const_string)) return iterable.as_const_string().size();
  HeapObject* object = iterable.as_object();
  switch (object->kind) {
    case ObjectKind::list: return static_cast<ListObject*>(object)->items.size();
    case ObjectKind::map: return static_cast<MapObject*>(object)->map.size();
    case ObjectKind::set: return static_cast<SetObject*>(object)->set.size();
    case ObjectKind::string: return static_cast<StringObject*>(object)->text.size();
    default: return 0;
  }
}

// Element i (below the count). A map element is a pair holding copies of the entry's key
// and value, so it stays valid whatever the body does to the map.
Result<Value> element(Vm& vm, Value iterable, std::uint64_t i) {
  if (iterable.is(ValueTag::range)) {
    std::int64_t start = iterable.range_start();
    std::int64_t end = iterable.range_end();
    auto offset = static_cast<std::int64_t>(i);
    return Value::from_number(static_cast<float>(start <= end ? start + offset : start - offset));
  }
  if (!iterable.is_object()) return Value::nil();
  HeapObject* object = iterable.as_object();
  switch (object->kind) {
    case ObjectKind::list: return static_cast<ListObject*>(object)->items[i];
    case ObjectKind::set: return static_cast<SetObject*>(object)->set.entries()[i].key;
    case ObjectKind::map: {
      const ValueMap& map = static_cast<MapObject*>(object)->map;
      BH_TRY_ASSIGN(PairObject * pair, vm.make<PairObject>(map.key_at(i), map.value_at(i)));
      return Value::from_pair(pair);
    }
    default: return Value::nil();
  }
}

}  // namespace

Status Interpreter::iter_start(Vm& vm) {
  BH_TRY_ASSIGN(Value iterable, vm.pop());
  if (!iterable_kind(iterable)) {
    return vm.runtime_error("Cannot iterate over a value of type '" + std::string(value_kind_name(iterable)) + "'");
  }
  std::size_t& open = iterator_count(vm);
  if (open >= ITERATOR_CAPACITY) {
    return vm.runtime_error("Iterator overflow: too many nested iterators (max " + std::to_string(ITERATOR_CAPACITY) +
                            ")");
  }
  iterators(vm)[open++] = IteratorEntry{iterable, 0};
  // The loop's placeholder slot: element 0, or nil for an empty iterable. The iterator
  // entry roots the iterable while a map pair is made.
  Value first = Value::nil();
  if (element_count(iterable) > 0) {
    BH_TRY_ASSIGN(first, element(vm, iterable, 0));
  }
  return vm.push(first);
}

Result<bool> Interpreter::iter_next_into(Vm& vm, std::uint16_t slot) {
  std::size_t open = iterator_count(vm);
  if (open == 0) return vm.runtime_error("No loop is iterating");
  IteratorEntry& entry = iterators(vm)[open - 1];
  std::uint64_t i = entry.index++;
  if (i >= element_count(entry.iterable)) return false;
  BH_TRY_ASSIGN(Value item, element(vm, entry.iterable, i));
  // The frame's locals lie below the stack count (the loop checked the slot).
  stack(vm)[top_frame(vm).slot_base + slot] = item;
  return true;
}

Status Interpreter::iter_next(Vm& vm) {
  std::size_t open = iterator_count(vm);
  if (open == 0) return vm.runtime_error("No loop is iterating");
  IteratorEntry& entry = iterators(vm)[open - 1];
  if (stack_count(vm) + 2 > STACK_CAPACITY) return vm.runtime_error("Stack is full");
  std::uint64_t i = entry.index++;
  if (i >= element_count(entry.iterable)) {
    BH_TRY(vm.push(Value::nil()));
    return vm.push(Value::from_bool(false));
  }
  BH_TRY_ASSIGN(Value item, element(vm, entry.iterable, i));
  BH_TRY(vm.push(item));
  return vm.push(Value::from_bool(true));
}

}  // namespace bh::vm
