#pragma once
// The value map behind the language's Map and Set: a hash map keyed by Value that keeps
// the order in which keys were first inserted. Entries live in one dense array in that
// order (iteration, printing and saves walk it by position); a small map is searched
// linearly, a larger one also keeps an index to positions: a direct array while its keys
// are whole numbers close together (a map used as an array), else an open-addressing hash
// index. The hashes live in the hash index alone, so an entry is a key and a value and
// nothing more: a big map's first fill writes as few fresh pages as it can. The hash index
// grows from its own slots, so a key is hashed once when it is put (or when its map leaves
// the direct index or the linear search); a removal or a reorder hashes the keys again.
//
// A map whose keys are 0, 1, 2, ... put in that order (a map used as an array) keeps only
// its values, in a dense part: the entry at position n has the key n, so the key is not
// stored and is found without an index (see ValueMap).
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
#include "vm/plain_block.h"
#include "vm/resident.h"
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
};

struct SetEntry {
  Value key;
};

namespace detail {

// The entry array of a table.
template <typename Entry>
class EntryArray : public PlainBlock<Entry> {
  using PlainBlock<Entry>::m_data;
  using PlainBlock<Entry>::m_size;
  using PlainBlock<Entry>::m_capacity;

 public:
  std::span<Entry> span() noexcept { return {m_data, m_size}; }
  std::span<const Entry> span() const noexcept { return {m_data, m_size}; }

