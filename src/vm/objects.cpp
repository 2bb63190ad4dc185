// Instructions that build and reach into objects: property stores, construction of lists,
// maps, sets and instances, indexing and member access (a field, an enum member or a
// callable method with its receiver), and calls of builtins, methods and extern functions.
//
// New objects are made while the values they will hold are still on the stack (or held by
// a root guard), so a collection started by the allocation cannot free them.

#include <algorithm>
#include <cmath>

#include "io/similar_name.h"
#include "vm/interpreter.h"
#include "vm/opcodes.h"
#include "vm/value_map.h"

namespace bh::vm {

namespace {

std::string kind_of(Value value) { return std::string(value_kind_name(value)); }

std::string hint_for(std::string_view name, std::span<const std::string_view> candidates) {
  auto similar = io::find_similar_name(name, candidates);
  return similar ? io::format_did_you_mean(*similar) : std::string();
}

// These names feed only the "did you mean" hint. Lookup goes through find_string_method and
// find_collection_method, so adding a name here makes nothing callable, and leaving one out only
// loses its suggestion.
constexpr std::string_view STRING_HINTS[] = {"length", "has", "upper", "lower", "replace", "split", "substr", "trim"};
constexpr std::string_view COLLECTION_HINTS[] = {"count", "add", "remove", "has", "clear"};

// Just the exact receiver text "string" selects the string names; "list", "map" and "set" all
// share the collection names, both for the hint and for the list in the message.
Failure unknown_method(Vm& vm, std::string_view name, std::string_view receiver) {
  bool is_string = receiver == "string";
  std::span<const std::string_view> candidates = is_string ? std::span<const std::string_view>(STRING_HINTS)
                                                           : std::span<const std::string_view>(COLLECTION_HINTS);
  return vm.runtime_error_with_hint("Unknown method '" + std::string(name) + "' on " + std::string(receiver) +
                                        ". Valid methods are: " +
                                        std::string(is_string ? STRING_METHOD_NAMES : COLLECTION_METHOD_NAMES) + ".",
                                    hint_for(name, candidates));
}

// Trims NULs at both ends only: "\0hp\0" becomes "hp", an inner NUL stays, and a name made of NULs
// becomes empty. The result is a view into the argument, so it lives no longer than that text.
std::string_view strip_nul(std::string_view name) noexcept {
  while (!name.empty() && name.front() == '\0') name.remove_prefix(1);
  while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
  return name;
}

// The first field of that name wins. The position is also the slot in InstanceObject::fields,
// because make_instance fills the values in class field order; code that reaches into an instance
// still checks the position against that instance's own field count.
std::optional<std::size_t> field_index(const ClassObject& klass, std::string_view name) noexcept {
  for (std::size_t i = 0; i < klass.fields.size(); ++i) {
    if (klass.fields[i].name == name) return i;
  }
  return std::nullopt;
}

}  // namespace

// Fields shadow methods of the same name; NUL bytes around the name are ignored.
std::optional<Value> find_instance_member(const InstanceObject& instance, std::string_view name) noexcept {
  name = strip_nul(name);
  const ClassObject& klass = *instance.klass;
  // Stops at the shorter of the two arrays, so a class field for which this instance holds no
  // value is passed over and the search goes on to the methods.
  for (std::size_t i = 0; i < instance.fields.size() && i < klass.fields.size(); ++i) {
    if (klass.fields[i].name == name) return instance.fields[i];
  }
  // The function is returned without its receiver; the callee path of index pairs it with the
  // instance.
  for (const ClassMethod& method : klass.methods) {
    if (method.name == name) return method.function;
  }
  return std::nullopt;
}

// Binds every constant of that name, not just the first, and returns how many there were, so 0
// means the program has no such extern function. The context must not be null even if the callback
// ignores it: call_native reports a function with a null context as not set.
std::size_t bind_extern_function(CompiledProgram& program, std::string_view name, ExternCall call, void* context,
                                 ExternRelease release) {
  std::size_t bound = 0;
  for (Value constant : program.constants) {
    auto* external = constant.object_as<ExternFunctionObject>();
    if (external == nullptr || external->name != name) continue;
    external->call = call;
    external->context = context;
    external->release = release;
    ++bound;
  }
  return bound;
}

// The candidates are views into the class's own names. That is enough because hint_for returns a
// string of its own and the vector ends with this call.
std::string suggest_member_name(const ClassObject& klass, std::string_view name) {
  std::vector<std::string_view> candidates;
  for (const ClassField& field : klass.fields) candidates.push_back(field.name);
  for (const ClassMethod& method : klass.methods) candidates.push_back(method.name);
  return hint_for(name, candidates);
}

// Expects the value deepest, then the target, then the key on top, and pushes nothing back.
// Instances accept existing fields, maps accept new or existing keys, and lists accept existing
// positions.
Status Interpreter::set_property(Vm& vm) {
  // A reference to the machine's own count, so each change to sp takes effect at once.
  std::size_t& sp = stack_count(vm);
  if (sp < 3) return vm.runtime_error("Trying to pop an empty stack");
  Value* top = stack(vm) + sp;
  Value key = top[-1];
  Value target = top[-2];
  Value value = top[-3];
  // From here on all three operands are off the stack on every path, errors included; the rest
  // works on the copies taken above.
  sp -= 3;
  if (!target.is_object()) {
    return vm.runtime_error("Property may only be set on object types, found '" + kind_of(target) + "'");
  }
  HeapObject* object = target.as_object();
  switch (object->kind) {
    case ObjectKind::instance: {
      auto* instance = static_cast<InstanceObject*>(object);
      std::string_view name;
      if (!value_text_of(key, name)) {
        return vm.runtime_error("Instance field name must be of type string but found '" + kind_of(key) + "'");
      }
      // Only fields are searched, so storing to the name of a method fails as a missing field
      // rather than replacing the method.
      auto index = field_index(*instance->klass, strip_nul(name));
      if (!index || *index >= instance->fields.size()) {
        return vm.runtime_error("Instance of '" + instance->klass->name + "' does not contain field '" +
                                std::string(name) + "'");
      }
      // Must come before the store: if it fails, the error is returned and the field still has its
      // old value.
      BH_TRY(vm.before_change(instance));
      instance->fields[*index] = value;
      return {};
    }
    case ObjectKind::map:
      BH_TRY(vm.before_change(object));
      BH_TRY(static_cast<MapObject*>(object)->map.put(key, value));
      // A put can add an entry, so the map's size is accounted for again afterwards. The instance
      // and list cases overwrite an existing slot and have no growth to report.
      return vm.account_growth(object);
    case ObjectKind::list: {
      auto& items = static_cast<ListObject*>(object)->items;
      if (!key.is(ValueTag::number)) {
        return vm.runtime_error("Cannot index '" + kind_of(key) + "' into type list");
      }
      // Fractions are cut toward zero: 2.9 selects item 2, and -0.5 becomes negative zero, which
      // passes the test below and selects item 0.
      float position = std::trunc(key.as_number());
      // Written as a negated >= so that NaN is refused along with negative numbers; converting
      // either to an index would be undefined. A position equal to the size is refused too, so a
      // store cannot append: a list of 3 takes 0 to 2.
      if (!(position >= 0) || position >= static_cast<float>(items.size())) {
        // The signed conversion keeps the minus sign of a negative position in the message. NaN is
        // not less than 0, so it takes the unsigned one.
        std::string shown = position < 0 ? std::to_string(saturate_i64(position)) : std::to_string(saturate_u64(position));
        return vm.runtime_error("Index " + shown + " out of bounds for list of length " + std::to_string(items.size()));
      }
      BH_TRY(vm.before_change(object));
      items[static_cast<std::size_t>(position)] = value;
      return {};
    }
    default: return vm.runtime_error("Cannot index '" + kind_of(key) + "' into type " + kind_of(target));
  }
}

Status Interpreter::make_list(Vm& vm, std::uint16_t count) {
  std::size_t& sp = stack_count(vm);
  if (sp < count) return vm.runtime_error("Trying to pop an empty stack");
  // The first item lies deepest, so the block starts count slots below the top and is already in
  // list order. With a count of 0 the block is empty and the stack grows by one.
  Value* items = stack(vm) + (sp - count);
  BH_TRY_ASSIGN(ListObject * list, vm.make<ListObject>(ValueArray(items, count)));
  sp -= count;
  stack(vm)[sp++] = Value::from_object(list);
  return {};
}

Status Interpreter::make_map(Vm& vm, std::uint16_t count) {
  std::size_t& sp = stack_count(vm);
  // Each entry takes two slots, so a u16 count of 65535 needs 131070 of them, more than a u16 can
  // hold.
  std::size_t values = static_cast<std::size_t>(count) * 2;
  if (sp < values) return vm.runtime_error("Trying to pop an empty stack");
  BH_TRY_ASSIGN(MapObject * map, vm.make<MapObject>());
  // Each pair has its key first and its value above it, the reverse of the order make_instance
  // reads.
  Value* pairs = stack(vm) + (sp - values);
  for (std::size_t i = 0; i < count; ++i) {
    // With a repeated key the value of its first occurrence in the source remains.
    if (map->map.get_index(pairs[2 * i])) continue;
    BH_TRY(map->map.put(pairs[2 * i], pairs[2 * i + 1]));
  }
  // The map was empty when it was allocated, so the entries put since then are accounted for here
  // in one step.
  BH_TRY(vm.account_growth(map));
  sp -= values;
  stack(vm)[sp++] = Value::from_object(map);
  return {};
}

Status Interpreter::make_set(Vm& vm, std::uint16_t count) {
  std::size_t& sp = stack_count(vm);
  if (sp < count) return vm.runtime_error("Trying to pop an empty stack");
  BH_TRY_ASSIGN(SetObject * set, vm.make<SetObject>());
  Value* items = stack(vm) + (sp - count);
  // Repeated items need no get_index test like the one in make_map, since an item has no paired
  // value that a later one could overwrite.
  for (std::size_t i = 0; i < count; ++i) BH_TRY(set->set.put(items[i]));
  BH_TRY(vm.account_growth(set));
  sp -= count;
  stack(vm)[sp++] = Value::from_object(set);
  return {};
}

// Expects the class on top and, below it, count pairs of a value with its field name above it.
// With 2 initializers and sp at 5, the pairs start at slot 0 and the class is in slot 4; all 5
// slots give way to the one instance.
Status Interpreter::make_instance(Vm& vm, std::uint8_t count) {
  std::size_t& sp = stack_count(vm);
  if (sp < 1) return vm.runtime_error("Trying to pop an empty stack");
  Value class_value = stack(vm)[sp - 1];
  auto* klass = class_value.object_as<ClassObject>();
  if (klass == nullptr) return vm.runtime_error("Instance expected type class, but found '" + kind_of(class_value) + "'");
  std::size_t values = static_cast<std::size_t>(count) * 2;
  // The first check covered only the class; this one adds the pairs, so the subtraction that finds
  // them cannot wrap below zero.
  if (sp < values + 1) return vm.runtime_error("Trying to pop an empty stack");

  // Each instance gets its own copy of every collection default.
  RootGuard guard(vm.heap());
  std::vector<Value> fields;
  fields.reserve(klass->fields.size());
  for (const ClassField& field : klass->fields) {
    BH_TRY_ASSIGN(Value copy, clone_value(vm, field.default_value));
    // Until the instance exists, a copied default is held only by a local vector. The guard keeps
    // it alive while later defaults are cloned and the instance is allocated.
    BH_TRY(guard.keep(copy));
    fields.push_back(copy);
  }
  const Value* pairs = stack(vm) + (sp - 1 - values);
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view name;
    // An initializer whose name is not text, or names no field of the class, is passed over
    // without an error, and the fields keep their defaults.
    if (!value_text_of(pairs[2 * i + 1], name)) continue;
    // When a name repeats, the pair nearer the top of the stack wins, because later pairs
    // overwrite earlier ones; make_map keeps the first instead.
    if (auto index = field_index(*klass, strip_nul(name))) fields[*index] = pairs[2 * i];
  }
  // The class and the initializer values are still on the stack and the copies are in the guard,
  // so everything the new instance refers to is held during this allocation.
  BH_TRY_ASSIGN(InstanceObject * instance, vm.make<InstanceObject>(klass, std::move(fields)));
  sp -= values + 1;
  stack(vm)[sp++] = Value::from_object(instance);
  return {};
}

