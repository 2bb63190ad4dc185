#pragma once
// One quad of the instanced renderer: the 64-byte record the vertex stage reads per
// instance. Its layout is part of the contract with the shaders (see shaders.cpp).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "render/color.h"

namespace bh::render {

enum class QuadMode : std::uint32_t {
  textured = 0,     // the bound texture times the colour
  solid = 1,        // the colour
  rounded_box = 2,  // antialiased rounded rectangle, radius r; p > 0 strokes p points inside the edge
  shadow = 3,       // soft rounded shadow, radius r, blur width max(p, 1); any higher mode acts as this
};

struct QuadInstance {
  float position[3] = {0, 0, 0};  // top-left corner in window points; z is a layer value only
  float rotation = 0;             // radians about the position (the flow graph's lines)
  float scale[2] = {0, 0};        // width and height in points
  std::uint32_t flags = 0;        // bit 0 mirrors u, bit 1 mirrors v, bit 2 the second matrix
  std::uint32_t mode_data = 0;    // bits 0-3 mode, 4-11 corner radius r, 12-19 parameter p
  float tex_u = 0;
  float tex_v = 0;
  float tex_w = 0;
  float tex_h = 0;
  Color color;
};
static_assert(sizeof(QuadInstance) == 64);
static_assert(offsetof(QuadInstance, rotation) == 12);
static_assert(offsetof(QuadInstance, scale) == 16);
static_assert(offsetof(QuadInstance, flags) == 24);
static_assert(offsetof(QuadInstance, mode_data) == 28);
static_assert(offsetof(QuadInstance, tex_u) == 32);
static_assert(offsetof(QuadInstance, color) == 48);

constexpr std::uint32_t mode_data(QuadMode mode, std::uint32_t radius = 0, std::uint32_t parameter = 0) noexcept {
  return static_cast<std::uint32_t>(mode) | ((radius & 0xFF) << 4) | ((parameter & 0xFF) << 12);
}

// A length in points as the 0..255 byte of the mode data: rounded half away from zero,
// negative as 0.
inline std::uint32_t quad_byte(float points) noexcept {
  if (!(points > 0)) return 0;
  const float rounded = std::round(points);
  return rounded >= 255 ? 255u : static_cast<std::uint32_t>(rounded);
}

// Grows the extent [left, right] x [top, bottom] (points) by a turned quad's corners, as
// the vertex stage places them.
inline void add_turned_quad(const QuadInstance& quad, float& left, float& top, float& right, float& bottom) noexcept {
  const float cosine = std::cos(quad.rotation), sine = std::sin(quad.rotation);
  for (const float along : {0.0f, quad.scale[0]}) {
    for (const float across : {0.0f, quad.scale[1]}) {
      const float x = along * cosine - across * sine + quad.position[0];
      const float y = along * sine + across * cosine + quad.position[1];
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
}

}  // namespace bh::render
