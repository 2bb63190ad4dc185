#include "vm/value_map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "io/hash.h"
#include "vm/object.h"

namespace bh::vm {

namespace {

constexpr float NUMBER_EPSILON = 0.00001f;

// The text of a string object or an interned string; none for anything else.
std::optional<std::string_view> string_content(Value value) noexcept {
  if (value.is(ValueTag::const_string)) return value.as_const_string();
  if (auto* string = value.object_as<StringObject>()) return string->text;
  return std::nullopt;
}

bool objects_equal(const HeapObject* a, const HeapObject* b) noexcept {
  if (a->kind != b->kind) return false;
  if (a->kind == ObjectKind::string) {
    return static_cast<const StringObject*>(a)->text == static_cast<const StringObject*>(b)->text;
  }
  return a == b || a->id == b->id;
}

// The copies a pair holds are compared like any other values.
bool pairs_equal(const PairObject* a, const PairObject* b) noexcept {
  return a == b || (values_equal(a->key, b->key) && values_equal(a->value, b->value));
}

std::uint32_t hash_bytes(const void* data, std::size_t length) noexcept {
  return static_cast<std::uint32_t>(io::wyhash(data, length));
}

void put_le32(unsigned char* out, std::uint32_t word) noexcept {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(word >> (8 * i));
}

void put_le64(unsigned char* out, std::uint64_t word) noexcept {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(word >> (8 * i));
}

}  // namespace

// The product is a 32-bit float; out of range it converts as the processor's own
// truncation does, to the lowest 64-bit value, whose low 32 bits are 0.
std::uint32_t scaled_number_bits(float number) noexcept {
  const float scaled = number * 10000.0f;
  constexpr float LIMIT = 9223372036854775808.0f;  // 2^63
  if (!(scaled >= -LIMIT && scaled < LIMIT)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled)));
}

namespace {

// Numbers hash by their truncated multiple of 0.0001, so keys that differ only past the
// fourth decimal usually meet in one bucket.
std::uint32_t hash_number(float number) noexcept {
  unsigned char bytes[4];
  put_le32(bytes, scaled_number_bits(number));
  return hash_bytes(bytes, sizeof bytes);
}

}  // namespace

bool values_equal(Value a, Value b) noexcept {
  if (a.tag() != b.tag()) {
    // Strings compare by content whether they were computed or interned.
    auto left = string_content(a);
    auto right = string_content(b);
    return left && right && *left == *right;
  }
  switch (a.tag()) {
    case ValueTag::void_:
    case ValueTag::nil:
    case ValueTag::reference:
      return true;
    case ValueTag::bool_:
      return a.as_bool() == b.as_bool();
    case ValueTag::number:
      return std::fabs(a.as_number() - b.as_number()) < NUMBER_EPSILON;
    case ValueTag::range:
      return a.range_start() == b.range_start() && a.range_end() == b.range_end();
    case ValueTag::obj:
      return objects_equal(a.as_object(), b.as_object());
    case ValueTag::map_pair:
      return pairs_equal(a.as_pair(), b.as_pair());
    case ValueTag::visit:
      return a.as_visit() == b.as_visit();
    case ValueTag::enum_value:
      return a.enum_object() == b.enum_object() && a.enum_index() == b.enum_index();
    case ValueTag::timestamp:
      return a.as_timestamp() == b.as_timestamp();
    case ValueTag::const_string:
      return a.as_const_string() == b.as_const_string();
  }
  return false;
}

