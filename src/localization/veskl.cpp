#include "localization/veskl.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <unordered_set>

#include "io/file_util.h"
#include "io/paths.h"
#include "io/out_of_memory.h"
#include "lang/diagnostic.h"
#include "lang/include_loader.h"
#include "lang/module.h"
#include "lang/source_path.h"
#include "localization/csv.h"
#include "localization/line_id_hash.h"
#include "localization/line_walks.h"

namespace bh::localization {

namespace {

using IdSet = std::unordered_set<io::LineId, LineIdHash>;

// IDs in the order first seen, with a set for lookups.
struct OrderedIds {
  std::vector<io::LineId> order;
  IdSet set;
  bool add(const io::LineId& id) {
    if (!set.insert(id).second) return false;
    order.push_back(id);
    return true;
  }
};

// The CSVs of a story read as one table: the first CSV's header and every row.
struct MergedCsv {
  std::deque<io::FileBytes> texts;  // the files' contents, which the views below point into
  std::string_view header;
  std::string header_path;  // the CSV the header came from
  std::vector<std::string_view> rows;
  bool has_header = false;
};

constexpr std::size_t ENTRY_BYTES = 25;
constexpr std::size_t HEADER_BYTES = 10;

Status fail_with_detail(io::TextWriter& detail, std::string_view text, Error error) {
  (void)detail.write(text);
  return fail(error);
}

Status load_story(lang::Module& module, io::TextWriter& detail) {
  BH_TRY(lang::loadSource(*module.root_file));
  Status status = lang::load_includes(module, *module.root_file);
  if (status) {
    for (std::size_t i = 0; i < module.files.size(); ++i) {
      Status parsed = lang::parse_file(*module.files[i]);
      if (!parsed && status) status = parsed;
    }
  }
  // A cycle or an unreadable include is only a diagnostic of the loader.
  if (status && lang::has_errors(module)) status = fail(Error::ParserError);
  if (!status) lang::render_diagnostics(module, detail);
  return status;
}

// Every stamped line's ID; `files_with_lines` marks the files that added a new one.
OrderedIds collect_story_ids(const lang::Module& module, std::vector<bool>& files_with_lines) {
  OrderedIds ids;
  files_with_lines.assign(module.files.size(), false);
  for (std::size_t i = 0; i < module.files.size(); ++i) {
    for_each_localizable_line(module.files[i]->statements, [&](const lang::Stmt& line) {
      if (!is_stamped(line)) return true;
      const io::LineId& id = line.kind() == lang::StmtKind::dialogue ? line.dialogue().line_id() : line.choice().line_id();
      if (ids.add(id)) files_with_lines[i] = true;
      return true;
    });
  }
  return ids;
}

// The ID a record's first field begins with; none for an empty record or a short field.
std::optional<io::LineId> row_id(const std::optional<CsvField>& first) {
  if (!first || first->text.size() < io::LineId::LENGTH) return std::nullopt;
  return io::parse_line_id(first->text.substr(0, io::LineId::LENGTH));
}

Status read_csvs(io::Io& io, const lang::Module& module, const std::vector<bool>& files_with_lines,
                 MergedCsv& merged, OrderedIds& csv_ids, GenerateResult& result, io::TextWriter& detail) {
  for (std::size_t i = 0; i < module.files.size(); ++i) {
    const std::string source_path = lang::module_file_disk_path(module, module.files[i]->path);
    const std::string csv_path = csv_path_for(source_path);
    if (!io.access(csv_path)) {
      if (files_with_lines[i]) result.missing_csvs.push_back(source_path);
      continue;
    }
    BH_TRY_ASSIGN(io::FileBytes content, io::read_file_bytes(io, csv_path));
    merged.texts.push_back(std::move(content));
    const std::string_view text = skip_byte_order_mark(merged.texts.back().text());
    if (text.empty()) continue;
    CsvRecordReader reader(text);
    std::string_view record;
    reader.next(record);
    if (!merged.has_header) {
      merged.header = record;
      merged.header_path = csv_path;
      merged.has_header = true;
    } else if (record != merged.header) {
      return fail_with_detail(detail, "Error: CSV header mismatch in " + csv_path + "\n",
                              Error::MismatchedLanguageColumns);
    }
    while (reader.next(record)) {
      merged.rows.push_back(record);
      const std::optional<io::LineId> id = row_id(first_csv_field(record));
      if (id && !id->is_none()) csv_ids.add(*id);
    }
    if (reader.quote_left_open()) {
      return fail_with_detail(detail, "Error: unterminated quoted field in " + csv_path + "\n", Error::InvalidCsv);
    }
  }
  return {};
}

struct Language {
  std::string name;
  std::size_t column = 0;
};

std::string_view trim_blanks(std::string_view text) noexcept {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

Result<std::vector<Language>> header_languages(const MergedCsv& merged, io::TextWriter& detail) {
  std::vector<CsvField> fields;
  split_csv_fields(merged.header, fields);
  std::vector<Language> languages;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view name = trim_blanks(fields[i].text);
    if (name == "id" || name == "speaker" || name == "raw") continue;
    if (!is_valid_language_name(name)) {
      BH_TRY(fail_with_detail(detail,
                              "Error: invalid language name \"" + std::string(name) + "\" in " + merged.header_path +
                                  "\n",
                              Error::InvalidCsv));
    }
    languages.push_back(Language{std::string(name), i});
  }
  if (languages.size() > MAX_LANGUAGE_COLUMNS) {
    BH_TRY(fail_with_detail(detail,
                            fmt::format("Error: {} has {} language columns; at most {} are generated\n",
                                        merged.header_path, languages.size(), MAX_LANGUAGE_COLUMNS),
                            Error::TooManyLanguageColumns));
  }
  return languages;
}

void store_u32(char* out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) *out++ = static_cast<char>((value >> shift) & 0xFF);
}

// A cell's text as the CSV holds it, and whether it holds a doubled quote (most cells do
// not, and go into their table as they are). Trivial, so that the table of cells below is
// allocated without being cleared first.
struct Cell {
  const char* data;
  std::size_t size : 63;
  std::size_t escaped : 1;
  std::string_view text() const noexcept { return {data, size}; }
};

// What one language's table holds: its entries, and how many bytes their texts take
// (their cells with doubled quotes reduced to one).
struct TableSize {
  std::uint64_t entries = 0;
  std::uint64_t text_bytes = 0;
};

// The rows of the merged CSVs that make table entries, each split once whatever the
// number of languages: its ID, its field count (a row too short for a column has no entry
// in that language's table), and its cell in every language column, views into the CSVs'
// text. The cells are stored language by language, so each table is then made in one
// sweep over its own column.
struct TableRows {
  std::vector<io::LineId> ids;
  std::vector<std::size_t> field_counts;
  std::unique_ptr<Cell[]> cells;  // language l's cell of row r at l * stride + r
  std::size_t stride = 0;
  std::vector<TableSize> sizes;  // by language

