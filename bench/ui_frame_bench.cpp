// The workbench's whole frame (`build_frame`) on a device that draws nothing, with the
// real fonts and a real project: a 100,000-line story scrolled to the middle, wrapping at
// the pane's width, with the minimap, sticky headers and the find bar open over 2,000
// matches. The analysis leaves a source this large out of its scan (so it has no
// diagnostics and no live parse here); the pane benchmark in ui_bench.cpp draws the same
// story with 5,000 diagnostics, and a typed character in the largest story the analysis
// reads times the live parse too. Targets: median under 4 ms, p99 under 8 ms (goal 1 ms);
// one typed character through the change listeners, the tick (change marks, tokens, the
// live parse) and the next frame under 16 ms (goal 4 ms), a typed line feed too; a typical
// frame in fewer than 10 batches (the counter batches). Every frame is timed alone:
// median_ms and p99_ms are of single frames, or of single characters with their tick.
//
// The same frame with the sidebar open on a file tree of 5,000 rows (folders four deep,
// all open, scrolled to the middle) counts the draws and buffer uploads of a frame where
// icons, interface text and code interleave row by row (counters draws and uploads). The
// two frames are also drawn whole on the real GPU device in a 1600 x 1000 window (the
// ones ending in Gl; they need a display, e.g. xvfb-run, and skip without one): there the
// CPU time is the whole process's, the rasteriser's threads included, and median_ms the
// time from the frame's start to its presentation.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/frame/frame.h"
#include "app/frame/panel_layout.h"
#include "app/workspace/projects.h"
#include "app/services/services.h"
#include "app/loop/tick.h"
#include "app/test_app.h"
#include "editor/typed_input.h"
#include "io/file_util.h"
#include "platform/platform.h"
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
    f->device->draw_calls = 0;
    times.start();
    if (!app::build_frame(f->app).ok()) state.SkipWithError("frame failed");
    times.stop();
    batches = f->app.renderer->current_batch + 1;
  }
  times.report(state);
  state.counters["batches"] = static_cast<double>(batches);
  state.counters["draws"] = static_cast<double>(f->device->draw_calls);
  state.counters["matches"] = static_cast<double>(f->app.editor_pane.editor.find.matches.size());
  state.counters["sticky"] = static_cast<double>(f->app.workbench.editor_pane.sticky_count);
}
BENCHMARK(BM_BuildFrame)->Unit(benchmark::kMillisecond);

// 5,000 rows: top-level folders each holding a folder of three stories and a folder
// with a folder of two drafts, every folder open.
std::vector<project::FileTreeEntry> large_tree() {
  std::vector<project::FileTreeEntry> rows;
  const auto add = [&](std::string name, std::uint16_t depth, bool dir) {
    project::FileTreeEntry entry;
    entry.path = "/night/" + name;
    entry.name = std::move(name);
    entry.depth = depth;
    entry.is_dir = dir;
    entry.expanded = dir;
    rows.push_back(std::move(entry));
  };
  for (int f = 0; rows.size() < 5000; ++f) {
    add("chapter_" + std::to_string(f), 0, true);
    add("scenes", 1, true);
    for (int i = 0; i < 3; ++i) add("scene_" + std::to_string(i) + ".vesk", 2, false);
    add("notes", 1, true);
    add("drafts", 2, true);
    add("draft_a.vesk", 3, false);
    add("draft_b.vesk", 3, false);
  }
  rows.resize(5000);
  return rows;
}

// Opens the sidebar on the large tree, scrolled to its middle with a row selected there.
bool show_large_tree(app::App& app) {
  app.project.file_tree.rows = large_tree();
  app.project.file_tree.selected = 2510;
  app.chrome.sidebar_open = true;
  app.chrome.sidebar_view = project::SidebarView::files;
  app::place_panel_frames(app.chrome, app.project, app.timers, 1600, 1000);
  app.chrome.sidebar_scroll = 2500 * app.renderer->atlases[render::SLOT_UI]->line_height;
  return app.chrome.sidebar_frame.rect.width > 0 && app::build_frame(app).ok();
}

