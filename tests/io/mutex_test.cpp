#include "io/mutex.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "io/thread.h"
#include "support/wait.h"

namespace bh::io {
namespace mutex_test {

struct Counter {
  Mutex mutex;
  long value = 0;  // guarded by mutex; deliberately not atomic
};

void add_many(void* raw) {
  auto* counter = static_cast<Counter*>(raw);
  for (int i = 0; i < 100'000; ++i) {
    MutexLock lock(counter->mutex);
    ++counter->value;
  }
}

TEST(Mutex, EightThreadsCountExactly) {
  Counter counter;
  std::vector<Thread> threads;
  for (int i = 0; i < 8; ++i) {
    auto thread = spawn_thread([&counter] { add_many(&counter); });
    ASSERT_TRUE(thread.ok());
    threads.push_back(std::move(thread).value());
  }
  for (Thread& thread : threads) thread.join();
  EXPECT_EQ(counter.value, 800'000);
  EXPECT_EQ(counter.mutex.state(), 0u);
}

TEST(Mutex, StatesFollowTheWord) {
  Mutex mutex;
  EXPECT_EQ(mutex.state(), 0u);
  mutex.lock();
  EXPECT_EQ(mutex.state(), 1u);
  EXPECT_FALSE(mutex.try_lock());
  mutex.unlock();
  EXPECT_EQ(mutex.state(), 0u);
}

void record_stack(void* raw) {
  *static_cast<bool*>(raw) = true;
  // A deep frame would overflow an 8 MiB default stack; 12 MiB of locals must fit in ours.
  volatile char big[12 * 1024 * 1024];
  big[0] = 1;
  big[sizeof big - 1] = big[0];
}

TEST(Thread, WorkersGetSixteenMebibyteStacks) {
  bool seen = false;
  auto thread = spawn_thread([&seen] { record_stack(&seen); });
  ASSERT_TRUE(thread.ok());
  thread->join();
  EXPECT_TRUE(seen);
}

// Whether the calling thread runs below the normal priority: a positive nice value, and
// still the ordinary policy, so a busy machine leaves it a share of a core.
bool runs_below_normal() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return sched_getscheduler(0) == SCHED_OTHER && errno == 0 && nice > 0;
}

// What each thread saw of its own priority, read on that thread.
struct SeenPriorities {
  bool spawner = true;
  bool background = false;
  bool started_by_background = false;
  bool normal = true;
};

TEST(Thread, BackgroundThreadsRunBelowTheOthersAndPassItOn) {
  SeenPriorities seen;
  seen.spawner = runs_below_normal();
  auto background = spawn_thread(
      [&seen] {
        seen.background = runs_below_normal();
        auto child = spawn_thread([&seen] { seen.started_by_background = runs_below_normal(); });
        if (child) child->join();
      },
      ThreadPriority::background);
  ASSERT_TRUE(background.ok());
  background->join();
  auto normal = spawn_thread([&seen] { seen.normal = runs_below_normal(); });
  ASSERT_TRUE(normal.ok());
  normal->join();
  EXPECT_FALSE(seen.spawner) << "the test itself must run at the normal priority";
  EXPECT_TRUE(seen.background);
  EXPECT_TRUE(seen.started_by_background);
  EXPECT_FALSE(seen.normal);
  // The thread that started them keeps its own priority.
  EXPECT_FALSE(runs_below_normal());
}

// While the main thread holds a frame, background work (and what it started) waits at its
// checkpoints until the frame is out; other threads pass; a hold past its limit lets the
// work go on.
TEST(Thread, BackgroundWorkStepsAsideWhileAFrameIsHeld) {
  std::atomic<int> passed{0};
  std::atomic<bool> normal_passed{false};
  std::optional<FrameHold> hold;
  hold.emplace(std::chrono::nanoseconds(std::chrono::minutes(10)).count());
  {
    auto background = spawn_thread(
        [&passed] {
          auto child = spawn_thread([&passed] {
            step_aside_for_frame();
            passed.fetch_add(1);
          });
          step_aside_for_frame();
          passed.fetch_add(1);
          if (child) child->join();
        },
        ThreadPriority::background);
    ASSERT_TRUE(background.ok());
    EXPECT_TRUE(::bh::test::wait_until([] { return threads_stepped_aside() == 2; })) << "both background threads at the checkpoint";
    auto normal = spawn_thread([&normal_passed] {
      step_aside_for_frame();
      normal_passed = true;
    });
    ASSERT_TRUE(normal.ok());
    EXPECT_TRUE(::bh::test::wait_until([&] { return normal_passed.load(); }, [] {}, std::chrono::seconds(60))) << "a normal thread passing";
    EXPECT_EQ(passed.load(), 0);
    normal->join();
    hold.reset();
    EXPECT_TRUE(::bh::test::wait_until([&] { return passed.load() == 2; })) << "the background threads going on once the frame was out";
  }

  // A frame that hangs holds the work no longer than its limit.
  passed = 0;
  const FrameHold hung(1'000'000);
  auto background = spawn_thread(
      [&passed] {
        step_aside_for_frame();
        passed.fetch_add(1);
      },
      ThreadPriority::background);
  ASSERT_TRUE(background.ok());
  EXPECT_TRUE(::bh::test::wait_until([&] { return passed.load() == 1; })) << "the work going on past the limit";
  background->join();
}

}  // namespace mutex_test
}  // namespace bh::io
