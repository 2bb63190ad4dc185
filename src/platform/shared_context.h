#pragma once
// A GL context made on a worker thread that shares its objects with the window's, so that
// making it costs the worker the tens of milliseconds a software rasteriser takes to set
// up a context, not the thread that draws. The library makes a context only to share with
// the one current on the calling thread, which a worker does not have; GLX names the
// context to share with, so where the window's context is GLX's the worker asks GLX for
// one like it. Private to the platform layer; kept apart from the GL device because the
// X headers it needs define names that clash with the program's own.

namespace bh::platform {

class SharedContextMaker {
 public:
  // The maker for contexts like `context`, the window's, current on the calling thread;
  // empty where the window is not on X11, the context was not made through GLX, or the
  // display cannot make a context of a given version and profile.
  static SharedContextMaker find(void* sdl_window, void* context);

  explicit operator bool() const noexcept { return m_create != nullptr; }
  // A new OpenGL 3.3 core context of the window's pixel format sharing the window
  // context's objects, current nowhere; null when it cannot be made (or while worker
  // contexts are refused for a test). Any thread; the library's own calls make it current
  // and delete it.
  void* make() const;

 private:
  using Function = void (*)();
  Function m_create = nullptr;  // glXCreateContextAttribsARB
  void* m_display = nullptr;
  void* m_config = nullptr;
  void* m_share = nullptr;
};

}  // namespace bh::platform