std::uint32_t hash_value(Value key) noexcept {
  unsigned char bytes[ObjectId::LENGTH + 1];
  switch (key.tag()) {
    case ValueTag::bool_:
      bytes[0] = key.as_bool() ? 1 : 0;
      return hash_bytes(bytes, 1);
    case ValueTag::number:
      return hash_number(key.as_number());
    case ValueTag::range:
      put_le32(bytes, static_cast<std::uint32_t>(key.range_start()));
      put_le32(bytes + 4, static_cast<std::uint32_t>(key.range_end()));
      return hash_bytes(bytes, 8);
    case ValueTag::obj: {
      const HeapObject* object = key.as_object();
      if (object->kind == ObjectKind::string) {
        const std::string_view text = static_cast<const StringObject*>(object)->text;
        return hash_bytes(text.data(), text.size());
      }
      return hash_bytes(object->id.chars.data(), ObjectId::LENGTH);
    }
    case ValueTag::visit:
      put_le32(bytes, key.as_visit());
      return hash_bytes(bytes, 4);
    case ValueTag::timestamp:
      put_le64(bytes, static_cast<std::uint64_t>(key.as_timestamp()));
      return hash_bytes(bytes, 8);
    case ValueTag::const_string: {
      std::string_view text = key.as_const_string();
      return hash_bytes(text.data(), text.size());
    }
    case ValueTag::enum_value:
      // Members are equal when they share enum object and index; the object's id and the
      // index keep them apart in a map without breaking that.
      std::memcpy(bytes, key.enum_object()->id.chars.data(), ObjectId::LENGTH);
      bytes[ObjectId::LENGTH] = key.enum_index();
      return hash_bytes(bytes, ObjectId::LENGTH + 1);
    case ValueTag::void_:
    case ValueTag::nil:
    case ValueTag::map_pair:
    case ValueTag::reference:
      // Values of these tags are keys no story needs; they hash by tag alone, which keeps
      // equal values hashing alike.
      bytes[0] = static_cast<unsigned char>(key.tag());
      return hash_bytes(bytes, 1);
  }
  return 0;
}

namespace {

// values_equal, with the common case of two numbers inline.
inline bool keys_equal(Value a, Value b) noexcept {
  if (Value::both_numbers(a, b)) return std::fabs(a.as_number() - b.as_number()) < NUMBER_EPSILON;
  return values_equal(a, b);
}

// Whether `stored`, a key equal to the one whose hash is `hash`, also hashes like it, as
// the hash index would ask. Equal values hash alike except numbers, so only a number is
// hashed here.
inline bool equal_key_hashes_as(std::uint32_t hash, const Value& stored) noexcept {
  return !stored.is(ValueTag::number) || hash_value(stored) == hash;
}

constexpr std::size_t NO_SLOT = SIZE_MAX;

}  // namespace

namespace detail {

template <typename Entry>
std::optional<std::size_t> ValueTable<Entry>::find(Value key, std::uint32_t hash,
                                                   std::size_t* free_slot) const noexcept {
  if (free_slot != nullptr) *free_slot = NO_SLOT;
  if (m_index.empty()) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      if (keys_equal(key, m_entries[i].key) && equal_key_hashes_as(hash, m_entries[i].key)) return i;
    }
    return std::nullopt;
  }
  const std::size_t mask = m_index.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const IndexSlot& stored = m_index[slot];
    if (stored.position_plus_one == 0) {
      if (free_slot != nullptr) *free_slot = slot;
      return std::nullopt;
    }
    if (stored.hash != hash) continue;
    std::size_t position = stored.position_plus_one - 1;
    if (keys_equal(key, m_entries[position].key)) return position;
  }
}

// Two whole numbers differ by 1 at least, so a number equals at most the one nearest to
// it; it finds that entry when it also hashes like its key, as the hash index would ask.
template <typename Entry>
std::size_t ValueTable<Entry>::near_whole_position(Value key) const noexcept {
  if (!key.is(ValueTag::number)) return NO_POSITION;
  const float number = key.as_number();
  if (!(number > -1.0f && number < static_cast<float>(m_direct.size()))) return NO_POSITION;
  const float nearest = std::round(number);
  if (nearest < 0.0f || nearest >= static_cast<float>(m_direct.size())) return NO_POSITION;
  const std::uint32_t slot = m_direct[static_cast<std::size_t>(nearest)];
  if (slot == 0) return NO_POSITION;
  const Value stored = m_entries[slot - 1].key;
  if (!keys_equal(key, stored) || hash_value(key) != hash_value(stored)) return NO_POSITION;
  return slot - 1;
}

