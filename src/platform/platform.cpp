#include "platform/platform.h"

#include <SDL.h>

#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>

#include "io/log.h"
#include "platform/display_errors.h"
#include "platform/gl_driver_preload.h"
#include "platform/sdl_events.h"

namespace bh::platform {

namespace {

// The library's two drivers that draw into memory instead of onto a display. It falls
// back to them by itself when no display can be reached; a program nobody can see is of
// use only when the user asked for one.
bool is_offscreen_driver(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

// Whether SDL_VIDEODRIVER (a comma-separated list) names this driver.
bool driver_was_asked_for(std::string_view driver) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  std::string_view list = asked != nullptr ? asked : "";
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == driver) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The GPU device may make GL calls that reach the display from a worker (see
// gl_device.cpp), so Xlib must lock its connection: that takes XInitThreads before any
// other Xlib call. Newer Xlib does it when it is loaded; the library links Xlib itself,
// so the function is found among the loaded ones, and calling it again changes nothing.
void make_xlib_thread_safe() {
  using InitThreads = int (*)();
  if (auto init = reinterpret_cast<InitThreads>(dlsym(RTLD_DEFAULT, "XInitThreads"))) (void)init();
}

}  // namespace

Status video_init(GlDriverLoad gl_driver) {
  make_xlib_thread_safe();
  // A click that focuses the window should also act, as users expect of an editor.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The stop signals are ours (install_end_signals): the library would make them quit
  // events, which ask about unsaved tabs.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Before the display is reached, which can take a while: a stop signal from then on
  // ends the program cleanly.
  detail::install_end_signals();
  // The events part first: it opens the desktop bus library, which would wait for the
  // driver's load. Reaching the display loads no library, so the two overlap.
  if (SDL_Init(SDL_INIT_EVENTS) != 0) return fail(Error::SdlError);
  if (gl_driver == GlDriverLoad::ahead_on_worker) detail::start_gl_driver_preload();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    return fail(Error::SdlError);
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && is_offscreen_driver(driver) && !driver_was_asked_for(driver)) {
    SDL_Quit();
    SDL_SetError("no display found: set DISPLAY (or WAYLAND_DISPLAY) to a running display, or run under a virtual "
                 "one (xvfb-run); SDL_VIDEODRIVER=offscreen draws without one");
    return fail(Error::SdlError);
  }
  // The library put its own handler in when it reached the display, which ends the process
  // on the first refused request.
  if (driver != nullptr && std::string_view(driver) == "x11") detail::install_display_error_handlers();
  return {};
}

std::string video_driver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr ? driver : "";
}

void video_quit() {
  detail::finish_gl_driver_preload();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

std::string last_error() { return SDL_GetError(); }

void log_platform_error(std::string_view message) {
  const std::string text = message.empty() ? std::string("Unknown") : std::string(message);
  // The library filters its error category below critical by default (and resets it when
  // it quits), which would silence every error text it and we report.
  SDL_LogSetPriority(SDL_LOG_CATEGORY_ERROR, SDL_LOG_PRIORITY_ERROR);
  SDL_LogError(SDL_LOG_CATEGORY_ERROR, "%s", text.c_str());
  io::log_error(io::LogScope::app, "platform: {}", text);
}

void log_platform_info(std::string_view message) {
  const std::string text(message);
  SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "%s", text.c_str());
}

std::uint64_t ticks_ns() {
  const std::uint64_t counter = SDL_GetPerformanceCounter();
  const std::uint64_t frequency = SDL_GetPerformanceFrequency();
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(counter) * 1'000'000'000u / frequency);
}

void delay_ns(std::uint64_t nanoseconds) {
  timespec remaining{static_cast<time_t>(nanoseconds / 1'000'000'000u), static_cast<long>(nanoseconds % 1'000'000'000u)};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

Result<std::string> clipboard_text() {
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return fail(Error::SdlError);
  std::string copy(text);
  SDL_free(text);
  return copy;
}

Status set_clipboard_text(std::string_view text) {
  const std::string copy(text);
  if (SDL_SetClipboardText(copy.c_str()) != 0) return fail(Error::SdlError);
  return {};
}

Status open_url(std::string_view url) {
  const std::string copy(url);
  if (SDL_OpenURL(copy.c_str()) != 0) return fail(Error::SdlError);
  return {};
}

std::uint16_t keyboard_modifiers() { return static_cast<std::uint16_t>(SDL_GetModState()); }

void set_keyboard_modifiers(std::uint16_t modifiers) { SDL_SetModState(static_cast<SDL_Keymod>(modifiers)); }

Status start_text_input() {
  SDL_StartTextInput();
  return {};
}

Status stop_text_input() {
  SDL_StopTextInput();
  return {};
}

Result<Cursor> create_system_cursor(SystemCursor shape) {
  // Our numbering is the library's own order of system cursors.
  static_assert(SDL_NUM_SYSTEM_CURSORS == SYSTEM_CURSOR_COUNT);
  static_assert(SDL_SYSTEM_CURSOR_HAND == static_cast<int>(SystemCursor::pointer));
  static_assert(SDL_SYSTEM_CURSOR_IBEAM == static_cast<int>(SystemCursor::text));
  SDL_Cursor* cursor = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(shape));
  if (cursor == nullptr) return fail(Error::SdlError);
  return Cursor{cursor};
}

void destroy_cursor(Cursor cursor) {
  if (cursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor.handle));
}

void set_cursor(Cursor cursor) {
  // Without the video subsystem there is no pointer to shape, and the library would reach
  // into a display it has already closed.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_SetCursor(cursor ? static_cast<SDL_Cursor*>(cursor.handle) : SDL_GetDefaultCursor());
}

}  // namespace bh::platform
