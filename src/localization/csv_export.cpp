/*
 * Builds a story's CSV table, carrying the translations of an existing table over by line ID. The
 * existing text is parsed first into a map from ID to a run of cells; the source's lines are then
 * walked in order, and each row joins freshly printed columns with the run found for its ID. The
 * parsed fields are views into the existing text, which has to stay alive and unchanged until the
 * last row is written.
 */
#include "localization/csv_export.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "localization/csv.h"
#include "localization/line_id_hash.h"
#include "localization/line_walks.h"
#include "localization/story_file.h"
#include "io/out_of_memory.h"

namespace bh::localization {

namespace {

// The translation cells of an existing table: per line ID, a run of `cells`.
struct TranslationTable {
  // Indexes instead of pointers, because `cells` may reallocate while later rows are read.
  struct Run {
    std::size_t first = 0;
    std::size_t count = 0;
  };
  std::vector<CsvField> languages;  // header fields 4 and higher
  std::vector<CsvField> cells;
  std::unordered_map<io::LineId, Run, LineIdHash> rows;
};

// Fields 0 to 3 are rebuilt from the source, so their old values are not kept.
constexpr std::size_t FIRST_LANGUAGE_COLUMN = 4;

Status read_translations(std::string_view existing, TranslationTable& table) {
  const std::string_view text = skip_byte_order_mark(existing);
  if (text.empty()) return fail(Error::InvalidCsv);
  CsvRecordReader reader(text);
  std::string_view record;
  std::vector<CsvField> fields;
  // The text is not empty here, so a header record exists and the result needs no check.
  reader.next(record);
  split_csv_fields(record, fields);
  for (std::size_t i = FIRST_LANGUAGE_COLUMN; i < fields.size(); ++i) table.languages.push_back(fields[i]);
  const std::size_t language_count = table.languages.size();
  while (reader.next(record)) {
    split_csv_fields(record, fields);
    // Blank records and rows with too short an ID are skipped; of a longer first field only the
    // leading ID bytes count.
    if (fields.empty() || fields[0].text.size() < io::LineId::LENGTH) continue;
    const io::LineId id = io::parse_line_id(fields[0].text.substr(0, io::LineId::LENGTH));
    TranslationTable::Run run{table.cells.size(), 0};
    // Short rows are padded to the header's width: with two languages, a row of five fields gives
    // one cell, gets one empty one, and ends with a count of 2.
    for (std::size_t i = FIRST_LANGUAGE_COLUMN; i < fields.size(); ++i) table.cells.push_back(fields[i]);
    while (table.cells.size() - run.first < language_count) table.cells.push_back(CsvField{});
    run.count = table.cells.size() - run.first;
    // A later row with the same ID wins.
    table.rows[id] = run;
  }
  // A quote open at the end would have swallowed every row after it.
  if (reader.quote_left_open()) return fail(Error::InvalidCsv);
  return {};
}

// Doubles no quotes, so the text must not contain any.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  out.append(text);
  out += '"';
}

std::string header_text(const TranslationTable& table) {
  std::string header = R"("id","speaker","raw","en")";
  for (const CsvField& language : table.languages) {
    header += ",\"";
    append_csv_stored(header, language);
    header += '"';
  }
  header += '\n';
  return header;
}

// `line` must be a dialogue line or a choice: whatever is not dialogue is read as a choice.
void append_row(std::string& row, const lang::Stmt& line, const TranslationTable& table) {
  const bool dialogue = line.kind() == lang::StmtKind::dialogue;
  const io::LineId& id = dialogue ? line.dialogue().line_id() : line.choice().line_id();
  const lang::StringLiteralExpr content =
      dialogue ? line.dialogue().content().string_literal() : line.choice().content().string_literal();
  std::string_view speaker = "CHOICE";
  if (dialogue) speaker = line.dialogue().speaker().empty() ? std::string_view("NONE") : line.dialogue().speaker();

  append_quoted(row, id.text());
  row += ',';
  append_quoted(row, speaker);
  row += ",\"";
  append_csv_escaped(row, content.raw());
  row += "\",\"";
  append_csv_escaped(row, content.template_());
  row += '"';
  auto found = table.rows.find(id);
  if (found == table.rows.end()) {
    for (std::size_t i = 0; i < table.languages.size(); ++i) row += R"(,"")";
  } else {
    for (std::size_t i = 0; i < found->second.count; ++i) {
      row += ",\"";
      // Quoted cells already hold their quotes doubled; escaping them again would double them once
      // more on every export.
      append_csv_stored(row, table.cells[found->second.first + i]);
      row += '"';
    }
  }
  row += '\n';
}

Status write_table(const LoadedFile& loaded, io::TextWriter& out, const TranslationTable& table) {
  if (!out.write(header_text(table))) return fail(Error::WriteFailed);
  // Carries the error out of the walk, whose own result only tells whether it was stopped. Without
  // lines it stays a success and the table is just its header.
  Status status;
  std::string row;
  for_each_localizable_line(loaded.statements(), [&](const lang::Stmt& line) {
    if (!is_stamped(line)) {
      status = fail(Error::MissingStamp);
      return false;
    }
    row.clear();
    append_row(row, line, table);
    if (!out.write(row)) {
      status = fail(Error::WriteFailure);
      return false;
    }
    return true;
  });
  return status;
}

}  // namespace

Status export_csv(io::Io& io, std::string_view source_path, io::TextWriter& out,
                  std::optional<std::string_view> existing) {
  Result<LoadedFile> loaded = load_story_file(io, source_path);
  if (!loaded) return fail(loaded.error() == Error::FileTreeNotLoaded ? Error::NotInitialized : loaded.error());
  return io::out_of_memory_boundary([&]() -> Status {
    TranslationTable table;
    // Parsed completely before the first write, so an invalid existing table fails with `out`
    // still untouched.
    if (existing) BH_TRY(read_translations(*existing, table));
    return write_table(*loaded, out, table);
  });
}

}  // namespace bh::localization
