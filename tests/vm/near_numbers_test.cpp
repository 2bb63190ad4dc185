#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "io/random.h"
#include "vm/near_numbers.h"

namespace bh::vm {
namespace near_numbers_test {

constexpr std::uint32_t TOP = std::numeric_limits<std::uint32_t>::max();

// Every number reads back as it went in, whether it lies near its group's first, at the
// edge of the two-byte reach on either side, past it, or at either end of the range.
TEST(NearNumbersTest, ReadsBackWhatWentIn) {
  const std::vector<std::vector<std::uint32_t>> cases = {
      {},
      {7},
      {TOP, 0, TOP, 1, TOP - 1},
      {40000, 40000 + 32767, 40000 - 32767, 40000 + 32768, 40000 - 32768, 40000 - 32769},
      {0, 32767, 32768, 0xFFFFu, 0x10000u, 5},
  };
  for (const std::vector<std::uint32_t>& numbers : cases) {
    NearNumbers packed;
    for (std::uint32_t number : numbers) packed.push_back(number);
    ASSERT_EQ(packed.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(packed[i], numbers[i]) << i;
  }
}

// Long lists cross many groups, with far numbers scattered among near ones (a shared
// text's early constant among new ones, a statement far down the file).
TEST(NearNumbersTest, LongListsAcrossGroups) {
  io::Xoshiro256pp random(12);
  std::vector<std::uint32_t> numbers;
  std::uint32_t walk = 1000;
  for (int i = 0; i < 5000; ++i) {
    walk += static_cast<std::uint32_t>(random.next() % 300);
    numbers.push_back(random.next() % 10 == 0 ? static_cast<std::uint32_t>(random.next()) : walk);
  }
  NearNumbers packed;
  packed.reserve(100);
  for (std::uint32_t number : numbers) packed.push_back(number);
  ASSERT_EQ(packed.size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(packed[i], numbers[i]) << i;
}

}  // namespace near_numbers_test
}  // namespace bh::vm
