#pragma once
// The display's copy of part of a window's back buffer into the window
// (GLX_MESA_copy_sub_buffer), which lets a frame that redrew a few pixels present only
// those. Private to the platform layer; kept apart from the GL device because the X
// headers it needs define names that clash with the program's own.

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

}  // namespace bh::platform
