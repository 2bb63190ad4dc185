#pragma once
// An allocator for the compilation's large lookup tables, which live until the last pass
// and are dropped before the program's final tables are built. A large block freed to the
// heap allocator often stays with it and keeps counting in the resident size while those
// final tables are made beside it; a block taken from the system in whole pages leaves
// as soon as it is freed. Small blocks (a small story's tables) come from the heap as
// usual, since a page each would waste more than it saves.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "io/system_pages.h"

namespace bh::compiler {

template <typename T>
class PageAllocator {
 public:
  using value_type = T;
  // Blocks from this size on come from the system.
  static constexpr std::size_t SYSTEM_BYTES = std::size_t{64} * 1024;

  PageAllocator() noexcept = default;
  template <typename U>
  PageAllocator(const PageAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < SYSTEM_BYTES) return std::allocator<T>().allocate(count);
    void* pages = io::allocate_system_pages(bytes);
    if (pages == nullptr) throw std::bad_alloc();
    // The tables are sized for what they will hold and filled soon after: one request
    // makes them resident for much less than a fault per page would cost.
    io::prefault_pages(pages, bytes);
    return static_cast<T*>(pages);
  }
  void deallocate(T* block, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < SYSTEM_BYTES) {
      std::allocator<T>().deallocate(block, count);
    } else {
      io::free_system_pages(block, bytes);
    }
  }

  template <typename U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }
};

// Gives back the pages that hold nothing but items before `count` of `items`, when its
// block came from the system (a block from the heap shares its pages and stays): for a
// table read front to back for the last time. Those items read as zero afterwards. The
// pages before item `from` went back in an earlier call: a hand-back costs a walk over
// the pages it covers, so each call starts where the last one ended (less a stretch that
// a page boundary may cut, which is given back again).
template <typename T>
void discard_passed(std::vector<T, PageAllocator<T>>& items, std::size_t from, std::size_t count) noexcept {
  constexpr std::size_t PAGE_BOUNDARY = std::size_t{64} * 1024;  // a multiple of every page size
  if (sizeof(T) * items.capacity() < PageAllocator<T>::SYSTEM_BYTES) return;
  const std::size_t end = sizeof(T) * std::min(count, items.size());
  std::size_t start = sizeof(T) * std::min(from, count);
  start -= start % PAGE_BOUNDARY;
  if (start >= end) return;
  io::discard_pages(reinterpret_cast<std::byte*>(items.data()) + start, end - start);
}

}  // namespace bh::compiler
