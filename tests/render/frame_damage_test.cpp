#include "render/frame_damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bh::render {
namespace frame_damage_test {

// A frame of one line drawn as the flow graph draws its lines: a long thin quad turned by
// its angle about its position.
FrameContents line_frame(float degrees, Color color) {
  QuadInstance quad;
  quad.position[0] = 300;
  quad.position[1] = 200;
  quad.rotation = degrees * std::numbers::pi_v<float> / 180;
  quad.scale[0] = 120;
  quad.scale[1] = 2;
  quad.color = color;
  FrameContents frame;
  frame.quads.push_back({quad, 0, 0, std::nullopt});
  frame.image = {0, 0, 800, 600};
  frame.valid = true;
  return frame;
}

// Where the line's pixels can be: the box of its four corners after the turn.
platform::PixelRect turned_box(float degrees) {
  const float angle = degrees * std::numbers::pi_v<float> / 180;
  const float cosine = std::cos(angle), sine = std::sin(angle);
  float left = 300, right = 300, top = 200, bottom = 200;
  for (const float along : {0.0f, 120.0f}) {
    for (const float across : {0.0f, 2.0f}) {
      left = std::min(left, 300 + along * cosine - across * sine);
      right = std::max(right, 300 + along * cosine - across * sine);
      top = std::min(top, 200 + along * sine + across * cosine);
      bottom = std::max(bottom, 200 + along * sine + across * cosine);
    }
  }
  const auto l = static_cast<std::int32_t>(std::floor(left)), t = static_cast<std::int32_t>(std::floor(top));
  return {l, t, static_cast<std::int32_t>(std::ceil(right)) - l, static_cast<std::int32_t>(std::ceil(bottom)) - t};
}

// A turned quad that changes redraws all of it, however it is turned, and not much more.
TEST(FrameDamageTest, ATurnedQuadThatChangesIsRedrawnWhereItLies) {
  for (const float degrees : {0.0f, 30.0f, 90.0f, 135.0f, 180.0f, 270.0f}) {
    SCOPED_TRACE(degrees);
    const platform::PixelRect damage =
        frame_damage(line_frame(degrees, {1, 1, 1, 1}), line_frame(degrees, {1, 0, 0, 1}));
    const platform::PixelRect line = turned_box(degrees);
    EXPECT_EQ(intersect(damage, line), line) << "a pixel of the line is left as it was";
    EXPECT_LE(damage.width, line.width + 4);
    EXPECT_LE(damage.height, line.height + 4);
  }
}

}  // namespace frame_damage_test
}  // namespace bh::render
