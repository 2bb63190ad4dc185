#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/random.h"
#include "test_objects.h"
#include "vm/value_map.h"

namespace bh::vm {
namespace {

using testing::num;
using testing::TestHeap;
using testing::text;

std::vector<float> map_keys(const ValueMap& map) {
  std::vector<float> keys;
  for (const MapEntry& entry : map.entries()) keys.push_back(entry.key.as_number());
  return keys;
}

TEST(ValueMap, EqualKeyReplacesTheValueInPlace) {
  TestHeap heap;
  ValueMap map;
  ASSERT_TRUE(map.put(heap.string("a"), num(1)).ok());
  ASSERT_TRUE(map.put(heap.string("b"), num(5)).ok());
  Value first_key = map.entries()[0].key;
  ASSERT_TRUE(map.put(heap.string("a"), num(2)).ok());
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.entries()[0].key.as_object(), first_key.as_object());  // the first key stays
  EXPECT_EQ(map.entries()[0].value.as_number(), 2);
  EXPECT_EQ(map.get(text("a"))->as_number(), 2);  // interned text finds the string key
}

TEST(ValueMap, NumberKeysMeetOnlyWhenEqualAndScaledAlike) {
  struct Case {
    const char* name;
    float first;
    float second;
    std::size_t entries;
  } cases[] = {
      {"same truncation and equal", 1.0f, 1.000001f, 1},
      {"equal but different truncation", 0.999995f, 1.0f, 2},
      {"same truncation but not equal", 0.0f, 0.000012f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueMap map;
    ASSERT_TRUE(map.put(num(c.first), num(1)).ok());
    ASSERT_TRUE(map.put(num(c.second), num(2)).ok());
    EXPECT_EQ(map.size(), c.entries);
    EXPECT_EQ(map.entries()[0].key.as_number(), c.first);
  }
}

TEST(ValueSet, IdentityKeysAndDuplicates) {
  TestHeap heap;
  Value a = heap.list({num(1)});
  Value b = heap.list({num(1)});
  ValueSet set;
  ASSERT_TRUE(set.put(a).ok());
  ASSERT_TRUE(set.put(b).ok());
  ASSERT_TRUE(set.put(a).ok());
  EXPECT_EQ(set.size(), 2u);
  // Keys no story needs still work and keep equal values together.
  ASSERT_TRUE(set.put(Value::nil()).ok());
  ASSERT_TRUE(set.put(Value::nil()).ok());
  auto* enumeration = heap.make<EnumObject>();
  ASSERT_TRUE(set.put(Value::from_enum(enumeration, 0)).ok());
  ASSERT_TRUE(set.put(Value::from_enum(enumeration, 1)).ok());
  ASSERT_TRUE(set.put(Value::from_enum(enumeration, 0)).ok());
  EXPECT_EQ(set.size(), 5u);
  EXPECT_TRUE(set.contains(Value::from_enum(enumeration, 1)));
  EXPECT_FALSE(set.contains(Value{}));
}

// Every size from empty up past several growths of the index, checking the order and that
// every key still finds itself, also after removals and across the linear/indexed switch.
TEST(ValueMap, GrowthRemovalAndOrder) {
  ValueMap map;
  std::vector<float> expected;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(map.put(num(static_cast<float>(i * 3)), num(static_cast<float>(i))).ok());
    expected.push_back(static_cast<float>(i * 3));
    if (i + 1 == static_cast<int>(ValueMap::LINEAR_LIMIT)) {
      EXPECT_FALSE(map.has_index());
    }
    if (i == static_cast<int>(ValueMap::LINEAR_LIMIT)) {
      EXPECT_TRUE(map.has_index());
    }
  }
  EXPECT_EQ(map_keys(map), expected);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(map.get_index(num(static_cast<float>(i * 3))), static_cast<std::size_t>(i));
    EXPECT_FALSE(map.get_index(num(static_cast<float>(i * 3 + 1))).has_value());
  }
  // Remove the first entry and every even one: the rest keep their relative order.
  ASSERT_TRUE(map.remove(num(0)));
  expected.erase(expected.begin());
  for (int i = 298; i >= 2; i -= 2) {
    ASSERT_TRUE(map.remove(num(static_cast<float>(i * 3))));
    expected.erase(std::find(expected.begin(), expected.end(), static_cast<float>(i * 3)));
  }
  EXPECT_FALSE(map.remove(num(0)));
  EXPECT_EQ(map_keys(map), expected);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(map.get_index(num(expected[i])), i);
  while (map.size() > 3) map.remove_at(0);
  EXPECT_FALSE(map.has_index());
  EXPECT_EQ(map.get(num(expected.back()))->as_number(), expected.back() / 3);
}

