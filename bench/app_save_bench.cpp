// A save in a large project, without a window:
//
// - BM_SaveInLargeProject/<files>: Ctrl+S on the tab of one story file in a project of 1,000
//   or 5,000 story files of 500 lines (about 20 KB each) whose analysis has settled: the
//   on-save hook (formatting on, as by default, and the durable write) and the analysis
//   refresh that follows, timed on the main thread. Counter "longest_tick_ms": the slowest
//   of the ticks after the save until the worker has finished what the save asked of it
//   (each tick files what the worker handed over; the tick after the index changed also
//   rebuilds the flow graph of the whole project).
// - BM_RefreshAfterSave/<files>: the analysis refresh alone, after the same save: the saved
//   file hashed, indexed, compiled and checked again, and the walk over the project handed
//   to the worker.
// Ten saves each: every save then waits for the worker and the ticks, which take far
// longer than the timed part. Target: no larger for 5,000 files than for 1,000, since what the save reads on the main
// thread is the file it wrote, not the project.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/documents.h"
#include "app/projects.h"
#include "app/test_app.h"
#include "app/tick.h"
#include "editor/text_buffer.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using namespace bh;
using Clock = std::chrono::steady_clock;

// A valid story file of about 500 lines: a global and boughs of dialogue, each name
// carrying `tag` so that no two files declare the same.
std::string scene_text(int tag) {
  std::string text = "// notes\nvar lamp_" + std::to_string(tag) + " = 0\n";
  for (int bough = 0; bough < 50; ++bough) {
    const std::string name = "hall_" + std::to_string(tag) + "_" + std::to_string(bough);
    text += "=== " + name + " {\n";
    for (int line = 0; line < 8; ++line) {
      text += "    :Keeper: \"The lamp at the top of the stair burns low, and the wind comes in.\"\n";
    }
    text += "}\n\n";
  }
  return text;
}

struct SaveFixture {
  test::TempDir folder;
  app::testing::TestApp t;
  app::App& app = t.app;
  std::int64_t now_ms = 1000;

  bool setup(int files) {
    const std::string root = folder.path() + "/saga";
    std::filesystem::create_directories(root + "/.brackle");
    std::ofstream(root + "/.brackle/project.json") << R"({"name": "Saga"})";
    for (int i = 0; i < files; ++i) {
      const std::string dir = root + "/part_" + std::to_string(i % 50);
      std::filesystem::create_directories(dir);
      std::ofstream(dir + "/scene_" + std::to_string(i) + ".vesk", std::ios::binary) << scene_text(i);
    }
    app::open_project(app, root, root);
    if (!app::open_path_in_tab(app, root + "/part_0/scene_0.vesk").ok()) return false;
    return settle(nullptr);
  }

  // Ticks, one millisecond of tick time apart (so no periodic rescan or file-tree check
  // comes due), until the analysis is idle; `longest` takes the slowest tick.
  bool settle(double* longest) {
    const analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
    if (analysis == nullptr) return false;
    return test::wait_until([&] { return analysis->live_index() != nullptr && !analysis->worker_running(); },
                            [&] {
                              const auto started = Clock::now();
                              app::app_tick(app, ++now_ms);
                              const double ms =
                                  std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                              if (longest) *longest = std::max(*longest, ms);
                            });
  }
};

// One more letter in the comment on the first line: every save changes the file.
bool edit(app::App& app) {
  app.editor_pane.editor.buffer->primary().set_caret({0, 3});
  return editor::buffer_insert(*app.editor_pane.editor.buffer, "x").ok();
}

void BM_SaveInLargeProject(benchmark::State& state) {
  SaveFixture f;
  if (!f.setup(static_cast<int>(state.range(0)))) {
    state.SkipWithError("setup failed");
    return;
  }
  double longest_tick = 0;
  for (auto _ : state) {
    if (!edit(f.app)) state.SkipWithError("the edit failed");
    const auto started = Clock::now();
    app::save_and_refresh(f.app);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    if (!f.settle(&longest_tick)) state.SkipWithError("the analysis did not settle");
  }
  state.counters["files"] = static_cast<double>(state.range(0));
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
    if (!edit(f.app)) state.SkipWithError("the edit failed");
    project::Tab& tab = *f.app.docs.tabs.active_tab();
    if (!app::save_tab(f.app, tab)) state.SkipWithError("the save failed");
    const std::string written[] = {tab.path};
    const auto started = Clock::now();
    f.app.services.analysis->refresh_project(f.app, written);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    if (!f.settle(nullptr)) state.SkipWithError("the analysis did not settle");
  }
  state.counters["files"] = static_cast<double>(state.range(0));
  f.app.services.analysis->join_workers();
}
BENCHMARK(BM_RefreshAfterSave)->Arg(1000)->Arg(5000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
