/*
 * Turns elapsed milliseconds into eased values between two bounds, one timer per id. The timer_
 * functions find a timer and alter its state, speed or elapsed time; advance_timers then moves the
 * running ones through step_timer, and animation_value reads the result through value_of and ease
 * without changing anything. A new timer stands still until it is started, reversed or sought. The
 * code here only raises `changed` and `beyond_blink`, so clearing them is left to their reader.
 */
#include "editor/animation_timers.h"

#include <algorithm>
#include <cmath>

namespace bh::editor {

namespace {

// The blink curve's two fades, as the single-precision differences of their bounds.
constexpr float FADE_OUT_LENGTH = 0.5f - 0.4f;
constexpr float FADE_IN_LENGTH = 1.0f - 0.9f;

// Both fades use the smoothstep polynomial: f = 0.45 gives g of about 0.5 and a value of about
// 0.5. The curve is 1 at both f = 0 and f = 1, so a loop restarts without a jump.
float blink(float f) noexcept {
  if (f < 0.4f) return 1.0f;
  if (f < 0.5f) {
    float g = (f - 0.4f) / FADE_OUT_LENGTH;
    return 1.0f - (3.0f - 2.0f * g) * g * g;
  }
  if (f < 0.9f) return 0.0f;
  float g = (f - 0.9f) / FADE_IN_LENGTH;
  return (3.0f - 2.0f * g) * g * g;
}

}  // namespace

float ease(EasingKind easing, float f) noexcept {
  if (!(f <= 1.0f)) f = f > 1.0f ? 1.0f : 0.0f;  // NaN reads as the start
  if (f < 0.0f) f = 0.0f;
  switch (easing) {
    case EasingKind::linear: return f;
    case EasingKind::ease_in_quad: return f * f;
    case EasingKind::ease_out_quad: return 1.0f - (1.0f - f) * (1.0f - f);
    case EasingKind::ease_in_out_quad: {
      if (f < 0.5f) return 2.0f * f * f;
      // The halves meet at f = 0.5, where g is 1 and both formulas give 0.5.
      float g = 2.0f - 2.0f * f;
      return 1.0f - g * g / 2.0f;
    }
    case EasingKind::blink: return blink(f);
  }
  return f;
}

// The pointer goes into the vector, so don't hold it across timer_create or timer_remove.
AnimationTimer* AnimationTimers::find(std::uint32_t id) noexcept {
  for (AnimationTimer& timer : timers) {
    if (timer.id == id) return &timer;
  }
  return nullptr;
}

const AnimationTimer* AnimationTimers::find(std::uint32_t id) const noexcept {
  return const_cast<AnimationTimers*>(this)->find(id);
}

Result<std::uint32_t> timer_create(AnimationTimers& timers, float duration_ms, EasingKind easing) {
  AnimationTimer timer;
  timer.id = timers.next_id++;
  timer.duration_ms = duration_ms;
  timer.easing = easing;
  timers.timers.push_back(timer);
  timers.changed = true;
  timers.beyond_blink = true;
  return timer.id;
}

void timer_start(AnimationTimers& timers, std::uint32_t id) {
  AnimationTimer* timer = timers.find(id);
  if (timer == nullptr) return;
  // Elapsed time and speed are kept, so this resumes from where the timer stands.
  timer->state = TimerState::running;
  timers.changed = true;
  timers.beyond_blink = true;
}

void timer_reverse(AnimationTimers& timers, std::uint32_t id) {
  AnimationTimer* timer = timers.find(id);
  if (timer == nullptr) return;
  // Elapsed time is kept, so the value doesn't jump: a 150 ms slide reversed at 60 ms takes 60 ms
  // to return.
  timer->speed = -timer->speed;
  timer->state = TimerState::running;
  timers.changed = true;
  timers.beyond_blink = true;
}

void timer_seek(AnimationTimers& timers, std::uint32_t id, float value) {
  AnimationTimer* timer = timers.find(id);
  if (timer == nullptr) return;
  timers.changed = true;
  timers.beyond_blink = true;
  // Inverts only the straight line from `from` to `to`, not the easing: 0.5 on a 0 to 1 timer of
  // 150 ms gives 75 ms, which ease_in_quad reads as 0.25.
  float span = timer->to - timer->from;
  // A timer whose two ends are equal has every value at its start.
  float elapsed = span != 0.0f ? (value - timer->from) / span * timer->duration_ms : 0.0f;
  // A NaN kept here would fail both end tests in step_timer, and the timer would never finish.
  timer->elapsed_ms = std::isfinite(elapsed) ? elapsed : 0.0f;
  timer->speed = 1.0f;
  timer->state = TimerState::running;
}

void timer_remove_finished(AnimationTimers& timers, std::uint32_t id) {
  const AnimationTimer* timer = timers.find(id);
  if (timer != nullptr && timer->state == TimerState::finished) timer_remove(timers, id);
}

void timer_remove(AnimationTimers& timers, std::uint32_t id) {
  for (std::size_t i = 0; i < timers.timers.size(); ++i) {
    if (timers.timers[i].id != id) continue;
    timers.timers[i] = timers.timers.back();
    timers.timers.pop_back();
    timers.changed = true;
    timers.beyond_blink = true;
    return;
  }
}

namespace {

float value_of(const AnimationTimer& timer) noexcept {
  // Avoids dividing by zero; a timer without length is already at its end.
  if (timer.duration_ms <= 0.0f) return timer.to;
  float fraction = timer.elapsed_ms / timer.duration_ms;
  return timer.from + (timer.to - timer.from) * ease(timer.easing, fraction);
}

}  // namespace

std::optional<float> animation_value(const AnimationTimers& timers, std::uint32_t id) {
  const AnimationTimer* timer = timers.find(id);
  if (timer == nullptr) return std::nullopt;
  return value_of(*timer);
}

namespace {

// Moves one running timer by `dt` milliseconds of its own direction.
void step_timer(AnimationTimer& timer, float dt) noexcept {
  timer.elapsed_ms += dt * timer.speed;
  if (timer.elapsed_ms >= timer.duration_ms) {
    if (timer.ping_pong) {
      timer.elapsed_ms = timer.duration_ms;
      timer.speed = -1.0f;
    } else if (!timer.loop) {
      timer.elapsed_ms = timer.duration_ms;
      timer.state = TimerState::finished;
    } else {
      // The overshoot is dropped: 990 ms plus a 16 ms tick restarts a 1,000 ms loop at 0, not 6.
      timer.elapsed_ms = 0.0f;
    }
  } else if (timer.elapsed_ms <= 0.0f) {
    timer.elapsed_ms = 0.0f;
    // Only a timer running back has reached its start; a forward timer that did not
    // move (two ticks in the same millisecond, or the clock stepping back) keeps going.
    if (timer.speed >= 0.0f) return;
    if (timer.ping_pong) {
      timer.speed = 1.0f;
    } else {
      timer.state = TimerState::finished;
    }
  }
}

}  // namespace

void advance_timers(AnimationTimers& timers, std::int64_t now_ms) {
  if (timers.previous_tick_ms) {
    // Subtracting as integers first keeps the milliseconds that a large clock value would lose as
    // a float.
    const float dt = static_cast<float>(now_ms - *timers.previous_tick_ms);
    for (AnimationTimer& timer : timers.timers) {
      if (timer.state != TimerState::running) continue;
      const float before = value_of(timer);
      step_timer(timer, dt);
      if (!timer.on_screen) continue;
      // A blink holding at 1 or 0 asks for no frame, but a timer that has just finished still
      // counts as a change.
      if (value_of(timer) == before && timer.state == TimerState::running) continue;
      timers.changed = true;
      if (timer.easing != EasingKind::blink || !timer.loop || timer.state != TimerState::running) {
        timers.beyond_blink = true;
      }
    }
  }
  // Recorded even when nothing is running, so a timer started later isn't moved by the whole idle
  // time.
  timers.previous_tick_ms = now_ms;
}

Result<std::uint32_t> create_caret_blink_timer(AnimationTimers& timers) {
  BH_TRY_ASSIGN(std::uint32_t id, timer_create(timers, CARET_BLINK_MS, EasingKind::blink));
  timers.find(id)->loop = true;
  timer_start(timers, id);
  return id;
}

void restart_caret_blink(AnimationTimers& timers, std::optional<std::uint32_t> caret_timer) {
  // The 0 picks the start of the period, not a hidden caret: elapsed time becomes 0, where the
  // blink curve is 1.
  if (caret_timer) timer_seek(timers, *caret_timer, 0.0f);
}

}  // namespace bh::editor
