#include "io/system_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>
#include <cstring>

#include "io/heap_policy.h"

namespace bh::io {

void* allocate_system_pages(std::size_t bytes) noexcept {
  if (bytes == 0) return nullptr;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void free_system_pages(void* pages, std::size_t bytes) noexcept {
  if (pages != nullptr) munmap(pages, bytes);
}

namespace {

// The whole pages inside `bytes` bytes at `memory`, handed to `apply(start, length)`.
template <typename Apply>
void for_whole_pages(void* memory, std::size_t bytes, Apply&& apply) noexcept {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (memory == nullptr || page == 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t end = (begin + bytes) & ~(page - 1);
  if (end > first) apply(reinterpret_cast<void*>(first), end - first);
}

}  // namespace

void prefault_pages(void* memory, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  // An older kernel refuses the advice, which changes nothing.
  for_whole_pages(memory, bytes, [](void* start, std::size_t length) { (void)madvise(start, length, MADV_POPULATE_WRITE); });
#else
  (void)memory;
  (void)bytes;
#endif
}

void discard_pages(void* memory, std::size_t bytes) noexcept {
  for_whole_pages(memory, bytes, [](void* start, std::size_t length) { (void)madvise(start, length, MADV_DONTNEED); });
}

void give_back_free_heap() noexcept {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

void return_large_blocks_to_system() noexcept {
#if defined(__GLIBC__)
  (void)mallopt(M_MMAP_THRESHOLD, 2 << 20);
#endif
}

SystemPagePool::~SystemPagePool() {
  for (const Kept& kept : m_kept) free_system_pages(kept.pages, kept.bytes);
}

void* SystemPagePool::allocate(std::size_t bytes) noexcept {
  void* reused = nullptr;
  {
    MutexLock lock(m_mutex);
    // The latest kept first: its memory is the likeliest to be in the caches.
    for (std::size_t i = m_kept.size(); i-- > 0;) {
      if (m_kept[i].bytes != bytes) continue;
      reused = m_kept[i].pages;
      m_held -= bytes;
      m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (reused == nullptr) return allocate_system_pages(bytes);
  // Fresh pages read as zero, so kept ones must too; clearing resident memory costs much
  // less than the faults of fresh pages.
  std::memset(reused, 0, bytes);
  return reused;
}

void SystemPagePool::free(void* pages, std::size_t bytes) noexcept {
  if (pages == nullptr) return;
  {
    MutexLock lock(m_mutex);
    if (bytes <= m_capacity - m_held) {
      // A failed reservation only means the page goes back to the system.
      try {
        m_kept.push_back({pages, bytes});
        m_held += bytes;
        return;
      } catch (...) {
      }
    }
  }
  free_system_pages(pages, bytes);
}

std::size_t SystemPagePool::held_bytes() const noexcept {
  MutexLock lock(m_mutex);
  return m_held;
}

}  // namespace bh::io
