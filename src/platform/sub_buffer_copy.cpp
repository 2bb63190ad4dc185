#include "platform/sub_buffer_copy.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

namespace bh::platform {

SubBufferCopy SubBufferCopy::find(void* sdl_window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return {};
  }
  // Only a context made through GLX (not EGL) draws into the window GLX copies to.
  using CurrentContext = void* (*)();
  using Extensions = const char* (*)(Display*, int);
  const auto current = reinterpret_cast<CurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
  const auto extensions = reinterpret_cast<Extensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  if (current == nullptr || current() == nullptr || extensions == nullptr) return {};
  Display* display = info.info.x11.display;
  const char* names = extensions(display, DefaultScreen(display));
  if (names == nullptr || std::strstr(names, "GLX_MESA_copy_sub_buffer") == nullptr) return {};
  SubBufferCopy found;
  found.m_copy = reinterpret_cast<Function>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  found.m_display = display;
  found.m_drawable = info.info.x11.window;
  return found;
}

void SubBufferCopy::copy(int x, int y, int width, int height) const {
  if (m_copy != nullptr) m_copy(m_display, m_drawable, x, y, width, height);
}

}  // namespace bh::platform
