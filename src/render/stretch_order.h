#pragma once
// The stretches of a batch (runs of consecutive quads that one draw can take) and the
// order they are drawn in.
//
// The pixels a frame shows depend on the order of its quads only where quads share a
// pixel: a pixel is blended from the quads that cover it, in their order, and no other
// quad touches it. A quad covers only pixels inside its rectangle (turned by its
// rotation): the vertex stage places its two triangles there, and every mode shades
// within them. So a stretch may be drawn before the stretches pushed ahead of it as long
// as none of them reaches a pixel of it, and the stretches of a list's rows (an icon, a
// name, a value, row after row) gather into one draw per kind and texture.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gpu.h"
#include "render/quad.h"

namespace bh::render {

// The pipelines, by the quads they draw.
enum class QuadPipeline : std::uint8_t { opaque = 0, solid = 1, textured = 2, any_mode = 3 };
inline constexpr std::size_t QUAD_PIPELINE_COUNT = 4;

// The cheapest pipeline that draws a quad.
constexpr QuadPipeline pipeline_for(const QuadInstance& quad) noexcept {
  switch (quad.mode_data & 0xF) {
    case static_cast<std::uint32_t>(QuadMode::textured): return QuadPipeline::textured;
    case static_cast<std::uint32_t>(QuadMode::solid):
      return quad.color.a >= 1.0f ? QuadPipeline::opaque : QuadPipeline::solid;
    default: return QuadPipeline::any_mode;
  }
}

// Consecutive quads of a batch drawn with one pipeline and, for textured quads, one
// texture, from `first` to the next stretch's first (or the batch's end). A stretch
// keeps the sampler its first quad was given; untextured stretches name no texture.
struct QuadStretch {
  std::uint32_t first = 0;
  QuadPipeline pipeline = QuadPipeline::solid;
  platform::GpuTexture texture;
  platform::GpuSampler sampler;
};

// The pixels a quad can reach, [x0, x1) x [y0, y1) in whole pixels: its corners at
// `scale` pixels per point, rounded outwards. A quad with a coordinate that is not a
// finite number reaches every pixel.
struct PixelBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
PixelBox quad_pixels(const QuadInstance& quad, float scale) noexcept;

constexpr bool overlap(const PixelBox& a, const PixelBox& b) noexcept {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// How many stretches back a stretch looks for one to join: a row of a list lays out a
// handful of kinds, and looking further costs more than the draws it could save.
inline constexpr std::size_t STRETCH_LOOKBACK = 8;

// The working storage of plan_stretch_order, kept from frame to frame.
struct StretchOrder {
  struct Group {
    QuadStretch key;            // the first member's pipeline, texture and sampler
    std::uint32_t head = 0;     // members, as indices into the stretches, linked through `next`
    std::uint32_t tail = 0;
    std::uint32_t boxed = 0;    // the last member inside `box`
    bool has_box = false;
    PixelBox box;
  };
  std::vector<Group> groups;  // the plan, in drawing order
  std::vector<std::uint32_t> next;  // by stretch: the next member of its group
  std::vector<PixelBox> boxes;      // by stretch, once measured
  std::vector<bool> measured;
  std::vector<QuadStretch> stretches;
  std::vector<QuadInstance> quads;  // a copy of a batch's quads, where they have nowhere else to go
};

// Plans the order of the quads of one batch (`quads`, cut into `stretches`): each
// stretch joins the latest of the STRETCH_LOOKBACK stretches before it that has its
// pipeline and texture, when none of the quads between them reaches a pixel it reaches.
// Quads that share a pixel keep their order. False when no stretch joins another: the
// batch is drawn as it is.
bool plan_stretch_order(std::span<const QuadInstance> quads, const std::vector<QuadStretch>& stretches, float scale,
                        StretchOrder& work);
// Carries out the plan: the quads of `from` go to `to` (as many, elsewhere) group by
// group, each group's members in the order they were pushed, and the stretches that
// joined become one.
void apply_stretch_order(std::span<const QuadInstance> from, QuadInstance* to, std::vector<QuadStretch>& stretches,
                         StretchOrder& work);

}  // namespace bh::render
