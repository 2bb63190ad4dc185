#include "compiler/chunk.h"

#include <new>
#include <string>

namespace bh::compiler {

namespace {

bool is_separator(char c) noexcept { return c == '/' || c == '\\'; }

class TableBuilder {
 public:
  explicit TableBuilder(std::span<const std::string_view> file_paths) : m_paths(file_paths) {}

  // The table for a file index, made when its base name is new.
  vm::LineTable& table_for(std::uint32_t file_index) {
    std::string_view name = file_index < m_paths.size() ? line_table_file_name(m_paths[file_index]) : std::string_view{};
    for (vm::LineTable& table : tables) {
      if (table.file_name == name) return table;
    }
    tables.push_back(vm::LineTable{std::string(name), {}});
    return tables.back();
  }

  bool is_file(std::uint32_t file_index) const noexcept { return file_index < m_paths.size(); }

  std::vector<vm::LineTable> tables;

 private:
  std::span<const std::string_view> m_paths;
};

}  // namespace

std::string_view line_table_file_name(std::string_view path) noexcept {
  while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
  std::size_t last = path.find_last_of("/\\");
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  // A drive prefix ("C:intro.vesk") is not part of the name either.
  if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z')) {
    name.remove_prefix(2);
  }
  return name;
}

Result<std::vector<vm::LineTable>> build_line_tables(std::span<const LineEntry> entries,
                                                     std::span<const std::string_view> file_paths) {
  if (entries.empty()) return std::vector<vm::LineTable>{};
  try {
    TableBuilder builder(file_paths);
    std::size_t current = 0;  // position of the current table; tables may move as they grow
    builder.table_for(entries[0].file_index);
    std::uint32_t current_file = entries[0].file_index;
    std::uint32_t current_line = entries[0].line;
    std::uint32_t run_start = 0;

    auto close_run = [&](std::uint32_t end) {
      builder.tables[current].ranges.push_back(vm::LineRange{run_start, end, current_line});
    };
    auto position_of = [&](const vm::LineTable& table) {
      return static_cast<std::size_t>(&table - builder.tables.data());
    };

    for (std::size_t j = 0; j < entries.size(); ++j) {
      const LineEntry& entry = entries[j];
      std::uint32_t offset = static_cast<std::uint32_t>(j);
      if (entry.file_index != current_file && builder.is_file(entry.file_index)) {
        close_run(offset);
        current = position_of(builder.table_for(entry.file_index));
        current_file = entry.file_index;
        current_line = entry.line;
        run_start = offset;
        continue;
      }
      if (entry.line != current_line) {
        close_run(offset);
        current_line = entry.line;
        run_start = offset;
      }
    }
    close_run(static_cast<std::uint32_t>(entries.size()));
    builder.tables.shrink_to_fit();
    return std::move(builder.tables);
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  }
}

Result<std::vector<vm::LineTable>> build_line_tables(const Chunk& chunk, const lang::Module& module) {
  std::vector<std::string_view> paths;
  try {
    paths.reserve(module.files.size());
    for (const lang::SourceFile* file : module.files) paths.push_back(file->path);
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  }
  return build_line_tables(chunk.line_entries, paths);
}

}  // namespace bh::compiler