  // Room for `capacity` entries; false (and nothing changed) when it cannot be had.
  bool reserve(std::size_t capacity) noexcept { return capacity <= m_capacity || this->reallocate(capacity); }
  // Appends into room that `reserve` made.
  void push_back(const Entry& entry) noexcept { std::memcpy(static_cast<void*>(m_data + m_size++), &entry, sizeof(Entry)); }
  // Appends an all-zero entry into room that `reserve` made.
  Entry& push_back_zeroed() noexcept {
    std::memset(static_cast<void*>(m_data + m_size), 0, sizeof(Entry));
    return m_data[m_size++];
  }
  void erase(std::size_t position) noexcept {
    std::memmove(static_cast<void*>(m_data + position), m_data + position + 1, (m_size - position - 1) * sizeof(Entry));
    --m_size;
  }
};

// The direct index: zero-filled slots that grow in place with realloc, so a map used as an
// array keeps the pages of its index as it grows instead of filling a fresh copy.
class DirectSlots : public PlainBlock<std::uint32_t> {
 public:
  // At least `count` slots, the new ones 0; false (and nothing changed) when they cannot be had.
  bool grow_to(std::size_t count) noexcept {
    if (count <= m_size) return true;
    if (count > m_capacity && !reallocate(count)) return false;
    std::memset(static_cast<void*>(m_data + m_size), 0, (count - m_size) * sizeof(std::uint32_t));
    m_size = count;
    return true;
  }
  void fill_zero() noexcept {
    if (m_size != 0) std::memset(static_cast<void*>(m_data), 0, m_size * sizeof(std::uint32_t));
  }
  // Gives the block back.
  void release() noexcept { *this = DirectSlots{}; }
};

// The values of a map's dense part, side by side.
class DenseValues : public PlainBlock<Value> {
 public:
  // Room for `capacity` values; false (and nothing changed) when it cannot be had.
  bool reserve(std::size_t capacity) noexcept { return capacity <= m_capacity || this->reallocate(capacity); }
  // Appends into room that `reserve` made.
  void push_back(const Value& value) noexcept { std::memcpy(static_cast<void*>(m_data + m_size++), &value, sizeof(Value)); }
  // Gives the block back.
  void release() noexcept { *this = DenseValues{}; }
};

// The whole number a key holds: a number from 0 up to below 2^31 without a fraction (-0
// counts as 0); NOT_WHOLE for any other key.
inline constexpr std::uint32_t NOT_WHOLE = UINT32_MAX;
[[gnu::always_inline]] inline std::uint32_t whole_key(const Value& key) noexcept {
  if (!key.is(ValueTag::number)) return NOT_WHOLE;
  const float number = key.as_number();
#if defined(__SSE2__) && defined(__x86_64__)
  // The processor's truncation gives INT64_MIN for NaN and for numbers out of its range,
  // so one unsigned compare refuses those, the negative numbers and 2^31 and up together,
  // without the two range tests a portable conversion needs first.
  const std::int64_t truncated = _mm_cvttss_si64(_mm_set_ss(number));
  if (static_cast<std::uint64_t>(truncated) >= 2147483648u) return NOT_WHOLE;
  const auto whole = static_cast<std::uint32_t>(truncated);
#else
  if (!(number >= 0.0f && number < 2147483648.0f)) return NOT_WHOLE;
  const auto whole = static_cast<std::uint32_t>(number);
#endif
  return static_cast<float>(whole) == number ? whole : NOT_WHOLE;
}

// The position a key names in a dense part when it names one below `size` (at most
// 2^31): the key's whole number when it is a whole number below `size`, and `size` or
// more for every other key. One truncation and one unsigned compare against the size
// decide the range, where `whole_key` needs its own compare against 2^31 first.
[[gnu::always_inline]] inline std::uint64_t dense_key(const Value& key, std::uint64_t size) noexcept {
  if (!key.is(ValueTag::number)) return size;
  const float number = key.as_number();
#if defined(__SSE2__) && defined(__x86_64__)
  // NaN and numbers out of range truncate to INT64_MIN, which is 2^63 unsigned.
  const std::int64_t truncated = _mm_cvttss_si64(_mm_set_ss(number));
  if (static_cast<std::uint64_t>(truncated) >= size) return size;
  return static_cast<float>(truncated) == number ? static_cast<std::uint64_t>(truncated) : size;
#else
  const std::uint32_t whole = whole_key(key);
  return whole < size ? whole : size;
#endif
}

// What maps and sets share: the ordered entries and the index over them.
//
// The index has two forms. While every key is a whole number (see `whole_key`) and the
// keys lie close together (all below DIRECT_SPREAD times the entry count, or below
// DIRECT_MINIMUM), it is a direct array: slot n holds the position of the entry whose key
// is n, so such keys are found without hashing and their entries are made without a hash.
// Any other key turns it into the hash index, and only then are the keys hashed. Either
// form, and the linear search, answer every lookup by the same rule: a key finds the
// entry whose hash equals its own and whose key it equals.
template <typename Entry>
class ValueTable {
 public:
  // Up to this many entries a table has no index and is searched linearly.
  static constexpr std::size_t LINEAR_LIMIT = 5;
  static constexpr std::size_t DIRECT_SPREAD = 2;
  static constexpr std::size_t DIRECT_MINIMUM = 16;

  std::size_t size() const noexcept { return m_entries.size(); }
  bool empty() const noexcept { return m_entries.empty(); }
  // Entries it can hold before the entry array must grow.
  std::size_t capacity() const noexcept { return m_entries.capacity(); }
  bool has_index() const noexcept { return !m_index.empty() || !m_direct.empty(); }
  bool has_direct_index() const noexcept { return !m_direct.empty(); }

  std::span<const Entry> entries() const noexcept { return m_entries.span(); }
  // Callers may reorder entries in place (never change their keys or hashes) and then
  // call `reindex`.
  std::span<Entry> entries() noexcept { return m_entries.span(); }

  std::optional<std::size_t> get_index(Value key) const noexcept {
    const std::size_t position = position_of(key);
    if (position == NO_POSITION) return std::nullopt;
    return position;
  }
  // The same with NO_POSITION for none, the form the machine's quick paths use.
  static constexpr std::size_t NO_POSITION = SIZE_MAX;
  std::size_t position_of(const Value& key) const noexcept {
    if (m_direct.empty()) return find(key, hash_value(key)).value_or(NO_POSITION);
    const std::uint32_t whole = whole_key(key);
    // Only the key n itself equals n among whole numbers, and it hashes alike.
    if (whole < m_direct.size()) return static_cast<std::size_t>(m_direct[whole]) - 1;
    return whole == NOT_WHOLE ? near_whole_position(key) : NO_POSITION;
  }

