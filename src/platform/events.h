#pragma once
// Input events as the program sees them. The kind of an event is the event number of the
// platform-event numbering the program was designed around (quit 0x100, key down 0x300,
// mouse motion 0x400, drop file 0x1000 and so on); events this translation does not know
// arrive as EVENT_UNKNOWN. Ids of 0 become absent values. Text is borrowed from the
// platform layer and stays valid only until the next call of poll_event.

#include <cstdint>
#include <optional>
#include <string_view>

#include "config/keys.h"

namespace bh::platform {

// Event kinds. The numbers are fixed: hotkey tests and recorded input depend on them.
inline constexpr std::uint32_t EVENT_QUIT = 0x100;
inline constexpr std::uint32_t EVENT_TERMINATING = 0x101;
inline constexpr std::uint32_t EVENT_LOW_MEMORY = 0x102;
inline constexpr std::uint32_t EVENT_WILL_ENTER_BACKGROUND = 0x103;
inline constexpr std::uint32_t EVENT_DID_ENTER_BACKGROUND = 0x104;
inline constexpr std::uint32_t EVENT_WILL_ENTER_FOREGROUND = 0x105;
inline constexpr std::uint32_t EVENT_DID_ENTER_FOREGROUND = 0x106;
inline constexpr std::uint32_t EVENT_LOCALE_CHANGED = 0x107;
inline constexpr std::uint32_t EVENT_WINDOW_SHOWN = 0x202;
inline constexpr std::uint32_t EVENT_WINDOW_HIDDEN = 0x203;
inline constexpr std::uint32_t EVENT_WINDOW_EXPOSED = 0x204;
inline constexpr std::uint32_t EVENT_WINDOW_MOVED = 0x205;
inline constexpr std::uint32_t EVENT_WINDOW_RESIZED = 0x206;
inline constexpr std::uint32_t EVENT_WINDOW_PIXEL_SIZE_CHANGED = 0x207;
inline constexpr std::uint32_t EVENT_WINDOW_MINIMIZED = 0x209;
inline constexpr std::uint32_t EVENT_WINDOW_MAXIMIZED = 0x20A;
inline constexpr std::uint32_t EVENT_WINDOW_RESTORED = 0x20B;
inline constexpr std::uint32_t EVENT_WINDOW_MOUSE_ENTER = 0x20C;
inline constexpr std::uint32_t EVENT_WINDOW_MOUSE_LEAVE = 0x20D;
inline constexpr std::uint32_t EVENT_WINDOW_FOCUS_GAINED = 0x20E;
inline constexpr std::uint32_t EVENT_WINDOW_FOCUS_LOST = 0x20F;
inline constexpr std::uint32_t EVENT_WINDOW_CLOSE_REQUESTED = 0x210;
inline constexpr std::uint32_t EVENT_WINDOW_HIT_TEST = 0x211;
inline constexpr std::uint32_t EVENT_WINDOW_ICCPROF_CHANGED = 0x212;
inline constexpr std::uint32_t EVENT_WINDOW_DISPLAY_CHANGED = 0x213;
inline constexpr std::uint32_t EVENT_KEY_DOWN = 0x300;
inline constexpr std::uint32_t EVENT_KEY_UP = 0x301;
inline constexpr std::uint32_t EVENT_TEXT_EDITING = 0x302;
inline constexpr std::uint32_t EVENT_TEXT_INPUT = 0x303;
inline constexpr std::uint32_t EVENT_KEYMAP_CHANGED = 0x304;
inline constexpr std::uint32_t EVENT_MOUSE_MOTION = 0x400;
inline constexpr std::uint32_t EVENT_MOUSE_BUTTON_DOWN = 0x401;
inline constexpr std::uint32_t EVENT_MOUSE_BUTTON_UP = 0x402;
inline constexpr std::uint32_t EVENT_MOUSE_WHEEL = 0x403;
inline constexpr std::uint32_t EVENT_CLIPBOARD_UPDATE = 0x900;
inline constexpr std::uint32_t EVENT_DROP_FILE = 0x1000;
inline constexpr std::uint32_t EVENT_DROP_TEXT = 0x1001;
inline constexpr std::uint32_t EVENT_DROP_BEGIN = 0x1002;
inline constexpr std::uint32_t EVENT_DROP_COMPLETE = 0x1003;
inline constexpr std::uint32_t EVENT_RENDER_TARGETS_RESET = 0x2000;
inline constexpr std::uint32_t EVENT_RENDER_DEVICE_RESET = 0x2001;
inline constexpr std::uint32_t EVENT_USER = 0x8000;  // user events are 0x8000 and above
inline constexpr std::uint32_t EVENT_UNKNOWN = 0x7FFFFFFE;

// Key-code and scancode numbers are those of the platform library (USB HID scancodes;
// printable characters as their code point, other keys as 0x40000000 | scancode), so
// they pass through unchanged. The 13 modifier flags are the program's own
// (config::KeyModifiers), whose bits are the library's modifier state bit for bit.

struct CommonEvent {
  std::uint64_t timestamp = 0;  // nanoseconds, platform clock
};

struct WindowEvent {
  std::uint64_t timestamp = 0;
  std::uint32_t window_id = 0;
  std::int32_t data1 = 0;  // for a resize: the new width
  std::int32_t data2 = 0;  // for a resize: the new height
};

struct KeyEvent {
  std::uint64_t timestamp = 0;
  std::optional<std::uint32_t> window_id;
  std::optional<std::uint32_t> keyboard_id;
  std::optional<std::uint32_t> scancode;  // physical key; absent when unknown
  std::optional<std::uint32_t> key;       // key code under the current layout; absent when unknown
  std::uint16_t raw = 0;
  config::KeyModifiers modifiers;  // the 13 flags at the moment of the event
  bool down = false;
  bool repeat = false;

