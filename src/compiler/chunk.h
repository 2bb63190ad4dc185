#pragma once
// A chunk is the code of the top-level program or of one function body while it is being
// compiled: the bytes, and one source position per byte (operand bytes included), so that
// any code offset can be traced back to its line. When the body is finished its positions
// are folded into per-file line tables (vm/line_table.h), the form the program and the
// function objects keep.

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "io/result.h"
#include "lang/module.h"
#include "vm/line_table.h"

namespace bh::compiler {

// Keeps the reserved room of a large buffer that is filled from its start resident a
// stretch ahead of the writes: one request for many pages costs much less than a fault
// for each, and the untouched tail of a generous reservation stays out of the resident
// size but for one stretch. A small buffer faults in as usual.
class ResidentAhead {
 public:
  // Before `needed` items of `items` are written.
  template <typename Vector>
  void reach(Vector& items, std::size_t needed) noexcept {
    if (needed <= m_end && items.data() == m_data) return;
    extend(items.data(), sizeof(*items.data()), items.size(), items.capacity(), needed);
  }

 private:
  void extend(const void* data, std::size_t item_size, std::size_t size, std::size_t capacity,
              std::size_t needed) noexcept;

  const void* m_data = nullptr;
  std::size_t m_end = 0;  // items of the room at m_data that are resident, or need not be made so
};

// Where one code byte came from: the file's position in the module's file map and the
// line (from 1).
struct LineEntry {
  std::uint32_t file_index = 0;
  std::uint32_t line = 0;
  friend bool operator==(const LineEntry&, const LineEntry&) = default;
};

// The positions of a chunk's code bytes, one per byte, stored as runs: consecutive bytes
// from one position share a single record. A body's bytes mostly come in long stretches
// from one line, so this holds a small fraction of what one record per byte would, while
// reading like a list of one entry per byte. The runs are kept in the packed form of a
// line table's ranges (vm::LineRuns), with the file changes beside them, so that a chunk
// whose code all comes from one file hands its runs over as its line table without
// another copy.
class LineEntries {
 public:
  std::size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  std::size_t run_count() const noexcept { return m_ranges.size(); }
  // Capacity for `runs` runs (not bytes).
  void reserve(std::size_t runs) { m_ranges.reserve(runs); }

  // Throws std::bad_alloc when it cannot grow, or past 2^32 - 1 entries (the offsets of
  // line ranges are 32-bit); the entries are then as before.
  void push_back(const LineEntry& entry);
  // `count` entries of one position, the bytes of one instruction or operand.
  void push_back(const LineEntry& entry, std::size_t count) {
    if (count == 0) return;
    if (count > 0xFFFFFFFFu - m_size) throw std::bad_alloc();
    if (!m_ranges.empty() && back() == entry) {
      m_ranges.set_back_end(m_ranges.back().end + static_cast<std::uint32_t>(count));
      m_size += count;
      return;
    }
    push_back(entry);
    m_ranges.set_back_end(m_ranges.back().end + static_cast<std::uint32_t>(count - 1));
    m_size += count - 1;
  }
  void pop_back() noexcept;
  // Empties the entries and keeps their room.
  void clear() noexcept {
    m_ranges.clear();
    m_files.clear();
    m_size = 0;
  }
  // Truncates to `count` entries, or appends default entries up to it.
  void resize(std::size_t count);

  // Precondition: not empty / `offset` < size().
  LineEntry back() const noexcept { return LineEntry{m_files.back().file_index, m_ranges.back().line}; }
  LineEntry operator[](std::size_t offset) const noexcept;

  // Rewrites the entries for code compacted towards its start, as the fusion of
  // instructions does: each stretch of new bytes takes the entry of an old offset, read in
  // code order. Every change of entry in the new bytes then has a change in the old bytes
  // before the offset last read, so the new file changes never overtake the old ones
  // still to be read and are rewritten in place; the new runs are packed beside the old
  // ones (a few bytes each) and replace them in `finish`, which ends the rewrite.
  class Compactor {
   public:
    // Throws std::bad_alloc when there is no room for the new runs.
    explicit Compactor(LineEntries& entries);
    // The entry of an old offset; precondition: below the old size, not below the offset
    // read before. Most reads stay in the run read last; the rest find the next one.
    LineEntry at(std::size_t offset) noexcept {
      if (m_run_end > offset) return m_read;
      return read_run(offset);
    }
    // The next `count` new bytes have `entry`, one read from the old offsets. Most
    // lengthen the run written last; the rest start one, which throws std::bad_alloc when
    // the new runs cannot grow (the entries are then left half rewritten).
    void append(const LineEntry& entry, std::size_t count) {
      if (count != 0 && !m_written_runs.empty() && entry == m_written) {
        m_size_written += count;
        m_written_runs.set_back_end(static_cast<std::uint32_t>(m_size_written));
        return;
      }
      append_run(entry, count);
    }
    void finish() noexcept;

