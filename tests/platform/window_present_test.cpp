// What the window shows after it changes size, read back from the X display itself (not
// from the back buffer, which can hold a right frame that never reached the window). The
// device that keeps its image presents by copying regions of the back buffer, which must
// follow the window's size: grown past its first size, shrunk, grown to the display's
// size, and resized more than once between two frames.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "support/window_tests.h"

#include "x_window.h"  // last, for the X headers' macros

#include <X11/Xutil.h>

namespace bh::platform {
namespace {

class WindowPresentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(test::start_window_video()); }
  static void TearDownTestSuite() { video_quit(); }

  void SetUp() override {
    if (video_driver() != "x11") GTEST_SKIP() << "the window's pixels are read from an X display";
    // At the top left, so that a window as large as the display is wholly on it.
    auto window = Window::create("present", 300, 200, ScreenPoint{0, 0});
    ASSERT_TRUE(window.ok()) << last_error();
    m_window = std::move(window).value();
    auto device = create_gpu_device(*m_window);
    ASSERT_TRUE(device.ok()) << last_error();
    m_device = std::move(device).value();
    const test::XWindow x = test::x_window_of(*m_window);
    ASSERT_NE(x.display, nullptr);
    m_display = x.display;
    m_x_window = x.window;
  }
  void TearDown() override {
    m_device.reset();
    m_window.reset();
  }

  // Waits until the window's size has come back with the platform's events.
  ::testing::AssertionResult reach(Size size) {
    InputEvent event;
    const bool reached = test::wait_until([&] {
      while (poll_event(event)) {
      }
      return m_window->size().value_or(Size{}) == size;
    });
    if (reached) return ::testing::AssertionSuccess();
    const Size now = m_window->size().value_or(Size{});
    return ::testing::AssertionFailure() << "the window stayed at " << now.width << "x" << now.height;
  }

  // One whole frame of a single colour, presented.
  void draw(ClearColor colour) {
    auto commands = m_device->acquire_command_buffer();
    ASSERT_TRUE(commands.ok());
    ASSERT_TRUE(m_device->acquire_swapchain_texture(*commands).ok()) << last_error();
    m_device->begin_render_pass(*commands, colour);
    m_device->end_render_pass(*commands);
    ASSERT_TRUE(m_device->submit(*commands).ok()) << last_error();
  }

  // The pixel the display shows at (x, y) of the window, as 0xRRGGBB.
  std::optional<unsigned long> shown(int x, int y) {
    XSync(m_display, False);
    XImage* image = XGetImage(m_display, m_x_window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  // Waits until the display shows `pixel` at (x, y): the server puts a presented image
  // up in its own time, so a busy machine may show it a moment after the present returns.
  // A present that left the spot unpainted never gets there and fails with what was shown.
  ::testing::AssertionResult shows(int x, int y, unsigned long pixel) {
    std::optional<unsigned long> last;
    if (test::wait_until([&] { return (last = shown(x, y)) == pixel; },
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); })) {
      return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (last) return failure << "shown 0x" << std::hex << *last << " at " << std::dec << x << "," << y;
    return failure << "nothing could be read at " << x << "," << y;
  }

  std::unique_ptr<Window> m_window;
  std::unique_ptr<GpuDevice> m_device;
  Display* m_display = nullptr;
  ::Window m_x_window = 0;
};

TEST_F(WindowPresentTest, EachFrameAfterAResizeIsShownWholeAtTheNewSize) {
  const Result<ScreenRect> area = usable_display_area();
  ASSERT_TRUE(area.ok()) << last_error();
  struct Step {
    const char* what;
    std::vector<Size> sizes;  // asked for one after the other, with no frame between
    ClearColor colour;
    unsigned long pixel;
  };
  const std::vector<Step> steps = {
      {"grown past the first size", {{420, 330}}, {1, 0, 0, 1}, 0xFF0000},
      {"shrunk below the first size", {{200, 120}}, {0, 1, 0, 1}, 0x00FF00},
      {"as large as the display", {{area->width, area->height}}, {0, 0, 1, 1}, 0x0000FF},
      {"grown, then shrunk, before a frame", {{640, 480}, {360, 240}}, {1, 1, 0, 1}, 0xFFFF00},
      {"shrunk, then grown, before a frame", {{250, 150}, {500, 400}}, {0, 1, 1, 1}, 0x00FFFF},
  };
  draw({1, 1, 1, 1});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (const Size& size : step.sizes) {
      ASSERT_TRUE(m_window->set_size(size.width, size.height).ok());
      ASSERT_TRUE(reach(size));
    }
    draw(step.colour);
    const Size size = step.sizes.back();
    // The corners, the last of which lies outside the first size after every growth.
    const std::vector<std::pair<int, int>> points = {
        {0, 0}, {size.width - 1, 0}, {0, size.height - 1}, {size.width - 1, size.height - 1}};
    for (const auto& [x, y] : points) {
      EXPECT_TRUE(shows(x, y, step.pixel)) << "of " << size.width << "x" << size.height;
    }
    // A second frame at the same size presents by a copy into the window as it now is.
    draw({1, 0, 1, 1});
    EXPECT_TRUE(shows(size.width - 1, size.height - 1, 0xFF00FF)) << "the next frame at " << size.width << "x"
                                                                   << size.height;
  }
}

}  // namespace
}  // namespace bh::platform
