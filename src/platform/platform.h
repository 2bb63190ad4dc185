#pragma once
// The platform layer: the one place that talks to the windowing library (SDL2) and to
// OpenGL. Everything the rest of the program needs from the system's desktop (windows,
// input events, fonts, images, cursors, clipboard, URLs, the folder dialog and the GPU)
// is offered through these headers, which name no platform type, so no other library
// needs the platform's headers to build.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/result.h"

namespace bh::platform {

// When the GL driver is loaded: by the first GL window, or on a worker started while the
// display is being reached, so the window finds it in memory. While the worker loads, any
// other library load waits for it, and so may a new thread.
enum class GlDriverLoad : std::uint8_t { with_first_window, ahead_on_worker };

// Starts the video subsystem (SdlError when the display cannot be reached, with the reason
// in last_error()) and ends it. Without a display the program does not start, unless
// SDL_VIDEODRIVER names the library's offscreen driver. It also makes SIGINT, SIGTERM,
// SIGHUP and SIGQUIT arrive as terminating events, so each ends the program through its
// clean shutdown without a question.
Status video_init(GlDriverLoad gl_driver = GlDriverLoad::with_first_window);
void video_quit();
// The name of the video driver in use ("x11", "wayland", "offscreen"), for the log.
std::string video_driver();

// On an X display a request the display refuses (a present, say) is logged and the
// program goes on. A lost connection to the display ends the program with exit code 1,
// since the windowing library cannot go on without it; before that, `save` runs when the
// loss is met on the thread that started the video (where the main loop runs), so it may
// write what that thread owns. It must not reach the display. An empty function saves
// nothing.
void set_display_lost_handler(std::function<void()> save);

// The platform library's error text for the last failed call ("" when there is none).
std::string last_error();

// The platform library's own log (stderr): errors in its error category, informational
// lines in its application category. Errors also go to the program's log at level error
// (scope app), so a failure is explained wherever the user looks.
void log_platform_error(std::string_view message);  // "Unknown" when message is empty
void log_platform_info(std::string_view message);

// Monotonic nanoseconds since an arbitrary start, and a sleep of at least `nanoseconds`.
std::uint64_t ticks_ns();
void delay_ns(std::uint64_t nanoseconds);

// Clipboard text: empty when the clipboard holds no text.
Result<std::string> clipboard_text();
Status set_clipboard_text(std::string_view text);

// Opens an address in the user's browser (SdlError when that cannot be started).
Status open_url(std::string_view url);

// The keyboard's modifier state now, in the bits of config::keymod. Events
// pushed by tests do not change it; read an event's own flags where there is an event.
std::uint16_t keyboard_modifiers();
// Makes the state above hold `modifiers` until the next key changes it: scripted input
// holds a modifier down this way for the clicks that read it.
void set_keyboard_modifiers(std::uint16_t modifiers);

// Text input (text-input events and the input method) for the program's windows.
Status start_text_input();
Status stop_text_input();

// The twelve system pointer shapes, numbered as the event handler stores them.
enum class SystemCursor : std::uint8_t {
  default_arrow = 0,
  text = 1,
  wait = 2,
  crosshair = 3,
  progress = 4,
  nwse_resize = 5,
  nesw_resize = 6,
  ew_resize = 7,
  ns_resize = 8,
  move = 9,
  not_allowed = 10,
  pointer = 11,
};
inline constexpr int SYSTEM_CURSOR_COUNT = 12;

// A created pointer cursor; destroy it with destroy_cursor.
struct Cursor {
  void* handle = nullptr;
  explicit operator bool() const noexcept { return handle != nullptr; }
};
Result<Cursor> create_system_cursor(SystemCursor shape);
void destroy_cursor(Cursor cursor);
// Makes `cursor` the mouse cursor; an empty cursor restores the default arrow. Nothing
// happens while the video subsystem is not running.
void set_cursor(Cursor cursor);

}  // namespace bh::platform
