#pragma once
// The X display connection and window behind a platform window, for the tests that make
// requests of the display or read what it shows. Include it after the program's headers:
// the X headers define macros (Status, None, Success) that clash with the program's names.

#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

namespace bh::test {

struct XWindow {
  Display* display = nullptr;
  ::Window window = 0;
};

// Empty when the window is not on an X display.
inline XWindow x_window_of(const platform::Window& window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window.native()), &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return {};
  }
  return {info.info.x11.display, info.info.x11.window};
}

}  // namespace bh::test
