#include "io/thread.h"

#include "io/crash.h"
#include "io/out_of_memory.h"

#include <pthread.h>

#include <memory>
#include <new>
#include <utility>

namespace bh::io {
namespace {

using Routine = std::function<void()>;

// The new thread owns its routine from here on.
void* thread_entry(void* raw) {
  const std::unique_ptr<Routine> routine(static_cast<Routine*>(raw));
  // Each thread needs its own alternate signal stack, or a stack overflow on a worker
  // would die without a crash report.
  ThreadCrashStack crash_stack;
  (*routine)();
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

Result<Thread> spawn_thread(std::function<void()> routine) {
  BH_TRY_ASSIGN(std::unique_ptr<Routine> block, out_of_memory_boundary([&] {
                  return Result<std::unique_ptr<Routine>>(std::make_unique<Routine>(std::move(routine)));
                }));
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, THREAD_STACK_SIZE);
  pthread_t handle{};
  int code = pthread_create(&handle, &attributes, thread_entry, block.get());
  pthread_attr_destroy(&attributes);
  if (code != 0) return fail(Error::ThreadSpawnFailed);
  (void)block.release();  // the thread deletes it
  Thread thread;
  thread.m_handle = static_cast<unsigned long>(handle);
  thread.m_running = true;
  return thread;
}

}  // namespace bh::io
