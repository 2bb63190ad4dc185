#pragma once
// An allocator for large buffers that should leave the resident size as soon as they are
// freed. A large block freed to the heap allocator often stays with it (it keeps large
// ones once it has seen a few freed) and keeps counting while other work is done beside
// it; a block taken from the system in whole pages goes back the moment it is freed.
// Small blocks come from the heap as usual, since a page each would waste more than it
// saves.

#include <cstddef>
#include <memory>
#include <new>

#include "io/system_pages.h"

namespace bh::io {

// Whether a block from the system is made resident in one request when it is taken: for
// a table sized for what it will hold and filled soon after, one request costs much less
// than a fault per page. A buffer that grows by doubling leaves half its block untouched
// for a while and takes its pages as it fills.
enum class Prefault : bool { no, yes };

template <typename T, Prefault PREFAULT = Prefault::no>
class PageAllocator {
 public:
  using value_type = T;
  // Blocks from this size on come from the system.
  static constexpr std::size_t SYSTEM_BYTES = std::size_t{64} * 1024;

  template <typename U>
  struct rebind {
    using other = PageAllocator<U, PREFAULT>;
  };

  PageAllocator() noexcept = default;
  template <typename U>
  PageAllocator(const PageAllocator<U, PREFAULT>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < SYSTEM_BYTES) return std::allocator<T>().allocate(count);
    void* pages = allocate_system_pages(bytes);
    if (pages == nullptr) throw std::bad_alloc();
    if constexpr (PREFAULT == Prefault::yes) prefault_pages(pages, bytes);
    return static_cast<T*>(pages);
  }
  void deallocate(T* block, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < SYSTEM_BYTES) {
      std::allocator<T>().deallocate(block, count);
    } else {
      free_system_pages(block, bytes);
    }
  }

  template <typename U>
  bool operator==(const PageAllocator<U, PREFAULT>&) const noexcept {
    return true;
  }
};

}  // namespace bh::io
