#pragma once
// The display's copy of part of a window's back buffer into the window
// (GLX_MESA_copy_sub_buffer), which lets a frame that redrew a few pixels present only
// those, and the window's size as the display has it, which the back buffer is sized by.
// Private to the platform layer; kept apart from the GL device because the X headers it
// needs define names that clash with the program's own.

#include <optional>

namespace bh::platform {

class SubBufferCopy {
 public:
  // The copy for the window's current GL context; empty where the display has none (not
  // X11, a context made through EGL, or a driver without the extension).
  static SubBufferCopy find(void* sdl_window);

  explicit operator bool() const noexcept { return m_copy != nullptr; }
  // Copies the rectangle (x, y from the bottom left, in pixels) of the back buffer into
  // the window.
  void copy(int x, int y, int width, int height) const;

 private:
  using Function = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);
  Function m_copy = nullptr;
  void* m_display = nullptr;
  unsigned long m_drawable = 0;
};

struct DisplayWindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const DisplayWindowSize&, const DisplayWindowSize&) = default;
};

// The window's size as the X display has it at this moment, asked of the display (a round
// trip). The windowing library's own size follows the display's only once the event of
// it has been read, so the two differ while a resize is on its way. Nothing where the
// window is not on an X display or the display cannot say.
std::optional<DisplayWindowSize> display_window_size(void* sdl_window);

}  // namespace bh::platform
