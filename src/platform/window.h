#pragma once
// The program's one window. It is made for OpenGL drawing: create the GPU device for it
// with create_gpu_device (platform/gpu.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/result.h"
#include "platform/image.h"

namespace bh::platform {

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A rectangle of the desktop, in points.
struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The part of the primary display a window may use (without panels and docks);
// SdlError when the system cannot say.
Result<ScreenRect> usable_display_area();

// The frame a window manager draws around a window's content (title bar, edges), in
// points; all 0 where nothing decorates the window.
struct WindowBorders {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t bottom = 0;
  std::int32_t right = 0;
  friend bool operator==(const WindowBorders&, const WindowBorders&) = default;
};

// Where the content of a window of the requested size goes on a display with this usable
// area, framed by `borders`: a side whose content and frame do not fit shrinks until they
// do, and the framed window is centred in the area, so a size saved on a larger screen
// still opens whole and on screen, its title bar included.
ScreenRect fit_window(Size requested, const ScreenRect& area, const WindowBorders& borders = {}) noexcept;

class Window {
 public:
  // A resizable window with high pixel density, hidden from no one; SdlError on failure.
  // Without a position (the top-left corner, in points) the window is centred on the
  // primary display.
  static Result<std::unique_ptr<Window>> create(std::string_view title, std::int32_t width, std::int32_t height,
                                                std::optional<ScreenPoint> position = std::nullopt);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  std::uint32_t id() const noexcept;
  std::string title() const;
  Result<Size> size() const;        // in points
  Result<Size> pixel_size() const;  // in device pixels
  // Pixels per point; 1.0 where the system reports nothing better.
  float display_scale() const;
  Status set_size(std::int32_t width, std::int32_t height);
  // The window manager's frame, as far as it has told the window; 0 without one.
  WindowBorders borders() const;
  // Moves and sizes the content to `rect` (points) inside the frame `borders`.
  void place(const ScreenRect& rect, const WindowBorders& borders);
  // The window can be made no smaller than this, by the user or the window manager.
  void set_minimum_size(Size size);
  Status set_icon(const Image& image);

  // The platform window, for the platform layer's own use.
  void* native() const noexcept { return m_window; }

 private:
  explicit Window(void* window) noexcept : m_window(window) {}
  void* m_window;
};

}  // namespace bh::platform
