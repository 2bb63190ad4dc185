#pragma once
// A table from names to 32-bit values that only grows: the compilation's qualified names
// and their constants, tens of thousands in a large story. It keeps one 16-byte entry per
// name, in the order the names came in, and an open-addressed index of 4-byte slots, each
// an 8-bit tag of the name's hash above its entry's position + 1 (0 is an empty slot). A
// probe compares tags before it reads an entry, so a miss seldom touches the names. A
// node-based map would take a heap node and a bucket pointer per name and chase both on
// every look-up. The index is built while the whole syntax tree is held, where a large
// compilation holds the most, so its slots are kept small.
//
// The table views its names: they must outlive it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "compiler/page_allocator.h"

namespace bh::compiler {

class NameTable {
 public:
  // A slot's bits for the position; a table holds fewer than 2^24 names (a story declares
  // about one for every 60 bytes of source), and an insert past that throws std::bad_alloc.
  static constexpr unsigned POSITION_BITS = 24;
  static constexpr std::size_t MAX_NAMES = (std::size_t{1} << POSITION_BITS) - 1;

  // Room for `names` names without spreading the index again.
  void reserve(std::size_t names);
  // Adds the name; false, changing nothing, when it is already there. Throws
  // std::bad_alloc when the table cannot grow (it is then as before).
  bool insert(std::string_view name, std::uint32_t value);
  std::optional<std::uint32_t> find(std::string_view name) const noexcept;
  // The same for names mostly asked for in the order they came in: the name at position
  // `next` is compared first, and only when it is another one is a slot read. `next`
  // becomes the position after the name found.
  std::optional<std::uint32_t> find_in_order(std::string_view name, std::uint32_t& next) const noexcept;
  bool contains(std::string_view name) const noexcept { return find(name).has_value(); }
  std::size_t size() const noexcept { return m_entries.size(); }
  // The position of the name added with `value`, in a table whose values grow with every
  // name added (only then): searched from `from`, a position at or before it when the
  // caller knows one (names asked for in the order they came in are found in a step or
  // two), else from the start. None when no name has that value.
  std::optional<std::size_t> position_of_value(std::uint32_t value, std::size_t from = 0) const noexcept;
  // The name added at `position` (counted from 0 in the order the names came in).
  std::string_view name_at(std::size_t position) const noexcept {
    const Entry& entry = m_entries[position];
    return std::string_view(entry.data, entry.size);
  }

  // Frees the index, keeping the names: from then on `find` finds nothing, while
  // `name_at`, `for_each` and `size` read on (an `insert` builds the index again).
  void drop_index() noexcept { m_slots = decltype(m_slots)(); }
  bool index_dropped() const noexcept { return m_slots.empty(); }
  // For a table without its index whose names are read one last time in the order they
  // came in: gives back the room of the names before `position` (see discard_passed),
  // which read as empty afterwards; `from` is where the call before ended.
  void discard_names_before(std::size_t from, std::size_t position) noexcept { discard_passed(m_entries, from, position); }
  // Calls `visit(name, value)` for every name, in the order they were added.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const Entry& entry : m_entries) visit(std::string_view(entry.data, entry.size), entry.value);
  }

 private:
  struct Entry {
    const char* data;
    std::uint32_t size;
    std::uint32_t value;
  };

  // The slot of `name` (whose hash is `hash`), or of the empty slot where it would go.
  std::size_t probe(std::string_view name, std::uint64_t hash) const noexcept;
  void spread(std::size_t slot_count);

  std::vector<Entry, PageAllocator<Entry>> m_entries;
  std::vector<std::uint32_t, PageAllocator<std::uint32_t>> m_slots;  // a power of two of them, at most three quarters full
};

}  // namespace bh::compiler
