#include "io/thread.h"

#include "io/crash.h"
#include "io/out_of_memory.h"

#include <errno.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

namespace bh::io {
namespace {

using Routine = std::function<void()>;

struct Start {
  Routine routine;
  ThreadPriority priority;
};

// Whether this thread is background work, which steps aside for a frame.
thread_local bool t_background = false;

// Odd while a frame is held; each hold and release adds one, so a waiter that saw a hold
// sleeps only while that same hold lasts.
std::atomic<std::uint32_t> g_frame_word{0};
std::atomic<std::uint32_t> g_stepped_aside{0};
std::atomic<std::uint64_t> g_hold_until_ns{0};  // the end of the current hold's limit

void futex_wait_for(std::atomic<std::uint32_t>& word, std::uint32_t expected, std::uint64_t ns) noexcept {
  timespec limit{static_cast<time_t>(ns / 1'000'000'000u), static_cast<long>(ns % 1'000'000'000u)};
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &limit, nullptr, 0);
}

std::uint64_t monotonic_ns() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// How far below the normal priority a background thread runs. Nice 10 gives a busy core's
// normal threads about nine tenths of it and wakes them ahead of the worker, yet leaves the
// worker a share of its own: the idle policy would let a machine busy with other programs
// (a build, a test run beside the window) hold indexing or a rename's files back for as
// long as it stays busy.
constexpr int BACKGROUND_NICE = 10;

// Linux keeps a nice value per thread, and the threads a thread starts inherit it. Lowering
// one's own priority needs no right; a thread that is already lower stays where it is.
void lower_this_thread() noexcept {
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (errno == 0 && nice >= BACKGROUND_NICE) return;
  (void)setpriority(PRIO_PROCESS, self, BACKGROUND_NICE);
}

// The new thread owns its routine from here on.
void* thread_entry(void* raw) {
  const std::unique_ptr<Start> start(static_cast<Start*>(raw));
  if (start->priority == ThreadPriority::background) {
    lower_this_thread();
    t_background = true;
  }
  // Each thread needs its own alternate signal stack, or a stack overflow on a worker
  // would die without a crash report.
  ThreadCrashStack crash_stack;
  start->routine();
  return nullptr;
}

}  // namespace

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    m_handle = other.m_handle;
    m_running = other.m_running;
    other.m_running = false;
  }
  return *this;
}

Thread::~Thread() { join(); }

void Thread::join() noexcept {
  if (!m_running) return;
  pthread_join(static_cast<pthread_t>(m_handle), nullptr);
  m_running = false;
}

FrameHold::FrameHold(std::uint64_t limit_ns) noexcept {
  g_hold_until_ns.store(monotonic_ns() + limit_ns, std::memory_order_relaxed);
  g_frame_word.fetch_add(1, std::memory_order_release);
}

FrameHold::~FrameHold() {
  g_frame_word.fetch_add(1, std::memory_order_release);
  if (g_stepped_aside.load(std::memory_order_acquire) > 0) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&g_frame_word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
  }
}

void step_aside_for_frame() noexcept {
  if (!t_background) return;
  std::uint32_t word = g_frame_word.load(std::memory_order_acquire);
  if ((word & 1u) == 0) return;
  g_stepped_aside.fetch_add(1, std::memory_order_acq_rel);
  const std::uint64_t until = g_hold_until_ns.load(std::memory_order_relaxed);
  const std::uint32_t held = word;
  for (std::uint64_t now = monotonic_ns(); word == held && now < until; now = monotonic_ns()) {
    futex_wait_for(g_frame_word, held, until - now);
    word = g_frame_word.load(std::memory_order_acquire);
  }
  g_stepped_aside.fetch_sub(1, std::memory_order_acq_rel);
}

std::uint32_t threads_stepped_aside() noexcept { return g_stepped_aside.load(std::memory_order_acquire); }

bool frame_held() noexcept { return (g_frame_word.load(std::memory_order_acquire) & 1u) != 0; }

Result<Thread> spawn_thread(std::function<void()> routine, ThreadPriority priority) {
  // The threads background work starts are background work too.
  if (t_background) priority = ThreadPriority::background;
  BH_TRY_ASSIGN(std::unique_ptr<Start> block, out_of_memory_boundary([&] {
                  return Result<std::unique_ptr<Start>>(std::make_unique<Start>(Start{std::move(routine), priority}));
                }));
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, THREAD_STACK_SIZE);
  pthread_t handle{};
  const int code = pthread_create(&handle, &attributes, thread_entry, block.get());
  pthread_attr_destroy(&attributes);
  if (code != 0) return fail(Error::ThreadSpawnFailed);
  (void)block.release();  // the thread deletes it
  Thread thread;
  thread.m_handle = static_cast<unsigned long>(handle);
  thread.m_running = true;
  return thread;
}

}  // namespace bh::io