  // Takes the entry out; every later entry moves down one place, keeping its order.
  void remove_at(std::size_t position) noexcept;
  // Removes the entry with this key; false when there was none.
  bool remove(Value key) noexcept;
  void clear() noexcept;
  // Rebuilds the index after the entries were reordered in place; the keys are hashed
  // again, and nothing is allocated.
  void reindex() noexcept;
  // Makes this empty table a copy of `other`: the same entries in the same order and the
  // same index, so nothing is hashed again. OutOfMemory leaves it empty.
  Status copy_from(const ValueTable& other) noexcept;

 protected:
  // Where a key stands: its entry's position, or where an insertion goes.
  struct Probe {
    std::optional<std::size_t> position;
    std::uint32_t hash = 0;            // the key's hash, when `hashed`
    bool hashed = false;               // false when the direct index answered
    std::size_t free_slot = SIZE_MAX;  // the hash index slot where probing stopped
  };
  Probe probe(Value key) const noexcept;
  // The quick way in for a whole key inside the direct index: the entry with that key,
  // made at the end when the key is new and the entry array has room. Null when the key
  // needs the general way (`probe`, `insert`).
  Entry* direct_entry(const Value& key) noexcept {
    if (m_direct.empty()) return nullptr;
    const std::uint32_t whole = whole_key(key);
    if (whole >= m_direct.size()) return nullptr;
    std::uint32_t& slot = m_direct[whole];
    if (slot == 0) {
      if (m_entries.size() == m_entries.capacity()) return nullptr;
      Entry& made = m_entries.push_back_zeroed();
      made.key = key;
      slot = static_cast<std::uint32_t>(m_entries.size());
    }
    return &m_entries[slot - 1];
  }
  // Inserts a new key: `probe` said it is absent. OutOfMemory leaves the table as it was.
  Status insert(Entry entry, const Probe& probe) noexcept;
  // An empty table filled from outside: room for `capacity` entries, appended one by one,
  // then indexed as puts of the same keys would have left it. OutOfMemory from either end
  // leaves the table to be thrown away.
  Status fill_start(std::size_t capacity) noexcept {
    return m_entries.reserve(capacity) ? Status{} : fail(Error::OutOfMemory);
  }
  Entry& fill_append() noexcept { return m_entries.push_back_zeroed(); }
  Status fill_finish() noexcept;

 private:
  // The position of the entry with this key; none when there is none, and then (with a
  // hash index) the slot where probing for it stopped, in `free_slot`.
  std::optional<std::size_t> find(Value key, std::uint32_t hash, std::size_t* free_slot = nullptr) const noexcept;
  // A lookup in the direct index of a key that is no whole number: it can only equal the
  // whole number nearest to it.
  std::size_t near_whole_position(Value key) const noexcept;
  // Makes room for one more entry, whose key is `key` (array and index); OutOfMemory
  // leaves the table as it was.
  Status reserve_one(Value key) noexcept;
  // Whole keys below this fit the direct index of a table of `count` entries.
  static std::size_t direct_room(std::size_t count) noexcept {
    return count * DIRECT_SPREAD > DIRECT_MINIMUM ? count * DIRECT_SPREAD : DIRECT_MINIMUM;
  }
  // One past the largest key when every entry's key is a whole number below `room`.
  std::optional<std::size_t> whole_key_bound(std::size_t room) const noexcept;
  // False, with nothing changed, when the index cannot be had.
  bool build_direct(std::size_t bound) noexcept;
  void fill_direct() noexcept;
  void build_hash_index(std::size_t count);
  // Every entry's key hashed into the emptied hash index.
  void rehash_index() noexcept;
  void index_insert(std::uint32_t hash, std::size_t position) noexcept;

