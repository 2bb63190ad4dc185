#pragma once
// Key presses through the X display for the key benchmark: the XTest extension presses a
// key on the server the way a keyboard does, so a press reaches the program through the
// display server, its event queue and SDL's translation into key and text events, as a
// writer's does. Kept apart from the program's headers: Xlib's macros (Status, Bool)
// would clash with the program's names.

#include <memory>

namespace bh::bench {

class DisplayKeys {
 public:
  DisplayKeys();
  ~DisplayKeys();
  DisplayKeys(const DisplayKeys&) = delete;
  DisplayKeys& operator=(const DisplayKeys&) = delete;

  // Connects to the display of the SDL window `sdl_window` (an SDL_Window*) and gives the
  // window the keyboard focus. False without an X11 window or the XTest extension; call it
  // on the thread that made the window.
  bool open(void* sdl_window);
  // Presses and releases the key "1"; the server has both events when it returns. Any one
  // thread may press once `open` has returned.
  void press_one();

 private:
  struct Connection;
  std::unique_ptr<Connection> m_connection;
};

}  // namespace bh::bench
