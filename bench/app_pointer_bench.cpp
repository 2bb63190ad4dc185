// The pointer over the interface benchmarks' workbench (workbench_fixture.h) with 10,000
// lines of their story, the largest size the analysis indexes, so the hover popup is asked
// for real.
//
// - BM_PointerMotionOverText: one motion event over the text, which maps the point to a
//   text position, asks the analysis for the hover popup, updates the hovers, the
//   tooltip and the pointer's shape. Target: under 0.2 ms (a motion event arrives with
//   every frame, which has 16 ms for everything).
// - BM_PointerWheel: one wheel notch over the editor. Target: under 0.05 ms.

#include <benchmark/benchmark.h>

#include "analysis/project_analysis.h"
#include "app/loop/event_handler.h"
#include "app/frame/panel_layout.h"
#include "app/pointer_events.h"
#include "workbench_fixture.h"

namespace {

using namespace bh;

using PointerFixture = bench::WorkbenchFixture;

PointerFixture* fixture() {
  static PointerFixture* made = [] {
    auto* f = new PointerFixture;
    if (f->setup(10'000)) return f;
    delete f;
    return static_cast<PointerFixture*>(nullptr);
  }();
  return made;
}

void BM_PointerMotionOverText(benchmark::State& state) {
  PointerFixture* f = fixture();
  if (f == nullptr) {
    state.SkipWithError("setup failed");
    return;
  }
  const geometry::Rect text = app::editor_text_rect(f->app.chrome.editor_frame, f->app.editor_pane.editor);
  const float x0 = static_cast<float>(text.x) + 120, y0 = static_cast<float>(text.y) + 200;
  int step = 0;
  for (auto _ : state) {
    // Across a few words of a few rows, so the hovered word changes now and then.
    const float dx = static_cast<float>(step % 40) * 9, dy = static_cast<float>((step / 40) % 8) * 19;
    app::handle_event(f->app, app::testing::motion_event(x0 + dx, y0 + dy));
    ++step;
  }
  // Both 1: the pointer stood on text and the analysis had its index to answer from.
  state.counters["on_text"] = f->app.workbench.editor_pane.hover_position.has_value() ? 1 : 0;
  const analysis::ProjectAnalysis* analysis = f->app.services.analysis->project_analysis();
  state.counters["indexed"] = analysis != nullptr && analysis->live_index() != nullptr ? 1 : 0;
}
BENCHMARK(BM_PointerMotionOverText)->Unit(benchmark::kMicrosecond);

void BM_PointerWheel(benchmark::State& state) {
  PointerFixture* f = fixture();
  if (f == nullptr) {
    state.SkipWithError("setup failed");
    return;
  }
  platform::InputEvent event;
  event.kind = platform::EVENT_MOUSE_WHEEL;
  event.payload.wheel = platform::MouseWheelEvent{};
  event.payload.wheel.mouse_x = 800;
  event.payload.wheel.mouse_y = 500;
  int step = 0;
  for (auto _ : state) {
    event.payload.wheel.y = (step++ % 2 == 0) ? -1.0f : 1.0f;
    app::handle_event(f->app, event);
  }
}
BENCHMARK(BM_PointerWheel)->Unit(benchmark::kMicrosecond);

}  // namespace
