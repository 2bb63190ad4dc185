// CPU cost of the interface on a device that draws nothing, with the real fonts (the whole
// frame and a typed character through it are in ui_frame_bench.cpp):
//   - the editor pane of a 100,000-line story scrolled to the middle, with wrapping, the
//     minimap, sticky headers, 5,000 diagnostics and the find bar open over 2,000 matches
//     (the whole frame's target: median under 4 ms, p99 under 8 ms; goal 1 ms);
//   - the change marks of 3,000 changed lines in 100,000 (target under 50 ms, with a peak
//     heap growth under 64 MB, reported as the counter peak_mb);
//   - measure_text for 2,000 labels (target under 0.5 ms).
// Batches per frame are reported as the counter batches (target under 10), with the draw
// calls they take (one per kind and texture of a batch's quads, and more where quads of
// other kinds lie over them); every frame is timed
// alone, its median and 99th percentile reported as median_ms and p99_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/diagnostics.h"
#include "config/theme.h"
#include "editor/document_tokens.h"
#include "editor/find.h"
#include "heap_peak.h"
#include "render/atlas.h"
#include "render/recording_device.h"
#include "render/renderer.h"
#include "ui/chrome.h"
#include "editor/document_state.h"
#include "ui/editor_pane.h"
#include "ui_bench_story.h"
#include "ui_frame_times.h"

namespace {

using namespace bh;

using render::testing::NullDevice;

std::unique_ptr<render::Renderer> make_renderer(NullDevice*& device) {
  auto owned = std::make_unique<NullDevice>();
  device = owned.get();
  auto renderer = render::renderer_init_with_device(std::move(owned), nullptr, 1.0f);
  if (!renderer.ok()) return nullptr;
  if (!render::create_code_atlas(**renderer, 14).ok() || !render::create_ui_atlases(**renderer, 15).ok()) {
    return nullptr;
  }
  return std::move(renderer).value();
}


struct PaneFixture {
  NullDevice* device = nullptr;
  std::unique_ptr<render::Renderer> renderer;
  editor::AnimationTimers timers;
  editor::EditorView view;
  editor::TextBuffer buffer;
  ui::EditorPaneState state;
  ui::EditorPaneInputs inputs;
  std::vector<std::uint8_t> line_marks, gap_marks;
  std::vector<analysis::FileDiagnostic> diagnostics;
  std::string saved;
  geometry::Rect rect{298, 100, 1256, 876};
  std::size_t batches = 0;  // of the last frame

  bool setup() {
    renderer = make_renderer(device);
    if (!renderer) return false;
    saved = bench::large_story();
    editor::buffer_insert(buffer, saved);
    editor::attach_document(view, buffer);
    view.timers = &timers;
    view.caret_blink_timer = editor::create_caret_blink_timer(timers).value();
    view.minimap = true;
    view.sticky_scroll = true;
    view.find.open = true;
    view.find.needle.set_text("lantern");
    editor::refresh_matches(view.find, buffer.lines());
    editor::retokenize_document(view.tokens, buffer);
    buffer.primary().set_caret({50'010, 10});
    editor::compute_change_marks(saved, buffer.lines(), line_marks, gap_marks);
    inputs.line_marks = line_marks;
    inputs.gap_marks = gap_marks;
    // Every 20th line marked, alternately over its first word and its whole length.
    for (std::uint64_t line = 7; line < buffer.line_count() && diagnostics.size() < 5000; line += 20) {
      analysis::FileDiagnostic diagnostic;
      diagnostic.line = line;
      diagnostic.column = 4;
      diagnostic.end_column = line % 40 == 7 ? 9 : buffer.line_length(line);
      diagnostic.message = "Possible spelling mistake: \"visitor\"";
      diagnostic.severity = line % 3 == 0 ? lang::Severity::warning : lang::Severity::info;
      diagnostics.push_back(diagnostic);
    }
    inputs.diagnostics = diagnostics;
    return true;
  }

  // One frame of the pane and the find bar, scrolled to the caret.
  bool frame() {
    device->draw_calls = 0;
    ui::DrawContext ctx{*renderer, config::current_theme(), &timers};
    ctx.window_width = 1600;
    ctx.window_height = 1000;
    ctx.keys = ui::KeyHolder::editor;
    if (!render::begin_frame(*renderer).ok()) return false;
    const render::GlyphAtlas& code = *renderer->atlases[render::SLOT_CODE];
    const float scroll = static_cast<float>(ui::visual_row_of(view.layout, 50'000, 0)) * code.line_height;
    inputs.word = editor::word_under_caret(buffer);
    const ui::FindBarLayout bar =
        ui::find_bar_layout(298, 72, 1256, ctx.em(), ctx.line_height(render::SLOT_UI), view.find.replace_row);
    ui::draw_find_bar(ctx, view.find, bar);
    ui::draw_editor_pane(ctx, view, state, inputs, ui::editor_pane_geometry(code, view, state, rect, scroll));
    batches = renderer->current_batch + 1;
    return render::end_frame(*renderer).ok();
  }
};

void BM_EditorPaneFrame(benchmark::State& state) {
  PaneFixture f;
  if (!f.setup() || !f.frame()) {
    state.SkipWithError("setup failed");
    return;
  }
  bench::FrameTimes times;
  for (auto _ : state) {
    times.start();
    if (!f.frame()) state.SkipWithError("frame failed");
    times.stop();
  }
  times.report(state);
  state.counters["batches"] = static_cast<double>(f.batches);
  state.counters["draws"] = static_cast<double>(f.device->draw_calls);
  state.counters["sticky"] = static_cast<double>(f.state.sticky_count);
  state.counters["diagnostics"] = static_cast<double>(f.diagnostics.size());
  state.counters["matches"] = static_cast<double>(f.view.find.matches.size());
}
BENCHMARK(BM_EditorPaneFrame)->Unit(benchmark::kMillisecond);

void BM_ChangeMarks3000Lines(benchmark::State& state) {
  std::string saved;
  std::vector<editor::TextLine> lines;
  for (int i = 0; i < 100'000; ++i) {
    const std::string line = "    line number " + std::to_string(i) + " of a long story file";
    saved += (i > 0 ? "\n" : "") + line;
    lines.push_back({i >= 48'500 && i < 51'500 ? line + " changed" : line});
  }
  std::vector<std::uint8_t> line_marks, gap_marks;
  std::int64_t peak = 0;
  for (auto _ : state) {
    bench::HeapPeak::start();
    bh::editor::compute_change_marks(saved, lines, line_marks, gap_marks);
    peak = std::max(peak, bench::HeapPeak::stop());
  }
  state.counters["peak_mb"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ChangeMarks3000Lines)->Unit(benchmark::kMillisecond);

void BM_MeasureLabels(benchmark::State& state) {
  NullDevice* device = nullptr;
  auto renderer = make_renderer(device);
  if (!renderer) {
    state.SkipWithError("setup failed");
    return;
  }
  std::vector<std::string> labels;
  for (int i = 0; i < 2000; ++i) labels.push_back("Label number " + std::to_string(i) + " of the sidebar");
  for (auto _ : state) {
    float total = 0;
    for (const std::string& label : labels) total += render::measure_text(*renderer, render::SLOT_UI, label);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_MeasureLabels)->Unit(benchmark::kMicrosecond);

}  // namespace
