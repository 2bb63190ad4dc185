// Where a window goes on a display: its content and the frame a window manager draws
// around it both stand in the display's usable area.

#include <gtest/gtest.h>

#include "platform/window.h"

namespace bh::platform {
namespace window_fit_test {

TEST(WindowFit, ContentAndFrameStandInTheUsableArea) {
  struct Case {
    const char* name;
    Size requested;
    ScreenRect area;
    WindowBorders borders;
    ScreenRect expect;
  };
  const Case cases[] = {
      {"no frame: the area's size, at its corner", {1920, 1080}, {0, 0, 1920, 1080}, {}, {0, 0, 1920, 1080}},
      {"a title bar: shorter by it and below it", {1920, 1080}, {0, 0, 1920, 1080}, {23, 1, 4, 1}, {1, 23, 1918, 1053}},
      {"fits with its frame: centred framed", {1000, 700}, {0, 0, 1600, 1000}, {20, 2, 2, 2}, {300, 159, 1000, 700}},
      {"beside a panel", {1920, 1080}, {0, 27, 1366, 741}, {20, 0, 0, 0}, {0, 47, 1366, 721}},
      {"a frame larger than the area keeps a point", {100, 100}, {0, 0, 10, 10}, {20, 20, 20, 20}, {5, 5, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_window(c.requested, c.area, c.borders), c.expect);
  }
}

}  // namespace window_fit_test
}  // namespace bh::platform
