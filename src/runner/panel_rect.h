#pragma once
// Geometry shared by the story runner's panels: the content rectangle the application
// hands to their click and hover handlers, a point, and a request to open a file.

#include <cstdint>
#include <string>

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

// A click asks the application to open a file with the cursor on a line.
struct GotoRequest {
  std::string file;
  std::uint64_t line = 0;  // from 1
};

}  // namespace bh::runner
