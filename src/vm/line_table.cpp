#include "vm/line_table.h"

#include <algorithm>

#include "io/packed_numbers.h"

namespace bh::vm {

namespace {

// A run packs as three numbers: the distance of its start from the end of the run before
// it and its change of line, both signed (zigzag: 0, -1, 1, -2, ... become 0, 1, 2, 3,
// ...), and its length, modulo 2^32 like the offsets themselves; each in 7-bit groups, low group first, the top bit set on every
// byte but a number's last. Every number ends on a byte with the top bit clear, so the
// last run can also be read from the back.
constexpr std::size_t MAX_NUMBER_BYTES = 5;  // 33 bits of zigzag
constexpr std::size_t MAX_RUN_BYTES = 3 * MAX_NUMBER_BYTES;

using io::get_packed_number;
using io::put_packed_number;
using io::unzigzag;
using io::zigzag;

// The number that ends just before `end`; `end` moves to its first byte.
std::uint64_t get_number_before(const std::uint8_t* bytes, std::size_t& end) noexcept {
  std::size_t first = end - 1;
  while (first > 0 && (bytes[first - 1] & 0x80) != 0) --first;
  std::size_t at = first;
  const std::uint64_t value = get_packed_number(bytes, at);
  end = first;
  return value;
}

std::int64_t difference(std::uint32_t to, std::uint32_t from) noexcept {
  return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
}

}  // namespace

LineRuns::LineRuns(std::initializer_list<LineRange> ranges) {
  for (const LineRange& range : ranges) push_back(range);
}

void LineRuns::take(LineRuns& other) noexcept {
  m_bytes = std::move(other.m_bytes);
  m_checkpoints = std::move(other.m_checkpoints);
  m_last = other.m_last;
  m_tail_end = other.m_tail_end;
  m_tail_line = other.m_tail_line;
  m_count = other.m_count;
  m_ordered = other.m_ordered;
  other.m_bytes = {};
  other.m_checkpoints = {};
  other.clear();
}

void LineRuns::reserve(std::size_t runs) {
  m_bytes.reserve(3 * runs);
  m_checkpoints.reserve(runs / RUNS_PER_CHECKPOINT + 1);
}

void LineRuns::clear() noexcept {
  m_bytes.clear();
  m_checkpoints.clear();
  m_last = LineRange{};
  m_tail_end = 0;
  m_tail_line = 0;
  m_count = 0;
  m_ordered = true;
}

void LineRuns::push_back(const LineRange& range) {
  const bool in_order = range.end >= range.start && (m_count == 0 || range.start >= m_last.end);
  if (m_count != 0) {
    // The last run is packed now that it cannot grow any more.
    std::uint8_t packed[MAX_RUN_BYTES];
    std::size_t size = put_packed_number(packed, zigzag(difference(m_last.start, m_tail_end)));
    size += put_packed_number(packed + size, static_cast<std::uint32_t>(m_last.end - m_last.start));
    size += put_packed_number(packed + size, zigzag(difference(m_last.line, m_tail_line)));
    if (m_bytes.capacity() - m_bytes.size() < size) {
      m_bytes.reserve(std::max(m_bytes.size() + size, 2 * m_bytes.capacity()));
    }
    const std::size_t packed_index = m_count - 1;
    if (packed_index % RUNS_PER_CHECKPOINT == 0) {
      m_checkpoints.push_back(Checkpoint{static_cast<std::uint32_t>(m_bytes.size()), m_tail_end, m_tail_line});
    }
    // A few bytes into room already made: a range insert would call a copy for them.
    for (std::size_t i = 0; i < size; ++i) m_bytes.push_back(packed[i]);
    m_tail_end = m_last.end;
    m_tail_line = m_last.line;
  }
  if (!in_order) m_ordered = false;
  m_last = range;
  ++m_count;
}

void LineRuns::pop_back() noexcept {
  if (m_count == 0) return;
  --m_count;
  if (m_count == 0) {
    m_last = LineRange{};
    return;
  }
  // The last packed run comes out of the bytes and becomes the last run.
  std::size_t end = m_bytes.size();
  const std::int64_t line_change = unzigzag(get_number_before(m_bytes.data(), end));
  const std::uint64_t length = get_number_before(m_bytes.data(), end);
  const std::int64_t gap = unzigzag(get_number_before(m_bytes.data(), end));
  m_last.end = m_tail_end;
  m_last.start = static_cast<std::uint32_t>(m_tail_end - length);
  m_last.line = m_tail_line;
  m_tail_end = static_cast<std::uint32_t>(static_cast<std::int64_t>(m_last.start) - gap);
  m_tail_line = static_cast<std::uint32_t>(static_cast<std::int64_t>(m_last.line) - line_change);
  m_bytes.resize(end);
  if ((m_count - 1) % RUNS_PER_CHECKPOINT == 0) m_checkpoints.pop_back();
}

LineRuns::Reader LineRuns::reader_at_checkpoint(std::size_t group) const noexcept {
  Reader reader(*this);
  if (group >= m_checkpoints.size()) {
    // Only the unpacked last run is left: the reader steps over every packed one.
    reader.m_index = m_count - 1;
    reader.m_byte = m_bytes.size();
    reader.m_end = m_tail_end;
    reader.m_line = m_tail_line;
    return reader;
  }
  const Checkpoint& checkpoint = m_checkpoints[group];
  reader.m_index = group * RUNS_PER_CHECKPOINT;
  reader.m_byte = checkpoint.byte;
  reader.m_end = checkpoint.end;
  reader.m_line = checkpoint.line;
  return reader;
}

LineRange LineRuns::Reader::next() noexcept {
  const LineRuns& runs = *m_runs;
  if (m_index + 1 == runs.m_count) {
    ++m_index;
    return runs.m_last;
  }
  const std::uint8_t* bytes = runs.m_bytes.data();
  LineRange range;
  range.start = static_cast<std::uint32_t>(static_cast<std::int64_t>(m_end) + unzigzag(get_packed_number(bytes, m_byte)));
  range.end = static_cast<std::uint32_t>(range.start + get_packed_number(bytes, m_byte));
  range.line = static_cast<std::uint32_t>(static_cast<std::int64_t>(m_line) + unzigzag(get_packed_number(bytes, m_byte)));
  m_end = range.end;
  m_line = range.line;
  ++m_index;
  return range;
}

LineRange LineRuns::operator[](std::size_t index) const noexcept {
  if (index + 1 == m_count) return m_last;
  Reader reader = reader_at_checkpoint(index / RUNS_PER_CHECKPOINT);
  LineRange range = reader.next();
  while (reader.index() <= index) range = reader.next();
  return range;
}

std::optional<LineRuns::Match> LineRuns::find(std::uint32_t offset, EndIncluded end_included) const noexcept {
  const bool included = end_included == EndIncluded::yes;
  auto holds = [&](const LineRange& range) {
    return range.start <= offset && (included ? offset <= range.end : offset < range.end);
  };
  if (!m_ordered) {
    for (Reader reader(*this); !reader.done();) {
      const std::size_t index = reader.index();
      const LineRange range = reader.next();
      if (holds(range)) return Match{range, index};
    }
    return std::nullopt;
  }
  // In code order the ends never decrease, so the first run that reaches the offset is
  // the only one that can hold it first. Every run before a checkpoint ends at or before
  // the checkpoint's end: the search starts at the last checkpoint before which every run
  // ends short of the offset.
  auto short_of_offset = [&](const Checkpoint& checkpoint) {
    return included ? checkpoint.end < offset : checkpoint.end <= offset;
  };
  const auto after = std::partition_point(m_checkpoints.begin(), m_checkpoints.end(), short_of_offset);
  const std::size_t group = after == m_checkpoints.begin() ? 0 : static_cast<std::size_t>(after - m_checkpoints.begin()) - 1;
  for (Reader reader = reader_at_checkpoint(group); !reader.done();) {
    const std::size_t index = reader.index();
    const LineRange range = reader.next();
    const bool reaches = included ? range.end >= offset : range.end > offset;
    if (!reaches) continue;
    if (holds(range)) return Match{range, index};
    return std::nullopt;
  }
  return std::nullopt;
}

bool operator==(const LineRuns& runs, const std::vector<LineRange>& ranges) noexcept {
  if (runs.size() != ranges.size()) return false;
  std::size_t i = 0;
  for (LineRuns::Reader reader(runs); !reader.done(); ++i) {
    if (reader.next() != ranges[i]) return false;
  }
  return true;
}

SourcePosition find_source_position(std::span<const LineTable> tables, std::uint32_t offset) noexcept {
  for (const LineTable& table : tables) {
    if (const auto found = table.ranges.find(offset, LineRuns::EndIncluded::yes)) {
      return {table.file_name, found->range.line};
    }
  }
  return {};
}

}  // namespace bh::vm
