#pragma once
// The geometry every panel, menu and dialog lays itself out with, in window points: the
// application computes a rectangle once and hands the same value to the drawing, the click
// test and the hover test.

#include <functional>
#include <string_view>

namespace bh::geometry {

// A point on the left or top edge is inside; one on the right or bottom edge is not.
struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
  bool contains(float px, float py) const noexcept {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The width of a text in the font a view draws it in.
using MeasureText = std::function<float(std::string_view)>;

// A font as a view lays out with it: its line height and its text widths. `measure` is
// empty while the font is not loaded.
struct FontMeasure {
  float line_height = 0;
  MeasureText measure;
};

}  // namespace bh::geometry
