#pragma once
// Source positions of byte code. The compiler records one position per code byte while it
// emits, then folds them into one table per source file base name: runs of bytes that come
// from one line. The program and every function object carry their own tables; a runtime
// error's trace looks code offsets up in them.

#include <cstdint>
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

struct LineTable {
  std::string file_name;          // base name of the source file
  std::vector<LineRange> ranges;  // in increasing code order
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
