#include "io/thread.h"

#include "io/crash.h"

#include <pthread.h>

#include <new>

namespace bh::io {
namespace {

struct StartBlock {
  ThreadRoutine routine;
  void* context;
};

void* thread_entry(void* raw) {
  StartBlock block = *static_cast<StartBlock*>(raw);
  delete static_cast<StartBlock*>(raw);
  // Each thread needs its own alternate signal stack, or a stack overflow on a worker
  // would die without a crash report.
  ThreadCrashStack crash_stack;
  block.routine(block.context);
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

Result<Thread> spawn_thread(ThreadRoutine routine, void* context) {
  auto* block = new (std::nothrow) StartBlock{routine, context};
  if (block == nullptr) return fail(Error::OutOfMemory);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, THREAD_STACK_SIZE);
  pthread_t handle{};
  int code = pthread_create(&handle, &attributes, thread_entry, block);
  pthread_attr_destroy(&attributes);
  if (code != 0) {
    delete block;
    return fail(Error::ThreadSpawnFailed);
  }
  Thread thread;
  thread.m_handle = static_cast<unsigned long>(handle);
  thread.m_running = true;
  return thread;
}

}  // namespace bh::io
