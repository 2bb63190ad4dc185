#pragma once
// A chunk is the code of the top-level program or of one function body while it is being
// compiled: the bytes, and one source position per byte (operand bytes included), so that
// any code offset can be traced back to its line. When the body is finished its positions
// are folded into per-file line tables (vm/line_table.h), the form the program and the
// function objects keep.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "io/result.h"
#include "lang/module.h"
#include "vm/line_table.h"

namespace bh::compiler {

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
// reading like a list of one entry per byte.
class LineEntries {
 public:
  struct Run {
    std::size_t start = 0;  // offset of the run's first byte
    LineEntry entry;
  };

  std::size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  // Capacity for `runs` runs (not bytes).
  void reserve(std::size_t runs) { m_runs.reserve(runs); }

  void push_back(const LineEntry& entry) {
    if (m_runs.empty() || m_runs.back().entry != entry) m_runs.push_back(Run{m_size, entry});
    ++m_size;
  }
  void pop_back() noexcept;
  // Truncates to `count` entries, or appends default entries up to it.
  void resize(std::size_t count);

  // Precondition: not empty / `offset` < size().
  LineEntry back() const noexcept { return m_runs.back().entry; }
  LineEntry operator[](std::size_t offset) const noexcept;

  std::span<const Run> runs() const noexcept { return m_runs; }
  std::vector<LineEntry> to_vector() const;

  friend bool operator==(const LineEntries& a, const LineEntries& b) noexcept {
    if (a.m_size != b.m_size || a.m_runs.size() != b.m_runs.size()) return false;
    for (std::size_t i = 0; i < a.m_runs.size(); ++i) {
      if (a.m_runs[i].start != b.m_runs[i].start || a.m_runs[i].entry != b.m_runs[i].entry) return false;
    }
    return true;
  }

 private:
  std::vector<Run> m_runs;  // in code order; neighbours always differ in their entry
  std::size_t m_size = 0;
};

struct Chunk {
  std::vector<std::uint8_t> code;
  LineEntries line_entries;  // always exactly one per code byte
  Chunk* enclosing = nullptr;           // the chunk that was current when this one began
  std::uint64_t last_instruction_offset = 0;  // offset of the last opcode byte emitted
  bool last_instruction_valid = false;        // false until the first opcode is emitted
};

// Folds one-entry-per-byte positions into line tables, one per distinct file base name in
// order of first appearance, each a list of runs of bytes from one line. `file_paths[i]` is
// the path of file index i; an entry whose index is not a file counts as the current file.
// A change of file always closes the run, even when the new file shares the table. Two
// files with the same base name in different folders share one table. OutOfMemory when a
// table cannot grow.
Result<std::vector<vm::LineTable>> build_line_tables(std::span<const LineEntry> entries,
                                                     std::span<const std::string_view> file_paths);

// The same for positions kept as runs.
Result<std::vector<vm::LineTable>> build_line_tables(const LineEntries& entries,
                                                     std::span<const std::string_view> file_paths);

// The same for a chunk of the module being compiled, whose file map gives the paths.
Result<std::vector<vm::LineTable>> build_line_tables(const Chunk& chunk, const lang::Module& module);

// The base name a line table is filed under: the last component of the path, where "/"
// and "\" both separate components and trailing separators do not count.
std::string_view line_table_file_name(std::string_view path) noexcept;

}  // namespace bh::compiler
