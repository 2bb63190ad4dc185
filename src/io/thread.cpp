#include "io/thread.h"

#include "io/crash.h"
#include "io/out_of_memory.h"

#include <errno.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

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
  if (start->priority == ThreadPriority::background) lower_this_thread();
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

Result<Thread> spawn_thread(std::function<void()> routine, ThreadPriority priority) {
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
