#pragma once
// The one colour type of the program: the themes name colours with it and the renderer
// hands it to the shaders unchanged. RGBA, each channel 0..1, straight (not
// premultiplied) alpha; alpha 1 is opaque.

namespace bh::io {

struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;
  friend constexpr bool operator==(const Color&, const Color&) = default;
  constexpr Color with_alpha(float alpha) const noexcept { return Color{r, g, b, alpha}; }
};

}  // namespace bh::io
