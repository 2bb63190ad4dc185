#pragma once
// Per-frame times of an interface benchmark: each iteration is one frame, timed on its
// own, so the median and the 99th percentile are of single frames rather than of the
// means of repetitions. Reported in milliseconds as the counters median_ms and p99_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace bh::bench {

class FrameTimes {
 public:
  void start() { m_start = std::chrono::steady_clock::now(); }
  void stop() {
    m_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count());
  }
  // A frame another program timed.
  void add(double ms) { m_ms.push_back(ms); }

  void report(benchmark::State& state) {
    if (m_ms.empty()) return;
    std::sort(m_ms.begin(), m_ms.end());
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
  }

 private:
  double at(double fraction) const {
    const auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(m_ms.size()))) - 1;
    return m_ms[std::min(index, m_ms.size() - 1)];
  }

  std::chrono::steady_clock::time_point m_start;
  std::vector<double> m_ms;
};

}  // namespace bh::bench
