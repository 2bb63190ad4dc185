#pragma once
// A story value: a payload and a one-byte tag in 16 bytes, copied by value. Numbers, booleans,
// ranges, visit counts, enum members, timestamps and interned texts live inside the value;
// strings, collections, functions, classes, instances, enums and anchors live in a heap
// object that the value points to. The all-zero value is `void`, so a zero-filled array of
// values (fresh globals, a new stack) needs no initialisation.
//
// A `const_string` does not own its text: it refers to text the compiled program's module
// keeps alive (interned tags, speakers, member names) or to static text of the program.

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The layout: two 64-bit words. The first holds the payload (a number's bits, a bool, a
// range's two ends, a pointer, a count or the milliseconds of a timestamp); the second
// holds a text's length or an enum member's index in its low half and the tag above it.
// Sixteen bytes make a value one vector register: it is built in one and copied, stored
// and loaded as one piece, so a value just written to a stack slot is read back by the
// next instruction without waiting for narrower stores to drain. Everything that knows
// this layout is in this class.
class Value {
 public:
  constexpr Value() noexcept = default;  // void

  static constexpr Value nil() noexcept { return Value(0, 0, ValueTag::nil); }
  static constexpr Value reference() noexcept { return Value(0, 0, ValueTag::reference); }
  static constexpr Value from_bool(bool value) noexcept { return Value(value ? 1 : 0, 0, ValueTag::bool_); }
  static constexpr Value from_number(float value) noexcept {
    return Value(std::bit_cast<std::uint32_t>(value), 0, ValueTag::number);
  }
  // Both ends are included: 1..3 holds 1, 2 and 3.
  static constexpr Value from_range(std::int32_t start, std::int32_t end) noexcept {
    return Value(static_cast<std::uint32_t>(start) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(end)) << 32),
                 0, ValueTag::range);
  }
  static Value from_object(HeapObject* object) noexcept {
    assert(object != nullptr && "an object value needs an object");
    return Value(reinterpret_cast<std::uintptr_t>(object), 0, ValueTag::obj);
  }
  // A map pair holds its own copies of one entry's key and value (see PairObject), so it
  // stays valid when the map it came from changes.
  static Value from_pair(PairObject* pair) noexcept {
    assert(pair != nullptr);
    return Value(reinterpret_cast<std::uintptr_t>(pair), 0, ValueTag::map_pair);
  }
  static constexpr Value from_visit(std::uint32_t count) noexcept { return Value(count, 0, ValueTag::visit); }
  static Value from_enum(EnumObject* enumeration, std::uint8_t index) noexcept {
    assert(enumeration != nullptr);
    return Value(reinterpret_cast<std::uintptr_t>(enumeration), index, ValueTag::enum_value);
  }
  static constexpr Value from_timestamp(std::int64_t milliseconds) noexcept {
    return Value(static_cast<std::uint64_t>(milliseconds), 0, ValueTag::timestamp);
  }
  // Texts the program holds are below 4 GiB (a module refuses larger files); a longer one
  // is cut there.
  static Value from_const_string(std::string_view text) noexcept {
    const std::size_t length = text.size() < UINT32_MAX ? text.size() : UINT32_MAX;
    return Value(reinterpret_cast<std::uintptr_t>(text.data()), static_cast<std::uint32_t>(length),
                 ValueTag::const_string);
  }

  constexpr ValueTag tag() const noexcept { return static_cast<ValueTag>(m_high >> 32); }
  constexpr bool is(ValueTag tag) const noexcept { return (m_high >> 32) == static_cast<std::uint64_t>(tag); }
  constexpr bool is_void() const noexcept { return is(ValueTag::void_); }
  constexpr bool is_object() const noexcept { return is(ValueTag::obj); }
  // True for an object value whose object has this kind.
  bool is_object(ObjectKind kind) const noexcept;
  // Both values are numbers: a compare of each tag (a load and a test each, which the
  // processor fuses with their branches).
  static constexpr bool both_numbers(const Value& a, const Value& b) noexcept {
    return a.is(ValueTag::number) && b.is(ValueTag::number);
  }

  bool as_bool() const noexcept {
    assert(is(ValueTag::bool_));
    return m_low != 0;
  }
  float as_number() const noexcept {
    assert(is(ValueTag::number));
    return std::bit_cast<float>(static_cast<std::uint32_t>(m_low));
  }
  // The bits of a number, read as an integer: the same number, without a trip through the
  // float registers. Only those four bytes are read, so the read takes them straight from
  // a store of the number alone (replace_number) that has not drained yet.
  std::uint32_t number_bits() const noexcept {
    assert(is(ValueTag::number));
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t bits;
      std::memcpy(&bits, &m_low, sizeof bits);
      return bits;
    } else {
      return static_cast<std::uint32_t>(m_low);
    }
  }
  std::int32_t range_start() const noexcept {
    assert(is(ValueTag::range));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_low));
  }
  std::int32_t range_end() const noexcept {
    assert(is(ValueTag::range));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_low >> 32));
  }
  // The count of a loop over a rising range, kept in a frame slot that no name reaches:
  // the next number (it passes the last by one at the end) and the last. It carries the
  // range's tag, so the collector and the snapshots take it as plain data.
  static constexpr Value range_count(std::int64_t next, std::int32_t last) noexcept {
    return Value(static_cast<std::uint64_t>(next), static_cast<std::uint32_t>(last), ValueTag::range);
  }
  std::int64_t count_next() const noexcept { return static_cast<std::int64_t>(m_low); }
  std::int32_t count_last() const noexcept { return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_high)); }
  static void advance_count(Value& count, std::int64_t next) noexcept { count.m_low = static_cast<std::uint64_t>(next); }
  HeapObject* as_object() const noexcept {
    assert(is(ValueTag::obj));
    return reinterpret_cast<HeapObject*>(static_cast<std::uintptr_t>(m_low));
  }
  PairObject* as_pair() const noexcept {
    assert(is(ValueTag::map_pair));
    return reinterpret_cast<PairObject*>(static_cast<std::uintptr_t>(m_low));
  }
  std::uint32_t as_visit() const noexcept {
    assert(is(ValueTag::visit));
    return static_cast<std::uint32_t>(m_low);
  }
  EnumObject* enum_object() const noexcept {
    assert(is(ValueTag::enum_value));
    return reinterpret_cast<EnumObject*>(static_cast<std::uintptr_t>(m_low));
  }
  std::uint8_t enum_index() const noexcept {
    assert(is(ValueTag::enum_value));
    return static_cast<std::uint8_t>(m_high);
  }
  std::int64_t as_timestamp() const noexcept {
    assert(is(ValueTag::timestamp));
    return static_cast<std::int64_t>(m_low);
  }
  std::string_view as_const_string() const noexcept {
    assert(is(ValueTag::const_string));
    return {reinterpret_cast<const char*>(static_cast<std::uintptr_t>(m_low)), static_cast<std::uint32_t>(m_high)};
  }

  // The object of an object value when it has the kind of T, else null.
  template <typename T>
  T* object_as() const noexcept;

  // Writes a number or a bool into a slot with one 16-byte store. The interpreter stores
  // its arithmetic and comparison results this way: the next instruction usually copies
  // the slot whole, and a copy of a slot written in two halves waits until both stores
  // have drained.
  static void store_number(Value& slot, float number) noexcept {
#if defined(__SSE2__)
    // The number is put into the low lane of the tag word's register, so a sum goes from
    // the adding register to the store without a trip through an integer register.
    const __m128 tagged = _mm_castsi128_ps(_mm_set_epi64x(static_cast<long long>(NUMBER_HIGH), 0));
    _mm_storeu_ps(reinterpret_cast<float*>(&slot), _mm_move_ss(tagged, _mm_set_ss(number)));
#else
    store_words(slot, std::bit_cast<std::uint32_t>(number), NUMBER_HIGH);
#endif
  }
  // Replaces the number of a slot that holds one: only the four bytes of the number
  // change, so a sum goes from the adding register straight to memory. The interpreter
  // adds into locals this way: a loop that adds into a local each round waits on that
  // store, and the next round reads it as a number again, not as a whole slot (a whole
  // copy read right after this store waits until it has drained).
  static void replace_number(Value& slot, float number) noexcept {
    assert(slot.is(ValueTag::number));
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(number);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&slot.m_low, &bits, sizeof bits);  // the high half of the payload stays 0
    } else {
      slot.m_low = bits;
    }
  }
  static void store_bool(Value& slot, bool value) noexcept {
    store_words(slot, value ? 1 : 0, static_cast<std::uint64_t>(ValueTag::bool_) << 32);
  }

 private:
  static void store_words(Value& slot, std::uint64_t low, std::uint64_t high) noexcept {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&slot),
                     _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
#else
    slot.m_low = low;
    slot.m_high = high;
#endif
  }

  static constexpr std::uint64_t NUMBER_HIGH = static_cast<std::uint64_t>(ValueTag::number) << 32;

  constexpr Value(std::uint64_t low, std::uint32_t extra, ValueTag tag) noexcept
      : m_low(low), m_high(extra | (static_cast<std::uint64_t>(tag) << 32)) {}

  std::uint64_t m_low = 0;
  std::uint64_t m_high = 0;  // the extra word (text length, member index) | tag << 32
};

static_assert(sizeof(Value) == 16, "a Value is two words: the payload, and the tag with an extra word");
static_assert(std::is_trivially_copyable_v<Value>, "values are copied as plain bytes");

// The name of a value's tag, or of its object's kind for an object value ("list",
// "string"); runtime errors name the types involved with it. Static text.
std::string_view value_kind_name(Value value) noexcept;
std::string_view value_tag_name(ValueTag tag) noexcept;

}  // namespace bh::vm