  bool has_cell(std::size_t row, const Language& language) const noexcept {
    return language.column < field_counts[row];
  }
};

TableRows collect_table_rows(const MergedCsv& merged, const std::vector<Language>& languages) {
  TableRows rows;
  rows.stride = merged.rows.size();
  rows.cells = std::make_unique_for_overwrite<Cell[]>(rows.stride * languages.size());
  rows.ids.reserve(rows.stride);
  rows.field_counts.reserve(rows.stride);
  rows.sizes.resize(languages.size());
  std::vector<CsvField> fields;
  for (std::string_view record : merged.rows) {
    split_csv_fields(record, fields);
    const std::optional<io::LineId> id = row_id(fields.empty() ? std::nullopt : std::optional(fields.front()));
    if (!id) continue;
    const std::size_t row = rows.ids.size();
    rows.ids.push_back(*id);
    rows.field_counts.push_back(fields.size());
    for (std::size_t l = 0; l < languages.size(); ++l) {
      if (!rows.has_cell(row, languages[l])) continue;
      const std::string_view text = fields[languages[l].column].text;
      const std::size_t size = csv_unescaped_size(text);
      rows.cells[l * rows.stride + row] = Cell{text.data(), text.size(), size != text.size()};
      ++rows.sizes[l].entries;
      rows.sizes[l].text_bytes += size;
    }
  }
  return rows;
}

std::uint64_t table_bytes(const TableSize& size) {
  return HEADER_BYTES + size.entries * ENTRY_BYTES + size.text_bytes;
}

// Language `l`'s table file into `file`, which holds room for it: the header, every
// entry, then the text blob. The IDs of its empty cells are appended to `untranslated`.
void build_table(const TableRows& rows, const std::vector<Language>& languages, std::size_t l, std::string& file,
                 std::vector<io::LineId>& untranslated) {
  static_assert(ENTRY_BYTES == io::LineId::LENGTH + 8);
  char header[HEADER_BYTES] = {'V', 'S', 'K', 'L', 1, 0};
  store_u32(header + 6, static_cast<std::uint32_t>(rows.sizes[l].entries));
  file.assign(header, HEADER_BYTES);
  const Cell* cells = rows.cells.get() + l * rows.stride;
  std::uint32_t offset = 0;
  for (std::size_t row = 0; row < rows.ids.size(); ++row) {
    if (!rows.has_cell(row, languages[l])) continue;
    const std::string_view text = cells[row].text();
    const auto size = static_cast<std::uint32_t>(cells[row].escaped ? csv_unescaped_size(text) : text.size());
    char entry[ENTRY_BYTES];
    const std::string_view id_text = rows.ids[row].text();
    std::copy(id_text.begin(), id_text.end(), entry);
    store_u32(entry + io::LineId::LENGTH, offset);
    store_u32(entry + io::LineId::LENGTH + 4, size);
    file.append(entry, ENTRY_BYTES);
    offset += size;
    if (text.empty()) untranslated.push_back(rows.ids[row]);
  }
  for (std::size_t row = 0; row < rows.ids.size(); ++row) {
    if (!rows.has_cell(row, languages[l])) continue;
    if (cells[row].escaped) {
      append_csv_unescaped(file, cells[row].text());
    } else {
      file.append(cells[row].text());
    }
  }
}

Result<GenerateResult> generate(io::Io& io, std::string_view root_path, std::string_view output_folder,
                                io::TextWriter& detail) {
  BH_TRY_ASSIGN(std::unique_ptr<lang::Module> module, lang::Module::init(io, root_path));
  BH_TRY(load_story(*module, detail));

  GenerateResult result;
  std::vector<bool> files_with_lines;
  const OrderedIds story_ids = collect_story_ids(*module, files_with_lines);
  MergedCsv merged;
  OrderedIds csv_ids;
  BH_TRY(read_csvs(io, *module, files_with_lines, merged, csv_ids, result, detail));
  for (const io::LineId& id : story_ids.order) {
    if (csv_ids.set.count(id) == 0) result.missing.push_back(id);
  }
  for (const io::LineId& id : csv_ids.order) {
    if (story_ids.set.count(id) == 0) result.extra.push_back(id);
  }
  if (!merged.has_header) return result;

  BH_TRY_ASSIGN(std::vector<Language> languages, header_languages(merged, detail));
  const TableRows rows = collect_table_rows(merged, languages);
  // Every table is sized, and the one buffer they are all made in allocated, before the
  // first is written, so a table too large for its offsets leaves no half-written set
  // behind. The tables are then made and written one at a time: only one of them is ever
  // held in memory.
  constexpr std::uint64_t LIMIT = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t largest = 0;
  for (const TableSize& size : rows.sizes) {
    if (size.entries > LIMIT || size.text_bytes > LIMIT) return fail(Error::Overflow);
    largest = std::max(largest, table_bytes(size));
  }
  std::string file;
  file.reserve(static_cast<std::size_t>(largest));
  // The folder is made only now that a table goes into it, so a story that fails, or has
  // no CSV, leaves no empty folder behind.
  if (!languages.empty()) BH_TRY(io.make_path(output_folder));
  // One batch: the output folder is flushed, and listed for stale temporaries, once for
  // every table rather than once per table. A failed table does not stop the others.
  const std::string_view stem = localization_stem(root_path);
  io::AtomicWriteBatch batch(io, io::LogScope::vesk);
  Status first_failure;
  for (std::size_t l = 0; l < languages.size(); ++l) {
    build_table(rows, languages, l, file, result.untranslated);
    const std::string path = io::path_join(output_folder, std::string(stem) + "." + languages[l].name + ".veskl");
    Status written = batch.write(path, file);
    if (!written && first_failure) first_failure = written;
  }
  batch.finish();
  BH_TRY(first_failure);
  return result;
}

}  // namespace

std::string_view localization_stem(std::string_view path) noexcept {
  std::string_view base = lang::source_base_name(path);
  if (base.ends_with(".vesk")) base.remove_suffix(5);
  return base;
}

bool is_valid_language_name(std::string_view name) noexcept {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

Result<GenerateResult> generate_veskl(io::Io& io, std::string_view root_path, std::string_view output_folder,
                                      io::TextWriter& detail) {
  return io::out_of_memory_boundary([&]() -> Result<GenerateResult> {
    return generate(io, root_path, output_folder, detail);
  });
}

}  // namespace bh::localization
