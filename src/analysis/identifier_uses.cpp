/*
 * Packs the recorded uses of names into one exactly sized block of bytes and decodes them again.
 * The constructor walks the uses twice, first to size each name's group and then to write into the
 * stretch set aside for it, so both walks must take the same line steps. Iteration decodes headers
 * and uses in sequence, while uses_of hops from header to header and bounds its range to one
 * group.
 */
#include "analysis/identifier_uses.h"

#include <cstring>
#include <vector>

#include "io/packed_numbers.h"

namespace bh::analysis {
namespace {

using io::get_packed_number;
using io::packed_number_size;
using io::put_packed_number;
using io::unzigzag;
using io::zigzag;

std::size_t use_bytes(std::uint32_t previous_line, const IdentifierUses::Recorded& use) noexcept {
  return packed_number_size(zigzag(static_cast<std::int64_t>(use.line) - previous_line)) + packed_number_size(use.column);
}

struct Group {
  std::uint32_t line = 0;     // of the previous use, while sizing and while writing
  std::size_t payload = 0;    // bytes of the uses
  std::size_t cursor = 0;     // where the next use is written
  bool seen = false;
};

}  // namespace

IdentifierUses::IdentifierUses(std::span<const std::string_view> names, std::span<const Recorded> uses)
    : m_count(uses.size()) {
  if (uses.empty()) return;
  std::vector<Group> groups(names.size());
  std::vector<std::uint32_t> order;  // names in the order first met
  for (const Recorded& use : uses) {
    // The name number is an index into `names`, so it must be below names.size().
    Group& group = groups[use.name];
    if (!group.seen) {
      group.seen = true;
      order.push_back(use.name);
    }
    group.payload += use_bytes(group.line, use);
    group.line = use.line;
  }
  std::size_t total = 0;
  for (const std::uint32_t name : order) {
    const Group& group = groups[name];
    total += packed_number_size(names[name].size()) + names[name].size() +
             packed_number_size(group.payload) + group.payload;
  }
  // The bytes start uninitialised, which holds only because `total` is the exact sum of what the
  // two loops below write.
  m_bytes = std::make_unique_for_overwrite<std::uint8_t[]>(total);
  m_byte_count = total;
  std::uint8_t* out = m_bytes.get();
  std::size_t at = 0;
  for (const std::uint32_t name : order) {
    Group& group = groups[name];
    at += put_packed_number(out + at, names[name].size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!names[name].empty()) std::memcpy(out + at, names[name].data(), names[name].size());
    at += names[name].size();
    at += put_packed_number(out + at, group.payload);
    // With "foo" used at 10:5 and 12:5, the header takes 1 + 3 + 1 bytes and the uses 4, so the
    // cursor starts at 5 and the next group at 9.
    group.cursor = at;
    // The sizing pass left the last line here; writing must step from 0 again, as read() does.
    group.line = 0;
    at += group.payload;
  }
  for (const Recorded& use : uses) {
    Group& group = groups[use.name];
    group.cursor += put_packed_number(out + group.cursor, zigzag(static_cast<std::int64_t>(use.line) - group.line));
    group.cursor += put_packed_number(out + group.cursor, use.column);
    group.line = use.line;
  }
}

IdentifierUses::Iterator::Iterator(const std::uint8_t* bytes, std::size_t at, std::size_t end) noexcept
    : m_bytes(bytes), m_at(at), m_group_end(at), m_end(end) {
  read();
}

IdentifierUses::Iterator& IdentifierUses::Iterator::operator++() noexcept {
  m_at = m_next;
  read();
  return *this;
}

void IdentifierUses::Iterator::read() noexcept {
  if (m_at >= m_end) {
    m_at = m_end;
    return;
  }
  std::size_t at = m_at;
  if (at == m_group_end) {
    const std::size_t length = get_packed_number(m_bytes, at);
    m_use.name = std::string_view(reinterpret_cast<const char*>(m_bytes + at), length);
    at += length;
    const std::size_t payload = get_packed_number(m_bytes, at);
    m_group_end = at + payload;
    m_line = 0;
  }
  m_line = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_line) + unzigzag(get_packed_number(m_bytes, at)));
  m_use.line = m_line;
  m_use.column = get_packed_number(m_bytes, at);
  m_next = at;
}

IdentifierUse IdentifierUses::operator[](std::size_t index) const noexcept {
  Iterator it = begin();
  for (std::size_t i = 0; i < index; ++i) ++it;
  return *it;
}

// A name with several numbers would have several groups, and only the first is found, so each text
// needs one number.
IdentifierUses::Range IdentifierUses::uses_of(std::string_view name) const noexcept {
  const std::uint8_t* bytes = m_bytes.get();
  std::size_t at = 0;
  while (at < m_byte_count) {
    const std::size_t group = at;
    const std::size_t length = get_packed_number(bytes, at);
    const std::string_view text(reinterpret_cast<const char*>(bytes + at), length);
    at += length;
    const std::size_t payload = get_packed_number(bytes, at);
    at += payload;
    if (text == name) return Range{Iterator(bytes, group, at), Iterator(bytes, at, at)};
  }
  return Range{end(), end()};
}

}  // namespace bh::analysis
