#include "platform/display_errors.h"

// Before the X headers, whose macros (Status, None, Success) clash with the program's names.
#include "platform/platform.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>

namespace bh::platform {

namespace {

// A display that refuses every frame's present would otherwise fill the log at 60 lines a
// second for as long as the program runs. Counted from the video's start.
constexpr std::uint32_t MAX_LOGGED_DISPLAY_ERRORS = 200;

std::atomic<std::uint32_t> g_display_errors{0};

// The thread that started the video, where the main loop runs. The save is set and
// cleared there, and only run there: a lost display met on another thread ends the
// program without it.
std::thread::id g_video_thread;
std::function<void()> g_display_lost;

// The core protocol's error names, by error code (1 to 17).
constexpr std::array<std::string_view, 18> CORE_ERROR_NAMES{
    "", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom", "BadCursor", "BadFont", "BadMatch",
    "BadDrawable", "BadAccess", "BadAlloc", "BadColor", "BadGC", "BadIDChoice", "BadName", "BadLength",
    "BadImplementation"};

int on_display_error(Display*, XErrorEvent* event) {
  const std::uint32_t count = g_display_errors.fetch_add(1, std::memory_order_relaxed) + 1;
  if (count > MAX_LOGGED_DISPLAY_ERRORS) return 0;
  const detail::DisplayError error{event->error_code, event->request_code, event->minor_code, event->resourceid,
                                   event->serial};
  log_platform_error(detail::describe_display_error(error));
  if (count == MAX_LOGGED_DISPLAY_ERRORS) {
    log_platform_error(fmt::format("{} X errors in this run; later ones are not logged", count));
  }
  return 0;
}

// Xlib ends the process when this handler returns, and nothing of the library may be
// called from here on, so the program ends here itself, after what can still be saved.
int on_display_lost(Display*) {
  log_platform_error("the connection to the X display was lost; the program ends");
  if (std::this_thread::get_id() == g_video_thread && g_display_lost) g_display_lost();
  _exit(1);
}

template <typename Function>
Function xlib_function(const char* name) {
  // Xlib is loaded with the windowing library but not linked here: its functions are
  // looked up among the loaded ones.
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

namespace detail {

std::string describe_display_error(const DisplayError& error) {
  const bool named = error.error_code > 0 && error.error_code < CORE_ERROR_NAMES.size();
  const std::string name = named ? std::string(CORE_ERROR_NAMES[error.error_code]) + " " : std::string();
  const std::string_view subject = error.error_code == BadValue ? "value" : "resource";
  return fmt::format("X error {}(code {}) in request {}.{} (serial {}, {} {:#x}); going on", name, error.error_code,
                     error.request_code, error.minor_code, error.serial, subject, error.resource);
}

void install_display_error_handlers() {
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
  g_video_thread = std::this_thread::get_id();
  g_display_errors.store(0, std::memory_order_relaxed);
  if (auto set = xlib_function<SetErrorHandler>("XSetErrorHandler")) (void)set(on_display_error);
  if (auto set = xlib_function<SetIOErrorHandler>("XSetIOErrorHandler")) (void)set(on_display_lost);
}

}  // namespace detail

void set_display_lost_handler(std::function<void()> save) { g_display_lost = std::move(save); }

}  // namespace bh::platform
