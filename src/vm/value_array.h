#pragma once
// The items of a list, in a block that grows with realloc. The interface is the part of
// std::vector's that lists use; growing throws std::bad_alloc as a vector's does, which
// the machine turns into OutOfMemory.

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

#include "vm/plain_block.h"
#include "vm/value.h"

namespace bh::vm {

class ValueArray : public PlainBlock<Value> {
 public:
  ValueArray() noexcept = default;
  ValueArray(const Value* first, std::size_t count) { assign(first, count); }
  ValueArray(const std::vector<Value>& values) { assign(values.data(), values.size()); }  // NOLINT: a list's items
  ValueArray(std::initializer_list<Value> values) { assign(values.begin(), values.size()); }
  ValueArray& operator=(std::initializer_list<Value> values) {
    m_size = 0;
    assign(values.begin(), values.size());
    return *this;
  }
  Value* data() noexcept { return m_data; }
  const Value* data() const noexcept { return m_data; }
  Value* begin() noexcept { return m_data; }
  Value* end() noexcept { return m_data + m_size; }
  const Value* begin() const noexcept { return m_data; }
  const Value* end() const noexcept { return m_data + m_size; }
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
    if (capacity > m_capacity && !reallocate(capacity)) throw std::bad_alloc();
  }
  // Takes the item out; the later ones move down one place. Answers where the next item is.
  Value* erase(Value* position) noexcept {
    std::memmove(static_cast<void*>(position), position + 1, static_cast<std::size_t>(end() - position - 1) * sizeof(Value));
    --m_size;
    return position;
  }

 private:
  void assign(const Value* first, std::size_t count) {
    reserve(count);
    if (count != 0) std::memcpy(static_cast<void*>(m_data), first, count * sizeof(Value));
    m_size = count;
  }
  // Doubles the room, as a vector does, so a list's accounted size grows as before.
  void grow(std::size_t needed) {
    const std::size_t doubled = m_capacity > std::numeric_limits<std::size_t>::max() / 2 ? needed : 2 * m_capacity;
    reserve(doubled > needed ? doubled : needed);
  }
};

}  // namespace bh::vm
