#include "compiler/chunk.h"

#include <algorithm>
#include <new>
#include <string>

#include "io/system_pages.h"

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

namespace {

// Folds a sequence of (offset, entry) heads, each the first byte of a stretch of equal
// entries, ending at `length` bytes. Bytes equal to the one before them never open or
// close a run, so reading only the heads gives the same tables as reading every byte.
// `close(table, range)` receives the ranges in order.
template <typename Heads, typename Close>
void fold_ranges(TableBuilder& builder, const Heads& heads, std::size_t length, Close close) {
  std::size_t current = 0;  // position of the current table; tables may move as they grow
  bool started = false;
  std::uint32_t current_file = 0;
  std::uint32_t current_line = 0;
  std::uint32_t run_start = 0;

  auto close_run = [&](std::uint32_t end) { close(current, vm::LineRange{run_start, end, current_line}); };
  auto position_of = [&](const vm::LineTable& table) {
    return static_cast<std::size_t>(&table - builder.tables.data());
  };

  heads([&](std::size_t head, const LineEntry& entry) {
    std::uint32_t offset = static_cast<std::uint32_t>(head);
    if (!started) {
      started = true;
      current = position_of(builder.table_for(entry.file_index));
      current_file = entry.file_index;
      current_line = entry.line;
      return;
    }
    if (entry.file_index != current_file && builder.is_file(entry.file_index)) {
      close_run(offset);
      current = position_of(builder.table_for(entry.file_index));
      current_file = entry.file_index;
      current_line = entry.line;
      run_start = offset;
      return;
    }
    if (entry.line != current_line) {
      close_run(offset);
      current_line = entry.line;
      run_start = offset;
    }
  });
  close_run(static_cast<std::uint32_t>(length));
}

// Two folds: the first counts each table's ranges, so the second fills tables of exactly
// their size (a program keeps its tables for as long as it lives).
template <typename Heads>
std::vector<vm::LineTable> fold_line_tables(const Heads& heads, std::size_t length,
                                            std::span<const std::string_view> file_paths) {
  if (length == 0) return {};
  TableBuilder builder(file_paths);
  std::vector<std::size_t> counts;
  fold_ranges(builder, heads, length, [&](std::size_t table, const vm::LineRange&) {
    if (counts.size() <= table) counts.resize(table + 1, 0);
    ++counts[table];
  });
  builder.tables.shrink_to_fit();
  for (std::size_t i = 0; i < counts.size(); ++i) builder.tables[i].ranges.reserve(counts[i]);
  fold_ranges(builder, heads, length, [&](std::size_t table, const vm::LineRange& range) {
    builder.tables[table].ranges.push_back(range);
  });
  return std::move(builder.tables);
}

}  // namespace

std::vector<vm::LineTable> build_line_tables(std::span<const LineEntry> entries,
                                             std::span<const std::string_view> file_paths) {
  auto heads = [&](auto&& visit) {
    for (std::size_t j = 0; j < entries.size(); ++j) {
      if (j == 0 || entries[j] != entries[j - 1]) visit(j, entries[j]);
    }
  };
  return fold_line_tables(heads, entries.size(), file_paths);
}

std::vector<vm::LineTable> build_line_tables(const LineEntries& entries,
                                             std::span<const std::string_view> file_paths) {
  auto heads = [&](auto&& visit) { entries.for_each_run(visit); };
  return fold_line_tables(heads, entries.size(), file_paths);
}

std::vector<vm::LineTable> take_line_tables(LineEntries& entries, std::span<const std::string_view> file_paths) {
  if (entries.empty()) return {};
  // One file: neighbouring runs differ in their line alone, so each run is a range of
  // the one table, exactly as the fold would make them.
  if (const std::optional<std::uint32_t> file = entries.single_file()) {
    std::vector<vm::LineTable> tables(1);
    tables[0].file_name = std::string(*file < file_paths.size() ? line_table_file_name(file_paths[*file]) : "");
    tables[0].ranges = entries.take_ranges();
    return tables;
  }
  std::vector<vm::LineTable> tables = build_line_tables(entries, file_paths);
  entries = LineEntries();
  return tables;
}

void ResidentAhead::extend(const void* data, std::size_t item_size, std::size_t size, std::size_t capacity,
                           std::size_t needed) noexcept {
  constexpr std::size_t LARGE = std::size_t{256} * 1024;
  constexpr std::size_t STRETCH = std::size_t{16} * 1024;
  if (data != m_data) {
    // New room: what the buffer holds was written into it, the rest is untouched.
    m_data = data;
    m_end = size;
  }
  if (needed <= m_end) return;
  if (capacity * item_size < LARGE || needed > capacity) {
    m_end = capacity;
    return;
  }
  const std::size_t end = std::min(capacity, needed + STRETCH / item_size);
  io::prefault_pages(static_cast<std::byte*>(const_cast<void*>(data)) + m_end * item_size, (end - m_end) * item_size);
  m_end = end;
}

void LineEntries::push_back(const LineEntry& entry) {
  if (m_size >= 0xFFFFFFFFu) throw std::bad_alloc();
  const auto offset = static_cast<std::uint32_t>(m_size);
  if (!m_ranges.empty() && back() == entry) {
    m_ranges.set_back_end(offset + 1);
    ++m_size;
    return;
  }
  // The span list's room is made first, so a failing allocation leaves both lists as
  // they were.
  const bool new_file = m_files.empty() || m_files.back().file_index != entry.file_index;
  if (new_file && m_files.size() == m_files.capacity()) m_files.reserve(2 * m_files.size() + 4);
  m_ranges.push_back(vm::LineRange{offset, offset + 1, entry.line});
  if (new_file) m_files.push_back(FileSpan{static_cast<std::uint32_t>(m_ranges.size() - 1), entry.file_index});
  ++m_size;
}

LineEntries::Compactor::Compactor(LineEntries& entries) : m_entries(entries), m_reader(entries.m_ranges) {
  // Fewer runs come out than go in, mostly of the same sizes.
  m_written_runs.reserve(entries.m_ranges.size());
  if (entries.m_ranges.empty()) return;
  const vm::LineRange first = m_reader.next();
  m_run_end = first.end;
  m_read = LineEntry{entries.m_files.front().file_index, first.line};
}

LineEntry LineEntries::Compactor::read_run(std::size_t offset) noexcept {
  const std::vector<FileSpan>& files = m_entries.m_files;
  vm::LineRange range;
  do {
    range = m_reader.next();
    m_run = m_reader.index() - 1;
  } while (range.end <= offset);
  while (m_span + 1 < files.size() && files[m_span + 1].first_run <= m_run) ++m_span;
  m_run_end = range.end;
  m_read = LineEntry{files[m_span].file_index, range.line};
  return m_read;
}

void LineEntries::Compactor::append_run(const LineEntry& entry, std::size_t count) {
  if (count == 0) return;
  std::vector<FileSpan>& files = m_entries.m_files;
  const auto start = static_cast<std::uint32_t>(m_size_written);
  const auto end = static_cast<std::uint32_t>(m_size_written + count);
  const bool same_file = m_spans_written != 0 && files[m_spans_written - 1].file_index == entry.file_index;
  if (!m_written_runs.empty() && same_file && m_written_runs.back().line == entry.line) {
    m_written_runs.set_back_end(end);
  } else {
    m_written_runs.push_back(vm::LineRange{start, end, entry.line});
    if (!same_file) {
      files[m_spans_written++] = FileSpan{static_cast<std::uint32_t>(m_written_runs.size() - 1), entry.file_index};
    }
  }
  m_written = entry;
  m_size_written += count;
}

void LineEntries::Compactor::finish() noexcept {
  m_entries.m_ranges = std::move(m_written_runs);
  m_entries.m_files.resize(m_spans_written);
  m_entries.m_size = m_size_written;
}

void LineEntries::pop_back() noexcept {
  if (m_size == 0) return;
  resize(m_size - 1);
}

void LineEntries::resize(std::size_t count) {
  if (count >= m_size) {
    while (m_size < count) push_back(LineEntry{});
    return;
  }
  while (!m_ranges.empty() && m_ranges.back().start >= count) m_ranges.pop_back();
  if (!m_ranges.empty()) m_ranges.set_back_end(static_cast<std::uint32_t>(count));
  while (!m_files.empty() && m_files.back().first_run >= m_ranges.size()) m_files.pop_back();
  m_size = count;
}

LineEntry LineEntries::operator[](std::size_t offset) const noexcept {
  // The run that holds the offset (the runs cover every byte), then the file span
  // holding it.
  const auto found = m_ranges.find(static_cast<std::uint32_t>(offset), vm::LineRuns::EndIncluded::no);
  const auto run_index = static_cast<std::uint32_t>(found->index);
  auto span = std::upper_bound(m_files.begin(), m_files.end(), run_index,
                               [](std::uint32_t at, const FileSpan& file) { return at < file.first_run; });
  return LineEntry{(span - 1)->file_index, found->range.line};
}

std::vector<LineEntry> LineEntries::to_vector() const {
  std::vector<LineEntry> entries;
  entries.reserve(m_size);
  vm::LineRuns::Reader reader(m_ranges);
  for_each_run([&](std::size_t, const LineEntry& entry) {
    const vm::LineRange range = reader.next();
    entries.insert(entries.end(), range.end - range.start, entry);
  });
  return entries;
}

vm::LineRuns LineEntries::take_ranges() noexcept {
  vm::LineRuns ranges = std::move(m_ranges);
  m_ranges = {};
  m_files = {};
  m_size = 0;
  return ranges;
}

std::vector<vm::LineTable> build_line_tables(const Chunk& chunk, const lang::Module& module) {
  std::vector<std::string_view> paths;
  paths.reserve(module.files.size());
  for (const lang::SourceFile* file : module.files) paths.push_back(file->path);
  return build_line_tables(chunk.line_entries, paths);
}

std::vector<vm::LineTable> copy_line_tables(const Chunk& chunk, const lang::Module& module) {
  const LineEntries& entries = chunk.line_entries;
  if (entries.empty()) return {};
  // One file, as take_line_tables hands it over: no list of the module's paths is needed.
  if (const std::optional<std::uint32_t> file = entries.single_file()) {
    std::vector<vm::LineTable> tables(1);
    tables[0].file_name = std::string(*file < module.files.size() ? line_table_file_name(module.files[*file]->path) : "");
    tables[0].ranges = entries.copy_ranges();
    return tables;
  }
  return build_line_tables(chunk, module);
}

std::vector<vm::LineTable> take_line_tables(Chunk& chunk, const lang::Module& module) {
  std::vector<std::string_view> paths;
  paths.reserve(module.files.size());
  for (const lang::SourceFile* file : module.files) paths.push_back(file->path);
  return take_line_tables(chunk.line_entries, paths);
}

}  // namespace bh::compiler
