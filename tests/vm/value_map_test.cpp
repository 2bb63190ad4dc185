#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "io/random.h"
#include "test_objects.h"
#include "vm/value_map.h"

namespace bh::vm {
namespace value_map_test {

using testing::num;
using testing::TestHeap;
using testing::text;

// The entries of a map in order, as its readers see them.
std::vector<MapEntry> entries_of(const ValueMap& map) {
  std::vector<MapEntry> entries;
  for (std::size_t i = 0; i < map.size(); ++i) entries.push_back({map.key_at(i), map.value_at(i)});
  return entries;
}

std::vector<float> map_keys(const ValueMap& map) {
  std::vector<float> keys;
  for (const MapEntry& entry : entries_of(map)) keys.push_back(entry.key.as_number());
  return keys;
}

TEST(ValueMap, EqualKeyReplacesTheValueInPlace) {
  TestHeap heap;
  ValueMap map;
  ASSERT_TRUE(map.put(heap.string("a"), num(1)).ok());
  ASSERT_TRUE(map.put(heap.string("b"), num(5)).ok());
  Value first_key = map.key_at(0);
  ASSERT_TRUE(map.put(heap.string("a"), num(2)).ok());
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.key_at(0).as_object(), first_key.as_object());  // the first key stays
  EXPECT_EQ(map.value_at(0).as_number(), 2);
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
    EXPECT_EQ(map.key_at(0).as_number(), c.first);
  }
}

// The first entry the lookup rule finds for a key: the same hash and an equal key.
std::optional<std::size_t> found_by_rule(std::span<const MapEntry> entries, Value key) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (hash_value(entries[i].key) == hash_value(key) && values_equal(entries[i].key, key)) return i;
  }
  return std::nullopt;
}

