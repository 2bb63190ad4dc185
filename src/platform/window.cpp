/*
 * Creates the program's SDL window with a pixel format fit for OpenGL 3.3 core, and reads or
 * changes its size, place and icon. Sizes come in two units: window points, and drawable pixels,
 * which display_scale() relates. To place a window on the desktop, usable_display_area() and
 * borders() supply the input of fit_window(), whose content rectangle place() then applies. Calls
 * that can fail return SdlError, with the reason left in SDL's error text.
 */
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <string>

namespace bh::platform {

namespace {
SDL_Window* sdl(void* window) { return static_cast<SDL_Window*>(window); }
}  // namespace

Result<ScreenRect> usable_display_area() {
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0) return fail(Error::SdlError);
  return ScreenRect{area.x, area.y, area.w, area.h};
}

// Centres the window with its frame in the area and returns the rectangle of the content alone.
// With an area of 1920x1080 at 0,0, borders of 2 left, 2 right, 30 top and 2 bottom, and a request
// of 3000x600, the frame takes 4x32, the width is cut to 1916, and the result is 1916x600 at x =
// 2, y = 30 + (1080 - 32 - 600) / 2 = 254. Negative borders count as 0, and each side stays at
// least 1 even where the frame fills the area.
ScreenRect fit_window(Size requested, const ScreenRect& area, const WindowBorders& borders) noexcept {
  const std::int32_t frame_width = std::max(0, borders.left) + std::max(0, borders.right);
  const std::int32_t frame_height = std::max(0, borders.top) + std::max(0, borders.bottom);
  const std::int32_t width = std::clamp(requested.width, 1, std::max(area.width - frame_width, 1));
  const std::int32_t height = std::clamp(requested.height, 1, std::max(area.height - frame_height, 1));
  return {area.x + std::max(0, borders.left) + (area.width - frame_width - width) / 2,
          area.y + std::max(0, borders.top) + (area.height - frame_height - height) / 2, width, height};
}

Result<std::unique_ptr<Window>> Window::create(std::string_view title, std::int32_t width, std::int32_t height,
                                               std::optional<ScreenPoint> position) {
  // The pixel format is fixed when the window is made, before any GL context exists.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // Zero has to be asked for: left alone, SDL requests a 16-bit depth buffer.
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

  // A string_view need not end in a null character, which SDL's C interface relies on.
  const std::string text(title);
  const int x = position ? position->x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
  const int y = position ? position->y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
  SDL_Window* window = SDL_CreateWindow(text.c_str(), x, y, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) return fail(Error::SdlError);
  // The Window owns the SDL handle from here on, and its destructor destroys it.
  return std::unique_ptr<Window>(new Window(window));
}

Window::~Window() { SDL_DestroyWindow(sdl(m_window)); }

std::uint32_t Window::id() const noexcept { return SDL_GetWindowID(sdl(m_window)); }

std::string Window::title() const { return SDL_GetWindowTitle(sdl(m_window)); }

Result<Size> Window::size() const {
  Size size;
  SDL_GetWindowSize(sdl(m_window), &size.width, &size.height);
  // The SDL call returns no status, so an unusable size is the sign of failure, and the error text
  // is set here for the caller to read.
  if (size.width <= 0 || size.height <= 0) {
    SDL_SetError("window has no size");
    return fail(Error::SdlError);
  }
  return size;
}

// Differs from size() on a scaled display: a window 800 points wide at scale 2 has 1600 pixels.
Result<Size> Window::pixel_size() const {
  Size size;
  SDL_GL_GetDrawableSize(sdl(m_window), &size.width, &size.height);
  if (size.width <= 0 || size.height <= 0) {
    SDL_SetError("window has no drawable size");
    return fail(Error::SdlError);
  }
  return size;
}

float Window::display_scale() const {
  // Pixels per point, as the drawable reports it; X11 has no separate content scale.
  int points = 0, pixels = 0, height = 0;
  // Only the widths matter; height just receives the values the calls also write. 1600 pixels over
  // 800 points gives 2.0, and a width of 0 falls back to 1.
  SDL_GetWindowSize(sdl(m_window), &points, &height);
  SDL_GL_GetDrawableSize(sdl(m_window), &pixels, &height);
  if (points <= 0 || pixels <= 0) return 1.0f;
  return static_cast<float>(pixels) / static_cast<float>(points);
}

Status Window::set_size(std::int32_t width, std::int32_t height) {
  SDL_SetWindowSize(sdl(m_window), width, height);
  return {};
}

WindowBorders Window::borders() const {
  WindowBorders borders;
  // SDL's order is top, left, bottom, right. On failure a fresh value is returned, not what the
  // call may have written.
  if (SDL_GetWindowBordersSize(sdl(m_window), &borders.top, &borders.left, &borders.bottom, &borders.right) != 0) {
    return {};
  }
  return borders;
}

// Takes the content rectangle as fit_window() returns it. Content at 2,254 with borders of 2 left
// and 30 top moves the window to 0,224.
void Window::place(const ScreenRect& rect, const WindowBorders& borders) {
  SDL_SetWindowSize(sdl(m_window), rect.width, rect.height);
  // The window's gravity is its top-left corner: a window manager puts the corner of its
  // frame where the window is moved, so the content goes there past the frame's edges.
  SDL_SetWindowPosition(sdl(m_window), rect.x - std::max(0, borders.left), rect.y - std::max(0, borders.top));
}

void Window::set_minimum_size(Size size) { SDL_SetWindowMinimumSize(sdl(m_window), size.width, size.height); }

Status Window::set_icon(const Image& image) {
  // Widening to size_t first keeps the product from wrapping at 32 bits. A 32x32 icon needs
  // exactly 4096 bytes.
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t(image.width) * image.height * 4) {
    SDL_SetError("window icon has no pixels");
    return fail(Error::SdlError);
  }
  // The surface borrows the image's pixels without copying them, so the image must outlive it; the
  // cast is only for SDL's non-const parameter. RGBA32 means R, G, B, A in byte order on any
  // machine, as Image stores them.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(image.rgba.data()), static_cast<int>(image.width), static_cast<int>(image.height), 32,
      static_cast<int>(image.width * 4), SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return fail(Error::SdlError);
  // SDL keeps its own copy of the icon, so the surface can be freed straight away.
  SDL_SetWindowIcon(sdl(m_window), surface);
  SDL_FreeSurface(surface);
  return {};
}

}  // namespace bh::platform