template <typename Entry>
typename ValueTable<Entry>::Probe ValueTable<Entry>::probe(Value key) const noexcept {
  Probe probe;
  if (!m_direct.empty()) {
    probe.position = get_index(key);
    return probe;
  }
  probe.hash = hash_value(key);
  probe.hashed = true;
  probe.position = find(key, probe.hash, &probe.free_slot);
  return probe;
}

template <typename Entry>
Status ValueTable<Entry>::insert(Entry entry, const Probe& probe) noexcept {
  const std::size_t slots = m_index.size();
  const bool was_direct = !m_direct.empty();
  BH_TRY(reserve_one(entry.key));
  if (!m_direct.empty()) {
    // reserve_one keeps or makes the direct index only for a key that fits it.
    assert(whole_key(entry.key) < m_direct.size());
    m_entries.push_back(entry);
    m_direct[whole_key(entry.key)] = static_cast<std::uint32_t>(m_entries.size());
    return {};
  }
  m_entries.push_back(entry);
  if (m_index.empty()) return {};
  const std::uint32_t hash = probe.hashed ? probe.hash : hash_value(entry.key);
  // A hash index made or rebuilt larger for this entry holds only the ones before it, and
  // the probe's slot is the old index's: the new entry is placed afresh.
  if (was_direct || probe.free_slot == NO_SLOT || m_index.size() != slots) {
    index_insert(hash, m_entries.size() - 1);
    return {};
  }
  m_index[probe.free_slot] = IndexSlot{static_cast<std::uint32_t>(m_entries.size()), hash};
  return {};
}

template <typename Entry>
Status ValueTable<Entry>::reserve_one(Value key) noexcept {
  std::size_t needed = m_entries.size() + 1;
  if (needed > m_entries.capacity()) {
    std::size_t capacity = m_entries.capacity();
    std::size_t grown = capacity + capacity / 2;
    if (!m_entries.reserve(grown > needed ? grown : (needed < 4 ? 4 : needed))) return fail(Error::OutOfMemory);
  }
  if (needed <= LINEAR_LIMIT) return {};
  try {
    const std::uint32_t whole = whole_key(key);
    const bool key_fits = whole != NOT_WHOLE && whole < direct_room(needed);
    if (!m_direct.empty()) {
      if (!key_fits) {
        build_hash_index(needed);
      } else if (whole >= m_direct.size()) {
        const std::size_t doubled = 2 * m_direct.size();
        const std::size_t wanted = std::bit_ceil(static_cast<std::size_t>(whole) + 1);
        if (!m_direct.grow_to(wanted > doubled ? wanted : doubled)) return fail(Error::OutOfMemory);
      }
    } else if (m_index.size() < 2 * needed) {
      // The index is made or grows: it becomes direct when every key allows it.
      std::optional<std::size_t> bound = key_fits ? whole_key_bound(direct_room(needed)) : std::nullopt;
      if (bound) {
        if (!build_direct(std::max(*bound, static_cast<std::size_t>(whole) + 1))) return fail(Error::OutOfMemory);
      } else {
        build_hash_index(needed);
      }
    }
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  } catch (const std::length_error&) {
    return fail(Error::OutOfMemory);
  }
  return {};
}

template <typename Entry>
std::optional<std::size_t> ValueTable<Entry>::whole_key_bound(std::size_t room) const noexcept {
  std::size_t bound = 0;
  for (const Entry& entry : m_entries.span()) {
    const std::uint32_t whole = whole_key(entry.key);
    if (whole == NOT_WHOLE || whole >= room) return std::nullopt;
    if (whole >= bound) bound = static_cast<std::size_t>(whole) + 1;
  }
  return bound;
}

// The new index is made before the old one goes, so a failed allocation changes nothing.
template <typename Entry>
bool ValueTable<Entry>::build_direct(std::size_t bound) noexcept {
  DirectSlots direct;
  if (!direct.grow_to(std::bit_ceil(bound < DIRECT_MINIMUM ? DIRECT_MINIMUM : bound))) return false;
  m_direct = std::move(direct);
  fill_direct();
  decltype(m_index)().swap(m_index);
  return true;
}

