#pragma once
// Large blocks of the machine's collections (a list's items, a map's or set's entries and
// index) are made resident in one request when they are made or grown, since they are
// filled soon after: the first touch of each page otherwise costs a fault of its own, and
// on a virtual machine a fault costs many times what the request costs per page (the first
// play of a story that fills a big map spent most of its time in them). Smaller blocks
// fault in as usual; they mostly reuse memory the allocator already holds.

#include <cstddef>
#include <memory>
#include <new>

#include "io/system_pages.h"

namespace bh::vm {

inline constexpr std::size_t RESIDENT_AHEAD_BYTES = std::size_t{64} * 1024;

// The pages of a block just made or grown by `bytes` at `start`, ahead of their first
// writes.
inline void make_resident(void* start, std::size_t bytes) noexcept {
  if (bytes >= RESIDENT_AHEAD_BYTES) io::prefault_pages(start, bytes);
}

// The allocator of the index vectors: a large block is made resident before the vector
// fills it.
template <typename T>
class ResidentAllocator {
 public:
  using value_type = T;
  ResidentAllocator() noexcept = default;
  template <typename U>
  ResidentAllocator(const ResidentAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t count) {
    T* block = std::allocator<T>().allocate(count);
    make_resident(block, count * sizeof(T));
    return block;
  }
  void deallocate(T* block, std::size_t count) noexcept { std::allocator<T>().deallocate(block, count); }

  template <typename U>
  bool operator==(const ResidentAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace bh::vm
