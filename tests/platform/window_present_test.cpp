// What the window shows after it changes size, read back from the X display itself (not
// from the back buffer, which can hold a right frame that never reached the window). The
// device that keeps its image presents by copying regions of the back buffer, which must
// follow the window's size: grown past its first size, shrunk, grown to the display's
// size, resized more than once between two frames, and resized again from outside before
// the program has read the event of the first size.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "support/own_display.h"
#include "support/window_tests.h"

#include "x_window.h"  // last, for the X headers' macros

#include <X11/Xutil.h>

namespace bh::platform {
namespace window_present_test {

class WindowPresentTest : public ::testing::Test {
 protected:
  // On a display of the suite's own where there is a display at all: on the one every
  // test program shares, another program's window may lie over the pixels read back.
  static void SetUpTestSuite() {
    if (const char* shared = std::getenv("DISPLAY")) {
      s_shared_display = shared;
      s_own_display = std::make_unique<test::OwnDisplay>();
      ASSERT_FALSE(s_own_display->name().empty()) << "Xvfb did not start";
      setenv("DISPLAY", s_own_display->name().c_str(), 1);
    }
    ASSERT_TRUE(test::start_window_video());
  }
  static void TearDownTestSuite() {
    video_quit();
    if (s_shared_display) setenv("DISPLAY", s_shared_display->c_str(), 1);
    s_own_display.reset();
  }
  static inline std::unique_ptr<test::OwnDisplay> s_own_display;
  static inline std::optional<std::string> s_shared_display;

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

// A window manager (or xdotool) resizes the window on a connection of its own, and the
// display may take a second size before the event of the first has reached the program:
// the frame drawn then, with the first size as the latest the program knows, must be
// presented from a back buffer of the size the window really has. A present of the first,
// larger size would copy from outside the buffer, which the display refuses.
TEST_F(WindowPresentTest, AFrameDrawnWhileAResizeFromOutsideIsOnItsWayIsShownWhole) {
  // The window manager's connection.
  const std::unique_ptr<Display, int (*)(Display*)> outside(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_NE(outside, nullptr);
  const auto resize_from_outside = [&](Size size) {
    XResizeWindow(outside.get(), m_x_window, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
    XSync(outside.get(), False);
  };
  // The requests of the program's connection that the display refuses, counted here for
  // the length of the test.
  static int refused = 0;
  refused = 0;
  const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    ++refused;
    return 0;
  });
  const std::unique_ptr<void, std::function<void(void*)>> restore(&refused, [previous](void*) {
    XSetErrorHandler(previous);
  });
  draw({1, 1, 1, 1});
  struct Step {
    const char* what;
    Size known;  // the size the program has taken in from the events
    Size real;   // the size the display gave the window since
    ClearColor colour;
    unsigned long pixel;
  };
  const std::vector<Step> steps = {
      {"grown, then shrunk", {700, 500}, {400, 250}, {1, 0, 0, 1}, 0xFF0000},
      {"shrunk, then grown", {260, 160}, {520, 380}, {0, 1, 0, 1}, 0x00FF00},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    resize_from_outside(step.known);
    ASSERT_TRUE(reach(step.known));
    refused = 0;
    resize_from_outside(step.real);
    // No event is taken in before this frame: the program still knows the first size.
    ASSERT_EQ(m_window->size().value_or(Size{}), step.known);
    draw(step.colour);
    const Size size = step.real;
    const std::vector<std::pair<int, int>> points = {
        {0, 0}, {size.width - 1, 0}, {0, size.height - 1}, {size.width - 1, size.height - 1}};
    for (const auto& [x, y] : points) {
      EXPECT_TRUE(shows(x, y, step.pixel)) << "of " << size.width << "x" << size.height;
    }
    // Once the event has come, frames go on at the window's size.
    ASSERT_TRUE(reach(size));
    draw({1, 0, 1, 1});
    EXPECT_TRUE(shows(size.width - 1, size.height - 1, 0xFF00FF)) << "the next frame at " << size.width << "x"
                                                                   << size.height;
    XSync(m_display, False);
    EXPECT_EQ(refused, 0) << "presents the display refused";
  }
}

}  // namespace window_present_test
}  // namespace bh::platform
