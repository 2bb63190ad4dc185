#include "localization/veskl.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <new>
#include <unordered_set>

#include "io/file_util.h"
#include "io/paths.h"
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
  std::deque<std::string> texts;  // the files' contents, which the views below point into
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
      const io::LineId& id = line.kind == lang::StmtKind::dialogue ? line.dialogue.line_id() : line.choice.line_id();
      if (ids.add(id)) files_with_lines[i] = true;
      return true;
    });
  }
  return ids;
}

std::optional<io::LineId> row_id(const std::vector<CsvField>& fields) {
  if (fields.empty() || fields[0].text.size() < io::LineId::LENGTH) return std::nullopt;
  return io::parse_line_id(fields[0].text.substr(0, io::LineId::LENGTH));
}

Status read_csvs(io::Io& io, const lang::Module& module, const std::vector<bool>& files_with_lines,
                 MergedCsv& merged, OrderedIds& csv_ids, GenerateResult& result, io::TextWriter& detail) {
  std::vector<CsvField> fields;
  for (std::size_t i = 0; i < module.files.size(); ++i) {
    const std::string source_path = lang::module_file_disk_path(module, module.files[i]->path);
    const std::string csv_path = csv_path_for(source_path);
    if (!io.access(csv_path)) {
      if (files_with_lines[i]) result.missing_csvs.push_back(source_path);
      continue;
    }
    BH_TRY_ASSIGN(std::string content, io::read_file(io, csv_path));
    merged.texts.push_back(std::move(content));
    const std::string_view text = skip_byte_order_mark(merged.texts.back());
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
      split_csv_fields(record, fields);
      const std::optional<io::LineId> id = row_id(fields);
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

void append_u16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void append_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void store_u32(char* out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) *out++ = static_cast<char>((value >> shift) & 0xFF);
}

// What one language's table holds: its entries, and at most how many bytes their texts
// take (their cells as written; a doubled quote becomes one).
struct TableSize {
  std::uint64_t entries = 0;
  std::uint64_t text_bytes = 0;
};

// Every language's table file. Two passes over the rows, each record split once per pass
// whatever the number of languages: the first sizes every table, the second writes each
// file in place at its final size, so no byte of a large table is copied twice. The
// empty cells are appended to `untranslated` language by language.
Result<std::vector<std::string>> build_tables(const MergedCsv& merged, const std::vector<Language>& languages,
                                              std::vector<io::LineId>& untranslated) {
  constexpr std::uint64_t LIMIT = std::numeric_limits<std::uint32_t>::max();
  static_assert(ENTRY_BYTES == io::LineId::LENGTH + 8);
  std::vector<TableSize> sizes(languages.size());
  std::vector<CsvField> fields;
  for (std::string_view record : merged.rows) {
    split_csv_fields(record, fields);
    if (!row_id(fields)) continue;
    for (std::size_t l = 0; l < languages.size(); ++l) {
      if (fields.size() <= languages[l].column) continue;
      ++sizes[l].entries;
      sizes[l].text_bytes += fields[languages[l].column].text.size();
    }
  }

  std::vector<std::string> tables(languages.size());
  for (std::size_t l = 0; l < languages.size(); ++l) {
    if (sizes[l].entries > LIMIT) return fail(Error::Overflow);
    std::string& file = tables[l];
    file.reserve(HEADER_BYTES + sizes[l].entries * ENTRY_BYTES + sizes[l].text_bytes);
    file += "VSKL";
    append_u16(file, 1);
    append_u32(file, static_cast<std::uint32_t>(sizes[l].entries));
    file.resize(HEADER_BYTES + sizes[l].entries * ENTRY_BYTES);  // the entries, filled below
  }
  std::vector<std::vector<io::LineId>> empty_cells(languages.size());
  std::vector<std::uint64_t> written(languages.size(), 0);
  for (std::string_view record : merged.rows) {
    split_csv_fields(record, fields);
    const std::optional<io::LineId> id = row_id(fields);
    if (!id) continue;
    for (std::size_t l = 0; l < languages.size(); ++l) {
      const std::size_t column = languages[l].column;
      if (fields.size() <= column) continue;
      std::string& file = tables[l];
      const std::size_t blob_start = HEADER_BYTES + sizes[l].entries * ENTRY_BYTES;
      const std::size_t offset = file.size() - blob_start;
      if (fields[column].text.empty()) empty_cells[l].push_back(*id);
      append_csv_unescaped(file, fields[column].text);
      if (file.size() - blob_start > LIMIT) return fail(Error::Overflow);
      char* entry = file.data() + HEADER_BYTES + written[l]++ * ENTRY_BYTES;
      const std::string_view id_text = id->text();
      std::copy(id_text.begin(), id_text.end(), entry);
      store_u32(entry + io::LineId::LENGTH, static_cast<std::uint32_t>(offset));
      store_u32(entry + io::LineId::LENGTH + 4, static_cast<std::uint32_t>(file.size() - blob_start - offset));
    }
  }
  for (const std::vector<io::LineId>& cells : empty_cells) untranslated.insert(untranslated.end(), cells.begin(), cells.end());
  return tables;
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
  // Every table is built before the first is written, so a table too large for its
  // offsets leaves no half-written set behind.
  BH_TRY_ASSIGN(const std::vector<std::string> tables, build_tables(merged, languages, result.untranslated));
  // The folder is made only now that a table goes into it, so a story that fails, or has
  // no CSV, leaves no empty folder behind.
  if (!languages.empty()) BH_TRY(io.make_path(output_folder));
  // One batch: the output folder is flushed, and listed for stale temporaries, once for
  // every table rather than once per table.
  const std::string_view stem = localization_stem(root_path);
  std::vector<std::string> paths;
  std::vector<io::FileWrite> writes;
  paths.reserve(languages.size());
  writes.reserve(languages.size());
  for (std::size_t i = 0; i < languages.size(); ++i) {
    paths.push_back(io::path_join(output_folder, std::string(stem) + "." + languages[i].name + ".veskl"));
    writes.push_back(io::FileWrite{paths.back(), tables[i]});
  }
  for (const Status& written : io::write_files_atomic(io, writes, io::LogScope::vesk)) BH_TRY(written);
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
  try {
    return generate(io, root_path, output_folder, detail);
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  }
}

}  // namespace bh::localization
