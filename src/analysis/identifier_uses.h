#pragma once
// Every declaration and use of a name in one file, as the symbol index keeps them for find
// references and rename, in one block of bytes: a group per name (in the order the walk
// first met each name), each group its name and its uses in the order the walk met them.
// A group starts with the name's length, the name and how many bytes its uses take; a use is the change of line from the group's previous use (zigzag, so a step
// back costs no more than a step on) and its column. Every number is written seven bits a
// byte, so most uses take two bytes and a name costs its own length and a few more. The
// uses are read by decoding them in order; the uses of one name are found by stepping
// from group to group.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>

namespace bh::analysis {

// One declaration or use of a name, lines and columns from 1.
struct IdentifierUse {
  std::string_view name;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

class IdentifierUses {
 public:
  // A use as the walk records it: its name is a number into the names it was given.
  struct Recorded {
    std::uint32_t name = 0;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
  };

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = IdentifierUse;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = IdentifierUse;

    Iterator() = default;
    // Starts at the group header at `at`; `end` is where the range stops.
    Iterator(const std::uint8_t* bytes, std::size_t at, std::size_t end) noexcept;
    IdentifierUse operator*() const noexcept { return m_use; }
    Iterator& operator++() noexcept;
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.m_at == b.m_at; }

   private:
    // Reads a group header at `m_at` when the current group is done, then the use.
    void read() noexcept;

    const std::uint8_t* m_bytes = nullptr;
    std::size_t m_at = 0;          // where the current use (or the header before it) starts
    std::size_t m_next = 0;        // just after the current use
    std::size_t m_group_end = 0;   // just after the current group
    std::size_t m_end = 0;
    std::uint64_t m_line = 0;      // of the group's previous use
    IdentifierUse m_use;
  };

  struct Range {
    Iterator first;
    Iterator last;
    Iterator begin() const noexcept { return first; }
    Iterator end() const noexcept { return last; }
    bool empty() const noexcept { return first == last; }
  };

  IdentifierUses() = default;
  // `names` are the texts the recorded uses number; `uses` are in the order the walk met
  // them. The texts are copied.
  IdentifierUses(std::span<const std::string_view> names, std::span<const Recorded> uses);

  std::size_t size() const noexcept { return m_count; }
  bool empty() const noexcept { return m_count == 0; }
  Iterator begin() const noexcept { return Iterator(m_bytes.get(), 0, m_byte_count); }
  Iterator end() const noexcept { return Iterator(m_bytes.get(), m_byte_count, m_byte_count); }
  // The use at a place in the iteration order, decoding from the first.
  IdentifierUse operator[](std::size_t index) const noexcept;
  // The uses of `name`, in the order the walk met them.
  Range uses_of(std::string_view name) const noexcept;

  std::size_t memory_bytes() const noexcept { return m_byte_count; }

 private:
  std::unique_ptr<std::uint8_t[]> m_bytes;
  std::size_t m_byte_count = 0;
  std::size_t m_count = 0;
};

}  // namespace bh::analysis