// Resolves a name constant against the instance's class and records where it was found. The last
// member of the entry tells how to read the index: true for a slot in the instance's fields, false
// for a position in the class's methods. On false the entry is left untouched.
bool Interpreter::cache_member(Vm& vm, Vm::MemberCacheEntry& entry, const InstanceObject& instance,
                               std::uint32_t name) noexcept {
  const ClassObject* klass = instance.klass;
  std::string_view text;
  const Value* key = constant_at(vm, name);
  if (key == nullptr || !value_text_of(*key, text)) return false;
  text = strip_nul(text);
  std::optional<std::size_t> field = field_index(*klass, text);
  // Same order and bound as find_instance_member: fields come first, and a field without a value
  // in this instance gives way to a method. The two must agree, or a cached lookup would give a
  // different member than an uncached one.
  if (field && *field < instance.fields.size()) {
    entry = Vm::MemberCacheEntry{klass, name, static_cast<std::uint32_t>(*field), true};
    return true;
  }
  auto method = std::find_if(klass->methods.begin(), klass->methods.end(),
                             [&](const ClassMethod& candidate) { return candidate.name == text; });
  if (method == klass->methods.end()) return false;
  entry = Vm::MemberCacheEntry{klass, name, static_cast<std::uint32_t>(method - klass->methods.begin()), false};
  return true;
}

