#include "vm/line_table.h"

namespace bh::vm {

SourcePosition find_source_position(std::span<const LineTable> tables, std::uint32_t offset) noexcept {
  for (const LineTable& table : tables) {
    for (const LineRange& range : table.ranges) {
      if (range.start <= offset && offset <= range.end) return {table.file_name, range.line};
    }
  }
  return {};
}

}  // namespace bh::vm
