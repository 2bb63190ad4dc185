#include "display_keys.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

namespace bh::bench {

// The benchmark's own connection, used by the presses only. XTest comes from its library
// by name: the system has the library, not always its development files.
struct DisplayKeys::Connection {
  Display* display = nullptr;
  void* xtest = nullptr;
  int (*fake_key)(Display*, unsigned int, Bool, unsigned long) = nullptr;
  KeyCode one = 0;

  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
    if (xtest != nullptr) dlclose(xtest);
  }
};

DisplayKeys::DisplayKeys() = default;
DisplayKeys::~DisplayKeys() = default;

bool DisplayKeys::open(void* sdl_window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info) || info.subsystem != SDL_SYSWM_X11) return false;
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(nullptr);
  connection->xtest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (connection->display == nullptr || connection->xtest == nullptr) return false;
  connection->fake_key = reinterpret_cast<int (*)(Display*, unsigned int, Bool, unsigned long)>(
      dlsym(connection->xtest, "XTestFakeKeyEvent"));
  connection->one = XKeysymToKeycode(connection->display, XK_1);
  if (connection->fake_key == nullptr || connection->one == 0) return false;
  // Without a window manager nothing else gives the window the keys.
  XSetInputFocus(connection->display, info.info.x11.window, RevertToParent, CurrentTime);
  XSync(connection->display, False);
  m_connection = std::move(connection);
  return true;
}

void DisplayKeys::press_one() {
  if (!m_connection) return;
  m_connection->fake_key(m_connection->display, m_connection->one, True, CurrentTime);
  m_connection->fake_key(m_connection->display, m_connection->one, False, CurrentTime);
  XSync(m_connection->display, False);
}

}  // namespace bh::bench
