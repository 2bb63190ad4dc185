#pragma once
// Heap objects: everything a value refers to rather than holds. Every object starts with
// the same header (kind, family, mark bit, id, accounted size, list link), so the heap
// that owns it can keep all its objects on one intrusive list and the collector can mark
// and sweep without knowing the kinds; the payload follows in the struct of its kind.
//
// Two families exist. Compile-time objects (constants, functions, classes, enums, anchors,
// builtins) are owned by the heap of the compiled program or of the Vm and are never
// swept. Collected objects are made while a story runs and belong to the Vm's collector.
// References cross the families (a `const` list can come to hold run-time strings), so the
// collector traces through compile-time objects too.
//
// Payloads refer to other objects through Values and never own them: the heap that made
// an object frees it exactly once, which is what lets two class fields, or a class field
// and a constant, share one default object safely.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/result.h"
#include "vm/line_table.h"
#include "vm/value.h"
#include "vm/value_array.h"
#include "vm/value_map.h"

namespace bh::vm {

class Vm;

// Numbered as the machine numbers them. `map_pair` is internal: it backs the loop
// element of a `for` over a map and never appears as an `obj` value.
enum class ObjectKind : std::uint8_t {
  string = 0,
  enum_ = 1,
  list = 2,
  map = 3,
  set = 4,
  function = 5,
  extern_function = 6,
  builtin = 7,
  class_ = 8,
  instance = 9,
  anchor = 10,
  map_pair = 11,
};

std::string_view object_kind_name(ObjectKind kind) noexcept;

enum class ObjectFamily : std::uint8_t { compile_time, collected };

// Which struct a string object is, and so where its text lives.
enum class TextForm : std::uint8_t {
  borrowed,  // StringObject: a view of text that outlives the object
  owned,     // OwnedStringObject: a std::string of its own
  block,     // TextBlockObject: the characters follow the object in its allocation
  joined,    // JoinedStringObject: a view of the start of a block's characters
};

// The header takes 32 bytes: the kind, the mark and three small fields in the first three
// bytes, the 17 bytes of the id right after them, and the accounted size in four bytes,
// so that the list link ends on the fourth word. A story's program holds tens of thousands
// of small objects (an anchor for every bough, fork and choice), and a running story
// makes many more.
struct HeapObject {
  // What `size` holds at most: an object accounted larger is counted as this much, made
  // and freed alike, so the heap's count stays whole.
  static constexpr std::uint64_t SIZE_LIMIT = 0xFFFFFFFFu;

  ObjectKind kind;
  bool marked = false;  // set only while a collection runs
  ObjectFamily family : 1 = ObjectFamily::compile_time;
  bool pooled : 1 = false;                     // made in a block of its heap's, which frees the block
  TextForm text_form : 2 = TextForm::borrowed;  // strings only
  ObjectId id;
  std::uint32_t size = 0;      // accounted bytes (at most SIZE_LIMIT), fixed when the object was made
  HeapObject* next = nullptr;  // the owning heap's list, newest first

 protected:
  explicit HeapObject(ObjectKind object_kind) noexcept : kind(object_kind) {}
  HeapObject(const HeapObject&) = default;
  HeapObject(HeapObject&&) noexcept = default;
  HeapObject& operator=(const HeapObject&) = default;
  HeapObject& operator=(HeapObject&&) noexcept = default;
  ~HeapObject() = default;
};
static_assert(sizeof(HeapObject) == 32);

// A string whose text outlives the object: the compiler's string constants view the texts
// of the module they come from, which outlives the program (see program.h), so the many
// line texts of a story are not copied once more, and the object needs no room for a
// text of its own. Strings that own their text are `OwnedStringObject`s; readers see
// both as this type and read only `text`.
struct StringObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::string;
  struct Borrowed {};
  StringObject(Borrowed, std::string_view borrowed_text) noexcept : HeapObject(KIND), text(borrowed_text) {}
  // `text` may point into the object itself, which therefore stays where it was made.
  StringObject(const StringObject&) = delete;
  StringObject& operator=(const StringObject&) = delete;

  std::string_view text;  // UTF-8; the owned storage of an `OwnedStringObject` or the borrowed text

 protected:
  StringObject() noexcept : HeapObject(KIND) {}
};

// A string with a text of its own in a std::string (the compiler's formats and defaults).
struct OwnedStringObject : StringObject {
  explicit OwnedStringObject(std::string string_text = {}) noexcept : m_storage(std::move(string_text)) {
    text_form = TextForm::owned;
    text = m_storage;
  }

 private:
  std::string m_storage;
};

