// The longest stall of the main thread in a large project, without a window:
//
// - BM_LongestStall/<files>: a writer's project of 5,000 or 10,000 generated scenes
//   (story_project.h: valid stories of about 130 lines, each including the library) on a
//   renderer that draws nothing, with the real fonts and a 1600 x 1000 window. The loop's
//   turns are run as the main loop runs them, events then the tick then the frame when one
//   is asked for, 16 ms of tick time apart, a character typed into the open scene in each
//   turn. In order: the project opened and a scene shown (one turn), typing while the
//   worker indexes until the analysis has settled; a save, typing until it has settled;
//   the rename of the library's `lamp_oil` (used ten times in every scene) to `lamp_fuel`,
//   typing until every file is written and analysed; another scene changed on disk and a
//   rescan, typing until its change is filed; then 250 turns of typing alone, over which
//   the periodic rescan and the file tree's check come due.
//   The time is the longest turn; counters: "longest_tick_ms" (the tick alone), the
//   longest turn of each phase ("open_ms", "index_ms", "save_ms", "rename_ms",
//   "rescan_ms", "type_ms"), the anchor "frame_period_ms", and "renamed" (the uses of
//   `lamp_fuel` on disk afterwards). Target: the longest turn under one frame period (the
//   present comes on top: BM_KeyToFrame measures it).
// - BM_OpenUntilQuiet: see open_until_quiet_ms below.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <unistd.h>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/loop/event_handler.h"
#include "app/frame/frame.h"
#include "app/loop/main_loop.h"
#include "app/workspace/projects.h"
#include "app/workspace/references.h"
#include "app/commands/story.h"
#include "app/test_app.h"
#include "app/loop/tick.h"
#include "story_project.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/wait.h"
#include "workbench_fixture.h"

namespace {

using namespace bh;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct StallRun {
  test::TempDir folder;
  app::testing::TestApp t;
  app::App& app = t.app;
  std::string root = folder.file("saga");
  std::int64_t now_ms = 1'000'000;
  double longest_tick = 0;
  double longest_turn = 0;
  double phase_longest = 0;

  // One turn of the loop: `events` in place of the platform's, then the tick and the
  // frame when one is asked for.
  template <typename Events>
  bool turn(Events events) {
    const auto started = Clock::now();
    events();
    const auto ticked = Clock::now();
    app::app_tick(app, now_ms);
    const double tick = ms_since(ticked);
    const bool drawn = !app::take_frame_request(app.frame, app.timers) || app::build_frame(app).ok();
    const double whole = ms_since(started);
    longest_tick = std::max(longest_tick, tick);
    longest_turn = std::max(longest_turn, whole);
    phase_longest = std::max(phase_longest, whole);
    now_ms += 16;
    return drawn;
  }

  void type_character() {
    platform::InputEvent event;
    event.kind = platform::EVENT_TEXT_INPUT;
    event.payload.text = platform::TextEvent{};
    event.payload.text.text = "x";
    app::handle_event(app, event);
  }

  // Nothing of the last step goes on in the background: no rename, the analysis idle, the
  // flow graph caught up.
  bool settled() {
    const analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
    return !app.project.rename_planner && !app.project.rename && analysis != nullptr && analysis->live_index() != nullptr &&
           !analysis->worker_running() && !app::story_views_pending(app.runner);
  }

  // Typing turns until the work the last step started has settled.
  bool type_until_settled() {
    return test::wait_until([&] { return settled(); }, [&] { (void)turn([&] { type_character(); }); });
  }

  // The longest turn since the last call.
  double take_phase() { return std::exchange(phase_longest, 0.0); }
};

// The library's name, counted in every scene on disk.
std::size_t count_uses(const std::string& root, std::size_t files, const std::string& name) {
  std::size_t uses = 0;
  for (std::size_t i = 0; i < files; ++i) {
    const std::string text = test::read_text_file(root + "/" + bench::project_scene_path(i));
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) ++uses;
  }
  return uses;
}

// Compiler diagnostics anywhere in the project: the generated stories have none.
std::size_t compiler_diagnostics(app::App& app) {
  const analysis::Diagnostics* store = app.services.analysis->project_analysis()->diagnostics();
  std::size_t count = 0;
  for (const auto& [path, entries] : store->files()) {
    count += static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const analysis::FileDiagnostic& entry) {
      return entry.source == analysis::DiagnosticSource::compiler;
    }));
  }
  return count;
}

