// Foundation hot paths: the uncontended mutex (every log line and hand-over takes it),
// Wyhash over a large buffer (file hashes of a whole project on every rescan), and the
// JSON reader on a 13 MB document of 700,000 keys (a hostile settings or theme file must
// not hold start-up: target well under a second, and linear in the size).
#include <benchmark/benchmark.h>

#include <string>

#include "io/hash.h"
#include "io/json.h"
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

// One object of `keys` members, each a small object in turn, about 19 bytes per key.
std::string json_with_keys(std::int64_t keys) {
  std::string text = "{";
  for (std::int64_t i = 0; i < keys; ++i) {
    if (i > 0) text += ",";
    text += "\"k" + std::to_string(i) + "\":{\"v\":" + std::to_string(i % 97) + "}";
  }
  text += "}";
  return text;
}

void BM_ParseJsonKeys(benchmark::State& state) {
  const std::string text = json_with_keys(state.range(0));
  for (auto _ : state) {
    auto parsed = bh::io::parse_json_strict(text);
    if (!parsed.ok()) state.SkipWithError("the document did not parse");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseJsonKeys)->Arg(70'000)->Arg(700'000)->Unit(benchmark::kMillisecond);

}  // namespace
