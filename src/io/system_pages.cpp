#include "io/system_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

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

}  // namespace bh::io
