// CPU cost of the renderer: a text-heavy frame (about 16,000 glyphs, target < 1.5 ms)
// pushed and submitted through the Renderer, a frame of rows that interleave icons,
// interface text and code (its draws and buffer uploads counted), and the rate of
// push_quad (target >= 50 M quads/s). The device does nothing, so the numbers are the renderer's own work, not the
// rasteriser's. The renderer is made once and warmed by one untimed frame, so the timed
// frames are the steady ones the program draws, not the first one that makes the batches.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "render/atlas.h"
#include "render/recording_device.h"
#include "render/renderer.h"

namespace {

using namespace bh::render;

using testing::NullDevice;

struct TextScene {
  std::unique_ptr<Renderer> renderer;
  NullDevice* device = nullptr;
  std::vector<std::string> lines;
};

// An editor-like page: 250 lines of code, each under its own gutter rectangle, with a
// non-ASCII character in every line. Made once for every run of the benchmark.
TextScene* text_scene() {
  static TextScene scene = [] {
    TextScene made;
    auto device = std::make_unique<NullDevice>();
    made.device = device.get();
    auto renderer = renderer_init_with_device(std::move(device), nullptr, 1.0f);
    if (!renderer.ok()) return made;
    if (!create_code_atlas(**renderer, 14).ok() || !create_ui_atlases(**renderer, 15).ok()) return made;
    made.renderer = std::move(renderer).value();
    const std::string code =
        "    narrator: \"The rain kept on\" #mood \xe2\x80\x94 -> visit_count(bough.start) + 1 <= limit;;;;;;";
    for (int i = 0; i < 250; ++i) made.lines.push_back(code.substr(0, 80));
    return made;
  }();
  return scene.renderer ? &scene : nullptr;
}

void draw_text_frame(TextScene& scene) {
  Renderer& renderer = *scene.renderer;
  (void)begin_frame(renderer);
  for (std::size_t i = 0; i < scene.lines.size(); ++i) {
    const float y = 4.0f + 17.0f * static_cast<float>(i);
    draw_rect(renderer, 0, y, 40, 17, 0, 0.05f, Color{0.2f, 0.2f, 0.25f, 1});
    draw_text(renderer, SLOT_CODE, scene.lines[i], 48, y, Color{0.9f, 0.9f, 0.9f, 1});
  }
  (void)end_frame(renderer);
}

void BM_TextFrame(benchmark::State& state) {
  TextScene* scene = text_scene();
  if (scene == nullptr) {
    state.SkipWithError("renderer setup failed");
    return;
  }
  // The untimed first frame makes the batches and counts what a frame draws: every quad
  // but the gutter rectangles is a glyph (blanks draw none).
  scene->device->quads = 0;
  draw_text_frame(*scene);
  const std::uint64_t glyphs = scene->device->quads - scene->lines.size();
  for (auto _ : state) draw_text_frame(*scene);
  state.counters["glyphs"] = static_cast<double>(glyphs);
  state.counters["batches"] = static_cast<double>(scene->renderer->batches.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * glyphs));
}
BENCHMARK(BM_TextFrame)->Unit(benchmark::kMicrosecond);

// 48 rows as a file tree or a table draws them: a guide line, an icon, a name in the
// interface font and a value in the code font, each row under one clip.
void draw_interleaved_frame(TextScene& scene) {
  Renderer& renderer = *scene.renderer;
  (void)begin_frame(renderer);
  set_clip(renderer, ClipRect{0, 0, 300, 1000});
  for (int i = 0; i < 48; ++i) {
    const float y = 40.0f + 20.0f * static_cast<float>(i);
    draw_rect(renderer, 12.5f, y, 1, 20, 0, 0.95f, Color{0.8f, 0.8f, 0.8f, 0.2f});
    draw_icon(renderer, i % 3 == 0 ? icon_folder_open : icon_route, 24, y, 20, 20, 0.9f, Color{0.8f, 0.8f, 0.8f, 1});
    draw_text(renderer, SLOT_UI, "scene_" + std::to_string(i) + ".vesk", 50, y, Color{0.9f, 0.9f, 0.9f, 1});
    draw_text(renderer, SLOT_CODE, std::to_string(i * 37), 220, y, Color{0.7f, 0.8f, 0.9f, 1});
  }
  set_clip(renderer, std::nullopt);
  (void)end_frame(renderer);
}

void BM_InterleavedFrame(benchmark::State& state) {
  TextScene* scene = text_scene();
  if (scene == nullptr) {
    state.SkipWithError("renderer setup failed");
    return;
  }
  draw_interleaved_frame(*scene);
  for (auto _ : state) {
    scene->device->draw_calls = 0;
    scene->device->buffer_uploads = 0;
    draw_interleaved_frame(*scene);
  }
  state.counters["draws"] = static_cast<double>(scene->device->draw_calls);
  state.counters["uploads"] = static_cast<double>(scene->device->buffer_uploads);
}
BENCHMARK(BM_InterleavedFrame)->Unit(benchmark::kMicrosecond);

void BM_PushQuad(benchmark::State& state) {
  auto renderer = renderer_init_with_device(std::make_unique<NullDevice>(), nullptr, 1.0f);
  if (!renderer.ok()) {
    state.SkipWithError("renderer setup failed");
    return;
  }
  Renderer& r = **renderer;
  constexpr int QUADS = 8 * 8192;
  QuadInstance quad;
  quad.scale[0] = quad.scale[1] = 4;
  quad.mode_data = mode_data(QuadMode::solid);
  for (auto _ : state) {
    (void)begin_frame(r);
    for (int i = 0; i < QUADS; ++i) {
      quad.position[0] = static_cast<float>(i & 1023);
      push_quad(r, {}, {}, quad);
      benchmark::ClobberMemory();
    }
    (void)end_frame(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * QUADS);
}
BENCHMARK(BM_PushQuad)->Unit(benchmark::kMicrosecond);

}  // namespace
