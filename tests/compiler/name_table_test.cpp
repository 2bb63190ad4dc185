#include "compiler/name_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bh::compiler {
namespace name_table_test {

std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// Every name stays found with its own value while the index spreads again and again, from
// no reservation, from one too small, and from one large enough; the names come back in
// the order they were added.
TEST(NameTable, KeepsEveryNameAcrossGrowth) {
  const std::vector<std::string> names = numbered("part_3.a.deep.", 20000);
  for (std::size_t reserved : {std::size_t{0}, std::size_t{5}, names.size()}) {
    SCOPED_TRACE(reserved);
    NameTable table;
    table.reserve(reserved);
    for (std::uint32_t i = 0; i < names.size(); ++i) ASSERT_TRUE(table.insert(names[i], i * 3)) << names[i];
    ASSERT_EQ(table.size(), names.size());
    for (std::uint32_t i = 0; i < names.size(); ++i) {
      const std::optional<std::uint32_t> found = table.find(names[i]);
      ASSERT_TRUE(found.has_value()) << names[i];
      EXPECT_EQ(*found, i * 3) << names[i];
    }
    for (const std::string& other : numbered("part_3.a.deeper.", 2000)) EXPECT_FALSE(table.contains(other)) << other;
    std::uint32_t visited = 0;
    table.for_each([&](std::string_view name, std::uint32_t value) {
      EXPECT_EQ(name, names[visited]);
      EXPECT_EQ(value, visited * 3);
      ++visited;
    });
    EXPECT_EQ(visited, names.size());

    // Without its index the table still gives every name by its place, and an insert
    // builds the index again over all of them.
    table.drop_index();
    EXPECT_FALSE(table.contains(names[0]));
    ASSERT_EQ(table.size(), names.size());
    for (std::uint32_t i = 0; i < names.size(); ++i) ASSERT_EQ(table.name_at(i), names[i]);
    ASSERT_TRUE(table.insert("part_4", 1));
    EXPECT_EQ(table.find(names.back()), (names.size() - 1) * 3);
  }
}

// Names that share a slot, a prefix, a length or nothing at all (the empty name) are told
// apart; a second insert of a name keeps the first value. Twelve names fill the first
// index of sixteen slots three quarters full, so probes run into each other and wrap.
TEST(NameTable, TellsNearNamesApartAndRefusesDuplicates) {
  const std::vector<std::string> names = {"",    "a",   "a.b", "a.b.c", "b.a", "ab", "ba",
                                          "a.c", "c.a", "abc", "a.bc",  "ab.c"};
  NameTable table;
  EXPECT_FALSE(table.find("a").has_value());
  for (std::uint32_t i = 0; i < names.size(); ++i) ASSERT_TRUE(table.insert(names[i], i)) << names[i];
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_FALSE(table.insert(names[i], 100 + i));
    EXPECT_EQ(table.find(names[i]), std::optional<std::uint32_t>(i));
  }
  EXPECT_EQ(table.size(), names.size());
  EXPECT_FALSE(table.contains("a.b.c.d"));
  EXPECT_FALSE(table.contains("A"));
}

// A look-up in order tries the expected position first and must still find any name
// from anywhere, or none, leaving the position after what it found.
TEST(NameTable, FindsInOrderFromAnyExpectedPosition) {
  NameTable table;
  const char* names[] = {"a.b", "a.c", "a.cc", "b.b"};
  for (std::uint32_t i = 0; i < std::size(names); ++i) ASSERT_TRUE(table.insert(names[i], 10 + i));
  struct Case {
    const char* name;
    std::uint32_t expected;
    std::optional<std::uint32_t> value;
    std::uint32_t next;
  } cases[] = {
      {"a.b", 0, 10, 1},  {"a.c", 1, 11, 2},  {"a.b", 2, 10, 1}, {"b.b", 0, 13, 4}, {"a.c", 0, 11, 2},
      {"a.cc", 4, 12, 3}, {"a.d", 1, std::nullopt, 1}, {"b.b", 99, 13, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " from " << c.expected);
    std::uint32_t next = c.expected;
    EXPECT_EQ(table.find_in_order(c.name, next), c.value);
    EXPECT_EQ(next, c.next);
  }
}

// In a table whose values grow with its names, a name is found by its value from any
// starting position: one before it, one past it (the search starts over), the end; a value
// no name has is none, also between two that are there.
TEST(NameTable, FindsThePositionOfAValueFromAnyStart) {
  NameTable table;
  const std::vector<std::string> names = numbered("n", 100);
  for (std::uint32_t i = 0; i < names.size(); ++i) ASSERT_TRUE(table.insert(names[i], 5 + 2 * i));
  for (std::size_t from : {std::size_t{0}, std::size_t{3}, std::size_t{40}, std::size_t{99}, std::size_t{100},
                           std::size_t{5000}}) {
    SCOPED_TRACE(from);
    for (std::uint32_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(table.position_of_value(5 + 2 * i, from), std::optional<std::size_t>(i)) << i;
    }
    EXPECT_EQ(table.position_of_value(4, from), std::nullopt);
    EXPECT_EQ(table.position_of_value(6, from), std::nullopt);
    EXPECT_EQ(table.position_of_value(5 + 2 * 60 + 1, from), std::nullopt);
    EXPECT_EQ(table.position_of_value(5 + 2 * 100, from), std::nullopt);
  }
  EXPECT_EQ(NameTable().position_of_value(0), std::nullopt);
}

// Names given back in steps, once the index is gone, read as empty; those after the step
// read on, in a table large enough for its names to take pages of their own.
TEST(NameTable, NamesGivenBackInStepsLeaveTheRestReadable) {
  const std::vector<std::string> names = numbered("anchor.", 50000);
  NameTable table;
  for (std::uint32_t i = 0; i < names.size(); ++i) ASSERT_TRUE(table.insert(names[i], i));
  table.drop_index();
  std::size_t given_back = 0;
  for (std::size_t step = 10000; step <= names.size(); step += 10000) {
    table.discard_names_before(given_back, step);
    given_back = step;
    for (std::size_t i = step; i < names.size(); ++i) ASSERT_EQ(table.name_at(i), names[i]) << i;
  }
  EXPECT_EQ(table.name_at(0), "");
  EXPECT_EQ(table.size(), names.size());
}

}  // namespace name_table_test
}  // namespace bh::compiler
