#include "render/frame_damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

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

// A window of 60 rows of 10 points (800 by 600), each row one quad, and after them a
// caret in row 2: an editor, with its status line as the last row.
FrameContents rows_frame() {
  FrameContents frame;
  for (int row = 0; row < 60; ++row) {
    QuadInstance quad;
    quad.position[0] = 0;
    quad.position[1] = static_cast<float>(10 * row);
    quad.scale[0] = 800;
    quad.scale[1] = 8;
    frame.quads.push_back({quad, 0, 0, std::nullopt});
  }
  QuadInstance caret;
  caret.position[0] = 100;
  caret.position[1] = 20;
  caret.scale[0] = 2;
  caret.scale[1] = 8;
  frame.quads.push_back({caret, 0, 0, std::nullopt});
  frame.image = {0, 0, 800, 600};
  frame.valid = true;
  return frame;
}

// The pixels of row `row`.
platform::PixelRect row_pixels(int row) { return {0, 10 * row, 800, 8}; }

// What a change may leave as it was and what it must redraw: every changed row lies in
// one of the damage's rectangles, the rows named apart lie in none, and two rectangles
// never meet.
TEST(FrameDamageTest, AChangeIsRedrawnAsOneRectangleOrTwoApart) {
  const auto recolour = [](FrameContents& frame, int row) {
    frame.quads[static_cast<std::size_t>(row)].quad.color = {1, 0, 0, 1};
  };
  struct Case {
    const char* name;
    std::function<void(FrameContents&)> change;
    std::uint32_t grid;
    std::size_t count;
    std::vector<platform::PixelRect> redrawn;  // what changed
    std::vector<int> kept;     // rows left as they were
  } cases[] = {
      {"one row", [&](FrameContents& f) { recolour(f, 3); }, 1, 1, {row_pixels(3)}, {0, 6, 30}},
      {"two rows far apart",
       [&](FrameContents& f) { recolour(f, 2), recolour(f, 55); }, 1, 2,
       {row_pixels(2), row_pixels(55)}, {0, 10, 30, 50, 59}},
      {"a quad added in row 2 shifts the rest of the order, and the status line changes",
       [&](FrameContents& f) {
         DrawnQuad added = f.quads[2];
         added.quad.scale[0] = 7;
         f.quads.insert(f.quads.begin() + 3, added);
         recolour(f, 60);  // row 59, one place later
       },
       1, 2, {{0, 20, 7, 8}, row_pixels(59)}, {0, 10, 30, 50}},
      {"a quad removed from row 2 and the status line changes",
       [&](FrameContents& f) {
         f.quads.erase(f.quads.begin() + 2);
         recolour(f, 58);  // row 59, one place earlier
       },
       1, 2, {row_pixels(2), row_pixels(59)}, {0, 10, 30, 50}},
      {"a quad removed from row 2 and two added to the status line: the rows between keep their pixels",
       [&](FrameContents& f) {
         f.quads.erase(f.quads.begin() + 2);
         DrawnQuad added = f.quads[58];  // row 59
         added.quad.scale[0] = 30;
         f.quads.insert(f.quads.begin() + 59, 2, added);
       },
       1, 2, {row_pixels(2), {0, 590, 30, 8}}, {0, 10, 30, 50, 57}},
      {"the caret, drawn after every row, moves, and the status line changes",
       [&](FrameContents& f) {
         f.quads.back().quad.position[0] = 108;
         recolour(f, 59);
       },
       1, 2, {{100, 20, 10, 8}, row_pixels(59)}, {0, 10, 30, 50}},
      {"two rows close together: their union",
       [&](FrameContents& f) { recolour(f, 2), recolour(f, 4); }, 1, 1,
       {row_pixels(2), row_pixels(4)}, {0, 6}},
      {"two rows in one grid cell: their union",
       [&](FrameContents& f) { recolour(f, 2), recolour(f, 5); }, 64, 1,
       {row_pixels(2), row_pixels(5)}, {10}},
      {"two rows far apart on the grid",
       [&](FrameContents& f) { recolour(f, 2), recolour(f, 55); }, 64, 2,
       {row_pixels(2), row_pixels(55)}, {10, 30, 50}},
      {"nothing", [](FrameContents&) {}, 1, 0, {}, {0, 30, 59}},
  };
  const FrameContents before = rows_frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameContents after = rows_frame();
    c.change(after);
    const FrameDamage damage = frame_damage_regions(before, after, c.grid);
    ASSERT_EQ(damage.count, c.count);
    const auto inside_some = [&](const platform::PixelRect& pixels) {
      for (std::size_t i = 0; i < damage.count; ++i) {
        if (intersect(damage.regions[i], pixels) == pixels) return true;
      }
      return false;
    };
    const auto meets_any = [&](const platform::PixelRect& pixels) {
      for (std::size_t i = 0; i < damage.count; ++i) {
        if (!is_empty(intersect(damage.regions[i], pixels))) return true;
      }
      return false;
    };
    for (const platform::PixelRect& pixels : c.redrawn) {
      EXPECT_TRUE(inside_some(pixels)) << "left as they were: " << pixels.x << "," << pixels.y;
    }
    for (const int row : c.kept) EXPECT_FALSE(meets_any(row_pixels(row))) << "row " << row << " is redrawn";
    if (damage.count == 2) {
      EXPECT_TRUE(is_empty(intersect(damage.regions[0], damage.regions[1]))) << "the two rectangles meet";
    }
    if (damage.count > 0) {
      const platform::PixelRect one = align_to_grid(frame_damage(before, after), c.grid, after.image);
      for (std::size_t i = 0; i < damage.count; ++i) {
        EXPECT_EQ(intersect(damage.regions[i], one), damage.regions[i]) << "beyond the one rectangle";
        EXPECT_EQ(intersect(damage.regions[i], damage.bounds), damage.regions[i]);
      }
    } else {
      EXPECT_TRUE(is_empty(damage.bounds));
    }
  }
}

// Frames that cannot be compared are redrawn whole, as one rectangle.
TEST(FrameDamageTest, FramesThatCannotBeComparedAreOneWholeRectangle) {
  FrameContents before = rows_frame();
  before.valid = false;
  const FrameDamage damage = frame_damage_regions(before, rows_frame(), 64);
  ASSERT_EQ(damage.count, 1u);
  EXPECT_EQ(damage.regions[0], (platform::PixelRect{0, 0, 800, 600}));
  EXPECT_EQ(damage.bounds, damage.regions[0]);
}

}  // namespace frame_damage_test
}  // namespace bh::render
