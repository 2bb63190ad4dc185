#pragma once
// Geometry shared by the story runner's panels: the content rectangle the application
// hands to their click and hover handlers, and a point.

#include <cstdint>

namespace bh::runner {

// The panel's content rectangle in whole pixels (its height plays no part in the hit tests).
struct PanelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
};

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

}  // namespace bh::runner
