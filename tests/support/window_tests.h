#pragma once
// What the tests that draw in a real window share: starting the windowing library, and
// comparing a captured frame with a reviewed picture kept in the source tree. The frame is
// always written beside the test programs (<bin>/<name>.actual.png) so a difference, or a
// new picture, can be looked at.
//
// The tolerance is small but not zero: a pixel counts as different when a colour channel
// is more than 16 off, and up to one pixel in a thousand may differ, which absorbs the
// rounding of different rasteriser builds without hiding a moved or missing element.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "platform/image.h"
#include "platform/platform.h"
#include "support/wait.h"

namespace bh::test {

// A real X window where there is a display (the test script's virtual one), else the
// offscreen driver, which gives the same GL context; Mesa's software rasteriser held to
// OpenGL 3.3 so nothing newer slips into the shaders. Caller settings win. A virtual
// display on a busy machine has been seen to turn a connection away once, so the start is
// waited for like anything else another process does.
inline ::testing::AssertionResult start_window_video() {
  if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 0);
  setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 0);
  bool started = platform::video_init().ok();
  if (!started) {
    started = wait_until([] { return platform::video_init().ok(); },
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  }
  if (started) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << platform::last_error();
}

inline std::string source_dir() {
  const char* dir = std::getenv("BH_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}
inline std::string binary_dir() {
  const char* dir = std::getenv("BH_BIN_DIR");
  return dir != nullptr ? dir : ".";
}

// `golden` is the picture's path under the source tree, e.g. "tests/app/data/welcome.png".
inline ::testing::AssertionResult matches_golden(const platform::Image& frame, const std::string& golden,
                                                 const std::string& name) {
  auto png = platform::encode_png(frame);
  if (!png) return ::testing::AssertionFailure() << "the frame cannot be encoded";
  const std::string actual = binary_dir() + "/" + name + ".actual.png";
  {
    std::ofstream out(actual, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  }
  std::ifstream in(source_dir() + "/" + golden, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.empty()) return ::testing::AssertionFailure() << "no reviewed picture " << golden << "; drawn: " << actual;
  auto expected = platform::decode_png(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
  if (!expected) return ::testing::AssertionFailure() << golden << " is no picture";
  if (expected->width != frame.width || expected->height != frame.height) {
    return ::testing::AssertionFailure() << "size " << frame.width << "x" << frame.height << " instead of "
                                         << expected->width << "x" << expected->height << "; drawn: " << actual;
  }
  std::size_t off = 0;
  for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(frame.rgba[i + c]) - int(expected->rgba[i + c])));
    if (worst > 16) ++off;
  }
  const std::size_t allowed = frame.rgba.size() / 4 / 1000;
  if (off > allowed) {
    return ::testing::AssertionFailure() << off << " pixels differ (" << allowed << " allowed); drawn: " << actual;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace bh::test
