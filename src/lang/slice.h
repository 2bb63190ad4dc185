#pragma once
// Slice<T>: a pointer and a count over elements that live elsewhere, usually in a module's
// arena. Syntax-tree nodes hold their lists as slices so that nodes stay plain values that
// are copied freely and never free anything; the element type may still be incomplete
// where a slice of it is declared (a statement holds a slice of statements).

#include <cassert>
#include <cstddef>

namespace bh::lang {

template <typename T>
struct Slice {
  T* data = nullptr;
  std::size_t count = 0;

  std::size_t size() const noexcept { return count; }
  bool empty() const noexcept { return count == 0; }
  T* begin() const noexcept { return data; }
  T* end() const noexcept { return data + count; }
  T& operator[](std::size_t index) const noexcept {
    assert(index < count && "slice index out of range");
    return data[index];
  }
  T& front() const noexcept { return (*this)[0]; }
  T& back() const noexcept { return (*this)[count - 1]; }
};

}  // namespace bh::lang
