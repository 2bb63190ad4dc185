// The per-frame tick on a large project, without a window:
//
// - BM_IdleTick: one full tick, 16 ms after the last, with a project of 1,000 story files
//   open (its index built, the file tree shown, a tab active)
//   and nothing changed. The periodic rescan and the file-tree check come due every 2 and
//   3 seconds of tick time and are counted where they fall. Target: under 2 ms; goal:
//   0.5 ms.
// - BM_DueTick: the same tick when both the rescan and the file-tree check are due (3 s
//   after the last), the slowest tick of an idle project: the tree's fingerprint walk and
//   the start of a rescan on the worker.
//
// Tick time runs far faster here than on the wall clock, where a rescan has two seconds
// to finish before the next comes due. So before a tick at which a rescan comes due, the
// clock is stopped until the worker has finished the previous one and its (empty)
// findings are filed: every due tick then starts a rescan, as it does in the program,
// instead of finding the worker busy and skipping it. The counter "rescans_started" says
// how many timed ticks started one.
//
// Each run has a fixed number of ticks. Left to the library, the count grows until the
// timed ticks add up to its minimum time, and every due tick's rescan reads all 1,000
// files with the clock stopped: a due tick takes well under a millisecond, so the run
// would pay for thousands of rescans (minutes, most of them in the kernel's reads) to
// time a second of ticks.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/project_analysis.h"
#include "app/workspace/documents.h"
#include "app/workspace/projects.h"
#include "app/test_app.h"
#include "app/loop/tick.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using namespace bh;

struct TickFixture {
  test::TempDir folder;
  app::testing::TestApp t;
  app::App& app = t.app;
  std::int64_t now_ms = 1000;

  bool setup() {
    const std::string root = folder.path() + "/saga";
    std::filesystem::create_directories(root + "/.brackle");
    std::ofstream(root + "/.brackle/project.json") << R"({"name": "Saga"})";
    for (int i = 0; i < 1000; ++i) {
      const std::string dir = root + "/part_" + std::to_string(i % 20);
      std::filesystem::create_directories(dir);
      std::ofstream(dir + "/scene_" + std::to_string(i) + ".vesk")
          << "=== scene_" << i << " {\n    :: \"The lamp burns low.\"\n    var seen_" << i << " = true\n}\n";
    }
    app::open_project(app, root, root);
    if (!app::open_path_in_tab(app, root + "/part_0/scene_0.vesk").ok()) return false;
    analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
    if (analysis == nullptr) return false;
    return test::wait_until([&] { return analysis->live_index() != nullptr && !analysis->worker_running(); },
                            [&] { app::app_tick(app, now_ms); });
  }
};

// Waits, off the clock, until the worker is idle with everything it found filed.
bool settle_worker(analysis::ProjectAnalysis& analysis) {
  for (int i = 0; i < 60'000 && analysis.worker_running(); ++i) {
    (void)analysis.poll_hand_over();
    if (analysis.worker_running()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return !analysis.worker_running();
}

void run_ticks(benchmark::State& state, std::int64_t step_ms) {
  TickFixture f;
  if (!f.setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  analysis::ProjectAnalysis& analysis = *f.app.services.analysis->project_analysis();
  std::int64_t last_rescan_ms = f.now_ms;
  std::uint64_t started = 0;
  for (auto _ : state) {
    f.now_ms += step_ms;
    if (f.now_ms - last_rescan_ms >= analysis::RESCAN_PERIOD_MS) {
      state.PauseTiming();
      if (!settle_worker(analysis)) state.SkipWithError("the worker never finished its rescan");
      state.ResumeTiming();
    }
    app::app_tick(f.app, f.now_ms);
    if (analysis.worker_running() && f.now_ms - last_rescan_ms >= analysis::RESCAN_PERIOD_MS) {
      last_rescan_ms = f.now_ms;
      ++started;
    }
  }
  state.counters["files"] = 1000;
  state.counters["tree_rows"] = static_cast<double>(f.app.project.file_tree.rows.size());
  state.counters["rescans_started"] = static_cast<double>(started);
  f.app.services.analysis->join_workers();
}

// 20 seconds of tick time: ten rescans and six checks of the file tree among the ticks.
void BM_IdleTick(benchmark::State& state) { run_ticks(state, 16); }
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond)->Iterations(1250);

void BM_DueTick(benchmark::State& state) { run_ticks(state, 3000); }
BENCHMARK(BM_DueTick)->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace
