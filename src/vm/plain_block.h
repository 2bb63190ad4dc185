#pragma once
// The storage of a list's items and of a map's or set's entries: plain values side by
// side in one block that grows with realloc. A long block then grows in place (the
// allocator extends it, or has the system move its pages) instead of being copied into
// fresh memory whose every page must first be faulted in, which is most of the cost of
// filling a long list or a big map.

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>

#include "vm/resident.h"

namespace bh::vm {

template <typename T>
class PlainBlock {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PlainBlock() noexcept = default;
  ~PlainBlock() { std::free(m_data); }
  PlainBlock(PlainBlock&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)) {}
  PlainBlock& operator=(PlainBlock&& other) noexcept {
    if (this != &other) {
      std::free(m_data);
      m_data = std::exchange(other.m_data, nullptr);
      m_size = std::exchange(other.m_size, 0);
      m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
  }
  PlainBlock(const PlainBlock&) = delete;
  PlainBlock& operator=(const PlainBlock&) = delete;

  std::size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  std::size_t capacity() const noexcept { return m_capacity; }
  T& operator[](std::size_t i) noexcept { return m_data[i]; }
  const T& operator[](std::size_t i) const noexcept { return m_data[i]; }
  void clear() noexcept { m_size = 0; }

 protected:
  // Room for `capacity` items, more than there is; false (and nothing changed) when it
  // cannot be had.
  bool reallocate(std::size_t capacity) noexcept {
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
    void* grown = std::realloc(static_cast<void*>(m_data), capacity * sizeof(T));
    if (grown == nullptr) return false;
    m_data = static_cast<T*>(grown);
    make_resident(m_data + m_capacity, (capacity - m_capacity) * sizeof(T));
    m_capacity = capacity;
    return true;
  }

  T* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

}  // namespace bh::vm
