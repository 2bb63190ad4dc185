#pragma once
// Memory taken from the system in whole pages and handed straight back to it when freed.
// A heap block that is freed may stay with the allocator and keep counting in the
// process's resident size; these pages leave it as soon as they are freed. For large
// buffers that a phase of work drops part by part (a story's syntax tree while it is
// compiled).

#include <cstddef>
#include <vector>

#include "io/mutex.h"

namespace bh::io {

// `bytes` (rounded up to whole pages) of zeroed memory, or null when the system has none.
void* allocate_system_pages(std::size_t bytes) noexcept;
// Gives back what `allocate_system_pages(bytes)` returned; null does nothing.
void free_system_pages(void* pages, std::size_t bytes) noexcept;

// Makes the whole pages inside `bytes` bytes at `memory` resident in one request, ahead of
// a write that fills all of them: a fault per page on first touch costs several times
// more. Only a hint; on a system that cannot do it the pages fault in as usual.
void prefault_pages(void* memory, std::size_t bytes) noexcept;

// Hands the whole pages inside `bytes` bytes at `memory`, which `allocate_system_pages`
// made (or a heap block about to be freed), back to the system while keeping them mapped:
// a buffer read front to back for the last time leaves the resident size as it goes.
// Those pages read as zero afterwards.
void discard_pages(void* memory, std::size_t bytes) noexcept;

// Hands the whole free pages the heap holds, in every thread's part of it, back to the
// system. The allocator keeps what a phase of work freed (a project's first index: every
// file's text, tree and tables) and so counts it in the resident size for as long as the
// program runs. It walks the heap's free blocks, taking each part's lock in turn, so it
// belongs on a worker at the end of such a phase, not on the main thread.
void give_back_free_heap() noexcept;

// Freed system pages kept for the next allocation of the same size, up to a bound on the
// bytes held. A worker that builds and drops one buffer after another (a syntax tree per
// indexed file) otherwise maps and unmaps pages for each, and every unmap makes the
// kernel flush the translation caches of every core the process runs on, the main
// thread's too. The bound keeps what the pool holds from growing the resident size past
// it; pages that do not fit go back to the system as before. Safe to use from several
// threads.
class SystemPagePool {
 public:
  explicit SystemPagePool(std::size_t capacity_bytes) noexcept : m_capacity(capacity_bytes) {}
  ~SystemPagePool();
  SystemPagePool(const SystemPagePool&) = delete;
  SystemPagePool& operator=(const SystemPagePool&) = delete;

  // `bytes` of zeroed memory, a kept page when one of that size is held; null when the
  // system has none.
  void* allocate(std::size_t bytes) noexcept;
  // Keeps what `allocate(bytes)` (or allocate_system_pages) returned while the bound
  // allows, else gives it back to the system; null does nothing.
  void free(void* pages, std::size_t bytes) noexcept;

  std::size_t capacity_bytes() const noexcept { return m_capacity; }
  std::size_t held_bytes() const noexcept;

 private:
  struct Kept {
    void* pages;
    std::size_t bytes;
  };
  const std::size_t m_capacity;
  mutable Mutex m_mutex;
  std::size_t m_held = 0;    // the sum of m_kept's sizes, at most m_capacity
  std::vector<Kept> m_kept;  // few: the bound holds a handful of pages
};

}  // namespace bh::io
