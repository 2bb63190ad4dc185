// The story runner's targets, each on a generated story written to a fresh temporary
// folder:
// - BM_TestRun: random test runs of a 200-bough story with 3 choices per fork, ten runs a
//   tick as the application makes them; < 0.5 ms per run (goal 0.1 ms).
// - BM_StoryStep: one story step through 10,000 lines before the first fork; < 20 ms.
// - BM_RewindRestore: restoring a rewind point of a story view holding 32 snapshots;
//   < 1 ms per restore.
// - BM_SaveWrite, BM_SaveLoad: a save of 10,000 globals and a 100,000-item list; < 50 ms
//   each.
// - BM_FlowGraph/500, BM_FlowGraph/2000: building the flow graph of a project of 500 and
//   2,000 boughs (about 5,000 edges) from nothing, as the flow graph's worker does when a
//   project opens: the read and parse of every file for its share, the assembly and the
//   layout; < 20 ms and < 200 ms (goal 50 ms).
// - BM_StateRows: the State panel's rows for 10,000 globals and their counters; < 5 ms.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "io/io.h"
#include "analysis/file_outline.h"
#include "analysis/symbol_index.h"
#include "io/file_util.h"
#include "runner/flow_graph_panel.h"
#include "runner/flow_walk.h"
#include "runner/save_loader.h"
#include "runner/state_rows.h"
#include "runner/save_writer.h"
#include "runner/story_view.h"
#include "runner/test_panel.h"
#include "support/temp_dir.h"

namespace {

using namespace bh;

std::string write_story(const test::TempDir& folder, const std::string& text) {
  std::string path = folder.file("main.vesk");
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Bough i offers three choices, each leading to one of the next boughs; the last ends.
std::string branching_story(int boughs) {
  std::mt19937 random(7);
  std::string text = "var score = 0\n";
  for (int i = 0; i < boughs; ++i) {
    text += fmt::format("=== b{} {{\n    :Guide: \"Bough {} with score {{score}}.\"\n    score += 1\n", i, i);
    if (i + 1 == boughs) {
      text += "}\n";
      continue;
    }
    text += "    fork {\n";
    for (int c = 0; c < 3; ++c) {
      int target = std::min(boughs - 1, i + 1 + static_cast<int>(random() % 4));
      text += fmt::format("        ~ \"Choice {}\" {{\n            :: \"Taken {}.\"\n            => b{}\n        }}\n", c,
                          c, target);
    }
    text += "    }\n}\n";
  }
  return text;
}

void BM_TestRun(benchmark::State& state) {
  test::TempDir folder;
  runner::TestPanel panel(io::system_io());
  runner::set_test_target(panel, write_story(folder, branching_story(200)), "b0");
  panel.runs_field.text = "100000";
  runner::start_test(panel);
  if (panel.state != runner::TestState::running) {
    state.SkipWithError("the story did not compile");
    return;
  }
  std::uint64_t runs = 0;
  for (auto _ : state) {
    if (panel.state != runner::TestState::running) runner::start_test(panel);
    const std::uint64_t before = panel.runs_done;
    runner::test_panel_tick(panel);
    runs += panel.runs_done - before;
  }
  // Seconds per run, shown in microseconds.
  state.counters["per_run_us"] =
      benchmark::Counter(static_cast<double>(runs) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TestRun)->Unit(benchmark::kMillisecond);

void BM_StoryStep(benchmark::State& state) {
  test::TempDir folder;
  std::string text = "=== start {\n";
  for (int i = 0; i < 10000; ++i) text += fmt::format("    :Narrator: \"Line number {} of the long walk.\" #walk\n", i);
  text += "    fork {\n        ~ \"Stop\" {\n            fin\n        }\n    }\n}\n";
  runner::StoryView view(io::system_io());
  runner::open_story(view, write_story(folder, text), "start", std::nullopt);
  if (view.state != runner::StoryState::waiting_for_choice || view.transcript.size() != 10001) {
    state.SkipWithError("the story did not reach its fork");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto made = vm::vm_init(io::system_io(), *view.program, &view.listener);
    view.vm = std::move(made).value();
    (void)vm::vm_start(*view.vm, "start");
    view.transcript.clear();
    view.checkpoints.clear();
    view.state = runner::StoryState::running;
    state.ResumeTiming();
    runner::story_step(view);
  }
}
BENCHMARK(BM_StoryStep)->Unit(benchmark::kMillisecond);

void BM_RewindRestore(benchmark::State& state) {
  test::TempDir folder;
  const std::string text = R"(var coins = List{}
var ledger = Map{}
=== table {
    for 1..1000 |i| {
        coins.add("coin {i}")
    }
    fork deal {
        ~ "Roll" {
            :: "Rolled {rnd(1, 6)} with {coins.count()} coins"
            coins.add(1)
            ledger.add(coins.count(), "entry")
            => deal
        }
    }
}
)";
  runner::StoryView view(io::system_io());
  runner::open_story(view, write_story(folder, text), "table", std::nullopt);
  for (int i = 0; i < 40; ++i) runner::selectChoice(view, 0);
  if (!view.vm || view.vm->snapshots.size() != 32 || !runner::can_rewind(view)) {
    state.SkipWithError("the story did not fill its snapshots");
    return;
  }
  bool back = true;
  for (auto _ : state) {
    if (back) {
      runner::story_rewind(view);
    } else {
      runner::story_fast_forward(view);
    }
    back = !back;
  }
  if (view.state != runner::StoryState::waiting_for_choice) state.SkipWithError("a restore failed");
}
BENCHMARK(BM_RewindRestore)->Unit(benchmark::kMicrosecond);

// A story that declares 10,000 globals and fills a list with 100,000 texts.
struct BigSave {
  BigSave() : view(io::system_io()) {
    std::string text;
    for (int i = 0; i < 10000; ++i) text += fmt::format("var g{} = {}\n", i, i);
    text += "var big = List{}\n=== start {\n    for 1..100000 |i| {\n        big.add(\"item {i}\")\n    }\n}\n";
    runner::open_story(view, write_story(folder, text), "start", std::nullopt);
    if (view.vm) (void)runner::write_story_state(*view.vm, document);
  }
  test::TempDir folder;
  runner::StoryView view;
  std::string document;
};

void BM_SaveWrite(benchmark::State& state) {
  BigSave save;
  if (save.document.empty()) {
    state.SkipWithError("the story did not run");
    return;
  }
  for (auto _ : state) {
    std::string out;
    out.reserve(save.document.size());
    benchmark::DoNotOptimize(runner::write_story_state(*save.view.vm, out).ok());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * save.document.size()));
}
BENCHMARK(BM_SaveWrite)->Unit(benchmark::kMillisecond);

void BM_SaveLoad(benchmark::State& state) {
  BigSave save;
  if (save.document.empty()) {
    state.SkipWithError("the story did not run");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto made = vm::vm_init(io::system_io(), *save.view.program, &save.view.listener);
    std::unique_ptr<vm::Vm> machine = std::move(made).value();
    state.ResumeTiming();
    benchmark::DoNotOptimize(runner::load_story_state(*machine, save.document).ok());
    state.PauseTiming();
    machine.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * save.document.size()));
}
BENCHMARK(BM_SaveLoad)->Unit(benchmark::kMillisecond);

