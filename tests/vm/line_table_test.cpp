/*
 * Checks that LineRuns gives back exactly the ranges packed into it, using a plain
 * std::vector<LineRange> as the model. Both tests build vectors, one from hand-picked shapes and
 * one from seeded random draws, and hand each to expect_reads_like. That helper packs the vector,
 * compares size, equality, iteration, indexing and lookup with it, then pops the runs down to
 * nothing. Expected lookup results come from a linear scan, so they don't depend on the packed
 * form.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "io/random.h"
#include "vm/line_table.h"

namespace bh::vm {
namespace line_table_test {

constexpr std::uint32_t TOP = std::numeric_limits<std::uint32_t>::max();

// What a plain vector of ranges answers: the first range in order that holds the offset.
std::optional<std::size_t> first_holding(const std::vector<LineRange>& ranges, std::uint32_t offset, bool end_included) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const LineRange& range = ranges[i];
    // Adjacent ranges share a boundary, so the mode decides the winner there: for {0, 4} and {4,
    // 9}, offset 4 gives index 1 with the end excluded and index 0 with it included. An empty
    // range such as {3, 3} holds offset 3 only when the end is included, and a reversed one such
    // as {8, 2} holds nothing.
    if (range.start <= offset && (end_included ? offset <= range.end : offset < range.end)) return i;
  }
  return std::nullopt;
}

// The offsets worth asking about: every start and end, the bytes beside them, and both
// ends of the offset range.
std::vector<std::uint32_t> probe_offsets(const std::vector<LineRange>& ranges) {
  std::vector<std::uint32_t> offsets = {0, 1, TOP - 1, TOP};
  for (const LineRange& range : ranges) {
    for (std::uint32_t at : {range.start, range.end}) {
      offsets.push_back(at);
      // The two guards keep the neighbours from wrapping round at 0 and TOP. Repeated offsets are
      // left in, as they only repeat a lookup.
      if (at > 0) offsets.push_back(at - 1);
      if (at < TOP) offsets.push_back(at + 1);
    }
  }
  return offsets;
}

// Packs the ranges and checks every way of reading them against the vector itself, then
// takes them off one by one from the back.
void expect_reads_like(const std::vector<LineRange>& ranges) {
  LineRuns runs;
  for (const LineRange& range : ranges) runs.push_back(range);
  ASSERT_EQ(runs.size(), ranges.size());
  EXPECT_TRUE(runs == ranges);
  std::vector<LineRange> iterated(runs.begin(), runs.end());
  EXPECT_EQ(iterated, ranges);
  for (std::size_t i = 0; i < ranges.size(); ++i) ASSERT_EQ(runs[i], ranges[i]) << "run " << i;
  for (const std::uint32_t offset : probe_offsets(ranges)) {
    SCOPED_TRACE(offset);
    for (const bool end_included : {false, true}) {
      const std::optional<std::size_t> expected = first_holding(ranges, offset, end_included);
      const auto found =
          runs.find(offset, end_included ? LineRuns::EndIncluded::yes : LineRuns::EndIncluded::no);
      // This has to be an ASSERT: the lines below dereference found whenever expected holds a
      // value.
      ASSERT_EQ(found.has_value(), expected.has_value()) << "end included: " << end_included;
      if (!expected) continue;
      EXPECT_EQ(found->index, *expected);
      EXPECT_EQ(found->range, ranges[*expected]);
    }
  }
  // Taken off from the back, the runs are what packing the shorter list gives.
  LineRuns popped = runs;
  // Each step repacks the first size - 1 ranges from scratch, so state that pop_back left stale
  // would show up as a difference. With size 3, popped must equal a packing of ranges 0 and 1, and
  // its back must be ranges[1].
  for (std::size_t size = ranges.size(); size > 0; --size) {
    popped.pop_back();
    LineRuns shorter;
    for (std::size_t i = 0; i + 1 < size; ++i) shorter.push_back(ranges[i]);
    ASSERT_TRUE(popped == shorter) << "after popping to " << size - 1;
    // At size 1 the pop has just emptied the runs, so there is no last range to read.
    if (size > 1) {
      ASSERT_EQ(popped.back(), ranges[size - 2]);
    }
  }
  EXPECT_TRUE(popped.empty());
}

TEST(LineRuns, ReadsBackWhatWasPacked) {
  struct Case {
    const char* name;
    std::vector<LineRange> ranges;
  };
  // In the last case the first two lengths are 64 and 65, and later ones 128 and 129. Its line
  // changes include +64, -64 and +65, and it ends by stepping from 0xFFFFFFFF to 0.
  std::vector<Case> cases = {
      {"none", {}},
      {"one", {{0, 5, 1}}},
      {"a line that jumps back", {{0, 4, 10}, {4, 9, 2}, {9, 12, 10}}},
      {"huge gaps between runs and lines", {{0, 1, 1}, {1, 0x80000000u, 0x7FFFFFFFu}, {TOP - 2, TOP, TOP}, {TOP, TOP, 0}}},
      {"gaps between runs, as a table of one of several files has", {{0, 10, 1}, {20, 31, 3}, {40, 41, 3}}},
      {"empty runs", {{3, 3, 1}, {3, 3, 2}, {3, 7, 2}}},
      {"out of order, as a hand-made table may be", {{10, 20, 1}, {0, 5, 2}, {5, 30, 3}, {8, 2, 4}}},
      {"ends past the top of the offsets", {{TOP - 1, TOP, 1}, {0, TOP, 0}}},
      {"the lengths and line changes on both sides of a run's one- and two-byte forms",
       {{0, 64, 1}, {64, 129, 2}, {129, 130, 3}, {130, 131, 3}, {131, 259, 67}, {259, 388, 3}, {388, 389, 68},
        {389, 390, 4}, {390, 391, 5}, {391, 391, 6}, {391, 392, 7}, {392, 393, 0xFFFFFFFFu}, {393, 394, 0}}},
  };
  {
    Case one_pc_per_line{"one pc per line, past several checkpoints", {}};
    for (std::uint32_t i = 0; i < 300; ++i) one_pc_per_line.ranges.push_back({i, i + 1, i + 1});
    cases.push_back(one_pc_per_line);
    Case many_pcs{"many pcs on one line, then single bytes", {{0, 100000, 7}}};
    for (std::uint32_t i = 0; i < 130; ++i) many_pcs.ranges.push_back({100000 + i, 100001 + i, 7 + (i % 2)});
    cases.push_back(many_pcs);
    Case stepping_back{"lines stepping back and forth across checkpoints", {}};
    // Lines run 1000, 5, 1002, 5, so almost every step is a large change, and its sign flips each
    // time.
    for (std::uint32_t i = 0; i < 200; ++i) stepping_back.ranges.push_back({3 * i, 3 * i + 3, i % 2 == 0 ? 1000 + i : 5});
    cases.push_back(stepping_back);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed ASSERT in the helper returns only from the helper, so the remaining cases still
    // run.
    expect_reads_like(c.ranges);
  }
}

TEST(LineRuns, RandomTablesReadBackWhatWasPacked) {
  io::Xoshiro256pp random(51);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<LineRange> ranges;
    // Rounds 0, 3, 6 and so on may place ranges out of order.
    const bool ordered = round % 3 != 0;
    std::uint32_t at = static_cast<std::uint32_t>(random.next() % 1000);
    std::uint32_t line = 1;
    const std::size_t count = random.next() % 200;
    for (std::size_t i = 0; i < count; ++i) {
      // One draw decides the gap, length, line and any jump of a range. A multiple of 5 allows
      // lengths up to 4999, others up to 19, and length 0 gives an empty run.
      const std::uint64_t shape = random.next();
      const std::uint32_t gap = shape % 4 == 0 ? static_cast<std::uint32_t>(shape >> 8) % 100000 : 0;
      const std::uint32_t length = static_cast<std::uint32_t>((shape >> 24) % (shape % 5 == 0 ? 5000 : 20));
      line = shape % 7 == 0 ? static_cast<std::uint32_t>(shape >> 32) : line + static_cast<std::uint32_t>(shape % 3);
      std::uint32_t start = at + gap;
      if (!ordered && shape % 6 == 0) start = static_cast<std::uint32_t>(shape >> 40);
      ranges.push_back({start, start + length, line});
      // The next range continues from this end even after a jump, so later ranges can overlap
      // earlier ones.
      at = start + length;
    }
    expect_reads_like(ranges);
  }
}

}  // namespace line_table_test
}  // namespace bh::vm
