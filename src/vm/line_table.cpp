#include "vm/line_table.h"

#include <algorithm>

#include "io/packed_numbers.h"

namespace bh::vm {

namespace {

// A run of compiled code starts where the run before it ended, as every run of a table of
// one file does, and it packs in one or two bytes. One byte, its top two bits set, for a
// run on the next line, 1 to 64 bytes long (the length less one in the low six bits), as
// most runs are: a line after a line. Two bytes, the top bit set and the next clear, for
// one that moves at most 64 lines either way and is 1 to 128 bytes long: the change of line
// (zigzag: 0, -1, 1, -2, ... become 0, 1, 2, 3, ...) in the seven bits below those two, the
// length less one in the low seven of the second byte. Any other run is a zero byte and
// three numbers: the distance of its start from the end of the run before it and its
// change of line, both signed (zigzag), and its length, modulo 2^32 like the offsets
// themselves; each in 7-bit groups, low group first, the top bit set on every byte but a
// number's last.
constexpr std::size_t MAX_NUMBER_BYTES = 5;  // 33 bits of zigzag
constexpr std::size_t MAX_RUN_BYTES = 1 + 3 * MAX_NUMBER_BYTES;
constexpr std::uint8_t NEXT_LINE_RUN = 0xC0;  // the top two bits
constexpr std::uint8_t NEAR_RUN = 0x80;       // the top bit, the next clear
constexpr std::uint32_t NEXT_LINE_LENGTHS = 64;
constexpr std::uint32_t NEAR_LENGTHS = 128;
constexpr std::uint64_t NEAR_LINE_CHANGES = 128;  // zigzag

using io::get_packed_number;
using io::put_packed_number;
using io::unzigzag;
using io::zigzag;

std::int64_t difference(std::uint32_t to, std::uint32_t from) noexcept {
  return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
}

// Packs `range`, which follows a run that ended at `end` on line `line`; its size.
std::size_t pack_run(std::uint8_t* out, const LineRange& range, std::uint32_t end, std::uint32_t line) noexcept {
  const auto length = static_cast<std::uint32_t>(range.end - range.start);
  const std::int64_t line_change = difference(range.line, line);
  if (range.start == end && length >= 1) {
    if (line_change == 1 && length <= NEXT_LINE_LENGTHS) {
      out[0] = static_cast<std::uint8_t>(NEXT_LINE_RUN | (length - 1));
      return 1;
    }
    const std::uint64_t change = zigzag(line_change);
    if (change < NEAR_LINE_CHANGES && length <= NEAR_LENGTHS) {
      out[0] = static_cast<std::uint8_t>(NEAR_RUN | (change >> 1));
      out[1] = static_cast<std::uint8_t>(((change & 1) << 7) | (length - 1));
      return 2;
    }
  }
  out[0] = 0;
  std::size_t size = 1 + put_packed_number(out + 1, zigzag(difference(range.start, end)));
  size += put_packed_number(out + size, length);
  return size + put_packed_number(out + size, zigzag(line_change));
}

// The run packed at `bytes + at`, which follows a run that ended at `end` on line `line`;
// `at` moves past it.
LineRange unpack_run(const std::uint8_t* bytes, std::size_t& at, std::uint32_t end, std::uint32_t line) noexcept {
  const std::uint8_t head = bytes[at++];
  LineRange range;
  if ((head & NEXT_LINE_RUN) == NEXT_LINE_RUN) {
    range.start = end;
    range.end = end + (head & 0x3Fu) + 1;
    range.line = line + 1;
    return range;
  }
  if ((head & NEAR_RUN) != 0) {
    const std::uint8_t second = bytes[at++];
    const std::uint64_t change = (static_cast<std::uint64_t>(head & 0x3Fu) << 1) | (second >> 7);
    range.start = end;
    range.end = end + (second & 0x7Fu) + 1;
    range.line = static_cast<std::uint32_t>(static_cast<std::int64_t>(line) + unzigzag(change));
    return range;
  }
  range.start = static_cast<std::uint32_t>(static_cast<std::int64_t>(end) + unzigzag(get_packed_number(bytes, at)));
  range.end = static_cast<std::uint32_t>(range.start + get_packed_number(bytes, at));
  range.line = static_cast<std::uint32_t>(static_cast<std::int64_t>(line) + unzigzag(get_packed_number(bytes, at)));
  return range;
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
    const std::size_t size = pack_run(packed, m_last, m_tail_end, m_tail_line);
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
  // The last packed run comes out of the bytes and becomes the last run: the runs from
  // its group's checkpoint up to it give where it starts and what it follows.
  const std::size_t packed_index = m_count - 1;
  const std::size_t group = packed_index / RUNS_PER_CHECKPOINT;
  const Checkpoint& checkpoint = m_checkpoints[group];
  std::size_t at = checkpoint.byte;
  std::uint32_t end = checkpoint.end;
  std::uint32_t line = checkpoint.line;
  for (std::size_t i = group * RUNS_PER_CHECKPOINT; i < packed_index; ++i) {
    const LineRange before = unpack_run(m_bytes.data(), at, end, line);
    end = before.end;
    line = before.line;
  }
  const std::size_t first_byte = at;
  m_last = unpack_run(m_bytes.data(), at, end, line);
  m_tail_end = end;
  m_tail_line = line;
  m_bytes.resize(first_byte);
  if (packed_index % RUNS_PER_CHECKPOINT == 0) m_checkpoints.pop_back();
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
  const LineRange range = unpack_run(runs.m_bytes.data(), m_byte, m_end, m_line);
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