// A string made while a story runs: its characters follow the object in the same
// allocation (the heap's `make_text_block`), so a string costs one allocation. A block
// made by a join has room past its text. Characters once written never change, so a later
// join onto a string that ends where the block's written characters end writes the new
// piece into that room and makes a JoinedStringObject viewing the longer start; every
// string viewing the block keeps its own text, and text built piece by piece is copied
// about twice in all instead of once for every piece.
struct TextBlockObject : StringObject {
  explicit TextBlockObject(std::size_t room) noexcept : capacity(room) {
    text_form = TextForm::block;
    text = std::string_view(characters(), 0);
  }
  char* characters() noexcept { return reinterpret_cast<char*>(this + 1); }
  const char* characters() const noexcept { return reinterpret_cast<const char*>(this + 1); }

  std::size_t used = 0;  // characters written, from the start (its own text is the first of them)
  std::size_t capacity;  // room for characters
};

// A string whose text is the start of a block's characters (see TextBlockObject). It keeps
// the block alive: the collector marks the block with it.
struct JoinedStringObject : StringObject {
  explicit JoinedStringObject(TextBlockObject* owner) noexcept : block(owner) { text_form = TextForm::joined; }
  TextBlockObject* block;
};

// The block whose characters a block or joined string views; null for other strings.
inline const TextBlockObject* text_block_of(const StringObject& string) noexcept {
  switch (string.text_form) {
    case TextForm::block: return static_cast<const TextBlockObject*>(&string);
    case TextForm::joined: return static_cast<const JoinedStringObject&>(string).block;
    default: return nullptr;
  }
}

// Where a list, map, set, instance or map pair stands against the rewind history. A
// snapshot records the objects it reaches as they are, without copying them; the copy is
// made only when the object is about to change after a snapshot saw it (see
// `Vm::before_change`): the contents it had then become a frozen copy of the same kind,
// linked from the object, newest first. A frozen copy is an ordinary collector object
// that no value refers to; it never changes, and its items name the live objects they
// held, whose contents at that snapshot are found the same way.
struct SnapshotVersions {
  // The number of the latest snapshot when the current contents began (made, restored or
  // frozen away); a change while the Vm's latest number is still this one needs no copy.
  std::uint64_t since = 0;
  // Of a live object: its newest frozen copy. Of a frozen copy: the next older one.
  HeapObject* older = nullptr;
  // Of a frozen copy: the number of the latest snapshot whose contents it holds (it holds
  // them for every snapshot after the next older copy's number, up to this one). 0 for
  // a live object.
  std::uint64_t frozen_at = 0;
};

struct EnumObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::enum_;
  EnumObject() noexcept : HeapObject(KIND) {}
  std::string name;
  std::vector<std::string> members;  // a member's index is its position
  bool is_seq = false;               // an `enumseq`: members only move forward
};

struct ListObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::list;
  explicit ListObject(ValueArray list_items = {}) noexcept : HeapObject(KIND), items(std::move(list_items)) {}
  ValueArray items;
  SnapshotVersions versions;
};

struct MapObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::map;
  explicit MapObject(ValueMap value_map = {}) noexcept : HeapObject(KIND), map(std::move(value_map)) {}
  ValueMap map;
  SnapshotVersions versions;
};

struct SetObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::set;
  explicit SetObject(ValueSet value_set = {}) noexcept : HeapObject(KIND), set(std::move(value_set)) {}
  ValueSet set;
  SnapshotVersions versions;
};

struct FunctionObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::function;
  FunctionObject() noexcept : HeapObject(KIND) {}
  // Takes the body's code (padded, see program.h) and line tables as its own.
  void own(std::vector<std::uint8_t> body_code, std::vector<LineTable> body_line_tables) noexcept {
    code_storage = std::move(body_code);
    line_table_storage = std::move(body_line_tables);
    code = code_storage;
    line_tables = line_table_storage;
  }

  std::string name;  // empty for the main program's function
  // The code and line tables. A compiled function owns them (the storage below); the main
  // program's function of a Vm views the program's own, so a machine never copies them.
  std::span<const std::uint8_t> code;
  std::span<const LineTable> line_tables;
  std::uint64_t slot_count = 0;  // value-stack slots its locals need
  std::uint8_t arity = 0;        // parameters, `self` included
  bool has_self = false;         // a class method
  // Declared `extern`: once the host binds it, the extern object that follows this
  // function among the program's constants is called in its place.
  bool is_extern = false;

 private:
  std::vector<std::uint8_t> code_storage;
  std::vector<LineTable> line_table_storage;
};

// The host's binding of an `extern fn`: called with the place for the result, the
// context the host bound, the arguments and their count.
using ExternCall = Status (*)(Value& result, void* context, const Value* args, std::uint64_t argc);
// Hands the context back to the host when the object is freed.
using ExternRelease = void (*)(void* context);

struct ExternFunctionObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::extern_function;
  ExternFunctionObject() noexcept : HeapObject(KIND) {}
  std::string_view name;    // the function statement's text, owned by the module
  void* context = nullptr;  // null while unbound (as every object the compiler makes)
  ExternCall call = nullptr;
  ExternRelease release = nullptr;
  std::uint8_t arity = 0;
};