void BM_LongestStall(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    StallRun run;
    if (!bench::write_story_project(run.root, files) || bench::attach_null_renderer(run.app) == nullptr) {
      state.SkipWithError("setup failed");
      return;
    }
    // A writer's files were written long before the session: flush the freshly generated
    // ones, or the save's sync would pay for writing the whole project out.
    ::sync();
    app::App& app = run.app;
    // The welcome screen, as the program draws it before a project opens.
    (void)run.turn([] {});
    run.longest_turn = run.longest_tick = 0;
    (void)run.take_phase();
    const std::string shown = run.root + "/" + bench::project_scene_path(0);
    bool opened = false;
    (void)run.turn([&] {
      app::open_project(app, run.root, run.root);
      opened = app::open_path_in_tab(app, shown).ok();
      if (opened) app.editor_pane.editor.buffer->primary().set_caret({0, app.editor_pane.editor.buffer->line_text(0).size()});
    });
    const double open_ms = run.take_phase();
    if (!opened || !run.type_until_settled()) {
      state.SkipWithError("the project did not open and settle");
      return;
    }
    const double index_ms = run.take_phase();
    if (const std::size_t found = compiler_diagnostics(app); found != 0) {
      state.SkipWithError(("the generated project has " + std::to_string(found) + " compiler diagnostics").c_str());
      return;
    }

    (void)run.turn([&] { app::save_and_refresh(app); });
    if (!run.type_until_settled()) state.SkipWithError("the save did not settle");
    const double save_ms = run.take_phase();

    (void)run.turn([&] { app::apply_symbol_rename(app, bench::PROJECT_SHARED_NAME, "lamp_fuel"); });
    if (!run.type_until_settled()) state.SkipWithError("the rename did not settle");
    const double rename_ms = run.take_phase();

    const std::string changed = run.root + "/" + bench::project_scene_path(1);
    test::write_text_file(changed, test::read_text_file(changed) + "\nvar outside_edit = 1\n");
    run.now_ms += analysis::RESCAN_PERIOD_MS;
    const analysis::ProjectAnalysis& analysis = *app.services.analysis->project_analysis();
    const bool filed = test::wait_until(
        [&] { return run.settled() && analysis.live_index()->find_definition("outside_edit") != nullptr; },
        [&] { (void)run.turn([&] { run.type_character(); }); });
    if (!filed) state.SkipWithError("the rescan did not file the change");
    const double rescan_ms = run.take_phase();

    for (int i = 0; i < 250; ++i) (void)run.turn([&] { run.type_character(); });
    const double type_ms = run.take_phase();
    app.services.analysis->join_workers();

    state.SetIterationTime(run.longest_turn / 1000.0);
    state.counters["longest_tick_ms"] = run.longest_tick;
    state.counters["open_ms"] = open_ms;
    state.counters["index_ms"] = index_ms;
    state.counters["save_ms"] = save_ms;
    state.counters["rename_ms"] = rename_ms;
    state.counters["rescan_ms"] = rescan_ms;
    state.counters["type_ms"] = type_ms;
    state.counters["frame_period_ms"] = static_cast<double>(app::FRAME_PERIOD_NS) / 1e6;
    state.counters["renamed"] = static_cast<double>(count_uses(run.root, files, "lamp_fuel"));
    state.counters["files"] = static_cast<double>(files);
  }
}
BENCHMARK(BM_LongestStall)->Arg(5000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Wall time from opening a project of `files` scenes, one of them shown in a tab, until
// nothing goes on in the background; the loop turns on the real clock, a millisecond's
// sleep between turns leaving the cores to the workers. -1 when it did not open or settle.
double open_until_quiet_ms(std::size_t files) {
  StallRun run;
  if (!bench::write_story_project(run.root, files) || bench::attach_null_renderer(run.app) == nullptr) return -1;
  ::sync();
  const auto started = Clock::now();
  const auto real_turn = [&](auto events) {
    run.now_ms = 1'000'000 + static_cast<std::int64_t>(ms_since(started));
    (void)run.turn(events);
  };
  bool opened = false;
  real_turn([&] {
    app::open_project(run.app, run.root, run.root);
    opened = app::open_path_in_tab(run.app, run.root + "/" + bench::project_scene_path(0)).ok();
  });
  if (!opened) return -1;
  const bool settled = test::wait_until([&] { return run.settled(); }, [&] {
    ::usleep(1000);
    real_turn([] {});
  });
  return settled ? ms_since(started) : -1;
}

// - BM_OpenUntilQuiet: 1,000 and 10,000 scenes opened in turn, each until the background is
//   quiet (open_until_quiet_ms). Counters: "small_ms", "large_ms" and "growth", the large
//   project's time over the small one's; ten times the files should cost about ten times
//   the time (target: "growth" at most about 10).
void BM_OpenUntilQuiet(benchmark::State& state) {
  for (auto _ : state) {
    const double small = open_until_quiet_ms(1'000);
    const double large = open_until_quiet_ms(10'000);
    if (small <= 0 || large <= 0) {
      state.SkipWithError("a project did not open and settle");
      return;
    }
    state.SetIterationTime(large / 1000);
    state.counters["small_ms"] = small;
    state.counters["large_ms"] = large;
    state.counters["growth"] = large / small;
  }
}
BENCHMARK(BM_OpenUntilQuiet)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
