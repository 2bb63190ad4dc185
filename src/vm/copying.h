#pragma once
// Internal to the machine: what its two deep copies share. The snapshot copy
// (snapshot.cpp) copies each object once per snapshot, so sharing and cycles survive; the
// copy of a class default (clone.cpp) copies each occurrence of a collection apart. Both
// make an empty object like the original first and fill it afterwards, from an explicit
// work list, so deep data costs no native stack.

#include "io/result.h"
#include "vm/heap.h"
#include "vm/vm.h"

namespace bh::vm {

// An empty list (with room for the original's items), map, set, instance (of the same
// class, its fields void) or map pair: the kinds a deep copy copies.
inline Result<HeapObject*> make_empty_copy(Vm& vm, const HeapObject& original) {
  switch (original.kind) {
    case ObjectKind::list: {
      BH_TRY_ASSIGN(ListObject * list, vm.make<ListObject>());
      list->items.reserve(static_cast<const ListObject&>(original).items.size());
      return list;
    }
    case ObjectKind::map: {
      BH_TRY_ASSIGN(MapObject * map, vm.make<MapObject>());
      return map;
    }
    case ObjectKind::set: {
      BH_TRY_ASSIGN(SetObject * set, vm.make<SetObject>());
      return set;
    }
    case ObjectKind::instance: {
      const auto& source = static_cast<const InstanceObject&>(original);
      BH_TRY_ASSIGN(InstanceObject * instance,
                    vm.make<InstanceObject>(source.klass, std::vector<Value>(source.fields.size())));
      return instance;
    }
    default: {
      BH_TRY_ASSIGN(PairObject * pair, vm.make<PairObject>());
      return pair;
    }
  }
}

template <typename Element>
Status fill_contents(const HeapObject& original, HeapObject& copy, RootGuard& guard, Element&& element);

// Fills an empty copy made by make_empty_copy from its original, in order, storing
// `element(value)` (a Result<Value>) for each item, key, value or field. A map's key is
// kept in `guard` until its value exists and the pair is in the map. The copy was counted
// empty when it was made: what it holds now is counted too, so the copies of a restore or
// of a class default count against the heap limit like the collections they copy.
template <typename Element>
Status fill_copy(Vm& vm, const HeapObject& original, HeapObject& copy, RootGuard& guard, Element&& element) {
  BH_TRY(fill_contents(original, copy, guard, std::forward<Element>(element)));
  return vm.account_growth(&copy);
}

template <typename Element>
Status fill_contents(const HeapObject& original, HeapObject& copy, RootGuard& guard, Element&& element) {
  switch (original.kind) {
    case ObjectKind::list: {
      const auto& items = static_cast<const ListObject&>(original).items;
      for (std::size_t i = 0; i < items.size(); ++i) {
        BH_TRY_ASSIGN(Value item, element(items[i]));
        static_cast<ListObject&>(copy).items.push_back(item);
      }
      return {};
    }
    case ObjectKind::map: {
      const ValueMap& source = static_cast<const MapObject&>(original).map;
      for (std::size_t i = 0; i < source.size(); ++i) {
        BH_TRY_ASSIGN(Value key, element(source.key_at(i)));
        BH_TRY(guard.keep(key));
        BH_TRY_ASSIGN(Value value, element(source.value_at(i)));
        BH_TRY(static_cast<MapObject&>(copy).map.put(key, value));
      }
      return {};
    }
    case ObjectKind::set: {
      const ValueSet& source = static_cast<const SetObject&>(original).set;
      for (std::size_t i = 0; i < source.size(); ++i) {
        BH_TRY_ASSIGN(Value key, element(source.entries()[i].key));
        BH_TRY(static_cast<SetObject&>(copy).set.put(key));
      }
      return {};
    }
    case ObjectKind::instance: {
      const auto& fields = static_cast<const InstanceObject&>(original).fields;
      auto& target = static_cast<InstanceObject&>(copy).fields;
      for (std::size_t i = 0; i < fields.size() && i < target.size(); ++i) {
        BH_TRY_ASSIGN(target[i], element(fields[i]));
      }
      return {};
    }
    default: {
      const auto& source = static_cast<const PairObject&>(original);
      auto& target = static_cast<PairObject&>(copy);
      BH_TRY_ASSIGN(target.key, element(source.key));
      BH_TRY_ASSIGN(target.value, element(source.value));
      return {};
    }
  }
}

}  // namespace bh::vm