FrameFixture* tree_fixture() {
  static FrameFixture* made = [] {
    FrameFixture* f = make_fixture(12'000);
    if (f != nullptr && !show_large_tree(f->app)) f = nullptr;
    return f;
  }();
  return made;
}

void BM_FileTreeFrame(benchmark::State& state) {
  FrameFixture* f = tree_fixture();
  if (f == nullptr) {
    state.SkipWithError("setup failed");
    return;
  }
  bench::FrameTimes times;
  for (auto _ : state) {
    f->device->draw_calls = 0;
    f->device->buffer_uploads = 0;
    times.start();
    if (!app::build_frame(f->app).ok()) state.SkipWithError("frame failed");
    times.stop();
  }
  times.report(state);
  state.counters["batches"] = static_cast<double>(f->app.renderer->current_batch + 1);
  state.counters["draws"] = static_cast<double>(f->device->draw_calls);
  state.counters["uploads"] = static_cast<double>(f->device->buffer_uploads);
}
BENCHMARK(BM_FileTreeFrame)->Unit(benchmark::kMillisecond);

// The fixture's workbench moved onto a renderer in a real window: the same frames, drawn
// by the GPU device. Null when there is no display or no GL.
FrameFixture* on_window(FrameFixture* f) {
  if (f == nullptr) return nullptr;
  if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 0);
  setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 0);
  if (!platform::video_init()) return nullptr;
  auto renderer = render::renderer_init(1600, 1000);
  if (!renderer || !render::create_ui_atlases(**renderer, 15) || !render::create_code_atlas(**renderer, 14)) {
    return nullptr;
  }
  f->app.renderer = std::move(renderer).value();
  f->device = nullptr;
  return app::build_frame(f->app).ok() && app::build_frame(f->app).ok() ? f : nullptr;
}

// Each frame is drawn and presented whole, as after any change that moves the content.
void time_window_frames(benchmark::State& state, FrameFixture* f) {
  if (f == nullptr) {
    state.SkipWithError("no window");
    return;
  }
  bench::FrameTimes times;
  for (auto _ : state) {
    render::redraw_whole_next_frame(*f->app.renderer);
    times.start();
    if (!app::build_frame(f->app).ok()) state.SkipWithError("frame failed");
    times.stop();
  }
  times.report(state);
  state.counters["batches"] = static_cast<double>(f->app.renderer->current_batch + 1);
}

void BM_FileTreeFrameGl(benchmark::State& state) {
  static FrameFixture* f = [] {
    FrameFixture* made = on_window(make_fixture(12'000));
    return made != nullptr && show_large_tree(made->app) ? made : nullptr;
  }();
  time_window_frames(state, f);
}
BENCHMARK(BM_FileTreeFrameGl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_BuildFrameGl(benchmark::State& state) {
  static FrameFixture* f = on_window(make_fixture(100'000));
  time_window_frames(state, f);
}
BENCHMARK(BM_BuildFrameGl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A typed character: the text input through the editor and the buffer's listeners, then
// the tick that brings everything the edit made stale up to date (the tokens, the change
// marks and a story's live parse) and the next frame, as the main loop runs them.
void time_typed_characters(benchmark::State& state, FrameFixture* f, std::string_view typed = "x") {
  if (f == nullptr) {
    state.SkipWithError("setup failed");
    return;
  }
  bench::FrameTimes times;
  for (auto _ : state) {
    times.start();
    editor::editor_text_input(f->app.editor_pane.editor, typed);
    app::app_tick(f->app, f->now_ms += 16);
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

// The same on the largest story a frame parses again (12,000 lines, just under 1 MiB), so
// the step before the next frame also parses the story again for the index's records.
void BM_TypedCharacterLiveParseFrame(benchmark::State& state) {
  static FrameFixture* f = make_fixture(12'000);
  const bool indexed = f != nullptr && f->app.services.analysis->project_analysis()->live_index() != nullptr;
  time_typed_characters(state, indexed ? f : nullptr);
}
BENCHMARK(BM_TypedCharacterLiveParseFrame)->Unit(benchmark::kMillisecond);

}  // namespace
