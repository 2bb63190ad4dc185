// The pointer over the workbench, on a device that draws nothing, with the real fonts and
// a real project: 10,000 lines of the interface benchmarks' story (the largest size the
// analysis indexes, so the hover popup is asked for real) scrolled to the middle, with the
// minimap, sticky headers and the find bar open.
//
// - BM_PointerMotionOverText: one motion event over the text, which maps the point to a
//   text position, asks the analysis for the hover popup, updates the hovers, the
//   tooltip and the pointer's shape. Target: under 0.2 ms (a motion event arrives with
//   every frame, which has 16 ms for everything).
// - BM_PointerWheel: one wheel notch over the editor. Target: under 0.05 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/documents.h"
#include "app/event_handler.h"
#include "app/frame.h"
#include "app/panel_layout.h"
#include "app/projects.h"
#include "app/test_app.h"
#include "io/file_util.h"
#include "render/atlas.h"
#include "render/recording_device.h"
#include "support/temp_dir.h"
#include "ui_bench_story.h"

namespace {

using namespace bh;

struct PointerFixture {
  test::TempDir folder;
  app::testing::TestApp t;
  app::App& app = t.app;

  bool setup() {
    auto renderer =
        render::renderer_init_with_device(std::make_unique<render::testing::NullDevice>(), nullptr, 1.0f);
    if (!renderer) return false;
    app.renderer = std::move(renderer).value();
    if (!render::create_ui_atlases(*app.renderer, 15).ok() || !render::create_code_atlas(*app.renderer, 14).ok()) {
      return false;
    }
    app.code_line_height = app.renderer->atlases[render::SLOT_CODE]->line_height;
    app.editor.char_advance = app.renderer->atlases[render::SLOT_CODE]->cell_advance;
    app::place_panel_frames(app, 1600, 1000);
    const std::string root = folder.path() + "/night";
    std::filesystem::create_directories(root + "/.brackle");
    const std::string path = root + "/main.vesk";
    if (!io::write_file_atomic(*app.io, path, bench::large_story(10'000)).ok()) return false;
    app::open_project(app, root, root);
    if (!app::open_path_in_tab(app, path).ok()) return false;
    analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
    if (analysis == nullptr) return false;
    for (int i = 0; i < 6000 && (analysis->live_index() == nullptr || analysis->worker_running()); ++i) {
      app.services.analysis->tick(app, 1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    editor::EditorView& view = app.editor;
    view.minimap = true;
    view.sticky_scroll = true;
    view.find.open = true;
    view.buffer->primary().set_caret({5'010, 12});
    if (!app::build_frame(app).ok()) return false;
    view.reveal_caret = true;
    return app::build_frame(app).ok();
  }
};

PointerFixture* fixture() {
  static PointerFixture* made = [] {
    auto* f = new PointerFixture;
    if (f->setup()) return f;
    delete f;
    return static_cast<PointerFixture*>(nullptr);
  }();
  return made;
}

platform::InputEvent motion_to(float x, float y) {
  platform::InputEvent event;
  event.kind = platform::EVENT_MOUSE_MOTION;
  event.payload.motion = platform::MouseMotionEvent{};
  event.payload.motion.x = x;
  event.payload.motion.y = y;
  return event;
}

void BM_PointerMotionOverText(benchmark::State& state) {
  PointerFixture* f = fixture();
  if (f == nullptr) {
    state.SkipWithError("setup failed");
    return;
  }
  const ui::PanelRect text = app::editor_text_rect(f->app);
  const float x0 = static_cast<float>(text.x) + 120, y0 = static_cast<float>(text.y) + 200;
  int step = 0;
  for (auto _ : state) {
    // Across a few words of a few rows, so the hovered word changes now and then.
    const float dx = static_cast<float>(step % 40) * 9, dy = static_cast<float>((step / 40) % 8) * 19;
    app::handle_event(f->app, motion_to(x0 + dx, y0 + dy));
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
