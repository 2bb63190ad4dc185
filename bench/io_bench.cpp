// Foundation hot paths: the uncontended mutex (every log line and hand-over takes it) and
// Wyhash over a large buffer (file hashes of a whole project on every rescan).
#include <benchmark/benchmark.h>

#include <string>

#include "io/hash.h"
#include "io/mutex.h"

namespace {

void BM_MutexLockUnlock(benchmark::State& state) {
  bh::io::Mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    mutex.unlock();
  }
}
BENCHMARK(BM_MutexLockUnlock);

void BM_Wyhash1MiB(benchmark::State& state) {
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  for (auto _ : state) benchmark::DoNotOptimize(bh::io::wyhash(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Wyhash1MiB);

}  // namespace