  EntryArray<Entry> m_entries;
  // Open addressing with linear probing. A slot holds the entry's position + 1 (0 when
  // empty) and its hash, so probing past other keys never touches the entries, and a
  // larger index is filled from the slots of the old one without hashing a key again.
  // The size is a power of two at least twice the entry count, or 0 without a hash index.
  struct IndexSlot {
    std::uint32_t position_plus_one = 0;
    std::uint32_t hash = 0;
  };
  std::vector<IndexSlot, ResidentAllocator<IndexSlot>> m_index;
  // The direct index: slot n holds the position + 1 of the entry with key n (0 for none).
  // Its size is a power of two, or 0 without it.
  DirectSlots m_direct;
};

extern template class ValueTable<MapEntry>;
extern template class ValueTable<SetEntry>;

}  // namespace detail

// A map is either a table of entries (see ValueTable) or, while its keys are exactly the
// numbers 0, 1, 2, ... put in that order, its dense part: the values alone, the one at
// position n stored under the key n. Both forms hold the same entries in the same order,
// so iteration, printing and saves see no difference; a dense map takes half the memory
// of its table (no key per entry, no index) and finds a key by its number alone. A map
// becomes dense when its sixth key is put (below that a table is searched linearly and is
// as quick), and turns into a table for good when a key that does not continue the
// sequence is put or an entry is removed. A number that is equal to one of the keys without
// being that whole number (1.000001 for 1) finds it by the rule of the hash index, and its
// put changes the value only, as in a table.
class ValueMap : private detail::ValueTable<MapEntry> {
  using Table = detail::ValueTable<MapEntry>;

 public:
  using Table::LINEAR_LIMIT;
  using Table::NO_POSITION;

  std::size_t size() const noexcept { return dense() ? m_dense.size() : Table::size(); }
  bool empty() const noexcept { return size() == 0; }
  // Entries it can hold before its storage must grow.
  std::size_t capacity() const noexcept { return dense() ? m_dense.capacity() : Table::capacity(); }
  // A dense map finds its keys without a search, like a table's direct index.
  bool has_index() const noexcept { return dense() || Table::has_index(); }
  bool has_direct_index() const noexcept { return dense() || Table::has_direct_index(); }
  bool has_dense_part() const noexcept { return dense(); }

  // The key and the value of the entry at `position` (below `size()`).
  Value key_at(std::size_t position) const noexcept {
    return dense() ? Value::from_number(static_cast<float>(position)) : Table::entries()[position].key;
  }
  const Value& value_at(std::size_t position) const noexcept {
    return dense() ? m_dense[position] : Table::entries()[position].value;
  }

  std::size_t position_of(const Value& key) const noexcept {
    if (!dense()) return Table::position_of(key);
    const std::uint32_t whole = detail::whole_key(key);
    if (whole < m_dense.size()) return whole;
    return whole == detail::NOT_WHOLE ? near_dense_position(key) : NO_POSITION;
  }
  std::optional<std::size_t> get_index(Value key) const noexcept {
    const std::size_t position = position_of(key);
    if (position == NO_POSITION) return std::nullopt;
    return position;
  }

