/*
 * Pins down the ground rules of values: which bytes mean void, what each kind is called, when two
 * values are equal and which bytes are hashed. Equality and hashing belong together, because a map
 * finds a key by an equal hash and an equal value. TestHeap gives each object its own id, so
 * objects that share one are made on the inner heap directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "io/hash.h"
#include "test_objects.h"
#include "vm/value_map.h"

namespace bh::vm {
namespace value_test {

using testing::num;
using testing::TestHeap;
using testing::text;

TEST(Value, ZeroFilledMemoryIsVoid) {
  unsigned char zeros[sizeof(Value)] = {};
  Value zero;
  // Copying over the whole value replaces whatever the default constructor set, so the check rests
  // on the zero bytes alone.
  std::memcpy(&zero, zeros, sizeof zero);
  EXPECT_TRUE(zero.is_void());
  EXPECT_TRUE(Value{}.is_void());
  // Both numbers are fixed here, so a change to either enumeration that shifts them fails this
  // test.
  EXPECT_EQ(static_cast<int>(ValueTag::const_string), 10);
  EXPECT_EQ(static_cast<int>(ObjectKind::anchor), 10);
}

// Values made by from_object are named after the kind of the object they point to, so a list and a
// map get different names; a pair has its own maker and is named map_pair.
TEST(Value, KindNamesNameTheObjectKindForObjects) {
  TestHeap heap;
  auto* klass = heap.make<ClassObject>();
  struct Case {
    Value value;
    std::string_view name;
  } cases[] = {
      {Value{}, "void"},
      {Value::nil(), "nil"},
      {Value::from_bool(true), "bool"},
      {num(1), "number"},
      {Value::from_range(1, 3), "range"},
      {Value::from_visit(2), "visit"},
      {Value::from_timestamp(5), "timestamp"},
      {text("a"), "const_string"},
      {Value::reference(), "reference"},
      {heap.string("a"), "string"},
      {heap.list(), "list"},
      {heap.map(), "map"},
      {heap.set(), "set"},
      {Value::from_object(heap.make<FunctionObject>()), "function"},
      {Value::from_object(heap.make<ExternFunctionObject>()), "extern_function"},
      {Value::from_object(heap.make<BuiltinObject>()), "builtin"},
      {Value::from_object(klass), "class"},
      {Value::from_object(heap.make<InstanceObject>(klass)), "instance"},
      {Value::from_object(heap.make<AnchorObject>()), "anchor"},
      {Value::from_object(heap.make<EnumObject>()), "enum"},
      {Value::from_pair(heap.make<PairObject>()), "map_pair"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_kind_name(c.value), c.name);
  }
}

TEST(ValuesEqual, Table) {
  TestHeap heap;
  Value list = heap.list();
  // A second, separate list built with the first one's id: the table expects the two to be equal,
  // while lists with equal contents but different ids are not.
  Value same_id_list = Value::from_object(heap.heap.make<ListObject>(list.as_object()->id).value());
  auto* enumeration = heap.make<EnumObject>();
  auto* other_enum = heap.make<EnumObject>();
  // Two separate builtins that both carry the zero id, which still counts as a shared id and makes
  // them equal.
  Value builtin_a = Value::from_object(heap.heap.make<BuiltinObject>(ObjectId::zero()).value());
  Value builtin_b = Value::from_object(heap.heap.make<BuiltinObject>(ObjectId::zero()).value());
  float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Value a;
    Value b;
    bool equal;
  } cases[] = {
      {"nil", Value::nil(), Value::nil(), true},
      {"void and nil", Value{}, Value::nil(), false},
      {"void", Value{}, Value{}, true},
      {"bools", Value::from_bool(true), Value::from_bool(true), true},
      {"bools differ", Value::from_bool(true), Value::from_bool(false), false},
      {"numbers within epsilon", num(0), num(0.000006f), true},
      {"numbers past epsilon", num(0), num(0.000012f), false},
      {"nan", num(nan), num(nan), false},
      {"number and visit", num(2), Value::from_visit(2), false},
      {"ranges", Value::from_range(1, 3), Value::from_range(1, 3), true},
      {"ranges differ", Value::from_range(1, 3), Value::from_range(1, 4), false},
      {"string objects by content", heap.string("abc"), heap.string("abc"), true},
      {"string objects differ", heap.string("abc"), heap.string("abd"), false},
      {"string object and interned text", heap.string("abc"), text("abc"), true},
      {"interned texts", text("abc"), text("abc"), true},
      {"list and itself", list, list, true},
      {"lists with the same contents", heap.list({num(1)}), heap.list({num(1)}), false},
      {"objects sharing an id", list, same_id_list, true},
      {"builtins with the zero id", builtin_a, builtin_b, true},
      {"list and map", heap.list(), heap.map(), false},
      {"enum members", Value::from_enum(enumeration, 1), Value::from_enum(enumeration, 1), true},
      {"enum members differ", Value::from_enum(enumeration, 1), Value::from_enum(enumeration, 2), false},
      {"members of two enums", Value::from_enum(enumeration, 1), Value::from_enum(other_enum, 1), false},
      {"timestamps", Value::from_timestamp(7), Value::from_timestamp(7), true},
      {"visits", Value::from_visit(3), Value::from_visit(4), false},
      {"pairs by content", Value::from_pair(heap.make<PairObject>(num(1), text("x"))),
       Value::from_pair(heap.make<PairObject>(num(1), text("x"))), true},
      {"references", Value::reference(), Value::reference(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(values_equal(c.a, c.b), c.equal);
    // Equality must not depend on which side a value stands, as with a string object against
    // interned text.
    EXPECT_EQ(values_equal(c.b, c.a), c.equal);
    // Equal values must hash alike or a map would miss the key. Numbers are exempt, since equality
    // allows a small difference that scaling can split: 0.999995 equals 1, yet they scale to 9999
    // and 10000.
    if (c.equal && !c.a.is(ValueTag::number)) {
      EXPECT_EQ(hash_value(c.a), hash_value(c.b));
    }
  }
}

TEST(HashValue, HashesTheDocumentedBytes) {
  TestHeap heap;
  // The expected hash is the low 32 bits of wyhash over the raw bytes, so each check below spells
  // out exactly which bytes go in.
  auto low32 = [](const void* data, std::size_t length) {
    return static_cast<std::uint32_t>(io::wyhash(data, length));
  };
  unsigned char one = 1;
  EXPECT_EQ(hash_value(Value::from_bool(true)), low32(&one, 1));
  unsigned char ten_thousand[4] = {0x10, 0x27, 0, 0};  // 1 x 10000, little-endian
  EXPECT_EQ(hash_value(num(1)), low32(ten_thousand, 4));
  // The scaled number is truncated, not rounded: 1.000001 gives 10000.01 and so 10000, the same as
  // 1, while 0.999995 gives 9999.95 and so 9999.
  EXPECT_EQ(hash_value(num(1.000001f)), hash_value(num(1)));
  EXPECT_NE(hash_value(num(0.999995f)), hash_value(num(1)));
  // A number that cannot be scaled to an integer hashes as a scaled 0, so it shares its hash with
  // the number 0 and equality has to tell them apart.
  unsigned char zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(hash_value(num(std::numeric_limits<float>::quiet_NaN())), low32(zero, 4));
  EXPECT_EQ(hash_value(num(1e30f)), low32(zero, 4));  // does not fit in 64 bits
  unsigned char minus_one[4] = {0xF0, 0xD8, 0xFF, 0xFF};  // -10000
  EXPECT_EQ(hash_value(num(-1)), low32(minus_one, 4));
  // The two bounds follow each other as 32-bit little-endian integers, 1 and then 3.
  unsigned char range[8] = {1, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(hash_value(Value::from_range(1, 3)), low32(range, 8));
  // Only the three characters are hashed, without a terminating null, so a string object and
  // interned text with the same content find each other in a map.
  EXPECT_EQ(hash_value(heap.string("abc")), low32("abc", 3));
  EXPECT_EQ(hash_value(text("abc")), low32("abc", 3));
  Value list = heap.list();
  // An object is hashed by the 17 characters of its id, not by its contents, so adding items to a
  // list leaves its hash as it was.
  EXPECT_EQ(hash_value(list), low32(list.as_object()->id.chars.data(), 17));
  // 42 is 0x2A; a timestamp is hashed as a whole 64-bit integer, without the scaling that numbers
  // get.
  unsigned char stamp[8] = {0x2A, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(hash_value(Value::from_timestamp(42)), low32(stamp, 8));
}

}  // namespace value_test
}  // namespace bh::vm
