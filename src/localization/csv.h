#pragma once
// The localization CSV text format. Written: every field in double quotes, fields split
// by ",", every record (the last one too) ended by one line feed, UTF-8 without a
// byte-order mark. Read: a leading byte-order mark is skipped; records end at a CR or LF
// outside quotes (a CR LF or LF CR pair is one terminator, and two terminators in a row
// leave an empty record between them); the quote state toggles at every double quote;
// a field that begins with a quote runs to the first quote not followed by another and
// keeps its doubled quotes as they are, any other field runs to the next comma.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bh::localization {

// One field of a record as the file holds it: for a quoted field the text between its
// quotes with doubled quotes still doubled, for a bare field its text.
struct CsvField {
  std::string_view text;
  bool quoted = false;
};

std::string_view skip_byte_order_mark(std::string_view text) noexcept;

// Steps through the records of a CSV text (without its byte-order mark). Text after the
// last terminator is the last record; nothing after a final terminator is none.
class CsvRecordReader {
 public:
  explicit CsvRecordReader(std::string_view text) noexcept : m_text(text) {}
  bool next(std::string_view& record) noexcept;
  // After the last record: a quote was left open at the end of the text, so the last
  // record swallowed everything after that quote.
  bool quote_left_open() const noexcept { return m_quote_open; }

 private:
  std::string_view m_text;
  std::size_t m_position = 0;
  bool m_quote_open = false;
};

// The fields of one record; an empty record has none.
void split_csv_fields(std::string_view record, std::vector<CsvField>& fields);
// The first of those fields alone, without splitting the rest.
std::optional<CsvField> first_csv_field(std::string_view record);

// The records after the header record, as the locale panel counts them.
std::size_t count_csv_rows(std::string_view text) noexcept;

// "intro.vesk" -> "intro.vesk.csv": the CSV beside a source file.
std::string csv_path_for(std::string_view source_path);

// Appends `text` with every double quote doubled.
void append_csv_escaped(std::string& out, std::string_view text);
// Appends a field copied from an existing CSV in its quoted form: a quoted field as the
// file holds it, a bare one with its quotes doubled so the quoted copy reads back as the
// same text.
void append_csv_stored(std::string& out, const CsvField& field);
// Appends the text a quoted field stands for: every doubled quote reduced to one.
void append_csv_unescaped(std::string& out, std::string_view text);
// How many bytes `append_csv_unescaped` appends for `text`.
std::size_t csv_unescaped_size(std::string_view text) noexcept;

}  // namespace bh::localization
