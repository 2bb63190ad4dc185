/*
 * Checks the easing curves and the timers that run on them. A timer is created, started, then
 * moved by advance_timers, which takes an absolute time in milliseconds and applies the difference
 * from the previous tick. Its value is read back through animation_value. The tests pass their own
 * times, so nothing depends on a real clock.
 */
#include <gtest/gtest.h>

#include "editor/animation_timers.h"

namespace bh::editor {
namespace animation_timers_test {

// Fractions outside 0 to 1 are clamped, as the linear cases at 1.5 and -2 show. Ease-in-out at
// 0.25 gives 2 * 0.25 * 0.25 = 0.125. Blink holds 1 through 0.39, is halfway down at 0.45, holds 0
// from 0.5 through 0.89, and is back at 1 by the end.
TEST(Easing, Curves) {
  struct Case {
    EasingKind easing;
    float fraction;
    float value;
  };
  const Case cases[] = {
      {EasingKind::linear, 0.25f, 0.25f},      {EasingKind::linear, 1.5f, 1.0f},
      {EasingKind::linear, -2.0f, 0.0f},       {EasingKind::ease_in_quad, 0.5f, 0.25f},
      {EasingKind::ease_out_quad, 0.5f, 0.75f}, {EasingKind::ease_in_out_quad, 0.25f, 0.125f},
      {EasingKind::ease_in_out_quad, 0.5f, 0.5f}, {EasingKind::ease_in_out_quad, 1.0f, 1.0f},
      {EasingKind::blink, 0.0f, 1.0f},          {EasingKind::blink, 0.39f, 1.0f},
      {EasingKind::blink, 0.45f, 0.5f},         {EasingKind::blink, 0.5f, 0.0f},
      {EasingKind::blink, 0.89f, 0.0f},         {EasingKind::blink, 0.95f, 0.5f},
      {EasingKind::blink, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.easing) << " at " << c.fraction);
    EXPECT_NEAR(ease(c.easing, c.fraction), c.value, 1e-5f);
  }
}

struct TimersTest : ::testing::Test {
  AnimationTimers timers;
  std::uint32_t make(float duration, EasingKind easing = EasingKind::linear) {
    auto id = timer_create(timers, duration, easing);
    EXPECT_TRUE(id.ok());
    return *id;
  }
  // The fallback of -1 lies outside what the curves return, so a missing timer can't pass for one
  // that reads 0.
  float value(std::uint32_t id) { return animation_value(timers, id).value_or(-1.0f); }
};

// If the first tick counted as elapsed time, 5000 ms would finish this 100 ms timer at once.
// Instead 5050 gives 50 / 100 = 0.5, and 5200 is held at the end.
TEST_F(TimersTest, TheFirstTickOnlyRecordsTheTime) {
  std::uint32_t id = make(100);
  timer_start(timers, id);
  advance_timers(timers, 5000);
  EXPECT_EQ(value(id), 0.0f);
  advance_timers(timers, 5050);
  EXPECT_FLOAT_EQ(value(id), 0.5f);
  advance_timers(timers, 5200);
  EXPECT_EQ(value(id), 1.0f);
  EXPECT_EQ(timers.find(id)->state, TimerState::finished);
}

TEST_F(TimersTest, IdsCountUpAndUnknownIdsAreIgnored) {
  EXPECT_EQ(make(10), 0u);
  EXPECT_EQ(make(10), 1u);
  timer_start(timers, 99);
  timer_reverse(timers, 99);
  timer_seek(timers, 99, 0.5f);
  timer_remove_finished(timers, 99);
  EXPECT_FALSE(animation_value(timers, 99));
  EXPECT_EQ(timers.timers.size(), 2u);
}

// The timer is never started, yet it reads 1, because there is no duration to divide the elapsed
// time by.
TEST_F(TimersTest, ZeroDurationReadsItsEnd) {
  std::uint32_t id = make(0);
  EXPECT_EQ(value(id), 1.0f);
}

TEST_F(TimersTest, LoopStartsAgainAtZeroNotAtTheOvershoot) {
  std::uint32_t id = make(100);
  timers.find(id)->loop = true;
  timer_start(timers, id);
  advance_timers(timers, 0);
  // 130 ms is 30 past the end, and those 30 are dropped, not carried into the next round.
  advance_timers(timers, 130);
  EXPECT_EQ(timers.find(id)->elapsed_ms, 0.0f);
  EXPECT_EQ(timers.find(id)->state, TimerState::running);
}

TEST_F(TimersTest, ReversedTimerFinishesAtZero) {
  std::uint32_t id = make(100);
  timer_start(timers, id);
  advance_timers(timers, 0);
  advance_timers(timers, 60);
  timer_reverse(timers, id);
  // 140 ms backwards from 60 would be -80; it is held at 0, which is the end of a reversed run.
  advance_timers(timers, 200);
  EXPECT_EQ(timers.find(id)->elapsed_ms, 0.0f);
  EXPECT_EQ(timers.find(id)->state, TimerState::finished);
  timer_remove_finished(timers, id);
  EXPECT_FALSE(animation_value(timers, id));
}

TEST_F(TimersTest, PingPongBouncesWithUnitSpeed) {
  std::uint32_t id = make(100);
  timers.find(id)->ping_pong = true;
  timers.find(id)->speed = 3.0f;
  timer_start(timers, id);
  advance_timers(timers, 0);
  // 50 ms at speed 3 is 150, held at 100. The bounce then sets the speed to -1, so the factor of 3
  // is lost.
  advance_timers(timers, 50);
  EXPECT_EQ(timers.find(id)->elapsed_ms, 100.0f);
  EXPECT_EQ(timers.find(id)->speed, -1.0f);
  advance_timers(timers, 200);
  EXPECT_EQ(timers.find(id)->elapsed_ms, 0.0f);
  EXPECT_EQ(timers.find(id)->speed, 1.0f);
  EXPECT_EQ(timers.find(id)->state, TimerState::running);
}

TEST_F(TimersTest, RemovingARunningTimerKeepsIt) {
  std::uint32_t id = make(100);
  timer_start(timers, id);
  timer_remove_finished(timers, id);
  EXPECT_TRUE(animation_value(timers, id));
}

// Elapsed time is still 0 here, the same value at which a reversed timer ends, and the timer must
// stay running.
TEST_F(TimersTest, ATickWithoutTimePassingFinishesNothing) {
  std::uint32_t id = make(100);
  timer_start(timers, id);
  advance_timers(timers, 10);
  advance_timers(timers, 10);
  EXPECT_EQ(timers.find(id)->state, TimerState::running);
}

// The caret timer already runs when created, with no timer_start. The times fit a period of 1000
// ms: 2150 is 450 after the loop began again, and blink at 0.45 is 0.5.
TEST_F(TimersTest, SeekRestartsTheBlinkShown) {
  auto caret = create_caret_blink_timer(timers);
  ASSERT_TRUE(caret.ok());
  std::uint32_t id = *caret;
  advance_timers(timers, 0);
  advance_timers(timers, 700);
  EXPECT_EQ(value(id), 0.0f);
  advance_timers(timers, 1700);  // past the end: the loop starts again at 0
  EXPECT_EQ(value(id), 1.0f);
  advance_timers(timers, 2150);
  EXPECT_NEAR(value(id), 0.5f, 1e-4f);
  restart_caret_blink(timers, id);
  EXPECT_EQ(value(id), 1.0f);
  // Having no caret timer is allowed and changes nothing.
  restart_caret_blink(timers, std::nullopt);
  // A timer whose ends are equal seeks to its start instead of dividing by zero.
  std::uint32_t flat = make(100);
  timers.find(flat)->to = 0.0f;
  timer_seek(timers, flat, 0.5f);
  EXPECT_EQ(timers.find(flat)->elapsed_ms, 0.0f);
}

}  // namespace animation_timers_test
}  // namespace bh::editor