  bool shift() const noexcept { return modifiers.shift(); }
  bool ctrl() const noexcept { return modifiers.ctrl(); }
  bool alt() const noexcept { return modifiers.alt(); }
  bool gui() const noexcept { return modifiers.gui(); }
};

struct TextEvent {
  std::uint64_t timestamp = 0;
  std::optional<std::uint32_t> window_id;
  std::string_view text;  // UTF-8; for editing events the composition
  std::int32_t start = 0;   // editing events: cursor within the composition
  std::int32_t length = 0;  // editing events: selection length
};

struct MouseMotionEvent {
  std::uint64_t timestamp = 0;
  std::optional<std::uint32_t> window_id;
  std::optional<std::uint32_t> mouse_id;
  bool left = false;
  bool middle = false;
  bool right = false;
  bool x1 = false;
  bool x2 = false;
  float x = 0;
  float y = 0;
  float xrel = 0;
  float yrel = 0;
};

struct MouseButtonEvent {
  std::uint64_t timestamp = 0;
  std::optional<std::uint32_t> window_id;
  std::optional<std::uint32_t> mouse_id;
  std::uint8_t button = 0;  // 1 left, 2 middle, 3 right, 4 and 5 the extra buttons
  bool down = false;
  std::uint8_t clicks = 0;  // 1 single, 2 double, ...
  float x = 0;
  float y = 0;
};

inline constexpr std::uint32_t WHEEL_NORMAL = 0;
inline constexpr std::uint32_t WHEEL_FLIPPED = 1;

struct MouseWheelEvent {
  std::uint64_t timestamp = 0;
  std::optional<std::uint32_t> window_id;
  std::optional<std::uint32_t> mouse_id;
  float x = 0;  // scroll amounts; positive y scrolls away from the user
  float y = 0;
  std::uint32_t direction = WHEEL_NORMAL;
  float mouse_x = 0;  // pointer position
  float mouse_y = 0;
  std::int32_t integer_x = 0;
  std::int32_t integer_y = 0;
};

struct DropEvent {
  std::uint64_t timestamp = 0;
  std::optional<std::uint32_t> window_id;
  float x = 0;
  float y = 0;
  std::optional<std::string_view> source;
  std::string_view data;  // the dropped file's full path, or the dropped text
};

struct InputEvent {
  union Payload {
    Payload() noexcept : common{} {}
    CommonEvent common;
    WindowEvent window;
    KeyEvent key;
    TextEvent text;
    MouseMotionEvent motion;
    MouseButtonEvent button;
    MouseWheelEvent wheel;
    DropEvent drop;
  } payload;
  std::uint32_t kind = EVENT_UNKNOWN;
};

// A motion, a press or release, or a wheel turn: the events the pointer's place routes.
constexpr bool is_pointer_event(const InputEvent& event) noexcept {
  return event.kind == EVENT_MOUSE_MOTION || event.kind == EVENT_MOUSE_BUTTON_DOWN ||
         event.kind == EVENT_MOUSE_BUTTON_UP || event.kind == EVENT_MOUSE_WHEEL;
}

// Takes the next pending event off the queue and translates it; false when none is left.
bool poll_event(InputEvent& event);

// Waits until an event is pending or `nanoseconds` have passed (rounded up to whole
// milliseconds), whichever comes first, without taking the event off the queue; true
// when one is pending. The display's own events and events pushed from other threads
// both end the wait.
bool wait_for_event(std::uint64_t nanoseconds);

// Sleeps `nanoseconds`, or less when a key press or typed text (or text being composed)
// comes; other input, a key's release among it, waits the time out and stays on the
// queue. True when a key ended the sleep or is on the queue at its end.
bool sleep_unless_key_press(std::uint64_t nanoseconds);

// Whether a key press or typed text (or text being composed) has come, the display's
// events read onto the queue first; nothing is taken off it.
bool key_press_waiting();

// Puts a quit request on the queue (the window's close button does the same).
void push_quit_event();

}  // namespace bh::platform
