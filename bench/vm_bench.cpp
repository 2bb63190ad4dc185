// Value map throughput: inserting and looking up number and string keys, the work behind
// a story's Map and Set.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vm/heap.h"
#include "vm/object.h"
#include "vm/value_map.h"

namespace {

using bh::vm::Value;

// Each iteration fills a new map, so the time covers growth from empty and the map's destruction
// as well as the puts.
void MapPutNumbers(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    bh::vm::ValueMap map;
    // Keys run from 0 to count - 1; even at 100,000 they stay below 2^24, so each converts to a
    // distinct float and no put overwrites another.
    for (int i = 0; i < count; ++i) {
      (void)map.put(Value::from_number(static_cast<float>(i)), Value::from_number(1));
    }
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(MapPutNumbers)->Arg(8)->Arg(1000)->Arg(100000);

void MapGetNumbers(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  bh::vm::ValueMap map;
  for (int i = 0; i < count; ++i) (void)map.put(Value::from_number(static_cast<float>(i)), Value::from_number(1));
  int next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.get_index(Value::from_number(static_cast<float>(next))));
    // Steps through the inserted keys in order and wraps with a compare, not a division: for count
    // 5 the keys go 0, 1, 2, 3, 4, 0, so every lookup is of a present key.
    next = next + 1 == count ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MapGetNumbers)->Arg(5)->Arg(1000)->Arg(100000);

void MapPutGetStrings(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  bh::vm::Heap heap;
  std::vector<Value> keys;
  // The strings are made before the timed loop, which leaves their allocation out of the result.
  for (int i = 0; i < count; ++i) {
    auto made = heap.make<bh::vm::OwnedStringObject>(bh::vm::ObjectId::zero(), "key" + std::to_string(i));
    keys.push_back(Value::from_object(made.value()));
  }
  for (auto _ : state) {
    bh::vm::ValueMap map;
    for (Value key : keys) (void)map.put(key, key);
    // Looks up the very objects that were put, never an equal string held in another object.
    for (Value key : keys) benchmark::DoNotOptimize(map.get(key));
  }
  // One put and one get per key: 1,000 keys count as 2,000 items an iteration.
  state.SetItemsProcessed(state.iterations() * count * 2);
}
BENCHMARK(MapPutGetStrings)->Arg(1000)->Arg(100000);

}  // namespace
