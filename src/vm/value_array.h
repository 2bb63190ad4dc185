#pragma once
// The items of a list: values side by side in one block that grows with realloc. Values
// are plain data, so a long list grows in place (the allocator extends the block, or has
// the system move its pages) instead of being copied into fresh memory whose every page
// must first be faulted in, which is most of the cost of filling a long list. The
// interface is the part of std::vector's that lists use; growing throws std::bad_alloc as
// a vector's does, which the machine turns into OutOfMemory.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "vm/resident.h"
#include "vm/value.h"

namespace bh::vm {

class ValueArray {
 public:
  ValueArray() noexcept = default;
  ValueArray(const Value* first, std::size_t count) { assign(first, count); }
  ValueArray(const std::vector<Value>& values) { assign(values.data(), values.size()); }  // NOLINT: a list's items
  ValueArray(std::initializer_list<Value> values) { assign(values.begin(), values.size()); }
  ~ValueArray() { std::free(m_data); }
  ValueArray(ValueArray&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)) {}
  ValueArray& operator=(ValueArray&& other) noexcept {
    if (this != &other) {
      std::free(m_data);
      m_data = std::exchange(other.m_data, nullptr);
      m_size = std::exchange(other.m_size, 0);
      m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
  }
  ValueArray& operator=(std::initializer_list<Value> values) {
    m_size = 0;
    assign(values.begin(), values.size());
    return *this;
  }
  ValueArray(const ValueArray&) = delete;
  ValueArray& operator=(const ValueArray&) = delete;

  std::size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  std::size_t capacity() const noexcept { return m_capacity; }
  Value* data() noexcept { return m_data; }
  const Value* data() const noexcept { return m_data; }
  Value* begin() noexcept { return m_data; }
  Value* end() noexcept { return m_data + m_size; }
  const Value* begin() const noexcept { return m_data; }
  const Value* end() const noexcept { return m_data + m_size; }
  Value& operator[](std::size_t i) noexcept { return m_data[i]; }
  const Value& operator[](std::size_t i) const noexcept { return m_data[i]; }
  Value& front() noexcept { return m_data[0]; }
  Value& back() noexcept { return m_data[m_size - 1]; }
  const Value& back() const noexcept { return m_data[m_size - 1]; }
  operator std::span<const Value>() const noexcept { return {m_data, m_size}; }  // NOLINT: read as a span

  void push_back(const Value& value) {
    if (m_size == m_capacity) {
      const Value kept = value;  // the value may be one of the items, which the growth moves
      grow(m_size + 1);
      m_data[m_size++] = kept;
      return;
    }
    m_data[m_size++] = value;
  }
  // Room for `capacity` items.
  void reserve(std::size_t capacity) {
    if (capacity > m_capacity) reallocate(capacity);
  }
  // Takes the item out; the later ones move down one place. Answers where the next item is.
  Value* erase(Value* position) noexcept {
    std::memmove(static_cast<void*>(position), position + 1, static_cast<std::size_t>(end() - position - 1) * sizeof(Value));
    --m_size;
    return position;
  }
  void clear() noexcept { m_size = 0; }

 private:
  static_assert(std::is_trivially_copyable_v<Value>);

  void assign(const Value* first, std::size_t count) {
    reserve(count);
    if (count != 0) std::memcpy(static_cast<void*>(m_data), first, count * sizeof(Value));
    m_size = count;
  }
  // Doubles the room, as a vector does, so a list's accounted size grows as before.
  void grow(std::size_t needed) {
    const std::size_t doubled = m_capacity > std::numeric_limits<std::size_t>::max() / 2 ? needed : 2 * m_capacity;
    reallocate(doubled > needed ? doubled : needed);
  }
  void reallocate(std::size_t capacity) {
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(Value)) throw std::bad_alloc();
    void* grown = std::realloc(static_cast<void*>(m_data), capacity * sizeof(Value));
    if (grown == nullptr) throw std::bad_alloc();
    m_data = static_cast<Value*>(grown);
    make_resident(m_data + m_capacity, (capacity - m_capacity) * sizeof(Value));
    m_capacity = capacity;
  }

  Value* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

}  // namespace bh::vm
