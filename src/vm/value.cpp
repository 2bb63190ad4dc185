/*
 * Names a value's type for runtime error messages, looking through an object value to its heap
 * object's kind.
 */
#include "vm/value.h"

#include "vm/object.h"

namespace bh::vm {

std::string_view value_tag_name(ValueTag tag) noexcept {
  switch (tag) {
    case ValueTag::void_: return "void";
    case ValueTag::nil: return "nil";
    case ValueTag::bool_: return "bool";
    case ValueTag::number: return "number";
    case ValueTag::range: return "range";
    case ValueTag::obj: return "obj";
    case ValueTag::map_pair: return "map_pair";
    case ValueTag::visit: return "visit";
    case ValueTag::enum_value: return "enum_value";
    case ValueTag::timestamp: return "timestamp";
    case ValueTag::const_string: return "const_string";
    case ValueTag::reference: return "reference";
  }
  // Only a byte outside the enumerators, such as 12, gets here.
  return "unknown";
}

std::string_view value_kind_name(Value value) noexcept {
  // Map pairs and enum members also hold pointers but fail this test, so they keep their tag's
  // name.
  if (value.is_object()) return object_kind_name(value.as_object()->kind);
  return value_tag_name(value.tag());
}

}  // namespace bh::vm
