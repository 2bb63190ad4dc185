#pragma once
// The peak of the bytes a stretch of code holds through operator new, for the memory
// figures of the benchmarks. Including this header replaces the program's global
// operator new and delete, so exactly one file of a benchmark program includes it.
// Counting costs time: it is on only between `start` and `stop`, and the allocator's own
// size of each block is what gets counted, in and out.

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bh::bench {

class HeapPeak {
 public:
  // Counts from zero from here on.
  static void start() noexcept {
    live().store(0);
    peak().store(0);
    counting().store(true);
  }
  // Stops counting; the peak in bytes since `start`.
  static std::int64_t stop() noexcept {
    counting().store(false);
    return peak().load();
  }

  static std::atomic<bool>& counting() noexcept {
    static std::atomic<bool> value{false};
    return value;
  }
  static std::atomic<std::int64_t>& live() noexcept {
    static std::atomic<std::int64_t> value{0};
    return value;
  }
  static std::atomic<std::int64_t>& peak() noexcept {
    static std::atomic<std::int64_t> value{0};
    return value;
  }
  static void note(std::int64_t bytes) noexcept {
    const std::int64_t now = live().fetch_add(bytes) + bytes;
    std::int64_t highest = peak().load();
    while (now > highest && !peak().compare_exchange_weak(highest, now)) {
    }
  }
};

}  // namespace bh::bench

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (bh::bench::HeapPeak::counting().load(std::memory_order_relaxed)) {
    bh::bench::HeapPeak::note(static_cast<std::int64_t>(malloc_usable_size(block)));
  }
  return block;
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  if (bh::bench::HeapPeak::counting().load(std::memory_order_relaxed)) {
    bh::bench::HeapPeak::live().fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)));
  }
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
