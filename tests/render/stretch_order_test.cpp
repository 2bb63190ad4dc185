// The pixels a quad can reach, which decide what may be drawn before what, and the order
// of stretches around quads whose coordinates are not numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "render/stretch_order.h"

namespace bh::render {
namespace stretch_order_test {

QuadInstance quad_at(float x, float y, float width, float height, float rotation = 0) {
  QuadInstance quad;
  quad.position[0] = x;
  quad.position[1] = y;
  quad.rotation = rotation;
  quad.scale[0] = width;
  quad.scale[1] = height;
  quad.mode_data = mode_data(QuadMode::solid);
  return quad;
}

bool contains(const PixelBox& outer, const PixelBox& inner) {
  return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
}

TEST(QuadPixels, RoundOutwardsToWholePixels) {
  struct Case {
    const char* name;
    QuadInstance quad;
    float scale;
    PixelBox pixels;
  };
  const Case cases[] = {
      {"on whole points", quad_at(10, 20, 5, 5), 1, {10, 20, 15, 25}},
      {"between pixels", quad_at(10.5f, 20.25f, 1, 1), 1, {10, 20, 12, 22}},
      {"at a display scale", quad_at(10, 20, 30, 40), 1.5f, {15, 30, 60, 90}},
      {"mirrored", quad_at(10, 10, -4, -6), 1, {6, 4, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelBox box = quad_pixels(c.quad, c.scale);
    EXPECT_EQ(box.x0, c.pixels.x0);
    EXPECT_EQ(box.y0, c.pixels.y0);
    EXPECT_EQ(box.x1, c.pixels.x1);
    EXPECT_EQ(box.y1, c.pixels.y1);
  }
  // Quads whose edges meet share no pixel.
  EXPECT_FALSE(overlap(quad_pixels(quad_at(0, 0, 20, 20), 1), quad_pixels(quad_at(0, 20, 20, 20), 1)));
  EXPECT_FALSE(overlap(quad_pixels(quad_at(0, 0, 20, 20), 1), quad_pixels(quad_at(20, 0, 20, 20), 1)));
  EXPECT_TRUE(overlap(quad_pixels(quad_at(0, 0, 20, 20.5f), 1), quad_pixels(quad_at(0, 20.5f, 20, 20), 1)));
}

TEST(QuadPixels, ATurnedQuadReachesItsTurnedCorners) {
  // Half a turn about its position: the quad lies to the left of and above it.
  const PixelBox box = quad_pixels(quad_at(10, 10, 4, 2, std::numbers::pi_v<float>), 1);
  EXPECT_TRUE(contains(box, {6, 8, 10, 10}));
  EXPECT_TRUE(contains({5, 7, 11, 11}, box));
}

TEST(QuadPixels, ACoordinateThatIsNoNumberReachesEveryPixel) {
  constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
  constexpr float INFINITE = std::numeric_limits<float>::infinity();
  const QuadInstance quads[] = {quad_at(NOT_A_NUMBER, 0, 1, 1), quad_at(0, 0, INFINITE, 1),
                                quad_at(0, 0, 1, 1, NOT_A_NUMBER), quad_at(-INFINITE, 0, INFINITE, 1)};
  const PixelBox far_away = quad_pixels(quad_at(1e6f, 1e6f, 1, 1), 1);
  for (const QuadInstance& quad : quads) EXPECT_TRUE(overlap(quad_pixels(quad, 1), far_away));
}

// Two icons apart, with a stretch of another kind between them whose coordinates are not
// numbers: the second icon may not move past what could be anywhere.
TEST(OrderStretches, NothingMovesPastAQuadThatIsNoNumber) {
  std::vector<QuadInstance> quads = {quad_at(0, 0, 10, 10), quad_at(std::nanf(""), 0, 10, 10), quad_at(0, 50, 10, 10)};
  quads[0].mode_data = quads[2].mode_data = mode_data(QuadMode::textured);
  const platform::GpuTexture icons{7};
  std::vector<QuadStretch> stretches = {
      {0, QuadPipeline::textured, icons, {}}, {1, QuadPipeline::opaque, {}, {}}, {2, QuadPipeline::textured, icons, {}}};
  StretchOrder work;
  EXPECT_FALSE(plan_stretch_order(quads, stretches, 1, work));

  quads[1].position[0] = 100;  // now it lies apart from both
  ASSERT_TRUE(plan_stretch_order(quads, stretches, 1, work));
  std::vector<QuadInstance> gathered(quads.size());
  apply_stretch_order(quads, gathered.data(), stretches, work);
  ASSERT_EQ(stretches.size(), 2u);
  EXPECT_EQ(stretches[0].texture, icons);
  EXPECT_EQ(stretches[1].first, 2u);
  EXPECT_EQ(gathered[1].position[1], 50);
  EXPECT_EQ(gathered[2].position[0], 100);
}

}  // namespace stretch_order_test
}  // namespace bh::render
