#pragma once
// Waiting for what another thread or process does: a worker's job, a dialog's answer, a
// child program's log. Every such wait in the tests and the benchmarks has this one limit.
// It is far beyond what a loaded 2-core machine needs, so a passing test never comes near
// it; it only keeps a broken build from hanging the run. The caller's assertion names what
// it waited for.

#include <chrono>
#include <thread>

namespace bh::test {

inline constexpr std::chrono::seconds WAIT_LIMIT{120};

// Runs `step` (a tick, a poll) and then asks `done`, until `done` holds or the limit has
// passed; a millisecond's sleep between rounds leaves the other thread the processor.
// True when `done` held.
template <typename Done, typename Step>
bool wait_until(Done done, Step step, std::chrono::seconds limit = WAIT_LIMIT) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

template <typename Done>
bool wait_until(Done done) {
  return wait_until(done, [] {});
}

}  // namespace bh::test
