// The I/O interface's clocks as the program reads them.

#include <gtest/gtest.h>

#include "io/io.h"

namespace bh::io {
namespace clock_test {

// The thread clock counts only the processor time of the calling thread: sleeping costs
// it next to nothing while the monotonic clock moves on, and work makes it advance.
TEST(Clocks, TheThreadClockCountsOnlyTheThreadsOwnWork) {
  Io& io = system_io();
  const std::int64_t cpu_before = io.clock_now(Clock::thread_cpu);
  const std::int64_t awake_before = io.clock_now(Clock::awake);
  io.sleep_ns(50'000'000);
  const std::int64_t slept_cpu = io.clock_now(Clock::thread_cpu) - cpu_before;
  EXPECT_GE(io.clock_now(Clock::awake) - awake_before, 50'000'000);
  EXPECT_GE(slept_cpu, 0);
  EXPECT_LT(slept_cpu, 25'000'000);

  const std::int64_t work_before = io.clock_now(Clock::thread_cpu);
  volatile std::uint64_t sum = 0;
  while (io.clock_now(Clock::thread_cpu) == work_before) {
    for (int i = 0; i < 100'000; ++i) sum = sum + static_cast<std::uint64_t>(i);
  }
  EXPECT_GT(io.clock_now(Clock::thread_cpu), work_before);
}

}  // namespace clock_test
}  // namespace bh::io