// A map whose keys are the whole numbers 0 to 39 in order, value = key * 10: it is held
// with the direct index. Each probe is looked up, then put as a new value; the map must
// answer and change exactly as the hash rule says, also for keys near the whole ones.
TEST(ValueMap, WholeNumberKeysFollowTheHashRule) {
  TestHeap heap;
  struct Case {
    const char* name;
    Value probe;
    std::optional<std::size_t> found;
  } cases[] = {
      {"the whole key", num(7), 7},
      {"equal and scaled alike", num(7.000001f), 7},
      {"a hair below zero, scaled to 0", num(-0.000004f), 0},
      {"a hair above zero", num(0.000004f), 0},
      {"negative zero", num(-0.0f), 0},
      {"equal but scaled to 69999", num(6.999995f), std::nullopt},
      {"a fraction between keys", num(7.5f), std::nullopt},
      {"a negative whole number", num(-1), std::nullopt},
      {"past the last key", num(40), std::nullopt},
      {"a huge whole number", num(3.0e9f), std::nullopt},
      {"infinity", num(std::numeric_limits<float>::infinity()), std::nullopt},
      {"minus infinity", num(-std::numeric_limits<float>::infinity()), std::nullopt},
      {"two to the 31st", num(2147483648.0f), std::nullopt},
      {"the largest number below two to the 31st", num(2147483520.0f), std::nullopt},
      {"not a number", num(std::numeric_limits<float>::quiet_NaN()), std::nullopt},
      {"a string of the digit", heap.string("7"), std::nullopt},
      {"an interned text", text("7"), std::nullopt},
      {"nil", Value::nil(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueMap map;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(map.put(num(static_cast<float>(i)), num(static_cast<float>(i * 10))).ok());
    ASSERT_TRUE(map.has_direct_index());
    EXPECT_EQ(map.get_index(c.probe), c.found);
    EXPECT_EQ(map.get_index(c.probe), found_by_rule(entries_of(map), c.probe));
    // The machine's own read and store take the same rule.
    EXPECT_EQ(map.lookup(c.probe), c.found ? &map.value_at(*c.found) : nullptr);
    {
      ValueMap room;
      for (int i = 0; i < 40; ++i) ASSERT_TRUE(room.put(num(static_cast<float>(i)), num(0)).ok());
      if (room.put_in_room(c.probe, num(-1))) {
        EXPECT_EQ(room.get_index(c.probe), found_by_rule(entries_of(room), c.probe));
        EXPECT_EQ(room.get(c.probe)->as_number(), -1);
        EXPECT_EQ(room.size(), c.found ? 40u : 41u);
      } else {
        EXPECT_EQ(room.size(), 40u);
      }
    }
    ASSERT_TRUE(map.put(c.probe, num(-1)).ok());
    const std::size_t changed = c.found.value_or(40);
    EXPECT_EQ(map.size(), c.found ? 40u : 41u);
    EXPECT_EQ(map.value_at(changed).as_number(), -1);
    // The entry keeps its first key; a new one is last and every whole key still finds itself.
    if (c.found) {
      EXPECT_EQ(map.key_at(changed).as_number(), static_cast<float>(*c.found));
      EXPECT_FALSE(std::signbit(map.key_at(changed).as_number()));
    }
    for (int i = 0; i < 40; ++i) {
      const Value key = num(static_cast<float>(i));
      ASSERT_EQ(map.get_index(key), static_cast<std::size_t>(i)) << i;
      if (static_cast<std::size_t>(i) != changed) {
        ASSERT_EQ(map.get(key)->as_number(), static_cast<float>(i * 10)) << i;
      }
    }
  }
}

// A map of the keys 0 to 39 put in order keeps its values alone; each case changes it one
// way and the map must then hold exactly the entries a table would (the keys first put,
// in insertion order, each found by the hash rule), dense or not as the case says, and so
// must a copy of it.
TEST(ValueMap, DensePartHoldsTheEntriesATableWould) {
  TestHeap heap;
  struct Case {
    const char* name;
    std::vector<Value> puts;    // after the 40 keys, each with the value -1
    std::vector<Value> erases;  // then
    bool dense_at_end;
  } cases[] = {
      {"the next keys", {num(40), num(41)}, {}, true},
      {"a key equal to one held", {num(7.000001f), num(-0.0f)}, {}, true},
      {"a whole key past the next", {num(42)}, {}, false},
      {"the next key a hair off", {num(40.000004f)}, {}, false},
      {"a text", {heap.string("7")}, {}, false},
      {"a negative whole number", {num(-1)}, {}, false},
      {"the last removed", {}, {num(39)}, false},
      {"one in the middle removed", {}, {num(12)}, false},
      {"a key near one held removes it", {}, {num(3.000001f)}, false},
      {"a key held by none removes nothing", {}, {num(3.5f)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueMap map;
    std::vector<MapEntry> model;
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(map.put(num(static_cast<float>(i)), num(static_cast<float>(i * 10))).ok());
      model.push_back({num(static_cast<float>(i)), num(static_cast<float>(i * 10))});
      ASSERT_EQ(map.has_dense_part(), i >= static_cast<int>(ValueMap::LINEAR_LIMIT)) << i;
    }
    for (const Value& key : c.puts) {
      ASSERT_TRUE(map.put(key, num(-1)).ok());
      if (auto at = found_by_rule(model, key)) {
        model[*at].value = num(-1);
      } else {
        model.push_back({key, num(-1)});
      }
    }
    for (const Value& key : c.erases) {
      const std::optional<std::size_t> at = found_by_rule(model, key);
      ASSERT_EQ(map.erase(key).value(), at.has_value());
      if (at) model.erase(model.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    EXPECT_EQ(map.has_dense_part(), c.dense_at_end);
    ValueMap copy;
    ASSERT_TRUE(copy.copy_from(map).ok());
    EXPECT_EQ(copy.has_dense_part(), c.dense_at_end);
    for (const ValueMap* held : {&map, &copy}) {
      ASSERT_EQ(held->size(), model.size());
      const std::vector<MapEntry> entries = entries_of(*held);
      for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(std::memcmp(&entries[i].key, &model[i].key, sizeof(Value)), 0) << i;
        ASSERT_EQ(held->value_at(i).as_number(), model[i].value.as_number()) << i;
        ASSERT_EQ(held->get_index(model[i].key), i) << i;
      }
      for (const Value& probe : {num(7.000001f), num(6.999995f), num(-0.0f), num(40), num(41), num(7.5f), text("7")}) {
        EXPECT_EQ(held->get_index(probe), found_by_rule(model, probe));
      }
    }
  }
}

// The machine's store without a helper, on a dense map: a held key changes in place, the
// next key appends only while there is room, and any other key is left to the general put.
TEST(ValueMap, DensePutInRoomAppendsOnlyIntoRoom) {
  ValueMap map;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(map.put(num(static_cast<float>(i)), num(0)).ok());
  while (map.size() < map.capacity()) {
    ASSERT_TRUE(map.put_in_room(num(static_cast<float>(map.size())), num(1)));
  }
  ASSERT_TRUE(map.has_dense_part());
  const std::size_t full = map.size();
  EXPECT_FALSE(map.put_in_room(num(static_cast<float>(full)), num(2)));      // the next, without room
  EXPECT_FALSE(map.put_in_room(num(static_cast<float>(full + 1)), num(2)));  // past the next
  EXPECT_TRUE(map.put_in_room(num(static_cast<float>(full - 1)), num(3)));   // the last held
  EXPECT_EQ(map.size(), full);
  EXPECT_EQ(map.value_at(full - 1).as_number(), 3);
  ASSERT_TRUE(map.put(num(static_cast<float>(full)), num(4)).ok());  // grows
  ASSERT_GT(map.capacity(), map.size());
  EXPECT_FALSE(map.put_in_room(num(static_cast<float>(map.size() + 1)), num(2)));  // past the next, with room
  EXPECT_TRUE(map.put_in_room(num(static_cast<float>(map.size())), num(5)));
  EXPECT_EQ(map.size(), full + 2);
  EXPECT_TRUE(map.has_dense_part());
  EXPECT_EQ(map.value_at(full + 1).as_number(), 5);
}

// A removed whole key comes back at the end; the keys after it move down and still find
// themselves, through the direct index as through the hash index.
TEST(ValueMap, WholeKeyRemovedAndPutAgainGoesLast) {
  for (bool with_text_key : {false, true}) {
    SCOPED_TRACE(with_text_key ? "hash index" : "direct index");
    TestHeap heap;
    ValueMap map;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(map.put(num(static_cast<float>(i)), num(static_cast<float>(i))).ok());
    if (with_text_key) {
      ASSERT_TRUE(map.put(heap.string("x"), num(99)).ok());
    }
    EXPECT_EQ(map.has_direct_index(), !with_text_key);
    ASSERT_TRUE(map.erase(num(3)).value());
    EXPECT_FALSE(map.get_index(num(3)).has_value());
    EXPECT_EQ(map.get_index(num(4)), 3u);
    ASSERT_TRUE(map.put(num(3), num(33)).ok());
    EXPECT_EQ(map.get_index(num(3)), map.size() - 1);
    EXPECT_EQ(map.get(num(3))->as_number(), 33);
    std::vector<float> keys;
    for (const MapEntry& entry : entries_of(map)) {
      if (entry.key.is(ValueTag::number)) keys.push_back(entry.key.as_number());
    }
    std::vector<float> expected{0, 1, 2};
    for (int i = 4; i < 20; ++i) expected.push_back(static_cast<float>(i));
    expected.push_back(3);
    EXPECT_EQ(keys, expected);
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
  ASSERT_TRUE(map.erase(num(0)).value());
  expected.erase(expected.begin());
  for (int i = 298; i >= 2; i -= 2) {
    ASSERT_TRUE(map.erase(num(static_cast<float>(i * 3))).value());
    expected.erase(std::find(expected.begin(), expected.end(), static_cast<float>(i * 3)));
  }
  EXPECT_FALSE(map.erase(num(0)).value());
  EXPECT_EQ(map_keys(map), expected);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(map.get_index(num(expected[i])), i);
  while (map.size() > 3) ASSERT_TRUE(map.erase_at(0).ok());
  EXPECT_FALSE(map.has_index());
  EXPECT_EQ(map.get(num(expected.back()))->as_number(), expected.back() / 3);
}

// The index moves between its forms as keys come and go: the direct index grows in place,
// a hash index is made from it or from the linear search by hashing the keys and grows
// from its own slots, and removals fall back to the linear search. After every step of
// each path the entries keep their order and every key finds its own entry by the hash
// rule; keys that share their low hash bits probe past each other.
TEST(ValueMap, IndexFormsKeepOrderAndEveryKeyFindsItself) {
  TestHeap heap;
  // Texts whose hashes agree in their low eight bits: one probe chain in any index up to
  // 256 slots.
  std::vector<Value> colliding;
  for (int i = 0; colliding.size() < 24; ++i) {
    Value key = heap.string("c" + std::to_string(i));
    if ((hash_value(key) & 0xff) == 0x2a) colliding.push_back(key);
  }
  struct Step {
    // put_whole puts a whole number not used before, put_count the entry count (a map
    // used as an array).
    enum Kind { put_whole, put_count, put_text, put_colliding, remove_first, remove_last } kind;
    int count;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool direct_at_end;
  } cases[] = {
      {"whole keys grow the direct index", {{Step::put_count, 1000}}, true},
      {"a text turns the direct index into a hash index", {{Step::put_whole, 100}, {Step::put_text, 1}}, false},
      {"texts grow a hash index from its slots", {{Step::put_text, 700}}, false},
      {"colliding texts", {{Step::put_colliding, 24}, {Step::remove_first, 10}, {Step::put_whole, 30}}, false},
      {"removals fall back to the linear search, then it grows again",
       {{Step::put_text, 40}, {Step::remove_first, 38}, {Step::put_text, 40}, {Step::remove_last, 39}, {Step::put_whole, 20}},
       false},
      {"the direct index after removals to the linear search",
       {{Step::put_count, 50}, {Step::remove_last, 47}, {Step::put_count, 60}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueMap map;
    ValueSet set;
    std::vector<MapEntry> model;
    int made = 0;  // keys made so far, so that each put adds a new one
    std::size_t next_colliding = 0;
    auto check = [&] {
      ASSERT_EQ(map.size(), model.size());
      ASSERT_EQ(set.size(), model.size());
      for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(std::memcmp(&entries_of(map)[i].key, &model[i].key, sizeof(Value)), 0) << i;
        ASSERT_EQ(std::memcmp(&set.entries()[i].key, &model[i].key, sizeof(Value)), 0) << i;
        ASSERT_EQ(map.get_index(model[i].key), i) << i;
        ASSERT_EQ(set.get_index(model[i].key), i) << i;
        ASSERT_EQ(map.get(model[i].key)->as_number(), model[i].value.as_number()) << i;
      }
    };
    for (const Step& step : c.steps) {
      for (int n = 0; n < step.count; ++n) {
        if (step.kind == Step::remove_first || step.kind == Step::remove_last) {
          const std::size_t at = step.kind == Step::remove_first ? 0 : model.size() - 1;
          ASSERT_TRUE(map.erase(model[at].key).value());
          ASSERT_TRUE(set.remove(model[at].key));
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
          Value key;
          if (step.kind == Step::put_whole) {
            key = num(static_cast<float>(made));
          } else if (step.kind == Step::put_count) {
            key = num(static_cast<float>(model.size()));
          } else if (step.kind == Step::put_text) {
            key = heap.string("t" + std::to_string(made));
          } else {
            key = colliding[next_colliding++];
          }
          ++made;
          const Value value = num(static_cast<float>(made));
          ASSERT_TRUE(map.put(key, value).ok());
          ASSERT_TRUE(set.put(key).ok());
          model.push_back(MapEntry{key, value});
        }
        ASSERT_NO_FATAL_FAILURE(check()) << "after " << model.size() << " entries";
      }
      EXPECT_EQ(map.has_index(), model.size() > ValueMap::LINEAR_LIMIT);
    }
    EXPECT_EQ(map.has_direct_index(), c.direct_at_end);
    EXPECT_EQ(set.has_direct_index(), c.direct_at_end);
    // Keys it does not hold stay unfound in every form.
    EXPECT_FALSE(map.get_index(heap.string("absent")).has_value());
    EXPECT_FALSE(map.get_index(num(-1)).has_value());
    EXPECT_FALSE(map.get_index(num(static_cast<float>(made) + 0.5f)).has_value());
  }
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
    set.reindex();
    for (int i = 0; i < count; ++i) EXPECT_EQ(set.get_index(num(static_cast<float>(i))), static_cast<std::size_t>(i));
  }
}

TEST(ValueMap, NanKeyNeverFindsItself) {
  ValueMap map;
  Value nan = num(std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(map.put(nan, num(1)).ok());
  ASSERT_TRUE(map.put(nan, num(2)).ok());
  EXPECT_EQ(map.size(), 2u);
  EXPECT_FALSE(map.get_index(nan).has_value());
}

}  // namespace value_map_test
}  // namespace bh::vm

namespace bh::vm {
namespace value_map_test {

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
      bool removed = map.erase(num(key)).value();
      auto at = find_in_model(key);
      ASSERT_EQ(removed, at.has_value());
      if (at) model.erase(model.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    ASSERT_EQ(map.size(), model.size()) << step;
    if (step % 97 != 0) continue;
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(map.key_at(i).as_number(), model[i].first) << step;
      ASSERT_EQ(map.get(num(model[i].first))->as_number(), model[i].second) << step;
    }
  }
}

// Random puts and removals against the linear search by the hash rule: positions, values
// and lookups agree at every step while the map moves between linear search, the direct
// index and the hash index. Each round starts empty and draws its keys from a mix: whole
// numbers close to the entry count (the direct index's keys), with some share of other
// keys (sparse and huge whole numbers, near neighbours, negatives, fractions, texts).
// Sets share the table and are checked the same way.
TEST(ValueMap, WholeKeysAgreeWithALinearModel) {
  TestHeap heap;
  io::Xoshiro256pp random(2024);
  const Value texts[] = {heap.string("a"), text("b"), heap.string("12")};
  std::vector<MapEntry> model;
  std::uint64_t other_share = 0;  // of 1000 draws
  auto draw = [&]() -> Value {
    const auto small = static_cast<float>(random.next() % 200);
    if (random.next() % 1000 >= other_share) return num(static_cast<float>(random.next() % (model.size() + 8)));
    switch (random.next() % 8) {
      case 0: return num(small * 17.0f);
      case 1: return num(small + (random.next() % 2 == 0 ? 0.000004f : -0.000004f));
      case 2: return num(small - 0.000005f);
      case 3: return num(-small);
      case 4: return num(small + 0.5f);
      case 5: return num(4.0e9f + small * 512.0f);
      case 6: return num(small);
      default: return texts[random.next() % std::size(texts)];
    }
  };
  bool saw_direct = false;
  bool saw_hash = false;
  for (int round = 0; round < 24; ++round) {
    const std::uint64_t shares[] = {0, 3, 30, 400};
    other_share = shares[round % std::size(shares)];
    ValueMap map;
    ValueSet set;
    model.clear();
    for (int step = 0; step < 1500; ++step) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " step " << step);
      const Value key = draw();
      if (random.next() % 100 < 75) {
        const Value value = num(static_cast<float>(step));
        ASSERT_TRUE(map.put(key, value).ok());
        ASSERT_TRUE(set.put(key).ok());
        if (auto at = found_by_rule(model, key)) {
          model[*at].value = value;
        } else {
          model.push_back(MapEntry{key, value});
        }
      } else {
        const std::optional<std::size_t> at = found_by_rule(model, key);
        ASSERT_EQ(map.erase(key).value(), at.has_value());
        ASSERT_EQ(set.remove(key), at.has_value());
        if (at) model.erase(model.begin() + static_cast<std::ptrdiff_t>(*at));
      }
      saw_direct = saw_direct || map.has_direct_index();
      saw_hash = saw_hash || (map.has_index() && !map.has_direct_index());
      ASSERT_EQ(map.size(), model.size());
      ASSERT_EQ(set.size(), model.size());
      if (step % 29 != 0) continue;
      for (std::size_t i = 0; i < model.size(); ++i) {
        // The entry keeps the very key first put.
        ASSERT_EQ(std::memcmp(&entries_of(map)[i].key, &model[i].key, sizeof(Value)), 0);
        ASSERT_EQ(std::memcmp(&set.entries()[i].key, &model[i].key, sizeof(Value)), 0);
        ASSERT_EQ(map.value_at(i).as_number(), model[i].value.as_number());
      }
      for (int probe = 0; probe < 20; ++probe) {
        const Value probed = draw();
        ASSERT_EQ(map.get_index(probed), found_by_rule(model, probed));
        ASSERT_EQ(set.contains(probed), found_by_rule(model, probed).has_value());
      }
    }
  }
  EXPECT_TRUE(saw_direct);
  EXPECT_TRUE(saw_hash);
}

}  // namespace value_map_test
}  // namespace bh::vm