// Takes the key from the top and the target below it, and chooses first by the target's tag, then
// by its object kind. The stack changes only in the answer helpers, so on an error both operands
// are still there. A value read leaves one slot fewer than before; a callee read leaves the same
// height.
Status Interpreter::index(Vm& vm, Use use) {
  std::size_t& sp = stack_count(vm);
  if (sp < 2) return vm.runtime_error("Trying to pop an empty stack");
  Value key = stack(vm)[sp - 1];
  Value target = stack(vm)[sp - 2];
  // A method is pushed with its receiver for the call that follows, unless this is a
  // value read: then the method alone is pushed, so a method that is never called leaves
  // no stray receiver behind.
  const bool value_use = use == Use::value;
  // Both values stay on the stack until the result is known; then they are replaced by one
  // value, or by a method and its receiver. A plain value read as a callee gets `nil` as
  // its receiver, so the call that counts a receiver finds its callee where it belongs
  // (and reports calling a number as such) instead of misreading the stack.
  auto answer = [&](Value value) -> Status {
    sp -= 2;
    stack(vm)[sp++] = value;
    if (!value_use) stack(vm)[sp++] = Value::nil();
    return {};
  };
  auto answer_callable = [&](Value method, Value receiver) -> Status {
    sp -= 2;
    stack(vm)[sp++] = method;
    if (!value_use) stack(vm)[sp++] = receiver;
    return {};
  };
  auto answer_method = [&](const Builtin* row, Value receiver) -> Status {
    // Getting the method object can fail, so it comes before the operands are dropped.
    BH_TRY_ASSIGN(Value method, vm.get_builtin_object(*row));
    return answer_callable(method, receiver);
  };
  std::string_view name;
  // The name is meaningful only when this is true, which is why each branch below tests it before
  // using the name.
  bool key_is_text = value_text_of(key, name);

  if (target.is(ValueTag::const_string)) {
    // Strings have methods but no elements here, so a key that is not text, such as a number,
    // reads as nil instead of failing.
    if (!key_is_text) return answer(Value::nil());
    const Builtin* row = find_string_method(name);
    if (row == nullptr) return unknown_method(vm, name, "string");
    return answer_method(row, target);
  }
  // A pair has a value tag of its own and is not a heap object by tag, so it has to be handled
  // before the is_object test below.
  if (target.is(ValueTag::map_pair)) {
    const PairObject* pair = target.as_pair();
    if (key_is_text && name == "key") return answer(pair->key);
    if (key_is_text && name == "value") return answer(pair->value);
    return vm.runtime_error("Unknown index key '" + kind_of(key) +
                            "' on map key/value pair. Only \"key\" or \"value\" are allowed.");
  }
  if (!target.is_object()) {
    return vm.runtime_error("Invalid index '" + kind_of(key) + "' on target type '" + kind_of(target) + "'");
  }

  HeapObject* object = target.as_object();
  switch (object->kind) {
    case ObjectKind::string: {
      if (!key_is_text) return answer(Value::nil());
      const Builtin* row = find_string_method(name);
      if (row == nullptr) return unknown_method(vm, name, "string");
      return answer_method(row, target);
    }
    case ObjectKind::list: {
      if (key_is_text) {
        // The flag is true for maps only; lists and sets look up with false.
        const Builtin* row = find_collection_method(name, false);
        if (row == nullptr) return unknown_method(vm, name, "list");
        return answer_method(row, target);
      }
      if (!key.is(ValueTag::number)) return answer(Value::nil());
      const auto& items = static_cast<ListObject*>(object)->items;
      float position = std::trunc(key.as_number());
      // Reads are lenient where set_property is strict: on a list of 3, reading position 3 gives
      // nil, while storing there is an error. NaN and negative positions give nil as well.
      if (!(position >= 0) || position >= static_cast<float>(items.size())) return answer(Value::nil());
      return answer(items[static_cast<std::size_t>(position)]);
    }
    case ObjectKind::map: {
      const ValueMap& map = static_cast<MapObject*>(object)->map;
      // A call of a method name means the method, even when the map has a key of that
      // name (a stock map with a "count" entry still answers count()); a read means the
      // entry.
      if (!value_use && key_is_text) {
        if (const Builtin* row = find_collection_method(name, true)) return answer_method(row, target);
      }
      // A callee read gets here only when the key is not a method name, so a callable kept in the
      // map can still be called; it gets nil as its receiver, not the map.
      if (auto found = map.get(key)) return answer(*found);
      // A missing key is nil only when it is not text. A missing text key is taken for a method
      // name, and is an error if no method has it.
      if (!key_is_text) return answer(Value::nil());
      // Only a value read can succeed here, since a callee read has already tried this lookup:
      // reading "count" from a map without such an entry gives the method itself.
      const Builtin* row = find_collection_method(name, true);
      if (row == nullptr) return unknown_method(vm, name, "map");
      return answer_method(row, target);
    }
    case ObjectKind::set: {
      if (!key_is_text) {
        return vm.runtime_error("Can only query set methods by string name, found '" + kind_of(key) + "'");
      }
      // A set gives access to its methods only; its items cannot be read by key.
      const Builtin* row = find_collection_method(name, false);
      if (row == nullptr) return unknown_method(vm, name, "set");
      return answer_method(row, target);
    }
    case ObjectKind::enum_: {
      auto* enumeration = static_cast<EnumObject*>(object);
      if (!key_is_text) {
        return vm.runtime_error("Can only query enum values by string name, found '" + kind_of(key) + "'");
      }
      // An enum value keeps its member's position in one byte, so the search ends at position 255
      // and the cast below loses nothing.
      for (std::size_t i = 0; i < enumeration->members.size() && i <= 255; ++i) {
        if (enumeration->members[i] == name) {
          return answer(Value::from_enum(enumeration, static_cast<std::uint8_t>(i)));
        }
      }
      std::vector<std::string_view> candidates(enumeration->members.begin(), enumeration->members.end());
      return vm.runtime_error_with_hint(
          "Unknown value '" + std::string(name) + "' on enum '" + enumeration->name + "'", hint_for(name, candidates));
    }
    case ObjectKind::class_: {
      auto* klass = static_cast<ClassObject*>(object);
      if (!key_is_text) {
        return vm.runtime_error("Can only query class fields by string name, found '" + kind_of(key) + "'");
      }
      // Fields are tried before methods, as on an instance, so a name means the same kind of
      // member on both.
      if (auto field = field_index(*klass, strip_nul(name))) {
        // A default belongs to the program, which outlives this Vm and may run again in
        // another: the read gets its own copy, as every new instance does, so the story
        // can never change the program or leave its objects inside it.
        BH_TRY_ASSIGN(Value copy, clone_value(vm, klass->fields[*field].default_value));
        return answer(copy);
      }
      for (const ClassMethod& method : klass->methods) {
        if (method.name != strip_nul(name)) continue;
        if (!method.function.is_object(ObjectKind::function)) return answer(method.function);
        // A method reached through its class has no receiver.
        return answer_callable(method.function, Value::nil());
      }
      return vm.runtime_error_with_hint(
          "Unknown value '" + std::string(name) + "' on Class '" + klass->name + "'", suggest_member_name(*klass, name));
    }
    case ObjectKind::instance: {
      auto* instance = static_cast<InstanceObject*>(object);
      if (!key_is_text) {
        return vm.runtime_error("Can only query instance fields by string name, found '" + kind_of(key) + "'");
      }
      auto member = find_instance_member(*instance, name);
      if (!member) {
        return vm.runtime_error_with_hint("Unknown field '" + std::string(name) + "' on instance of '" +
                                              instance->klass->name + "'",
                                          suggest_member_name(*instance->klass, name));
      }
      // What counts is the kind of the value, not where it was found: a function stored in a field
      // also gets the instance as its receiver, just as a method does.
      if (!member->is_object(ObjectKind::function)) return answer(*member);
      return answer_callable(*member, target);  // the receiver becomes `self`
    }
    default:
      return vm.runtime_error("Unknown target type '" + kind_of(target) +
                              "' to index. Only lists, maps, sets, or instances can be indexed.");
  }
}

