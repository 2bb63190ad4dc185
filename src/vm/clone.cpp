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

#include "vm/copying.h"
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
    BH_TRY_ASSIGN(HeapObject * copy, make_empty_copy(m_vm, *original));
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
    return fill_copy(m_vm, *original, *copy, m_guard, [this](Value element) { return child(element); });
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
