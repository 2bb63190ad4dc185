#pragma once
// Source positions of byte code. The compiler records one position per code byte while it
// emits, then folds them into one table per source file base name: runs of bytes that come
// from one line. The program and every function object carry their own tables; a runtime
// error's trace looks code offsets up in them.
//
// A story of short lines has a run for almost every line of its source, so the runs are
// kept packed (LineRuns): each one as its distance from the end of the run before it, its
// length and the change of line, three variable-length numbers that take a byte each for
// most runs instead of twelve. Every 64th run has a checkpoint with what its decoding
// starts from, so reading one run, or looking an offset up, decodes at most 64 of them.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bh::vm {

// The code bytes from `start` up to but not including `end` come from `line` (from 1).
struct LineRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t line = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

// A list of line ranges that reads like a vector of them, kept packed. Any ranges
// round-trip, in any order; ranges in code order (each starting at or after the end of
// the one before it, as every table the compiler makes) are also looked up through the
// checkpoints instead of from the front.
class LineRuns {
 public:
  // How many runs one checkpoint starts the decoding of.
  static constexpr std::size_t RUNS_PER_CHECKPOINT = 64;

  LineRuns() noexcept = default;
  LineRuns(std::initializer_list<LineRange> ranges);
  LineRuns(const LineRuns&) = default;
  LineRuns& operator=(const LineRuns&) = default;
  // A moved-from list is empty.
  LineRuns(LineRuns&& other) noexcept { take(other); }
  LineRuns& operator=(LineRuns&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }

  std::size_t size() const noexcept { return m_count; }
  bool empty() const noexcept { return m_count == 0; }
  // Room for about `runs` runs of a byte per number.
  void reserve(std::size_t runs);
  // Empties the list and keeps its room.
  void clear() noexcept;

  // Throws std::bad_alloc when the list cannot grow; it is then as before.
  void push_back(const LineRange& range);
  // Precondition: not empty.
  const LineRange& back() const noexcept { return m_last; }
  // Moves the end of the last run, which is kept unpacked so that a run can grow byte by
  // byte while it is being emitted. Precondition: not empty.
  void set_back_end(std::uint32_t end) noexcept {
    if (end < m_last.start) m_ordered = false;
    m_last.end = end;
  }
  // Does nothing when empty.
  void pop_back() noexcept;
  // Precondition: `index` < size().
  LineRange operator[](std::size_t index) const noexcept;

  // The first run in order that holds `offset`: start <= offset < end, or, with
  // `EndIncluded::yes`, start <= offset <= end; and its position.
  enum class EndIncluded : std::uint8_t { no, yes };
  struct Match {
    LineRange range;
    std::size_t index = 0;
  };
  std::optional<Match> find(std::uint32_t offset, EndIncluded end_included) const noexcept;

  // Reads the runs in order.
  class Reader {
   public:
    Reader() noexcept = default;
    explicit Reader(const LineRuns& runs) noexcept : m_runs(&runs) {}
    bool done() const noexcept { return m_runs == nullptr || m_index >= m_runs->m_count; }
    std::size_t index() const noexcept { return m_index; }
    // Precondition: not done.
    LineRange next() noexcept;

   private:
    friend class LineRuns;
    const LineRuns* m_runs = nullptr;
    std::size_t m_index = 0;
    std::size_t m_byte = 0;
    std::uint32_t m_end = 0;  // of the run read last (0 before the first)
    std::uint32_t m_line = 0;
  };

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = LineRange;
    using difference_type = std::ptrdiff_t;
    using pointer = const LineRange*;
    using reference = LineRange;

    const_iterator() noexcept = default;
    LineRange operator*() const noexcept { return m_current; }
    const LineRange* operator->() const noexcept { return &m_current; }
    const_iterator& operator++() noexcept {
      ++m_position;
      if (!m_reader.done()) m_current = m_reader.next();
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.m_position == b.m_position;
    }

   private:
    friend class LineRuns;
    const_iterator(const LineRuns& runs, std::size_t position) noexcept : m_reader(runs), m_position(position) {
      if (position == 0 && !m_reader.done()) m_current = m_reader.next();
    }

    Reader m_reader;
    LineRange m_current;
    std::size_t m_position = 0;
  };
  const_iterator begin() const noexcept { return const_iterator(*this, 0); }
  const_iterator end() const noexcept { return const_iterator(*this, m_count); }

  friend bool operator==(const LineRuns& a, const LineRuns& b) noexcept {
    return a.m_count == b.m_count && a.m_bytes == b.m_bytes && (a.m_count == 0 || a.m_last == b.m_last);
  }
  friend bool operator==(const LineRuns& runs, const std::vector<LineRange>& ranges) noexcept;

 private:
  // Where the decoding of run `RUNS_PER_CHECKPOINT * k` starts: its first byte, and the
  // end and line of the run before it.
  struct Checkpoint {
    std::uint32_t byte = 0;
    std::uint32_t end = 0;
    std::uint32_t line = 0;
  };
  void take(LineRuns& other) noexcept;
  // A reader at the first run of checkpoint group `group`.
  Reader reader_at_checkpoint(std::size_t group) const noexcept;

  // Every run but the last, packed; the last one apart, so that it can grow.
  std::vector<std::uint8_t> m_bytes;
  std::vector<Checkpoint> m_checkpoints;
  LineRange m_last;
  // The end and line of the last packed run (0 and 0 when none is), which the last run's
  // numbers are packed against when the next one comes.
  std::uint32_t m_tail_end = 0;
  std::uint32_t m_tail_line = 0;
  std::size_t m_count = 0;
  bool m_ordered = true;  // every run starts at or after the end of the one before it
};

struct LineTable {
  std::string file_name;  // base name of the source file
  LineRuns ranges;        // in increasing code order
};

struct SourcePosition {
  std::string_view file_name;  // empty when nothing matched
  std::uint32_t line = 0;      // 0 when nothing matched
};

// The first range, scanning the tables in order and each table's ranges in order, with
// start <= offset <= end. The end is included on purpose: an instruction pointer that has
// just moved past the last byte of a run still reports that run's line.
SourcePosition find_source_position(std::span<const LineTable> tables, std::uint32_t offset) noexcept;

}  // namespace bh::vm
