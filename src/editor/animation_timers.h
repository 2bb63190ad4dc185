#pragma once
// Eased, time-driven values: the caret blink (one looping 1,000 ms timer on the blink
// curve) and the 150 ms slides and fades of the interface. The tick advances every
// running timer by the wall-clock time since the previous tick; drawing code reads the
// current value by the timer's id. One `AnimationTimers` serves the whole program; the
// application owns it. Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "io/result.h"

namespace bh::editor {

enum class EasingKind : std::uint8_t {
  linear = 0,
  ease_in_quad = 1,
  ease_out_quad = 2,
  ease_in_out_quad = 3,
  blink = 4,  // shown for 40 %, fading out for 10 %, hidden for 40 %, fading in for 10 %
};

enum class TimerState : std::uint8_t { idle = 0, running = 1, finished = 2 };

struct AnimationTimer {
  std::uint32_t id = 0;
  float from = 0.0f;
  float to = 1.0f;
  float duration_ms = 0.0f;
  float elapsed_ms = 0.0f;  // 0 ..= duration_ms
  float speed = 1.0f;       // -1 while a ping-pong timer runs back
  EasingKind easing = EasingKind::linear;
  TimerState state = TimerState::idle;
  bool ping_pong = false;  // at either end reverse instead of stopping
  bool loop = false;       // at the end start again from 0
  // Whether what the timer drives is on the screen. A timer that moves while it is not
  // asks for no frame: the caret blinks on, but an idle welcome screen draws nothing.
  bool on_screen = true;
};

// The eased value of a linear fraction (clamped to 0..1 first).
float ease(EasingKind easing, float fraction) noexcept;

struct AnimationTimers {
  std::vector<AnimationTimer> timers;  // creation order until a removal moves the last one
  std::uint32_t next_id = 0;
  std::optional<std::int64_t> previous_tick_ms;
  // Set whenever a timer's value may have changed (a tick that moved one on the screen, a
  // start, a seek); the main loop takes it to know that a frame would look different. The
  // caret's blink holds still for most of its period, so an idle window draws nothing then.
  bool changed = true;
  // Set with `changed` unless all that moved was a blink timer's value on its loop (no
  // start, seek or removal, no other timer): a frame that only a blink changed can repeat
  // the last one with the blinking quads alone drawn again.
  bool beyond_blink = true;

  // The first timer with this id, or null. Callers set `loop` or `ping_pong` through it.
  AnimationTimer* find(std::uint32_t id) noexcept;
  const AnimationTimer* find(std::uint32_t id) const noexcept;
};

// A new idle timer from 0 to 1; its id.
Result<std::uint32_t> timer_create(AnimationTimers& timers, float duration_ms, EasingKind easing);
void timer_start(AnimationTimers& timers, std::uint32_t id);
// Runs the timer the other way (a slide toggled again half-way).
void timer_reverse(AnimationTimers& timers, std::uint32_t id);
// Jumps to where the value is `value` and runs forwards from there.
void timer_seek(AnimationTimers& timers, std::uint32_t id, float value);
// Removes a finished timer; a timer that has not finished stays.
void timer_remove_finished(AnimationTimers& timers, std::uint32_t id);
// Removes the timer wherever it stands (the last timer takes its place).
void timer_remove(AnimationTimers& timers, std::uint32_t id);
// The current value, or none when no timer has this id.
std::optional<float> animation_value(const AnimationTimers& timers, std::uint32_t id);
// The per-tick step: moves every running timer by the time since the previous tick.
void advance_timers(AnimationTimers& timers, std::int64_t now_ms);

inline constexpr float CARET_BLINK_MS = 1000.0f;
// The caret's timer, made once at start-up: 1,000 ms on the blink curve, looping, running.
Result<std::uint32_t> create_caret_blink_timer(AnimationTimers& timers);
// Shows the caret again and restarts its blink: after every caret placement and typed text.
void restart_caret_blink(AnimationTimers& timers, std::optional<std::uint32_t> caret_timer);

}  // namespace bh::editor
