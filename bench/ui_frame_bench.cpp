// The workbench's whole frame (`build_frame`) on a device that draws nothing, with the
// real fonts and a real project: a 100,000-line story scrolled to the middle, wrapping at
// the pane's width, with the minimap, sticky headers and the find bar open over 2,000
// matches. The analysis leaves a source this large out of its scan (so it has no
// diagnostics and no live parse here); the pane benchmark in ui_bench.cpp draws the same
// story with 5,000 diagnostics, and a typed character in the largest story the analysis
// reads times the live parse too. Targets: median under 4 ms, p99 under 8 ms (goal 1 ms);
// one typed character through the change listeners and the next frame (change marks,
// tokens, layout) under 16 ms (goal 4 ms), a typed line feed too; a typical frame in
// fewer than 10 batches (the counter batches). Every frame is timed alone: median_ms and
// p99_ms are of single frames.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/documents.h"
#include "app/frame.h"
#include "app/panel_layout.h"
#include "app/projects.h"
#include "app/services.h"
#include "app/test_app.h"
#include "editor/typed_input.h"
#include "io/file_util.h"
#include "render/atlas.h"
#include "render/recording_device.h"
#include "support/temp_dir.h"
#include "ui_bench_story.h"
#include "workbench_fixture.h"
#include "ui_frame_times.h"

namespace {

using namespace bh;

using FrameFixture = bench::WorkbenchFixture;

FrameFixture* make_fixture(int lines) {
  auto* f = new FrameFixture;
  if (f->setup(lines)) return f;
  delete f;
  return nullptr;
}

FrameFixture* fixture() {
  static FrameFixture* made = make_fixture(100'000);
  return made;
}

void BM_BuildFrame(benchmark::State& state) {
  FrameFixture* f = fixture();
  if (f == nullptr) {
    state.SkipWithError("setup failed");
    return;
  }
  std::size_t batches = 0;
  bench::FrameTimes times;
  for (auto _ : state) {
    times.start();
    if (!app::build_frame(f->app).ok()) state.SkipWithError("frame failed");
    times.stop();
    batches = f->app.renderer->current_batch + 1;
  }
  times.report(state);
  state.counters["batches"] = static_cast<double>(batches);
  state.counters["matches"] = static_cast<double>(f->app.editor_pane.editor.find.matches.size());
  state.counters["sticky"] = static_cast<double>(f->app.workbench.editor_pane.sticky_count);
}
BENCHMARK(BM_BuildFrame)->Unit(benchmark::kMillisecond);

// A typed character: the text input through the editor and the buffer's listeners, then
// the next frame with everything the edit made stale.
void time_typed_characters(benchmark::State& state, FrameFixture* f, std::string_view typed = "x") {
  if (f == nullptr) {
    state.SkipWithError("setup failed");
    return;
  }
  bench::FrameTimes times;
  for (auto _ : state) {
    times.start();
    editor::editor_text_input(f->app.editor_pane.editor, typed);
    if (!app::build_frame(f->app).ok()) state.SkipWithError("frame failed");
    times.stop();
  }
  times.report(state);
  state.counters["bytes"] = static_cast<double>(f->app.editor_pane.editor.tokens.snapshot.size());
}

void BM_TypedCharacterFrame(benchmark::State& state) { time_typed_characters(state, fixture()); }
BENCHMARK(BM_TypedCharacterFrame)->Unit(benchmark::kMillisecond);

// A typed line feed moves every line below the caret: the rows, matches and tokens after
// it shift, and the foldable ranges are found again.
void BM_TypedLineFeedFrame(benchmark::State& state) { time_typed_characters(state, fixture(), "\n"); }
BENCHMARK(BM_TypedLineFeedFrame)->Unit(benchmark::kMillisecond);

// The same on the largest story the analysis reads (12,000 lines, just under 1 MiB), so
// the step before the next frame also parses the story again for the index's records.
void BM_TypedCharacterLiveParseFrame(benchmark::State& state) {
  static FrameFixture* f = make_fixture(12'000);
  const bool indexed = f != nullptr && f->app.services.analysis->project_analysis()->live_index() != nullptr;
  time_typed_characters(state, indexed ? f : nullptr);
}
BENCHMARK(BM_TypedCharacterLiveParseFrame)->Unit(benchmark::kMillisecond);

}  // namespace
