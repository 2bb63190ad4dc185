#pragma once
// A story value: a 16-byte payload and a one-byte tag, copied by value. Numbers, booleans,
// ranges, visit counts, enum members, timestamps and interned texts live inside the value;
// strings, collections, functions, classes, instances, enums and anchors live in a heap
// object that the value points to. The all-zero value is `void`, so a zero-filled array of
// values (fresh globals, a new stack) needs no initialisation.
//
// A `const_string` does not own its text: it refers to text the compiled program's module
// keeps alive (interned tags, speakers, member names) or to static text of the program.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace bh::vm {

struct HeapObject;
struct EnumObject;
struct PairObject;
enum class ObjectKind : std::uint8_t;

enum class ValueTag : std::uint8_t {
  void_ = 0,
  nil = 1,
  bool_ = 2,
  number = 3,
  range = 4,
  obj = 5,
  map_pair = 6,
  visit = 7,
  enum_value = 8,
  timestamp = 9,
  const_string = 10,
  reference = 11,
};

// The 17-character identity of a heap object, in line-ID form: eight characters from
// 0-9 and A-Z, a hyphen, eight more. Builtins and extern functions carry the all-zero id.
struct ObjectId {
  static constexpr std::size_t LENGTH = 17;
  std::array<char, LENGTH> chars{'0', '0', '0', '0', '0', '0', '0', '0', '-',
                                 '0', '0', '0', '0', '0', '0', '0', '0'};

  static constexpr ObjectId zero() noexcept { return ObjectId{}; }
  // Copies the first 17 bytes of `text`; shorter text is padded with "0". Callers hand in
  // line IDs, which always have the right form.
  static ObjectId from_text(std::string_view text) noexcept {
    ObjectId id;
    std::size_t count = text.size() < LENGTH ? text.size() : LENGTH;
    std::memcpy(id.chars.data(), text.data(), count);
    return id;
  }

  std::string_view text() const noexcept { return {chars.data(), LENGTH}; }
  bool is_zero() const noexcept { return *this == ObjectId{}; }
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

class Value {
 public:
  constexpr Value() noexcept = default;  // void

  static constexpr Value make_void() noexcept { return Value{}; }
  static constexpr Value nil() noexcept { return with_tag(ValueTag::nil); }
  static constexpr Value reference() noexcept { return with_tag(ValueTag::reference); }
  static constexpr Value from_bool(bool value) noexcept {
    Value v = with_tag(ValueTag::bool_);
    v.m_payload.boolean = value;
    return v;
  }
  static constexpr Value from_number(float value) noexcept {
    Value v = with_tag(ValueTag::number);
    v.m_payload.number = value;
    return v;
  }
  // Both ends are included: 1..3 holds 1, 2 and 3.
  static constexpr Value from_range(std::int32_t start, std::int32_t end) noexcept {
    Value v = with_tag(ValueTag::range);
    v.m_payload.range = {start, end};
    return v;
  }
  static Value from_object(HeapObject* object) noexcept {
    assert(object != nullptr && "an object value needs an object");
    Value v = with_tag(ValueTag::obj);
    v.m_payload.object = object;
    return v;
  }
  // A map pair holds its own copies of one entry's key and value (see PairObject), so it
  // stays valid when the map it came from changes.
  static Value from_pair(PairObject* pair) noexcept;
  static constexpr Value from_visit(std::uint32_t count) noexcept {
    Value v = with_tag(ValueTag::visit);
    v.m_payload.visit = count;
    return v;
  }
  static Value from_enum(EnumObject* enumeration, std::uint8_t index) noexcept;
  static constexpr Value from_timestamp(std::int64_t milliseconds) noexcept {
    Value v = with_tag(ValueTag::timestamp);
    v.m_payload.timestamp = milliseconds;
    return v;
  }
  static constexpr Value from_const_string(std::string_view text) noexcept {
    Value v = with_tag(ValueTag::const_string);
    v.m_payload.text = {text.data(), text.size()};
    return v;
  }

  constexpr ValueTag tag() const noexcept { return m_tag; }
  constexpr bool is(ValueTag tag) const noexcept { return m_tag == tag; }
  constexpr bool is_void() const noexcept { return m_tag == ValueTag::void_; }
  constexpr bool is_nil() const noexcept { return m_tag == ValueTag::nil; }
  constexpr bool is_object() const noexcept { return m_tag == ValueTag::obj; }
  // True for an object value whose object has this kind.
  bool is_object(ObjectKind kind) const noexcept;

  bool as_bool() const noexcept {
    assert(m_tag == ValueTag::bool_);
    return m_payload.boolean;
  }
  float as_number() const noexcept {
    assert(m_tag == ValueTag::number);
    return m_payload.number;
  }
  std::int32_t range_start() const noexcept {
    assert(m_tag == ValueTag::range);
    return m_payload.range.start;
  }
  std::int32_t range_end() const noexcept {
    assert(m_tag == ValueTag::range);
    return m_payload.range.end;
  }
  HeapObject* as_object() const noexcept {
    assert(m_tag == ValueTag::obj);
    return m_payload.object;
  }
  PairObject* as_pair() const noexcept {
    assert(m_tag == ValueTag::map_pair);
    return m_payload.pair;
  }
  std::uint32_t as_visit() const noexcept {
    assert(m_tag == ValueTag::visit);
    return m_payload.visit;
  }
  EnumObject* enum_object() const noexcept {
    assert(m_tag == ValueTag::enum_value);
    return m_payload.member.enumeration;
  }
  std::uint8_t enum_index() const noexcept {
    assert(m_tag == ValueTag::enum_value);
    return m_payload.member.index;
  }
  std::int64_t as_timestamp() const noexcept {
    assert(m_tag == ValueTag::timestamp);
    return m_payload.timestamp;
  }
  std::string_view as_const_string() const noexcept {
    assert(m_tag == ValueTag::const_string);
    return {m_payload.text.data, m_payload.text.length};
  }

  // The object of an object value when it has the kind of T, else null.
  template <typename T>
  T* object_as() const noexcept;

 private:
  struct Range {
    std::int32_t start;
    std::int32_t end;
  };
  struct EnumMember {
    EnumObject* enumeration;
    std::uint8_t index;
  };
  struct Text {
    const char* data;
    std::size_t length;
  };
  struct Words {
    std::uint64_t first;
    std::uint64_t second;
  };
  // `words` comes first so that value-initialisation zeroes the whole payload.
  union Payload {
    Words words{0, 0};
    bool boolean;
    float number;
    Range range;
    HeapObject* object;
    PairObject* pair;
    std::uint32_t visit;
    EnumMember member;
    std::int64_t timestamp;
    Text text;
  };

  static constexpr Value with_tag(ValueTag tag) noexcept {
    Value v;
    v.m_tag = tag;
    return v;
  }

  Payload m_payload{};
  ValueTag m_tag = ValueTag::void_;
};

static_assert(sizeof(Value) == 24, "a Value is two payload words and a tag");
static_assert(std::is_trivially_copyable_v<Value>, "values are copied as plain bytes");

// The name of a value's tag, or of its object's kind for an object value ("list",
// "string"); runtime errors name the types involved with it. Static text.
std::string_view value_kind_name(Value value) noexcept;
std::string_view value_tag_name(ValueTag tag) noexcept;

}  // namespace bh::vm
