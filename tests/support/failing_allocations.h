#pragma once
// Allocations that fail on purpose, for the tests of what a phase does when memory runs
// out. Including this header replaces the program's global operator new and delete, so
// exactly one file of a test program includes it. While a `FailingAllocations` lives, the
// first `allowed` allocations of its thread succeed and every later one throws
// std::bad_alloc; while a `FailingAllocationsElsewhere` lives, the same holds for the
// threads other than the one that made it (a worker's), counted over them together;
// outside both, allocation is as usual. Under a sanitizer, whose own
// allocator must see every block, nothing is replaced and `ALLOCATIONS_CAN_FAIL` is false.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BH_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BH_SANITIZED_ALLOCATOR 1
#endif

namespace bh::test {

#if defined(BH_SANITIZED_ALLOCATOR)
inline constexpr bool ALLOCATIONS_CAN_FAIL = false;
#else
inline constexpr bool ALLOCATIONS_CAN_FAIL = true;
#endif

inline thread_local std::int64_t g_allocations_left = -1;  // -1: no limit

class FailingAllocations {
 public:
  explicit FailingAllocations(std::int64_t allowed) noexcept { g_allocations_left = allowed; }
  ~FailingAllocations() { g_allocations_left = -1; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

inline std::atomic<std::int64_t> g_elsewhere_left{-1};  // -1: no limit
inline thread_local bool g_limit_owner = false;          // the thread that set the limit elsewhere

class FailingAllocationsElsewhere {
 public:
  explicit FailingAllocationsElsewhere(std::int64_t allowed) noexcept {
    g_limit_owner = true;
    g_elsewhere_left.store(allowed);
  }
  ~FailingAllocationsElsewhere() {
    g_elsewhere_left.store(-1);
    g_limit_owner = false;
  }
  FailingAllocationsElsewhere(const FailingAllocationsElsewhere&) = delete;
  FailingAllocationsElsewhere& operator=(const FailingAllocationsElsewhere&) = delete;
};

}  // namespace bh::test

#if !defined(BH_SANITIZED_ALLOCATOR)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  std::int64_t& left = bh::test::g_allocations_left;
  if (left == 0) throw std::bad_alloc();
  if (left > 0) --left;
  if (!bh::test::g_limit_owner) {
    std::int64_t others = bh::test::g_elsewhere_left.load(std::memory_order_relaxed);
    while (others >= 0) {
      if (others == 0) throw std::bad_alloc();
      if (bh::test::g_elsewhere_left.compare_exchange_weak(others, others - 1)) break;
    }
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#endif
