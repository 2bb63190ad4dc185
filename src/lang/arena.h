#pragma once
// A bump arena: the memory of one module's files, texts and syntax trees. Allocation is a
// pointer bump inside the current page; nothing is freed on its own, and every page goes
// at once when the arena is destroyed. Only trivially destructible values live here, so
// dropping the pages is all the cleanup there is.
//
// An allocation that the system cannot serve throws std::bad_alloc; the front end's entry
// points (`parse_file`, `loadSource`, `module_add_file`) turn it into OutOfMemory.

#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lang/slice.h"

namespace bh::lang {

class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // `size` bytes aligned to `align` (a power of two, at most alignof(max_align_t)).
  void* allocate(std::size_t size, std::size_t align) {
    std::size_t offset = (m_used + align - 1) & ~(align - 1);
    if (m_current == nullptr || offset + size > m_capacity) return allocate_slow(size, align);
    m_used = offset + size;
    m_bytes_used += size;
    return m_current + offset;
  }

  template <typename T, typename... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena values are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  // A copy of `items` in the arena.
  template <typename T>
  Slice<T> copy_array(std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (items.empty()) return {};
    T* data = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(static_cast<void*>(data), items.data(), sizeof(T) * items.size());
    return Slice<T>{data, items.size()};
  }

  // A copy of `text` in the arena; an empty text needs no memory.
  std::string_view copy_string(std::string_view text) {
    if (text.empty()) return {};
    char* data = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(data, text.data(), text.size());
    return std::string_view(data, text.size());
  }

  // A copy of `text` that shares what it can with `prefix`, an earlier text of this arena:
  // when `prefix` ends where the next allocation would start and `text` begins with it,
  // only the rest of `text` is copied, right after it. A dotted name that follows its
  // enclosing element's name takes only its own part that way.
  std::string_view copy_string_after(std::string_view prefix, std::string_view text) {
    const bool adjacent = m_current != nullptr && !prefix.empty() &&
                          reinterpret_cast<const std::byte*>(prefix.data() + prefix.size()) == m_current + m_used;
    if (!adjacent || !text.starts_with(prefix) || text.size() - prefix.size() > m_capacity - m_used) {
      return copy_string(text);
    }
    const std::size_t rest = text.size() - prefix.size();
    std::memcpy(m_current + m_used, text.data() + prefix.size(), rest);
    m_used += rest;
    m_bytes_used += rest;
    return std::string_view(prefix.data(), text.size());
  }

  // Bytes handed out, and bytes taken from the system (pages, including unused tails).
  std::size_t bytes_used() const noexcept { return m_bytes_used; }
  std::size_t bytes_reserved() const noexcept { return m_bytes_reserved; }

 private:
  void* allocate_slow(std::size_t size, std::size_t align);

  std::vector<std::byte*> m_pages;
  std::byte* m_current = nullptr;
  std::size_t m_used = 0;      // bytes taken in the current page
  std::size_t m_capacity = 0;  // size of the current page
  std::size_t m_bytes_used = 0;
  std::size_t m_bytes_reserved = 0;
};

}  // namespace bh::lang
