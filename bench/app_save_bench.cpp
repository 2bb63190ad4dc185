// A save in a large project, without a window:
//
// - BM_SaveInLargeProject/<files>: Ctrl+S on the tab of one scene in a writer's project of
//   1,000 or 5,000 generated scenes (story_project.h) whose analysis has settled: the
//   on-save hook (formatting on, as by default, and the durable write) and the analysis
//   refresh that follow the key, and then the ticks, 16 ms of tick time apart, until the
//   worker and the flow graph's worker have finished what the save asked of them (each
//   tick files what they handed over). The time is what the writer waits for at worst:
//   the longer of the save itself and the slowest of those ticks. Counters: "save_ms",
//   the save alone (the median of the ten), and "longest_tick_ms", the slowest tick of all.
// - BM_RefreshAfterSave/<files>: the analysis refresh alone, after the same save: the saved
//   file hashed, indexed, compiled and checked again, and the walk over the project handed
//   to the worker.
// Ten saves each. Target: no larger for 5,000 files than for 1,000, since what the save and
// the ticks read on the main thread is the file it wrote, not the project.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/workspace/projects.h"
#include "app/commands/story.h"
#include "app/test_app.h"
#include "app/loop/tick.h"
#include "editor/text_buffer.h"
#include "story_project.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using namespace bh;
using Clock = std::chrono::steady_clock;

struct SaveFixture {
  test::TempDir folder;
  app::testing::TestApp t;
  app::App& app = t.app;
  std::int64_t now_ms = 1000;

  bool setup(int files) {
    const std::string root = folder.path() + "/saga";
    if (!bench::write_story_project(root, static_cast<std::size_t>(files))) return false;
    app::open_project(app, root, root);
    if (!app::open_path_in_tab(app, root + "/" + bench::project_scene_path(0)).ok()) return false;
    return settle(nullptr);
  }

  // Ticks, 16 ms of tick time apart (as the loop ticks, so the periodic rescan comes due
  // once in a while), until the analysis and the flow graph are idle; `longest` takes the
  // slowest tick.
  bool settle(double* longest) {
    const analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
    if (analysis == nullptr) return false;
    return test::wait_until(
        [&] { return analysis->live_index() != nullptr && !analysis->worker_running() && !app::story_views_pending(app.runner); },
        [&] {
          const auto started = Clock::now();
          app::app_tick(app, now_ms += 16);
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
          if (longest) *longest = std::max(*longest, ms);
        });
  }
};

// One more letter in the comment on the first line: every save changes the file.
void edit(app::App& app) {
  app.editor_pane.editor.buffer->primary().set_caret({0, 3});
  editor::buffer_insert(*app.editor_pane.editor.buffer, "x");
}

void BM_SaveInLargeProject(benchmark::State& state) {
  SaveFixture f;
  if (!f.setup(static_cast<int>(state.range(0)))) {
    state.SkipWithError("setup failed");
    return;
  }
  double longest_tick = 0;
  std::vector<double> save_ms;
  for (auto _ : state) {
    edit(f.app);
    const auto started = Clock::now();
    app::save_and_refresh(f.app);
    save_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    double longest_after = 0;
    if (!f.settle(&longest_after)) state.SkipWithError("the analysis did not settle");
    state.SetIterationTime(std::max(save_ms.back(), longest_after) / 1000.0);
    longest_tick = std::max(longest_tick, longest_after);
  }
  std::sort(save_ms.begin(), save_ms.end());
  state.counters["files"] = static_cast<double>(state.range(0));
  state.counters["save_ms"] = save_ms.empty() ? 0 : save_ms[save_ms.size() / 2];
  state.counters["longest_tick_ms"] = longest_tick;
  f.app.services.analysis->join_workers();
}
BENCHMARK(BM_SaveInLargeProject)->Arg(1000)->Arg(5000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RefreshAfterSave(benchmark::State& state) {
  SaveFixture f;
  if (!f.setup(static_cast<int>(state.range(0)))) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    edit(f.app);
    project::Tab& tab = *f.app.docs.tabs.active_tab();
    if (!app::save_tab(f.app, tab)) state.SkipWithError("the save failed");
    const std::string written[] = {tab.path};
    const auto started = Clock::now();
    f.app.services.analysis->refresh_project(written);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    if (!f.settle(nullptr)) state.SkipWithError("the analysis did not settle");
  }
  state.counters["files"] = static_cast<double>(state.range(0));
  f.app.services.analysis->join_workers();
}
BENCHMARK(BM_RefreshAfterSave)->Arg(1000)->Arg(5000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