// A native routine of the builtin table or of a method table. It reads `argc` arguments
// starting at `args` (for a method the receiver is args[0]), leaves the value stack as it
// found it and answers with its result.
using NativeFunction = Result<Value> (*)(Vm& vm, Value* args, std::uint64_t argc);

// One row of the builtin table or of a method table: static data.
struct Builtin {
  NativeFunction function = nullptr;
  std::string_view name;
  std::uint8_t arity = 0;  // exact argument count; a method's counts its receiver
  bool is_method = false;
};

struct BuiltinObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::builtin;
  explicit BuiltinObject(Builtin builtin_row = {}) noexcept : HeapObject(KIND), row(builtin_row) {}
  Builtin row;
};

struct ClassField {
  std::string name;
  Value default_value;  // each new instance gets a deep copy of it
};

struct ClassMethod {
  std::string name;
  Value function;  // holds a function object
};

struct ClassObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::class_;
  ClassObject() noexcept : HeapObject(KIND) {}
  std::string name;
  std::vector<ClassField> fields;  // in declaration order
  std::vector<ClassMethod> methods;
};

struct InstanceObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::instance;
  explicit InstanceObject(ClassObject* instance_class = nullptr, std::vector<Value> values = {}) noexcept
      : HeapObject(KIND), klass(instance_class), fields(std::move(values)) {}
  ClassObject* klass;
  std::vector<Value> fields;  // one per field of the class, in the class's field order
  SnapshotVersions versions;
};

// A bough, fork or choice: where its body starts and which global counts its visits.
struct AnchorObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::anchor;
  AnchorObject() noexcept : HeapObject(KIND) {}
  static constexpr std::uint32_t NO_PARENT = 0xFFFFFFFFu;

  // Dotted path, the enclosing names first. A view of a text of the compiled module, which
  // outlives the program (see program.h), or of a static text. A story has tens of
  // thousands of anchors: the view is kept in twelve bytes, not sixteen, and the parent's
  // absence in its index, so the object takes 56 bytes.
  std::string_view name() const noexcept { return std::string_view(m_name, m_name_size); }
  void set_name(std::string_view text) noexcept {
    m_name = text.data();
    m_name_size = static_cast<std::uint32_t>(text.size());
  }
  bool has_parent() const noexcept { return parent != NO_PARENT; }

 private:
  const char* m_name = "";
  std::uint32_t m_name_size = 0;

 public:
  std::uint32_t visit_global = 0;
  std::uint32_t parent = NO_PARENT;  // constant index of the enclosing anchor, if it has one
  std::uint32_t entry = 0;           // code offset where the body begins
  // The line ID of the bough, fork or choice is the object's `id`.
};
static_assert(sizeof(AnchorObject) <= 56);

// The element of a `for` over a map. It holds copies of the entry's key and value rather
// than pointers into the map's storage, so a pair kept in a variable stays valid when the
// map grows, shrinks or is collected.
struct PairObject : HeapObject {
  static constexpr ObjectKind KIND = ObjectKind::map_pair;
  PairObject(Value pair_key = {}, Value pair_value = {}) noexcept
      : HeapObject(KIND), key(pair_key), value(pair_value) {}
  Value key;
  Value value;
  SnapshotVersions versions;
};

// The rewind record of an object of a kind that can change (list, map, set, instance, map
// pair); null for every other kind.
inline SnapshotVersions* snapshot_versions(HeapObject& object) noexcept {
  switch (object.kind) {
    case ObjectKind::list: return &static_cast<ListObject&>(object).versions;
    case ObjectKind::map: return &static_cast<MapObject&>(object).versions;
    case ObjectKind::set: return &static_cast<SetObject&>(object).versions;
    case ObjectKind::instance: return &static_cast<InstanceObject&>(object).versions;
    case ObjectKind::map_pair: return &static_cast<PairObject&>(object).versions;
    default: return nullptr;
  }
}

// The bytes the collector counts for an object: an estimate of what its payload owns plus
// the object record itself, computed once when the object is made.
std::uint64_t accounted_size(const HeapObject& object) noexcept;

// Frees an object and what its payload owns (never the objects its values point to). An
// extern function hands its context back to the host first.
void destroy_object(HeapObject* object) noexcept;

// --- Value helpers that need the object definitions ---

inline bool Value::is_object(ObjectKind kind) const noexcept { return is_object() && as_object()->kind == kind; }

template <typename T>
T* Value::object_as() const noexcept {
  if (!is_object(T::KIND)) return nullptr;
  return static_cast<T*>(as_object());
}

// The object cast to the struct of its kind; null when the kind differs.
template <typename T>
T* object_cast(HeapObject* object) noexcept {
  return object != nullptr && object->kind == T::KIND ? static_cast<T*>(object) : nullptr;
}

template <typename T>
const T* object_cast(const HeapObject* object) noexcept {
  return object != nullptr && object->kind == T::KIND ? static_cast<const T*>(object) : nullptr;
}

}  // namespace bh::vm
