// What rewind snapshots cost a play, as the story panel and vesk-run play with them (a
// history of 32):
// - ChoiceHeavyPlay_Snapshots / ChoiceHeavyPlay_NoSnapshots: the generated bench story
//   (story_generators.h) of 200,000 lines, 4,762 boughs of dialogue with a fork each and
//   five visit counters per bough, played to its end taking the first choice at every
//   fork, once with snapshots and once without: the difference is what the snapshots
//   cost.
// - LongListPicks/40 and /4000: a story that fills a list of 20,000 numbers once and then
//   loops on a fork, played for that many picks; the list never changes again, so a pick
//   should cost the same however long the play (`picks` per second of the play).
// - GrowingListPicks/8000: a fork that loops on itself and adds to a list at every pick;
//   `peak_live_mb` is the most the collector counted live during the play, which stays
//   bounded by the 32 points the history keeps.
// Compiling is outside the timed loop; building and starting the Vm is inside.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "compiler/compile.h"
#include "io/io.h"
#include "lang/module.h"
#include "scratch_folder.h"
#include "story_generators.h"
#include "vm/vm.h"

namespace {

namespace fs = std::filesystem;
using namespace bh;

constexpr std::uint64_t HISTORY = 32;

class PickingListener final : public vm::VmListener {
 public:
  void on_dialogue(vm::Vm& machine, const vm::Dialogue&) override { vm::continue_after_line(machine); }
  void on_choices(vm::Vm&, std::span<const vm::Choice> choices) override { offered = choices.size(); }
  std::size_t offered = 0;
};

struct CompiledStory {
  std::unique_ptr<lang::Module> module;
  std::unique_ptr<vm::CompiledProgram> program;
};

CompiledStory compile(const std::string& name, const std::string& source) {
  CompiledStory story;
  if (bench::scratch_folder().empty()) return story;
  const fs::path path = bench::scratch_folder() / (name + ".vesk");
  std::ofstream(path, std::ios::binary) << source;
  auto module = lang::Module::init(io::system_io(), path.string());
  if (!module.ok()) return story;
  story.module = std::move(module).value();
  auto program = compiler::compile_module(*story.module);
  if (program.ok()) story.program = std::make_unique<vm::CompiledProgram>(std::move(program).value());
  return story;
}

struct Played {
  bool ok = false;
  std::uint64_t picks = 0;
  std::uint64_t peak_live_bytes = 0;
};

// Plays from `start`, taking the first choice at each fork, until the story ends or
// `max_picks` were taken.
Played play(const vm::CompiledProgram& program, const char* start, std::uint64_t history, std::uint64_t max_picks) {
  Played played;
  PickingListener listener;
  auto made = vm::vm_init(io::system_io(), program, &listener, vm::VmLimits{10'000'000, 0});
  if (!made.ok()) return played;
  vm::Vm& machine = **made;
  machine.snapshot_limit = history;
  if (!vm::vm_start(machine, start).ok()) return played;
  while (machine.running) {
    if (!vm::run(machine).ok()) return played;
    played.peak_live_bytes = std::max(played.peak_live_bytes, machine.heap().live_bytes());
    if (!machine.waiting) continue;
    if (listener.offered == 0) return played;
    if (played.picks == max_picks) break;
    if (!vm::take_choice(machine, 0).ok()) return played;
    ++played.picks;
  }
  played.ok = true;
  return played;
}

void choice_heavy(benchmark::State& state, std::uint64_t history) {
  static const CompiledStory story =
      compile("choice_heavy", bench::generate_bench_story(bench::StorySize{0, 200'000}, false).vesk);
  if (!story.program) {
    state.SkipWithError("the story does not compile");
    return;
  }
  Played played;
  for (auto _ : state) {
    played = play(*story.program, "scene_0", history, UINT64_MAX);
    if (!played.ok) {
      state.SkipWithError("the play failed");
      return;
    }
  }
  state.counters["picks"] = static_cast<double>(played.picks);
}

void ChoiceHeavyPlay_Snapshots(benchmark::State& state) { choice_heavy(state, HISTORY); }
void ChoiceHeavyPlay_NoSnapshots(benchmark::State& state) { choice_heavy(state, 0); }
BENCHMARK(ChoiceHeavyPlay_Snapshots)->Unit(benchmark::kMillisecond);
BENCHMARK(ChoiceHeavyPlay_NoSnapshots)->Unit(benchmark::kMillisecond);

void picks_of(benchmark::State& state, const char* name, const char* source) {
  const CompiledStory story = compile(name, source);
  if (!story.program) {
    state.SkipWithError("the story does not compile");
    return;
  }
  const auto picks = static_cast<std::uint64_t>(state.range(0));
  Played played;
  for (auto _ : state) {
    played = play(*story.program, "main", HISTORY, picks);
    if (!played.ok || played.picks != picks) {
      state.SkipWithError("the play failed");
      return;
    }
  }
  state.counters["picks"] = benchmark::Counter(static_cast<double>(picks), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_live_mb"] = static_cast<double>(played.peak_live_bytes) / 1e6;
}

void LongListPicks(benchmark::State& state) {
  picks_of(state, "long_list", R"(
var items = List{}
=== main {
    for 1..20000 |i| {
        items.add(i)
    }
    fork again {
        ~ "again" {
            => again
        }
    }
}
)");
}
BENCHMARK(LongListPicks)->Arg(40)->Arg(4000)->Unit(benchmark::kMillisecond);

void GrowingListPicks(benchmark::State& state) {
  picks_of(state, "growing_list", R"(
var items = List{}
=== main {
    fork again {
        ~ "again" {
            items.add(items.count())
            => again
        }
    }
}
)");
}
BENCHMARK(GrowingListPicks)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
