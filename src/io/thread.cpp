#include "io/thread.h"

#include "io/crash.h"
#include "io/out_of_memory.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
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

// A thread started without the idle policy (a system that refused it at creation) lowers
// itself as far as it may.
void lower_this_thread() noexcept {
  if (sched_getscheduler(0) == SCHED_IDLE) return;
  sched_param parameters{};
  if (sched_setscheduler(0, SCHED_IDLE, &parameters) == 0) return;
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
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
  // The policy is the new thread's from its start: a thread that lowered itself only once
  // running would first take a core from the thread that started it.
  if (priority == ThreadPriority::background) {
    sched_param parameters{};
    (void)pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    (void)pthread_attr_setschedpolicy(&attributes, SCHED_IDLE);
    (void)pthread_attr_setschedparam(&attributes, &parameters);
  }
  pthread_t handle{};
  int code = pthread_create(&handle, &attributes, thread_entry, block.get());
  if (code == EPERM || code == EINVAL) {
    (void)pthread_attr_setinheritsched(&attributes, PTHREAD_INHERIT_SCHED);
    code = pthread_create(&handle, &attributes, thread_entry, block.get());
  }
  pthread_attr_destroy(&attributes);
  if (code != 0) return fail(Error::ThreadSpawnFailed);
  (void)block.release();  // the thread deletes it
  Thread thread;
  thread.m_handle = static_cast<unsigned long>(handle);
  thread.m_running = true;
  return thread;
}

}  // namespace bh::io
