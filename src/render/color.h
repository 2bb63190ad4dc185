#pragma once

namespace bh::render {

// A colour as the shaders take it: RGBA in 0..1, straight (not premultiplied) alpha.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace bh::render
