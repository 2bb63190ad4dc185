// The windowing library numbers its events in an older scheme (one window event with a
// sub-code, millisecond timestamps, integer mouse positions); this file turns each event
// into the program's numbering and records, so the rest of the program never sees the
// difference.

#include "platform/events.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl_events.h"

namespace bh::platform {

// The library's modifier state is taken over bit for bit.
static_assert(KMOD_LSHIFT == config::keymod::LSHIFT && KMOD_RSHIFT == config::keymod::RSHIFT);
static_assert(KMOD_LCTRL == config::keymod::LCTRL && KMOD_RCTRL == config::keymod::RCTRL);
static_assert(KMOD_LALT == config::keymod::LALT && KMOD_RALT == config::keymod::RALT);
static_assert(KMOD_LGUI == config::keymod::LGUI && KMOD_RGUI == config::keymod::RGUI);
static_assert(KMOD_NUM == config::keymod::NUM && KMOD_CAPS == config::keymod::CAPS);
static_assert(KMOD_MODE == config::keymod::MODE && KMOD_SCROLL == config::keymod::SCROLL);

namespace detail {
namespace {

std::uint64_t nanoseconds(Uint32 milliseconds) { return std::uint64_t(milliseconds) * 1'000'000u; }

std::optional<std::uint32_t> id_or_absent(std::uint32_t id) {
  if (id == 0) return std::nullopt;
  return id;
}

std::uint32_t window_event_kind(Uint8 sub_event) {
  switch (sub_event) {
    case SDL_WINDOWEVENT_SHOWN: return EVENT_WINDOW_SHOWN;
    case SDL_WINDOWEVENT_HIDDEN: return EVENT_WINDOW_HIDDEN;
    case SDL_WINDOWEVENT_EXPOSED: return EVENT_WINDOW_EXPOSED;
    case SDL_WINDOWEVENT_MOVED: return EVENT_WINDOW_MOVED;
    case SDL_WINDOWEVENT_RESIZED: return EVENT_WINDOW_RESIZED;
    case SDL_WINDOWEVENT_SIZE_CHANGED: return EVENT_WINDOW_PIXEL_SIZE_CHANGED;
    case SDL_WINDOWEVENT_MINIMIZED: return EVENT_WINDOW_MINIMIZED;
    case SDL_WINDOWEVENT_MAXIMIZED: return EVENT_WINDOW_MAXIMIZED;
    case SDL_WINDOWEVENT_RESTORED: return EVENT_WINDOW_RESTORED;
    case SDL_WINDOWEVENT_ENTER: return EVENT_WINDOW_MOUSE_ENTER;
    case SDL_WINDOWEVENT_LEAVE: return EVENT_WINDOW_MOUSE_LEAVE;
    case SDL_WINDOWEVENT_FOCUS_GAINED: return EVENT_WINDOW_FOCUS_GAINED;
    case SDL_WINDOWEVENT_FOCUS_LOST: return EVENT_WINDOW_FOCUS_LOST;
    case SDL_WINDOWEVENT_CLOSE: return EVENT_WINDOW_CLOSE_REQUESTED;
    case SDL_WINDOWEVENT_HIT_TEST: return EVENT_WINDOW_HIT_TEST;
    case SDL_WINDOWEVENT_ICCPROF_CHANGED: return EVENT_WINDOW_ICCPROF_CHANGED;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: return EVENT_WINDOW_DISPLAY_CHANGED;
    default: return EVENT_UNKNOWN;
  }
}

// Events that carry only a timestamp, under the same number in both schemes.
bool is_plain_event(Uint32 type) {
  switch (type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
    case SDL_APP_LOWMEMORY:
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
    case SDL_LOCALECHANGED:
    case SDL_KEYMAPCHANGED:
    case SDL_CLIPBOARDUPDATE:
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputEvent translate_event(const SDL_Event& event) {
  InputEvent out;
  out.kind = EVENT_UNKNOWN;
  out.payload.common.timestamp = nanoseconds(event.common.timestamp);
  const Uint32 type = event.type;

  if (is_plain_event(type) || (type >= SDL_USEREVENT && type < SDL_LASTEVENT)) {
    out.kind = type;
    return out;
  }

  switch (type) {
    case SDL_WINDOWEVENT: {
      out.kind = window_event_kind(event.window.event);
      WindowEvent& window = out.payload.window;
      window = WindowEvent{nanoseconds(event.window.timestamp), event.window.windowID, event.window.data1,
                           event.window.data2};
      if (out.kind == EVENT_WINDOW_PIXEL_SIZE_CHANGED) {
        // The library reports this size in points; the event promises pixels.
        if (SDL_Window* sdl_window = SDL_GetWindowFromID(event.window.windowID)) {
          SDL_GL_GetDrawableSize(sdl_window, &window.data1, &window.data2);
        }
      }
      return out;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      out.kind = type == SDL_KEYDOWN ? EVENT_KEY_DOWN : EVENT_KEY_UP;
      KeyEvent& key = out.payload.key;
      key = KeyEvent{};
      key.timestamp = nanoseconds(event.key.timestamp);
      key.window_id = id_or_absent(event.key.windowID);
      key.scancode = id_or_absent(static_cast<std::uint32_t>(event.key.keysym.scancode));
      key.key = id_or_absent(static_cast<std::uint32_t>(event.key.keysym.sym));
      key.modifiers = config::KeyModifiers::from_bits(event.key.keysym.mod);
      key.down = event.key.state == SDL_PRESSED;
      key.repeat = event.key.repeat != 0;
      return out;
    }
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING: {
      out.kind = type == SDL_TEXTINPUT ? EVENT_TEXT_INPUT : EVENT_TEXT_EDITING;
      TextEvent& text = out.payload.text;
      text = TextEvent{};
      if (type == SDL_TEXTINPUT) {
        text.timestamp = nanoseconds(event.text.timestamp);
        text.window_id = id_or_absent(event.text.windowID);
        text.text = std::string_view(event.text.text, strnlen(event.text.text, sizeof event.text.text));
      } else {
        text.timestamp = nanoseconds(event.edit.timestamp);
        text.window_id = id_or_absent(event.edit.windowID);
        text.text = std::string_view(event.edit.text, strnlen(event.edit.text, sizeof event.edit.text));
        text.start = event.edit.start;
        text.length = event.edit.length;
      }
      return out;
    }
    case SDL_MOUSEMOTION: {
      out.kind = EVENT_MOUSE_MOTION;
      MouseMotionEvent& motion = out.payload.motion;
      motion = MouseMotionEvent{};
      motion.timestamp = nanoseconds(event.motion.timestamp);
      motion.window_id = id_or_absent(event.motion.windowID);
      motion.mouse_id = id_or_absent(event.motion.which);
      const Uint32 state = event.motion.state;
      motion.left = state & SDL_BUTTON_LMASK;
      motion.middle = state & SDL_BUTTON_MMASK;
      motion.right = state & SDL_BUTTON_RMASK;
      motion.x1 = state & SDL_BUTTON_X1MASK;
      motion.x2 = state & SDL_BUTTON_X2MASK;
      motion.x = static_cast<float>(event.motion.x);
      motion.y = static_cast<float>(event.motion.y);
      motion.xrel = static_cast<float>(event.motion.xrel);
      motion.yrel = static_cast<float>(event.motion.yrel);
      return out;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      out.kind = type == SDL_MOUSEBUTTONDOWN ? EVENT_MOUSE_BUTTON_DOWN : EVENT_MOUSE_BUTTON_UP;
      MouseButtonEvent& button = out.payload.button;
      button = MouseButtonEvent{};
      button.timestamp = nanoseconds(event.button.timestamp);
      button.window_id = id_or_absent(event.button.windowID);
      button.mouse_id = id_or_absent(event.button.which);
      button.button = event.button.button;
      button.down = event.button.state == SDL_PRESSED;
      button.clicks = event.button.clicks;
      button.x = static_cast<float>(event.button.x);
      button.y = static_cast<float>(event.button.y);
      return out;
    }
    case SDL_MOUSEWHEEL: {
      out.kind = EVENT_MOUSE_WHEEL;
      MouseWheelEvent& wheel = out.payload.wheel;
      wheel = MouseWheelEvent{};
      wheel.timestamp = nanoseconds(event.wheel.timestamp);
      wheel.window_id = id_or_absent(event.wheel.windowID);
      wheel.mouse_id = id_or_absent(event.wheel.which);
      wheel.x = event.wheel.preciseX;
      wheel.y = event.wheel.preciseY;
      wheel.direction = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? WHEEL_FLIPPED : WHEEL_NORMAL;
      wheel.mouse_x = static_cast<float>(event.wheel.mouseX);
      wheel.mouse_y = static_cast<float>(event.wheel.mouseY);
      wheel.integer_x = event.wheel.x;
      wheel.integer_y = event.wheel.y;
      return out;
    }
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE: {
      out.kind = type == SDL_DROPFILE   ? EVENT_DROP_FILE
                 : type == SDL_DROPTEXT ? EVENT_DROP_TEXT
                 : type == SDL_DROPBEGIN ? EVENT_DROP_BEGIN
                                         : EVENT_DROP_COMPLETE;
      DropEvent& drop = out.payload.drop;
      drop = DropEvent{};
      drop.timestamp = nanoseconds(event.drop.timestamp);
      drop.window_id = id_or_absent(event.drop.windowID);
      if (event.drop.file != nullptr) drop.data = event.drop.file;
      return out;
    }
    default:
      return out;
  }
}

}  // namespace detail

namespace {
constinit std::atomic<bool> g_end_signalled{false};

void on_end_signal(int) { g_end_signalled.store(true, std::memory_order_relaxed); }
}  // namespace

void detail::install_end_signals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  }
}

namespace {
// The event whose text the last translation borrowed. Drop events own a string the
// library allocated; it is freed when the next event replaces this one.
SDL_Event g_current{};

void release_current() {
  if (g_current.type == SDL_DROPFILE || g_current.type == SDL_DROPTEXT) {
    SDL_free(g_current.drop.file);
    g_current.drop.file = nullptr;
  }
  g_current.type = SDL_FIRSTEVENT;
}
}  // namespace

bool poll_event(InputEvent& event) {
  release_current();
  if (g_end_signalled.exchange(false, std::memory_order_relaxed)) {
    event = InputEvent{};
    event.kind = EVENT_TERMINATING;
    return true;
  }
  if (SDL_PollEvent(&g_current) == 0) {
    g_current.type = SDL_FIRSTEVENT;
    return false;
  }
  event = detail::translate_event(g_current);
  return true;
}

bool wait_for_event(std::uint64_t nanoseconds) {
  if (g_end_signalled.load(std::memory_order_relaxed)) return true;
  // The library waits in whole milliseconds: rounded up, so a wait never ends early.
  const auto whole_ms = static_cast<int>(std::min<std::uint64_t>((nanoseconds + 999'999u) / 1'000'000u, 1'000'000u));
  const bool pending = SDL_WaitEventTimeout(nullptr, whole_ms) == 1;
  // The library's wait leaves a marker at the end of the queue as it stood before the
  // wait; the next poll would stop at it and leave the events that ended the wait for
  // the frame after. Without it the next poll reads the display and marks the queue's
  // end behind them.
  if (pending) SDL_FlushEvent(SDL_POLLSENTINEL);
  return pending || g_end_signalled.load(std::memory_order_relaxed);
}

namespace {
// How often a sleep with other input on the queue looks for a key behind it.
constexpr std::uint64_t KEY_LOOK_NS = 1'000'000;

bool key_press_queued() {
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN) > 0 ||
         SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_TEXTEDITING, SDL_TEXTINPUT) > 0;
}
}  // namespace

bool sleep_unless_key_press(std::uint64_t nanoseconds) {
  const std::uint64_t until = ticks_ns() + nanoseconds;
  for (std::uint64_t now = ticks_ns(); now < until; now = ticks_ns()) {
    const std::uint64_t left = until - now;
    // The wait counts in whole milliseconds, rounded up: the last part is slept exactly.
    if (left < 1'000'000) {
      delay_ns(left);
      break;
    }
    if (!wait_for_event(left - left % 1'000'000)) continue;
    if (key_press_queued()) return true;
    // Other input is on the queue, so the next wait would end at once: it is slept past.
    delay_ns(std::min(left, KEY_LOOK_NS));
  }
  return key_press_waiting();
}

bool key_press_waiting() {
  // What came since the last wait or poll is read onto the queue, as a wait reads it.
  (void)wait_for_event(0);
  return key_press_queued();
}

void push_quit_event() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  quit.quit.timestamp = SDL_GetTicks();
  SDL_PushEvent(&quit);
}

}  // namespace bh::platform
