#pragma once
// The value map behind the language's Map and Set: a hash map keyed by Value that keeps
// the order in which keys were first inserted. Entries live in one dense array in that
// order (iteration, printing and saves walk it by position); a small map is searched
// linearly, a larger one also keeps an open-addressing index from hash to position that
// is rebuilt from the stored hashes, so a key is hashed once, when its entry is made.
//
// `values_equal` and `hash_value` are the equality and hashing the whole machine uses
// (`==`, map and set keys, `has`, `remove`, switch prongs).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "io/result.h"
#include "vm/value.h"

namespace bh::vm {

// Numbers are equal within 0.00001, strings (objects and interned texts alike) by content,
// other objects by identity or object id.
bool values_equal(Value a, Value b) noexcept;
// Low 32 bits of the Wyhash of the key's bytes; equal values hash alike except for numbers
// that are equal but scale to different multiples of 0.0001 (such keys stay apart).
std::uint32_t hash_value(Value key) noexcept;

// The bytes a number contributes to its hash and to a list's content key: the low 32 bits
// of number x 10000 (a 32-bit product) truncated toward zero to a 64-bit integer; 0 when
// the product is NaN or outside the 64-bit range.
std::uint32_t scaled_number_bits(float number) noexcept;

struct MapEntry {
  Value key;
  Value value;
  std::uint32_t hash = 0;  // hash_value(key), stored when the entry was made
};

struct SetEntry {
  Value key;
  std::uint32_t hash = 0;
};

namespace detail {

// The entry array of a table. Entries are plain data, so the array grows with realloc:
// a large table then grows in place (the system moves its pages instead of copying them
// and touching fresh ones), which is most of the cost of filling a big map.
template <typename Entry>
class EntryArray {
  static_assert(std::is_trivially_copyable_v<Entry>);

 public:
  EntryArray() noexcept = default;
  ~EntryArray() { std::free(m_data); }
  EntryArray(EntryArray&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)) {}
  EntryArray& operator=(EntryArray&& other) noexcept {
    if (this != &other) {
      std::free(m_data);
      m_data = std::exchange(other.m_data, nullptr);
      m_size = std::exchange(other.m_size, 0);
      m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
  }
  EntryArray(const EntryArray&) = delete;
  EntryArray& operator=(const EntryArray&) = delete;

  std::size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  std::size_t capacity() const noexcept { return m_capacity; }
  Entry& operator[](std::size_t i) noexcept { return m_data[i]; }
  const Entry& operator[](std::size_t i) const noexcept { return m_data[i]; }
  std::span<Entry> span() noexcept { return {m_data, m_size}; }
  std::span<const Entry> span() const noexcept { return {m_data, m_size}; }

  // Room for `capacity` entries; false (and nothing changed) when it cannot be had.
  bool reserve(std::size_t capacity) noexcept {
    if (capacity <= m_capacity) return true;
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(Entry)) return false;
    void* grown = std::realloc(static_cast<void*>(m_data), capacity * sizeof(Entry));
    if (grown == nullptr) return false;
    m_data = static_cast<Entry*>(grown);
    m_capacity = capacity;
    return true;
  }
  // Appends into room that `reserve` made.
  void push_back(const Entry& entry) noexcept { std::memcpy(static_cast<void*>(m_data + m_size++), &entry, sizeof(Entry)); }
  void erase(std::size_t position) noexcept {
    std::memmove(static_cast<void*>(m_data + position), m_data + position + 1, (m_size - position - 1) * sizeof(Entry));
    --m_size;
  }
  void clear() noexcept { m_size = 0; }

 private:
  Entry* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

// What maps and sets share: the ordered entries and the index over them.
template <typename Entry>
class ValueTable {
 public:
  // Up to this many entries a table has no index and is searched linearly.
  static constexpr std::size_t LINEAR_LIMIT = 5;

  std::size_t size() const noexcept { return m_entries.size(); }
  bool empty() const noexcept { return m_entries.empty(); }
  // Entries it can hold before the entry array must grow.
  std::size_t capacity() const noexcept { return m_entries.capacity(); }
  bool has_index() const noexcept { return !m_index.empty(); }

  std::span<const Entry> entries() const noexcept { return m_entries.span(); }
  // Callers may reorder entries in place (never change their keys or hashes) and then
  // call `reindex`.
  std::span<Entry> entries() noexcept { return m_entries.span(); }

  std::optional<std::size_t> get_index(Value key) const noexcept { return find(key, hash_value(key)); }

  // Takes the entry out; every later entry moves down one place, keeping its order.
  void remove_at(std::size_t position) noexcept;
  // Removes the entry with this key; false when there was none.
  bool remove(Value key) noexcept;
  void clear() noexcept;
  // Rebuilds the index from the stored hashes after the entries were reordered in place;
  // nothing is hashed again and nothing is allocated.
  void reindex() noexcept;

 protected:
  // The position of the entry with this key; none when there is none, and then (with an
  // index) the index slot where probing for it stopped, in `free_slot`, so an insertion
  // that follows need not probe again.
  std::optional<std::size_t> find(Value key, std::uint32_t hash, std::size_t* free_slot = nullptr) const noexcept;
  // Makes room for one more entry (array and index); OutOfMemory leaves the table as it was.
  Status reserve_one() noexcept;
  // Appends an entry for which `reserve_one` made room.
  void append(const Entry& entry) noexcept;
  // Inserts a new key: `find` said it is absent and where probing stopped.
  Status insert(const Entry& entry, std::size_t free_slot) noexcept;

 private:
  void rebuild_index() noexcept;
  void index_insert(std::uint32_t hash, std::size_t position) noexcept;

  EntryArray<Entry> m_entries;
  // Open addressing with linear probing. A slot holds the entry's position + 1 (0 when
  // empty) and a copy of its hash, so probing past other keys never touches the entries.
  // The size is a power of two at least twice the entry count, or 0 while the table is small.
  struct IndexSlot {
    std::uint32_t position_plus_one = 0;
    std::uint32_t hash = 0;
  };
  std::vector<IndexSlot> m_index;
};

extern template class ValueTable<MapEntry>;
extern template class ValueTable<SetEntry>;

}  // namespace detail

class ValueMap : public detail::ValueTable<MapEntry> {
 public:
  // Inserts the pair at the end, or replaces the value of the entry that already has this
  // key (the entry keeps its place and its first key). OutOfMemory only when the key is new
  // and there is no room; the map is then unchanged.
  Status put(Value key, Value value) noexcept;
  // The value stored under the key, or none.
  std::optional<Value> get(Value key) const noexcept;
  // The same as a pointer into the entries (valid until the map changes); null for none.
  const Value* lookup(Value key) const noexcept;
};

class ValueSet : public detail::ValueTable<SetEntry> {
 public:
  // Adds the key unless an equal key is already held. OutOfMemory only for a new key.
  Status put(Value key) noexcept;
  bool contains(Value key) const noexcept { return get_index(key).has_value(); }
};

// The machine's names for the operations above.
inline Status map_put(ValueMap& map, Value key, Value value) noexcept { return map.put(key, value); }
inline Status set_put(ValueSet& set, Value key) noexcept { return set.put(key); }
inline std::optional<std::size_t> map_get_index(const ValueMap& map, Value key) noexcept {
  return map.get_index(key);
}
inline std::optional<std::size_t> value_map_get_index(const ValueSet& set, Value key) noexcept {
  return set.get_index(key);
}
inline void value_map_reindex(ValueMap& map) noexcept { map.reindex(); }
inline void value_map_reindex(ValueSet& set) noexcept { set.reindex(); }

}  // namespace bh::vm
