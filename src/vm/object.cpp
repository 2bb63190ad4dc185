/*
 * Names heap objects by kind, counts their bytes for the collector and frees them. Objects have no
 * virtual functions, so counting and freeing switch on the header's kind, and for strings also on
 * the text form, then cast to the struct that was really made. A wrong tag would therefore read or
 * free the wrong type. A new kind needs a case in each of the three switches.
 */
#include "vm/object.h"

#include <new>
#include <string_view>

namespace bh::vm {

namespace {

// The size of one text reference (pointer and length) as the accounting counts it.
constexpr std::uint64_t TEXT_REFERENCE_SIZE = sizeof(std::string_view);

// The object record alone, without what its members own elsewhere or what the allocator adds.
template <typename T>
std::uint64_t node_size() noexcept {
  return sizeof(T);
}

}  // namespace

// Has no default case, so a compiler can warn when a kind is left out. A number outside the
// enumeration falls through to "unknown".
std::string_view object_kind_name(ObjectKind kind) noexcept {
  switch (kind) {
    case ObjectKind::string: return "string";
    case ObjectKind::enum_: return "enum";
    case ObjectKind::list: return "list";
    case ObjectKind::map: return "map";
    case ObjectKind::set: return "set";
    case ObjectKind::function: return "function";
    case ObjectKind::extern_function: return "extern_function";
    case ObjectKind::builtin: return "builtin";
    case ObjectKind::class_: return "class";
    case ObjectKind::instance: return "instance";
    case ObjectKind::anchor: return "anchor";
    case ObjectKind::map_pair: return "map_pair";
  }
  return "unknown";
}

// Adds up in 64 bits and does not apply `SIZE_LIMIT`, while the header's `size` field has only 32
// bits.
std::uint64_t accounted_size(const HeapObject& object) noexcept {
  switch (object.kind) {
    case ObjectKind::string: {
      const auto& string = static_cast<const StringObject&>(object);
      switch (string.text_form) {
        case TextForm::borrowed: return node_size<StringObject>() + string.text.size();
        case TextForm::owned: return node_size<OwnedStringObject>() + string.text.size();
        // A block counts all its room; the strings that share it count only themselves.
        case TextForm::block: return node_size<TextBlockObject>() + static_cast<const TextBlockObject&>(string).capacity;
        case TextForm::joined: return node_size<JoinedStringObject>();
      }
      // Not reached: the two-bit field can hold only the four forms above.
      return 0;
    }
    case ObjectKind::anchor:
      return node_size<AnchorObject>() + static_cast<const AnchorObject&>(object).name().size();
    case ObjectKind::enum_: {
      const auto& enumeration = static_cast<const EnumObject&>(object);
      // Each member counts as one text reference, whatever its length: with 16-byte references, an
      // enum "Mood" of three members adds 4 + 3 * 16 = 52 bytes to the record.
      return node_size<EnumObject>() + enumeration.name.size() + enumeration.members.size() * TEXT_REFERENCE_SIZE;
    }
    case ObjectKind::list:
      // Counts the room, not the items in use, because the spare slots take memory too.
      return node_size<ListObject>() + static_cast<const ListObject&>(object).items.capacity() * sizeof(Value);
    case ObjectKind::instance:
      return node_size<InstanceObject>() + static_cast<const InstanceObject&>(object).fields.size() * sizeof(Value);
    case ObjectKind::map:
      // The extra one means that a map of capacity 0 still counts one entry; sets do the same.
      return node_size<MapObject>() + (static_cast<const MapObject&>(object).map.capacity() + 1) * sizeof(MapEntry);
    case ObjectKind::set:
      return node_size<SetObject>() + (static_cast<const SetObject&>(object).set.capacity() + 1) * sizeof(SetEntry);
    case ObjectKind::function: {
      const auto& function = static_cast<const FunctionObject&>(object);
      // Works from the spans, so code that the function merely views counts like code it owns. A
      // line table counts as its struct, without its packed runs.
      return node_size<FunctionObject>() + function.code.size() + function.line_tables.size() * sizeof(LineTable) +
             function.name.size();
    }
    case ObjectKind::class_: {
      const auto& klass = static_cast<const ClassObject&>(object);
      // `ClassMethod` has the same member types as `ClassField`, a string and a value, so one size
      // serves both.
      return node_size<ClassObject>() + (klass.fields.size() + klass.methods.size()) * sizeof(ClassField);
    }
    case ObjectKind::extern_function: return node_size<ExternFunctionObject>();
    case ObjectKind::builtin: return node_size<BuiltinObject>();
    case ObjectKind::map_pair: return node_size<PairObject>();
  }
  return 0;
}

// Accepts null. The object is gone afterwards, so a caller walking the heap's list has to read
// `next` first.
void destroy_object(HeapObject* object) noexcept {
  if (object == nullptr) return;
  switch (object->kind) {
    case ObjectKind::string:
      switch (object->text_form) {
        case TextForm::borrowed: delete static_cast<StringObject*>(object); return;
        case TextForm::owned: delete static_cast<OwnedStringObject*>(object); return;
        case TextForm::block:
          // The characters share the object's allocation, which is larger than the struct. A plain
          // `delete` could pass the struct's size to the allocator, so the destructor and the
          // release of the raw memory are separate steps.
          static_cast<TextBlockObject*>(object)->~TextBlockObject();
          ::operator delete(object);
          return;
        // The block it views is a heap object of its own and is not touched here, so the two can
        // be freed in either order.
        case TextForm::joined: delete static_cast<JoinedStringObject*>(object); return;
      }
      return;
    case ObjectKind::enum_: delete static_cast<EnumObject*>(object); return;
    case ObjectKind::list: delete static_cast<ListObject*>(object); return;
    case ObjectKind::map: delete static_cast<MapObject*>(object); return;
    case ObjectKind::set: delete static_cast<SetObject*>(object); return;
    case ObjectKind::function: delete static_cast<FunctionObject*>(object); return;
    case ObjectKind::extern_function: {
      auto* function = static_cast<ExternFunctionObject*>(object);
      // Runs before the delete because it reads the object's fields. An unbound function has a
      // null context and nothing to hand back.
      if (function->context != nullptr && function->release != nullptr) function->release(function->context);
      delete function;
      return;
    }
    case ObjectKind::builtin: delete static_cast<BuiltinObject*>(object); return;
    case ObjectKind::class_: delete static_cast<ClassObject*>(object); return;
    case ObjectKind::instance: delete static_cast<InstanceObject*>(object); return;
    case ObjectKind::anchor:
      // A pooled anchor lies inside a block that its heap frees as a whole, so only its destructor
      // runs; deleting it would give the allocator an address inside that block.
      if (object->pooled) {
        static_cast<AnchorObject*>(object)->~AnchorObject();
      } else {
        delete static_cast<AnchorObject*>(object);
      }
      return;
    case ObjectKind::map_pair: delete static_cast<PairObject*>(object); return;
  }
  assert(false && "destroy_object: unknown object kind");
}

}  // namespace bh::vm