// A project of story files of 100 boughs each. Every bough has a named fork of two
// choices diverting to boughs near it (one in ten to another file's), and one in four
// ends on a condition with a `fin` or a jump back, so the graph holds about 2.5 edges per
// bough, dead ends, ends and decisions.
struct FlowProject {
  explicit FlowProject(int boughs) : index(io::system_io()) {
    constexpr int PER_FILE = 100;
    std::mt19937 random(3);
    const int files = (boughs + PER_FILE - 1) / PER_FILE;
    for (int file = 0; file < files; ++file) {
      std::string text;
      for (int b = file * PER_FILE; b < std::min(boughs, (file + 1) * PER_FILE); ++b) {
        auto target = [&] {
          const bool far = random() % 10 == 0;
          const int near = b + 1 + static_cast<int>(random() % 5);
          return far ? static_cast<int>(random() % boughs) : near % boughs;
        };
        fmt::format_to(std::back_inserter(text),
                       "=== b{0} {{\n    :Guide: \"Room {0}.\"\n    fork pick {{\n"
                       "        ~ \"North\" #n {{\n            => b{1}\n        }}\n"
                       "        ~ \"South\" {{\n            => b{2}\n        }}\n    }}\n",
                       b, target(), target());
        if (b % 4 == 0) {
          fmt::format_to(std::back_inserter(text), "    if gold > {} {{\n        fin\n    }} else {{\n        => b{}\n    }}\n",
                         b, target());
        }
        text += "}\n";
      }
      const std::string path = folder.file(fmt::format("part{}.vesk", file));
      std::ofstream(path, std::ios::binary) << text;
      index.index_file(path);
    }
  }
  test::TempDir folder;
  analysis::SymbolIndex index;
};

void BM_FlowGraph(benchmark::State& state) {
  FlowProject project(static_cast<int>(state.range(0)));
  runner::FlowGraph graph;
  runner::FlowGraphPanel panel;
  for (auto _ : state) {
    const runner::FlowGraphFiles files = runner::flow_graph_files(project.index, panel, std::nullopt);
    std::vector<runner::FileFlow> flows;
    flows.reserve(files.paths->size());
    std::vector<runner::FlowFile> shares;
    for (const std::string& path : *files.paths) {
      Result<std::string> text = io::read_file(io::system_io(), path);
      if (!text) continue;
      flows.push_back(runner::file_flow_of(io::system_io(), *text, &analysis::outline_of));
      shares.push_back({path, &flows.back()});
    }
    runner::assemble_flow_graph(graph, shares);
  }
  state.counters["nodes"] = static_cast<double>(graph.nodes.size());
  state.counters["edges"] = static_cast<double>(graph.edges.size());
}
BENCHMARK(BM_FlowGraph)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_StateRows(benchmark::State& state) {
  test::TempDir folder;
  std::string text;
  std::string document = R"({"__version":2)";
  for (int i = 0; i < 10000; ++i) {
    fmt::format_to(std::back_inserter(text), "var g{} = {}\n", i, i);
    fmt::format_to(std::back_inserter(document), R"(,"g{}":{{"number":{}.00000}})", i, i);
  }
  for (int i = 0; i < 1000; ++i) {
    fmt::format_to(std::back_inserter(text), "=== b{} {{\n    fin\n}}\n", i);
    fmt::format_to(std::back_inserter(document), R"(,"b{}":{{"visit":{}}})", i, i);
  }
  document += "}";
  analysis::SymbolIndex index(io::system_io());
  index.index_file(write_story(folder, text));
  runner::StatePanel panel(io::system_io());
  panel.symbol_index = &index;
  auto tree = runner::SaveTree::parse(document);
  if (!tree.ok()) {
    state.SkipWithError("the save did not parse");
    return;
  }
  panel.document = std::move(tree).value();
  for (auto _ : state) runner::rebuild_state_rows(panel);
  state.counters["rows"] = static_cast<double>(panel.rows.size());
}
BENCHMARK(BM_StateRows)->Unit(benchmark::kMillisecond);

}  // namespace
