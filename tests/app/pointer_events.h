#pragma once
// The pointer events the platform delivers, as the pointer tests inject them.

#include <cstdint>

#include "platform/events.h"

namespace bh::app::testing {

inline platform::InputEvent motion_event(float x, float y) {
  platform::InputEvent event;
  event.kind = platform::EVENT_MOUSE_MOTION;
  event.payload.motion = platform::MouseMotionEvent{};
  event.payload.motion.x = x;
  event.payload.motion.y = y;
  return event;
}

inline platform::InputEvent button_event(bool down, float x, float y, std::uint8_t clicks = 1,
                                         std::uint8_t which = 1) {
  platform::InputEvent event;
  event.kind = down ? platform::EVENT_MOUSE_BUTTON_DOWN : platform::EVENT_MOUSE_BUTTON_UP;
  event.payload.button = platform::MouseButtonEvent{};
  event.payload.button.button = which;
  event.payload.button.down = down;
  event.payload.button.clicks = clicks;
  event.payload.button.x = x;
  event.payload.button.y = y;
  return event;
}

// `amount` is the wheel's y: positive turns it away from the user.
inline platform::InputEvent wheel_event(float x, float y, float amount) {
  platform::InputEvent event;
  event.kind = platform::EVENT_MOUSE_WHEEL;
  event.payload.wheel = platform::MouseWheelEvent{};
  event.payload.wheel.y = amount;
  event.payload.wheel.mouse_x = x;
  event.payload.wheel.mouse_y = y;
  return event;
}

}  // namespace bh::app::testing
