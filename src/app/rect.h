#pragma once
// A rectangle in window points, as the panels, menus, dialogs and the tour lay themselves
// out. A point on the left or top edge is inside; one on the right or bottom edge is not.

namespace bh::app {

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

}  // namespace bh::app
