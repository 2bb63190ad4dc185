/*
 * Keeps names in a growing list of entries and finds them through a linearly probed hash index
 * that holds only positions and short tags. Insertion and look-up share one probe, which ends at
 * the name or at the empty slot where it belongs. Because names are never taken out of the index
 * one by one, an empty slot proves a name absent. The index can be rebuilt from the entries alone,
 * which is how it grows and how it returns after being dropped.
 */
#include "compiler/name_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "io/hash.h"

namespace bh::compiler {

namespace {

constexpr std::size_t FIRST_SLOTS = 16;

// A slot holds the top byte of the name's hash above the entry's position + 1.
constexpr std::uint32_t POSITION_MASK = (std::uint32_t{1} << NameTable::POSITION_BITS) - 1;
// The tag is bits 56 to 63 of the hash, while probing starts from the low bits. With 16 slots,
// hash 0xAB00000000000005 starts at slot 5, and the first entry's slot would hold 0xAB000001.
constexpr std::uint32_t tag_of(std::uint64_t hash) noexcept {
  return static_cast<std::uint32_t>(hash >> 32) & ~POSITION_MASK;
}
constexpr std::uint32_t tag_of_slot(std::uint32_t slot) noexcept { return slot & ~POSITION_MASK; }
constexpr std::uint32_t position_in(std::uint32_t slot) noexcept { return slot & POSITION_MASK; }

// The fewest slots, a power of two, that keep `names` names at most three quarters full.
std::size_t slots_for(std::size_t names) noexcept {
  // 16 slots take 12 names (16 - 4); a 13th needs 32.
  std::size_t slots = FIRST_SLOTS;
  while (slots - slots / 4 < names) slots *= 2;
  return slots;
}

}  // namespace

// The index must not be empty: the mask needs a power of two, and the loop ends only because a
// quarter of the slots stay free.
std::size_t NameTable::probe(std::string_view name, std::uint64_t hash) const noexcept {
  const std::size_t mask = m_slots.size() - 1;
  const std::uint32_t tag = tag_of(hash);
  for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = m_slots[slot];
    if (held == 0) return slot;
    if (tag_of_slot(held) != tag) continue;
    const Entry& entry = m_entries[position_in(held) - 1];
    if (entry.size == name.size() && std::memcmp(entry.data, name.data(), name.size()) == 0) return slot;
  }
}

// The new slots are allocated before the swap, so a failed allocation leaves the old index in
// place.
void NameTable::spread(std::size_t slot_count) {
  std::vector<std::uint32_t, PageAllocator<std::uint32_t>> slots(slot_count, 0);
  m_slots.swap(slots);
  const std::size_t mask = slot_count - 1;
  for (std::size_t position = 0; position < m_entries.size(); ++position) {
    const Entry& entry = m_entries[position];
    // A slot keeps only 8 bits of the hash, so the name is hashed again. The names are known to
    // differ, so any empty slot will do without comparing.
    const std::uint64_t hash = io::wyhash(std::string_view(entry.data, entry.size));
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    while (m_slots[slot] != 0) slot = (slot + 1) & mask;
    m_slots[slot] = tag_of(hash) | static_cast<std::uint32_t>(position + 1);
  }
}

void NameTable::reserve(std::size_t names) {
  m_entries.reserve(names);
  if (slots_for(names) > m_slots.size()) spread(slots_for(names));
}

bool NameTable::insert(std::string_view name, std::uint32_t value) {
  // The limit keeps position + 1 within the slot's 24 bits, and an entry stores the name's length
  // in 32.
  if (m_entries.size() >= MAX_NAMES || name.size() > 0xFFFFFFFFu) throw std::bad_alloc();
  if (m_slots.empty()) spread(slots_for(m_entries.size() + 1));
  const std::uint64_t hash = io::wyhash(name);
  std::size_t slot = probe(name, hash);
  if (m_slots[slot] != 0) return false;
  // Room for the entry is made before the index grows, so the push_back below cannot throw and
  // leave the two out of step.
  if (m_entries.size() == m_entries.capacity()) m_entries.reserve(std::max<std::size_t>(FIRST_SLOTS, 2 * m_entries.size()));
  if (slots_for(m_entries.size() + 1) > m_slots.size()) {
    spread(m_slots.size() * 2);
    // Spreading moved the slots, so the one found earlier no longer holds.
    slot = probe(name, hash);
  }
  m_entries.push_back(Entry{name.data(), static_cast<std::uint32_t>(name.size()), value});
  m_slots[slot] = tag_of(hash) | static_cast<std::uint32_t>(m_entries.size());
  return true;
}

std::optional<std::uint32_t> NameTable::find(std::string_view name) const noexcept {
  if (m_slots.empty()) return std::nullopt;
  const std::uint32_t held = m_slots[probe(name, io::wyhash(name))];
  if (held == 0) return std::nullopt;
  return m_entries[position_in(held) - 1].value;
}

std::optional<std::size_t> NameTable::position_of_value(std::uint32_t value, std::size_t from) const noexcept {
  constexpr std::size_t STEPS = 8;
  const std::size_t size = m_entries.size();
  // A hint past the end, or at an entry whose value is already too large, would skip the answer,
  // so the search restarts at 0.
  if (from >= size || m_entries[from].value > value) from = 0;
  for (const std::size_t end = std::min(size, from + STEPS); from < end; ++from) {
    // Values ascend, so the first one not below the wanted value decides. Among 5, 9, 12 from
    // position 1, 12 is found at 2, while 10 stops there and gives none.
    if (m_entries[from].value >= value) return m_entries[from].value == value ? std::optional<std::size_t>(from) : std::nullopt;
  }
  // The steps above have moved `from` past smaller values only, so the binary search covers just
  // the rest.
  const auto found = std::lower_bound(m_entries.begin() + static_cast<std::ptrdiff_t>(from), m_entries.end(), value,
                                      [](const Entry& entry, std::uint32_t wanted) { return entry.value < wanted; });
  if (found == m_entries.end() || found->value != value) return std::nullopt;
  return static_cast<std::size_t>(found - m_entries.begin());
}

// A name met in order costs one comparison and no hash, and is found even without the index. A
// failed look-up leaves `next` as it was.
std::optional<std::uint32_t> NameTable::find_in_order(std::string_view name, std::uint32_t& next) const noexcept {
  if (next < m_entries.size()) {
    const Entry& expected = m_entries[next];
    if (expected.size == name.size() && std::memcmp(expected.data, name.data(), name.size()) == 0) {
      ++next;
      return expected.value;
    }
  }
  if (m_slots.empty()) return std::nullopt;
  const std::uint32_t held = m_slots[probe(name, io::wyhash(name))];
  if (held == 0) return std::nullopt;
  // The slot stores position + 1, which is already the position after the name found.
  next = position_in(held);
  return m_entries[position_in(held) - 1].value;
}

}  // namespace bh::compiler