   private:
    LineEntry read_run(std::size_t offset) noexcept;
    void append_run(const LineEntry& entry, std::size_t count);

    LineEntries& m_entries;
    vm::LineRuns::Reader m_reader;  // the old runs, read up to the one being read
    std::size_t m_run = 0;          // the old run being read, and its cached fields
    std::size_t m_span = 0;
    std::uint32_t m_run_end = 0;
    LineEntry m_read;
    vm::LineRuns m_written_runs;
    std::size_t m_spans_written = 0;
    std::size_t m_size_written = 0;
    LineEntry m_written;  // the entry of the run written last
  };

  // Calls `visit(start, entry)` for every run in code order.
  template <typename Visit>
  void for_each_run(Visit&& visit) const {
    std::size_t span = 0;
    for (vm::LineRuns::Reader reader(m_ranges); !reader.done();) {
      const std::size_t run = reader.index();
      const vm::LineRange range = reader.next();
      while (span + 1 < m_files.size() && m_files[span + 1].first_run <= run) ++span;
      visit(static_cast<std::size_t>(range.start), LineEntry{m_files[span].file_index, range.line});
    }
  }
  std::vector<LineEntry> to_vector() const;

  // The file index of every run, when it is one for all of them.
  std::optional<std::uint32_t> single_file() const noexcept {
    if (m_files.size() != 1) return std::nullopt;
    return m_files.front().file_index;
  }
  // The runs as line ranges (start, end, line), leaving the entries empty.
  vm::LineRuns take_ranges() noexcept;
  // A copy of the runs as line ranges, in room of exactly their size.
  vm::LineRuns copy_ranges() const { return m_ranges; }

  friend bool operator==(const LineEntries& a, const LineEntries& b) noexcept {
    return a.m_size == b.m_size && a.m_ranges == b.m_ranges && a.m_files == b.m_files;
  }

 private:
  // From the run `first_run` on, the runs come from `file_index`.
  struct FileSpan {
    std::uint32_t first_run = 0;
    std::uint32_t file_index = 0;
    friend bool operator==(const FileSpan&, const FileSpan&) = default;
  };

  vm::LineRuns m_ranges;           // in code order; neighbours differ in line or file
  std::vector<FileSpan> m_files;   // in run order; neighbours differ in file
  std::size_t m_size = 0;
};

struct Chunk {
  std::vector<std::uint8_t> code;
  LineEntries line_entries;  // always exactly one per code byte
  ResidentAhead code_resident;
  Chunk* enclosing = nullptr;           // the chunk that was current when this one began
  std::uint64_t last_instruction_offset = 0;  // offset of the last opcode byte emitted
  bool last_instruction_valid = false;        // false until the first opcode is emitted
};

// Folds one-entry-per-byte positions into line tables, one per distinct file base name in
// order of first appearance, each a list of runs of bytes from one line. `file_paths[i]` is
// the path of file index i; an entry whose index is not a file counts as the current file.
// A change of file always closes the run, even when the new file shares the table. Two
// files with the same base name in different folders share one table. A table that
// cannot grow throws std::bad_alloc, which ends the compilation.
std::vector<vm::LineTable> build_line_tables(std::span<const LineEntry> entries,
                                             std::span<const std::string_view> file_paths);

// The same for positions kept as runs.
std::vector<vm::LineTable> build_line_tables(const LineEntries& entries, std::span<const std::string_view> file_paths);
// The same, emptying `entries`; code from one file hands its runs over as the table.
std::vector<vm::LineTable> take_line_tables(LineEntries& entries, std::span<const std::string_view> file_paths);

// The same for a chunk of the module being compiled, whose file map gives the paths.
std::vector<vm::LineTable> build_line_tables(const Chunk& chunk, const lang::Module& module);
// The same, emptying the chunk's line entries (its code stays).
std::vector<vm::LineTable> take_line_tables(Chunk& chunk, const lang::Module& module);
// The same as build_line_tables, for entries whose room is kept for the next body: the
// tables hold exactly their ranges.
std::vector<vm::LineTable> copy_line_tables(const Chunk& chunk, const lang::Module& module);

// The base name a line table is filed under: the last component of the path, where "/"
// and "\" both separate components and trailing separators do not count.
std::string_view line_table_file_name(std::string_view path) noexcept;

}  // namespace bh::compiler
