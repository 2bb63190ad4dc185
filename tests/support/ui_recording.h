#pragma once
// The test double every interface test draws into: a renderer on the recording GPU device
// with fonts of fixed metrics in all four atlas slots, and a drawing context whose
// recorder keeps every text run. Quads are read back from the renderer's batches in the
// order they were pushed, with the texture each was drawn with.
//
// Metrics (points, display scale 1): the code font is 8 wide and 18 high per cell; the
// interface font advances 7 per character with lines 20 high; the large interface font
// 14 and 40; the small one 5 and 14. No kerning unless a test asks for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/theme.h"
#include "render/atlas.h"
#include "render/recording_device.h"
#include "render/renderer.h"
#include "ui/draw_context.h"

namespace bh::test {

struct SlotMetrics {
  float advance = 8;
  std::int32_t line_height = 18;
};

inline constexpr SlotMetrics CODE_METRICS{8, 18};
inline constexpr SlotMetrics UI_METRICS{7, 20};
inline constexpr SlotMetrics UI_LARGE_METRICS{14, 40};
inline constexpr SlotMetrics UI_SMALL_METRICS{5, 14};

struct RecordedQuad {
  render::QuadInstance quad;
  platform::GpuTexture texture;

  float x() const { return quad.position[0]; }
  float y() const { return quad.position[1]; }
  float layer() const { return quad.position[2]; }
  float width() const { return quad.scale[0]; }
  float height() const { return quad.scale[1]; }
  render::QuadMode mode() const { return static_cast<render::QuadMode>(quad.mode_data & 15u); }
  std::uint32_t radius() const { return (quad.mode_data >> 4) & 0xFFu; }
  std::uint32_t parameter() const { return (quad.mode_data >> 12) & 0xFFu; }
  const render::Color& color() const { return quad.color; }
};

// A renderer on a recording device with the fixed fonts in all four slots; `fonts`, when
// given, receives the fonts (owned by the atlases). The metrics are pixels: at another
// display scale than 1 the points are the pixels divided by it.
inline std::unique_ptr<render::Renderer> make_recording_renderer(render::testing::RecordingDevice*& device,
                                                                 render::testing::FixedFont** fonts = nullptr,
                                                                 float display_scale = 1.0f) {
  auto owned = std::make_unique<render::testing::RecordingDevice>();
  device = owned.get();
  auto made = render::renderer_init_with_device(std::move(owned), nullptr, display_scale);
  EXPECT_TRUE(made.ok());
  if (!made.ok()) return nullptr;
  std::unique_ptr<render::Renderer> renderer = std::move(made).value();
  const SlotMetrics metrics[render::ATLAS_SLOTS] = {CODE_METRICS, UI_METRICS, UI_LARGE_METRICS, UI_SMALL_METRICS};
  for (std::uint8_t slot = 0; slot < render::ATLAS_SLOTS; ++slot) {
    auto font = std::make_unique<render::testing::FixedFont>();
    font->advance_pixels = metrics[slot].advance;
    font->line_skip_pixels = metrics[slot].line_height;
    font->glyph_height = metrics[slot].line_height;
    if (fonts != nullptr) fonts[slot] = font.get();
    std::vector<std::unique_ptr<platform::Font>> chain;
    chain.push_back(std::move(font));
    const auto spacing = slot == render::SLOT_CODE ? render::AtlasSpacing::monospace
                                                   : render::AtlasSpacing::proportional;
    EXPECT_TRUE(render::atlas_create_with_fonts(*renderer, slot, std::move(chain), 15, spacing).ok());
  }
  return renderer;
}

// Every quad pushed since the frame began, in order, with the texture of its stretch
// (none for quads that sample nothing).
inline std::vector<RecordedQuad> frame_quads(const render::Renderer& renderer) {
  std::vector<RecordedQuad> out;
  for (std::size_t i = 0; i < renderer.batches.size() && i <= renderer.current_batch; ++i) {
    const render::QuadBatch& batch = renderer.batches[i];
    if (!batch.mapped) continue;
    for (std::size_t k = 0; k < batch.stretches.size(); ++k) {
      const std::uint32_t end = k + 1 < batch.stretches.size() ? batch.stretches[k + 1].first : batch.count;
      for (std::uint32_t q = batch.stretches[k].first; q < end; ++q) {
        out.push_back({batch.mapped_data[q], batch.stretches[k].texture});
      }
    }
  }
  return out;
}

class RecordingUi {
 public:
  explicit RecordingUi(float display_scale = 1.0f) {
    m_renderer = make_recording_renderer(m_device, fonts, display_scale);
  }

  render::Renderer& renderer() { return *m_renderer; }
  render::testing::RecordingDevice& device() { return *m_device; }

  ui::DrawContext context(float window_width = 1000, float window_height = 700) {
    ui::DrawContext ctx{*m_renderer, config::current_theme()};
    ctx.recorder = &recorder;
    ctx.window_width = window_width;
    ctx.window_height = window_height;
    return ctx;
  }

  void begin_frame() {
    recorder.runs.clear();
    ASSERT_TRUE(render::begin_frame(*m_renderer).ok());
  }
  void end_frame() { ASSERT_TRUE(render::end_frame(*m_renderer).ok()); }

  // Every quad pushed since the frame began, in order.
  std::vector<RecordedQuad> quads() const { return frame_quads(*m_renderer); }
  // The quads that are not glyphs.
  std::vector<RecordedQuad> shapes() const {
    std::vector<RecordedQuad> out;
    for (const RecordedQuad& quad : quads()) {
      if (!is_glyph(quad)) out.push_back(quad);
    }
    return out;
  }
  // Only textured quads name a texture: shapes sample none.
  bool is_glyph(const RecordedQuad& quad) const {
    if (quad.mode() != render::QuadMode::textured) return false;
    for (const auto& atlas : m_renderer->atlases) {
      if (atlas && atlas->texture == quad.texture) return true;
    }
    return false;
  }
  bool is_icon(const RecordedQuad& quad) const {
    return quad.mode() == render::QuadMode::textured && quad.texture == m_renderer->icon_texture;
  }

  // The first run with exactly this text, or null.
  const ui::TextRun* run(std::string_view text) const {
    for (const ui::TextRun& run : recorder.runs) {
      if (run.text == text) return &run;
    }
    return nullptr;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const ui::TextRun& run : recorder.runs) out.push_back(run.text);
    return out;
  }
  bool drew(std::string_view text) const { return run(text) != nullptr; }

  ui::DrawRecorder recorder;
  render::testing::FixedFont* fonts[render::ATLAS_SLOTS] = {};

 private:
  render::testing::RecordingDevice* m_device = nullptr;
  std::unique_ptr<render::Renderer> m_renderer;
};

inline render::Color theme_color(config::ThemeColor slot) {
  const config::Color& c = config::current_theme()[slot];
  return {c.r, c.g, c.b, c.a};
}
inline render::Color theme_color(config::ThemeColor slot, float alpha) {
  render::Color c = theme_color(slot);
  c.a = alpha;
  return c;
}

}  // namespace bh::test
