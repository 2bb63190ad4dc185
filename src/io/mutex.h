#pragma once
// The program's mutex: one 32-bit word with three states (0 free, 1 held, 2 held with
// waiters) that waits through the I/O interface's futex operations. Uncontended lock and
// unlock are a single atomic operation each and never enter the kernel.

#include <atomic>
#include <cstdint>

#include "io/io.h"

namespace bh::io {

class Mutex {
 public:
  explicit Mutex(Io& io = system_io()) noexcept : m_io(&io) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() noexcept {
    std::uint32_t expected = 0;
    if (m_word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    lock_slow(expected);
  }

  bool try_lock() noexcept {
    std::uint32_t expected = 0;
    return m_word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
  }

  void unlock() noexcept {
    if (m_word.exchange(0, std::memory_order_release) == 2) m_io->futex_wake(&m_word, 1);
  }

  std::uint32_t state() const noexcept { return m_word.load(std::memory_order_relaxed); }

 private:
  void lock_slow(std::uint32_t observed) noexcept {
    if (observed == 2) m_io->futex_wait(&m_word, 2);
    while (m_word.exchange(2, std::memory_order_acquire) != 0) m_io->futex_wait(&m_word, 2);
  }

  std::atomic<std::uint32_t> m_word{0};
  Io* m_io;
};

class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) noexcept : m_mutex(mutex) { m_mutex.lock(); }
  ~MutexLock() { m_mutex.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_mutex;
};

}  // namespace bh::io