  // Inserts the pair at the end, or replaces the value of the entry that already has this
  // key (the entry keeps its place and its first key). OutOfMemory only when the key is new
  // and there is no room; the map is then unchanged.
  [[gnu::always_inline]] Status put(const Value& key, const Value& value) noexcept {
    if (dense()) {
      const std::uint32_t whole = detail::whole_key(key);
      if (whole < m_dense.size()) {
        m_dense[whole] = value;
        return {};
      }
      if (whole == m_dense.size() && m_dense.size() < m_dense.capacity()) {
        m_dense.push_back(value);
        return {};
      }
      return put_dense(key, value);
    }
    if (MapEntry* entry = direct_entry(key)) {
      entry->value = value;
      return {};
    }
    return put_probed(key, value);
  }
  // `put` where it takes no room the map does not have: the value of a key it holds, or a
  // new key when there is room for its entry. False, with nothing changed, otherwise, and
  // also for a dense map that the key would turn into a table: the caller then puts it the
  // general way. A whole-number key of a dense map is stored in its place without a search.
  [[gnu::always_inline]] bool put_in_room(const Value& key, const Value& value) noexcept {
    if (dense()) {
      // Asked against the room at once: a key below it is either held (below the size) or
      // the one past the last, which appends into that room; every other key fails there.
      const std::uint64_t whole = detail::dense_key(key, m_dense.capacity());
      if (whole < m_dense.size()) {
        m_dense[whole] = value;
        return true;
      }
      if (whole == m_dense.size() && whole < m_dense.capacity()) {
        m_dense.push_back(value);
        return true;
      }
      return false;
    }
    return Table::size() < Table::capacity() && put(key, value).ok();
  }
  // The value stored under the key, or none.
  std::optional<Value> get(Value key) const noexcept {
    if (const Value* value = lookup(key)) return *value;
    return std::nullopt;
  }
  // The same as a pointer into the map (valid until the map changes); null for none.
  [[gnu::always_inline]] const Value* lookup(const Value& key) const noexcept {
    if (dense()) {
      // The whole-number keys of a dense part are their positions.
      const std::uint64_t whole = detail::dense_key(key, m_dense.size());
      if (whole < m_dense.size()) [[likely]] {
        // A part that holds values has its block: the caller's test for none goes.
        const Value* found = &m_dense[whole];
        if (found == nullptr) __builtin_unreachable();
        return found;
      }
    }
    const std::size_t position = position_of(key);
    return position == NO_POSITION ? nullptr : &value_at(position);
  }

  // Removes the entry with this key (every later entry moves down one place, keeping its
  // order); false when there was none. A dense map first becomes a table, which takes
  // memory: OutOfMemory then, and the map is unchanged.
  Result<bool> erase(Value key) noexcept;
  // The same for the entry at `position` (below `size()`).
  Status erase_at(std::size_t position) noexcept;
  void clear() noexcept {
    m_dense.release();
    Table::clear();
  }
  // Makes this empty map a copy of `other`, in the same form. OutOfMemory leaves it empty.
  Status copy_from(const ValueMap& other) noexcept;

 private:
  bool dense() const noexcept { return !m_dense.empty(); }
  // The position of a key that is not a whole number in a dense map: none, or the whole
  // number it equals.
  std::size_t near_dense_position(const Value& key) const noexcept;
  // What `put` leaves to the general way.
  Status put_dense(Value key, Value value) noexcept;
  Status put_probed(Value key, Value value) noexcept;
  // The dense part made into a table of the same entries; OutOfMemory leaves it dense.
  Status make_table() noexcept;
  // The table of the keys 0 to LINEAR_LIMIT - 1 made dense, with `value` put under the
  // next key; OutOfMemory leaves it a table.
  Status make_dense(Value value) noexcept;

  detail::DenseValues m_dense;
};

class ValueSet : public detail::ValueTable<SetEntry> {
 public:
  // Adds the key unless an equal key is already held. OutOfMemory only for a new key.
  Status put(const Value& key) noexcept {
    if (direct_entry(key) != nullptr) return {};
    return put_probed(key);
  }
  bool contains(const Value& key) const noexcept { return position_of(key) != NO_POSITION; }

 private:
  Status put_probed(Value key) noexcept;
};

// The machine's names for the operations above.
inline Status map_put(ValueMap& map, Value key, Value value) noexcept { return map.put(key, value); }
inline Status set_put(ValueSet& set, Value key) noexcept { return set.put(key); }

}  // namespace bh::vm