template <typename Entry>
Status ValueTable<Entry>::fill_finish() noexcept {
  const std::size_t count = m_entries.size();
  if (count <= LINEAR_LIMIT) return {};
  try {
    if (std::optional<std::size_t> bound = whole_key_bound(direct_room(count))) {
      if (!build_direct(*bound)) return fail(Error::OutOfMemory);
    } else {
      build_hash_index(count);
    }
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  } catch (const std::length_error&) {
    return fail(Error::OutOfMemory);
  }
  return {};
}

template <typename Entry>
void ValueTable<Entry>::fill_direct() noexcept {
  m_direct.fill_zero();
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    m_direct[whole_key(m_entries[i].key)] = static_cast<std::uint32_t>(i + 1);
  }
}

// A larger hash index takes the old one's slots as they are; an index made anew (from the
// direct index or the linear search) hashes the keys.
template <typename Entry>
void ValueTable<Entry>::build_hash_index(std::size_t count) {
  std::size_t slots = std::bit_ceil(2 * count < 16 ? std::size_t{16} : 2 * count);
  decltype(m_index) index(slots);
  m_index.swap(index);
  m_direct.release();
  if (index.empty()) {
    rehash_index();
  } else {
    for (const IndexSlot& slot : index) {
      if (slot.position_plus_one != 0) index_insert(slot.hash, slot.position_plus_one - 1);
    }
  }
}

template <typename Entry>
void ValueTable<Entry>::rehash_index() noexcept {
  std::fill(m_index.begin(), m_index.end(), IndexSlot{});
  for (std::size_t i = 0; i < m_entries.size(); ++i) index_insert(hash_value(m_entries[i].key), i);
}

template <typename Entry>
void ValueTable<Entry>::index_insert(std::uint32_t hash, std::size_t position) noexcept {
  const std::size_t mask = m_index.size() - 1;
  std::size_t slot = hash & mask;
  while (m_index[slot].position_plus_one != 0) slot = (slot + 1) & mask;
  m_index[slot] = IndexSlot{static_cast<std::uint32_t>(position + 1), hash};
}

template <typename Entry>
void ValueTable<Entry>::reindex() noexcept {
  if (!m_direct.empty()) fill_direct();
  if (!m_index.empty()) rehash_index();
}

template <typename Entry>
void ValueTable<Entry>::remove_at(std::size_t position) noexcept {
  assert(position < m_entries.size());
  m_entries.erase(position);
  if (m_entries.size() <= LINEAR_LIMIT) {
    m_direct.release();
    decltype(m_index)().swap(m_index);
    return;
  }
  reindex();
}

template <typename Entry>
bool ValueTable<Entry>::remove(Value key) noexcept {
  auto position = get_index(key);
  if (!position) return false;
  remove_at(*position);
  return true;
}

template <typename Entry>
void ValueTable<Entry>::clear() noexcept {
  m_entries.clear();
  m_index.clear();
  m_direct.clear();
}

template <typename Entry>
Status ValueTable<Entry>::copy_from(const ValueTable& other) noexcept {
  clear();
  const std::size_t count = other.m_entries.size();
  const std::size_t slots = other.m_direct.size();
  bool made = m_entries.reserve(count) && m_direct.grow_to(slots);
  if (made) {
    try {
      m_index = other.m_index;
    } catch (const std::bad_alloc&) {
      made = false;
    }
  }
  if (!made) {
    clear();
    return fail(Error::OutOfMemory);
  }
  for (const Entry& entry : other.m_entries.span()) m_entries.push_back(entry);
  for (std::size_t i = 0; i < slots; ++i) m_direct[i] = other.m_direct[i];
  return {};
}

template class ValueTable<MapEntry>;
template class ValueTable<SetEntry>;

}  // namespace detail

namespace {

// Whether the key is the number n itself, as `Value::from_number` makes it.
bool is_number_itself(const Value& key, std::size_t n) noexcept {
  const Value itself = Value::from_number(static_cast<float>(n));
  return std::memcmp(&key, &itself, sizeof(Value)) == 0;
}

}  // namespace