TEST(ValueMap, GrowsByAboutHalf) {
  ValueMap map;
  std::vector<std::size_t> capacities;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(map.put(num(static_cast<float>(i)), Value{}).ok());
    if (capacities.empty() || capacities.back() != map.capacity()) capacities.push_back(map.capacity());
  }
  for (std::size_t i = 2; i < capacities.size(); ++i) {
    EXPECT_LE(capacities[i], capacities[i - 1] * 2) << i;
    EXPECT_GE(capacities[i], capacities[i - 1] + capacities[i - 1] / 2) << i;
  }
}

// Building instructions fill a map in reverse source order, reverse the entries and
// re-index; lookups must then answer the new positions.
TEST(ValueSet, ReindexAfterReorder) {
  for (int count : {3, 40}) {
    SCOPED_TRACE(count);
    ValueSet set;
    for (int i = count - 1; i >= 0; --i) ASSERT_TRUE(set.put(num(static_cast<float>(i))).ok());
    auto entries = set.entries();
    std::reverse(entries.begin(), entries.end());
    value_map_reindex(set);
    for (int i = 0; i < count; ++i) EXPECT_EQ(value_map_get_index(set, num(static_cast<float>(i))), static_cast<std::size_t>(i));
  }
}

TEST(ValueMap, NanKeyNeverFindsItself) {
  ValueMap map;
  Value nan = num(std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(map.put(nan, num(1)).ok());
  ASSERT_TRUE(map.put(nan, num(2)).ok());
  EXPECT_EQ(map.size(), 2u);
  EXPECT_FALSE(map_get_index(map, nan).has_value());
}

}  // namespace
}  // namespace bh::vm

namespace bh::vm {
namespace {

// Random puts and removals against a plain list searched linearly: positions, values and
// lookups must agree at every step, across the switch between linear search and index.
TEST(ValueMap, AgreesWithALinearModel) {
  io::Xoshiro256pp random(12345);
  ValueMap map;
  std::vector<std::pair<float, float>> model;
  auto find_in_model = [&](float key) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < model.size(); ++i) {
      if (hash_value(num(model[i].first)) == hash_value(num(key)) && values_equal(num(model[i].first), num(key))) {
        return i;
      }
    }
    return std::nullopt;
  };
  for (int step = 0; step < 20000; ++step) {
    float key = static_cast<float>(random.next() % 64) / 4.0f;
    std::uint64_t action = random.next() % 3;
    if (action < 2) {
      float value = static_cast<float>(step);
      ASSERT_TRUE(map.put(num(key), num(value)).ok());
      if (auto at = find_in_model(key)) {
        model[*at].second = value;
      } else {
        model.emplace_back(key, value);
      }
    } else {
      bool removed = map.remove(num(key));
      auto at = find_in_model(key);
      ASSERT_EQ(removed, at.has_value());
      if (at) model.erase(model.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    ASSERT_EQ(map.size(), model.size()) << step;
    if (step % 97 != 0) continue;
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(map.entries()[i].key.as_number(), model[i].first) << step;
      ASSERT_EQ(map.get(num(model[i].first))->as_number(), model[i].second) << step;
    }
  }
}

}  // namespace
}  // namespace bh::vm
