#include "platform/sub_buffer_copy.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>

namespace bh::platform {

namespace {

// The window's display connection and X window; false where it is not on X11.
bool x_window(void* sdl_window, Display*& display, ::Window& window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  display = info.info.x11.display;
  window = info.info.x11.window;
  return true;
}

// Xlib is loaded with the windowing library but not linked here: its functions are looked
// up among the loaded ones, or in the library itself where only the windowing library
// loaded it (for its own use).
void* xlib_function(const char* name) {
  if (void* found = dlsym(RTLD_DEFAULT, name)) return found;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return nullptr;
  void* found = dlsym(xlib, name);
  dlclose(xlib);  // the windowing library still holds it
  return found;
}

}  // namespace

SubBufferCopy SubBufferCopy::find(void* sdl_window) {
  Display* display = nullptr;
  ::Window window = 0;
  if (!x_window(sdl_window, display, window)) return {};
  // Only a context made through GLX (not EGL) draws into the window GLX copies to.
  using CurrentContext = void* (*)();
  using Extensions = const char* (*)(Display*, int);
  const auto current = reinterpret_cast<CurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
  const auto extensions = reinterpret_cast<Extensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  if (current == nullptr || current() == nullptr || extensions == nullptr) return {};
  const char* names = extensions(display, DefaultScreen(display));
  if (names == nullptr || std::strstr(names, "GLX_MESA_copy_sub_buffer") == nullptr) return {};
  SubBufferCopy found;
  found.m_copy = reinterpret_cast<Function>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  found.m_display = display;
  found.m_drawable = window;
  return found;
}

void SubBufferCopy::copy(int x, int y, int width, int height) const {
  if (m_copy != nullptr) m_copy(m_display, m_drawable, x, y, width, height);
}

std::optional<DisplayWindowSize> display_window_size(void* sdl_window) {
  using GetGeometry = int (*)(Display*, Drawable, ::Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  Display* display = nullptr;
  ::Window window = 0;
  if (!x_window(sdl_window, display, window)) return std::nullopt;
  const auto geometry = reinterpret_cast<GetGeometry>(xlib_function("XGetGeometry"));
  if (geometry == nullptr) return std::nullopt;
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (geometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0) return std::nullopt;
  return DisplayWindowSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace bh::platform
