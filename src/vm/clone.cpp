// The copy of a class field default that each new instance gets (and that a read of the
// default through its class gets): every list, map, set and instance in it is copied
// wherever it occurs, so two places that held one collection hold two separate copies
// afterwards and no instance shares a mutable collection with another or with the class.
//
// The walk is depth first with an explicit work stack, so deep data costs no native
// stack. An object met again inside its own copy (a collection the story made to contain
// itself) is the one thing copied only once: it becomes the copy in progress, so a cycle
// stays a cycle instead of copying for ever. Every copy is stored into its parent as soon
// as it exists and the outermost copy is held by a root guard, so a collection started by
// a later allocation of the same walk frees none of them.

#include <unordered_map>

#include "vm/interpreter.h"
#include "vm/value_map.h"

namespace bh::vm {

namespace {

bool is_cloned(Value value) noexcept {
  if (!value.is_object()) return false;
  switch (value.as_object()->kind) {
    case ObjectKind::list:
    case ObjectKind::map:
    case ObjectKind::set:
    case ObjectKind::instance: return true;
    default: return false;
  }
}

class Cloner {
 public:
  explicit Cloner(Vm& vm) : m_vm(vm), m_guard(vm.heap()) {}

  Result<Value> clone(Value value) {
    BH_TRY_ASSIGN(Value copy, fresh(value));
    BH_TRY(m_guard.keep(copy));
    while (!m_work.empty()) {
      Frame& frame = m_work.back();
      if (frame.entered) {
        m_path.erase(frame.original);
        m_work.pop_back();
        continue;
      }
      frame.entered = true;
      m_path.emplace(frame.original, frame.copy);
      // `fill` may push frames, which moves the one at hand: it works on copies.
      BH_TRY(fill(frame.original, frame.copy));
    }
    return copy;
  }

 private:
  struct Frame {
    HeapObject* original;
    HeapObject* copy;
    bool entered = false;
  };

  // An empty copy of the same kind, queued to be filled.
  Result<Value> fresh(Value value) {
    HeapObject* original = value.as_object();
    HeapObject* copy = nullptr;
    switch (original->kind) {
      case ObjectKind::list: {
        BH_TRY_ASSIGN(ListObject * list, m_vm.make<ListObject>());
        list->items.reserve(static_cast<ListObject*>(original)->items.size());
        copy = list;
        break;
      }
      case ObjectKind::map: {
        BH_TRY_ASSIGN(copy, m_vm.make<MapObject>());
        break;
      }
      case ObjectKind::set: {
        BH_TRY_ASSIGN(copy, m_vm.make<SetObject>());
        break;
      }
      default: {
        auto* source = static_cast<InstanceObject*>(original);
        BH_TRY_ASSIGN(copy, m_vm.make<InstanceObject>(source->klass, std::vector<Value>(source->fields.size())));
        break;
      }
    }
    m_work.push_back(Frame{original, copy});
    return Value::from_object(copy);
  }

  // The value to store for `value`: itself when it is shared, the copy in progress when it
  // is one of its own ancestors, else a new copy.
  Result<Value> child(Value value) {
    if (!is_cloned(value)) return value;
    if (auto found = m_path.find(value.as_object()); found != m_path.end()) return Value::from_object(found->second);
    return fresh(value);
  }

  Status fill(HeapObject* original, HeapObject* copy) {
    switch (original->kind) {
      case ObjectKind::list: {
        const auto& items = static_cast<ListObject*>(original)->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
          BH_TRY_ASSIGN(Value item, child(items[i]));
          static_cast<ListObject*>(copy)->items.push_back(item);
        }
        return {};
      }
      case ObjectKind::map: {
        const ValueMap& source = static_cast<MapObject*>(original)->map;
        for (std::size_t i = 0; i < source.size(); ++i) {
          BH_TRY_ASSIGN(Value key, child(source.entries()[i].key));
          BH_TRY(m_guard.keep(key));  // not in the map until its value exists too
          BH_TRY_ASSIGN(Value value, child(source.entries()[i].value));
          BH_TRY(static_cast<MapObject*>(copy)->map.put(key, value));
        }
        return {};
      }
      case ObjectKind::set: {
        const ValueSet& source = static_cast<SetObject*>(original)->set;
        for (std::size_t i = 0; i < source.size(); ++i) {
          BH_TRY_ASSIGN(Value key, child(source.entries()[i].key));
          BH_TRY(static_cast<SetObject*>(copy)->set.put(key));
        }
        return {};
      }
      default: {
        const auto& fields = static_cast<InstanceObject*>(original)->fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          BH_TRY_ASSIGN(Value field, child(fields[i]));
          static_cast<InstanceObject*>(copy)->fields[i] = field;
        }
        return {};
      }
    }
  }

  Vm& m_vm;
  RootGuard m_guard;
  std::vector<Frame> m_work;
  std::unordered_map<HeapObject*, HeapObject*> m_path;  // originals being filled -> their copies
};

}  // namespace

Result<Value> clone_value(Vm& vm, Value value) {
  if (!is_cloned(value)) return value;
  Cloner cloner(vm);
  return cloner.clone(value);
}

}  // namespace bh::vm