// Two whole numbers differ by 1 at least, so a number that is not whole equals at most
// the one nearest to it; it finds that entry when it also hashes like its key, as the hash
// index would ask.
std::size_t ValueMap::near_dense_position(const Value& key) const noexcept {
  const std::size_t count = m_dense.size();
  if (!key.is(ValueTag::number)) return NO_POSITION;
  const float number = key.as_number();
  if (!(number > -1.0f && number < static_cast<float>(count))) return NO_POSITION;
  const float nearest = std::round(number);
  if (!(nearest >= 0.0f && nearest < static_cast<float>(count))) return NO_POSITION;
  const auto position = static_cast<std::size_t>(nearest);
  const Value stored = key_at(position);
  if (!keys_equal(key, stored) || hash_value(key) != hash_value(stored)) return NO_POSITION;
  return position;
}

Status ValueMap::put_dense(Value key, Value value) noexcept {
  const std::size_t count = m_dense.size();
  if (detail::whole_key(key) == count) {
    // The next key: the values grow as a table's entries would.
    const std::size_t capacity = m_dense.capacity();
    const std::size_t grown = capacity + capacity / 2;
    if (!m_dense.reserve(grown > count ? grown : count + 1)) return fail(Error::OutOfMemory);
    m_dense.push_back(value);
    return {};
  }
  if (const std::size_t position = position_of(key); position != NO_POSITION) {
    m_dense[position] = value;
    return {};
  }
  BH_TRY(make_table());
  return put_probed(key, value);
}

Status ValueMap::put_probed(Value key, Value value) noexcept {
  const Probe found = probe(key);
  if (found.position) {
    Table::entries()[*found.position].value = value;
    return {};
  }
  if (Table::size() == LINEAR_LIMIT && is_number_itself(key, LINEAR_LIMIT)) {
    bool counting = true;
    for (std::size_t i = 0; i < LINEAR_LIMIT && counting; ++i) counting = is_number_itself(Table::entries()[i].key, i);
    if (counting) return make_dense(value);
  }
  return insert(MapEntry{key, value}, found);
}

Status ValueMap::make_dense(Value value) noexcept {
  detail::DenseValues values;
  const std::size_t capacity = Table::capacity();
  if (!values.reserve(capacity > LINEAR_LIMIT ? capacity : LINEAR_LIMIT + 1)) return fail(Error::OutOfMemory);
  for (const MapEntry& entry : Table::entries()) values.push_back(entry.value);
  values.push_back(value);
  static_cast<Table&>(*this) = Table{};
  m_dense = std::move(values);
  return {};
}

// The table is filled in place (it is empty while the map is dense) and emptied again when
// it cannot be had.
Status ValueMap::make_table() noexcept {
  const std::size_t count = m_dense.size();
  Status made = fill_start(m_dense.capacity());
  if (made.ok()) {
    for (std::size_t i = 0; i < count; ++i) {
      MapEntry& entry = fill_append();
      entry.key = key_at(i);
      entry.value = m_dense[i];
    }
    made = fill_finish();
  }
  if (!made.ok()) {
    static_cast<Table&>(*this) = Table{};
    return made;
  }
  m_dense.release();
  return {};
}

Result<bool> ValueMap::erase(Value key) noexcept {
  const std::size_t position = position_of(key);
  if (position == NO_POSITION) return false;
  BH_TRY(erase_at(position));
  return true;
}

Status ValueMap::erase_at(std::size_t position) noexcept {
  if (dense()) BH_TRY(make_table());
  Table::remove_at(position);
  return {};
}

Status ValueMap::copy_from(const ValueMap& other) noexcept {
  clear();
  if (!other.dense()) return Table::copy_from(other);
  if (!m_dense.reserve(other.m_dense.size())) return fail(Error::OutOfMemory);
  for (std::size_t i = 0; i < other.m_dense.size(); ++i) m_dense.push_back(other.m_dense[i]);
  return {};
}

Status ValueSet::put_probed(Value key) noexcept {
  const Probe found = probe(key);
  if (found.position) return {};
  return insert(SetEntry{key}, found);
}

}  // namespace bh::vm
