#include "localization/veskl.h"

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
      const io::LineId& id = line.kind() == lang::StmtKind::dialogue ? line.dialogue().line_id() : line.choice().line_id();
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
  return languages;
}

void append_u16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void append_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// One language's table file, with its empty cells appended to `untranslated`.
Result<std::string> build_table(const MergedCsv& merged, std::size_t column, std::vector<io::LineId>& untranslated) {
  constexpr std::uint64_t LIMIT = std::numeric_limits<std::uint32_t>::max();
  std::vector<CsvField> fields;
  std::string entries;
  std::string blob;
  std::uint64_t count = 0;
  for (std::string_view record : merged.rows) {
    split_csv_fields(record, fields);
    const std::optional<io::LineId> id = row_id(fields);
    if (!id || fields.size() <= column) continue;
    const std::size_t offset = blob.size();
    if (fields[column].text.empty()) untranslated.push_back(*id);
    append_csv_unescaped(blob, fields[column].text);
    if (blob.size() > LIMIT || count + 1 > LIMIT) return fail(Error::Overflow);
    entries.append(id->text());
    append_u32(entries, static_cast<std::uint32_t>(offset));
    append_u32(entries, static_cast<std::uint32_t>(blob.size() - offset));
    ++count;
  }
  std::string table;
  table.reserve(HEADER_BYTES + entries.size() + blob.size());
  table += "VSKL";
  append_u16(table, 1);
  append_u32(table, static_cast<std::uint32_t>(count));
  table += entries;
  table += blob;
  static_assert(ENTRY_BYTES == io::LineId::LENGTH + 8);
  return table;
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
  std::vector<std::string> tables;
  for (const Language& language : languages) {
    BH_TRY_ASSIGN(std::string table, build_table(merged, language.column, result.untranslated));
    tables.push_back(std::move(table));
  }
  const std::string_view stem = localization_stem(root_path);
  for (std::size_t i = 0; i < languages.size(); ++i) {
    const std::string name = std::string(stem) + "." + languages[i].name + ".veskl";
    BH_TRY(io::write_file_atomic(io, io::path_join(output_folder, name), tables[i], io::LogScope::vesk));
  }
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