// Runs a builtin or extern function whose callee lies just below its count arguments. The caller
// must make sure that the callee is an object and that all these slots exist; neither is checked
// here. On an error the callee and arguments stay on the stack.
Status Interpreter::call_native(Vm& vm, Value callee, std::uint8_t count) {
  std::size_t& sp = stack_count(vm);
  HeapObject* object = callee.as_object();
  Value* arguments = stack(vm) + (sp - count);
  // An extern function that succeeds without writing its result yields this default value.
  Value result;
  switch (object->kind) {
    case ObjectKind::builtin: {
      const Builtin& row = static_cast<BuiltinObject*>(object)->row;
      // The count includes a method's receiver, so the arity in a method's row has to include it
      // too.
      if (row.arity != count) {
        return vm.runtime_error("Builtin Function expected " + std::to_string(row.arity) + " arguments, but found " +
                                std::to_string(count));
      }
      if (row.function == nullptr) return vm.runtime_error("Builtin " + std::string(row.name) + " has no implementation");
      BH_TRY_ASSIGN(result, row.function(vm, arguments, count));
      break;
    }
    case ObjectKind::extern_function: {
      auto* external = static_cast<ExternFunctionObject*>(object);
      if (external->context == nullptr || external->call == nullptr) {
        return vm.runtime_error("Extern function " + std::string(external->name) + " not set");
      }
      Status called = external->call(result, external->context, arguments, count);
      // The callback's own error is replaced by a runtime error that carries its name and the
      // function's.
      if (!called.ok()) {
        return vm.runtime_error("Extern function " + std::string(external->name) + " failed: " +
                                std::string(error_name(called.error())));
      }
      break;
    }
    default: return vm.runtime_error("Cannot call non-function type '" + kind_of(callee) + "'");
  }
  // The callee and its arguments are replaced by the result.
  sp -= static_cast<std::size_t>(count) + 1;
  // With 2 arguments and sp at 7, the arguments are in slots 5 and 6 and the callee in slot 4; the
  // result goes into slot 4 and sp ends at 5.
  stack(vm)[sp++] = result;
  return {};
}

}  // namespace bh::vm
