/*
 * Cuts CSV text into records and records into fields, and converts field text between its stored
 * form, where each quote is doubled, and its plain form. CsvRecordReader finds the record
 * boundaries first, and split_csv_fields or first_csv_field then works on one record at a time.
 * Fields are cut without unescaping, so a quoted field keeps its doubled quotes until
 * append_csv_unescaped is run on it.
 */
#include "localization/csv.h"

namespace bh::localization {

std::string_view skip_byte_order_mark(std::string_view text) noexcept {
  if (text.size() >= 3 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

bool CsvRecordReader::next(std::string_view& record) noexcept {
  const std::size_t start = m_position;
  if (start >= m_text.size()) return false;
  bool in_quotes = false;
  for (std::size_t i = start; i < m_text.size(); ++i) {
    const char c = m_text[i];
    if (c == '"') {
      // A doubled quote flips this twice and leaves it as it was, so line breaks inside a quoted
      // field don't end the record.
      in_quotes = !in_quotes;
      continue;
    }
    if (in_quotes || (c != '\r' && c != '\n')) continue;
    record = m_text.substr(start, i - start);
    std::size_t after = i + 1;
    // CR LF and LF CR each count as one break, while two equal bytes are two breaks with an empty
    // record between them.
    const char pair = c == '\r' ? '\n' : '\r';
    if (after < m_text.size() && m_text[after] == pair) ++after;
    m_position = after;
    return true;
  }
  record = m_text.substr(start);
  m_position = m_text.size();
  // Reached only when no break ended the last record; true here means an unclosed quote took in
  // the rest of the text.
  m_quote_open = in_quotes;
  return true;
}

namespace {

// The field of `record` that starts at `i`, which moves past it and the comma after it;
// `comma` says whether there was one.
CsvField take_field(std::string_view record, std::size_t& i, bool& comma) {
  const std::size_t n = record.size();
  comma = false;
  // Needs `i` inside the record: both callers rule out an empty rest first.
  if (record[i] != '"') {
    const std::size_t separator = record.find(',', i);
    if (separator == std::string_view::npos) {
      const CsvField field{record.substr(i), false};
      i = n;
      return field;
    }
    const CsvField field{record.substr(i, separator - i), false};
    i = separator + 1;
    comma = true;
    return field;
  }
  std::size_t close = i + 1;
  while (close < n) {
    if (record[close] != '"') {
      ++close;
      continue;
    }
    if (close + 1 < n && record[close + 1] == '"') {
      close += 2;
      continue;
    }
    break;
  }
  // Without a closing quote the field runs to the end of the record.
  const CsvField field{record.substr(i + 1, (close < n ? close : n) - (i + 1)), true};
  i = close < n ? close + 1 : n;
  if (i < n && record[i] == ',') {
    ++i;
    comma = true;
  }
  return field;
}

}  // namespace

void split_csv_fields(std::string_view record, std::vector<CsvField>& fields) {
  fields.clear();
  std::size_t i = 0;
  const std::size_t n = record.size();
  while (i < n) {
    bool comma = false;
    fields.push_back(take_field(record, i, comma));
    // A comma that ends the record leaves one empty field after it.
    if (comma && i == n) fields.push_back(CsvField{});
  }
}

std::optional<CsvField> first_csv_field(std::string_view record) {
  if (record.empty()) return std::nullopt;
  std::size_t i = 0;
  bool comma = false;
  return take_field(record, i, comma);
}

std::size_t count_csv_rows(std::string_view text) noexcept {
  CsvRecordReader reader(skip_byte_order_mark(text));
  std::string_view record;
  std::size_t records = 0;
  while (reader.next(record)) ++records;
  // The first record is taken as the header and not counted; the test for zero keeps the unsigned
  // subtraction from wrapping.
  return records == 0 ? 0 : records - 1;
}

std::string csv_path_for(std::string_view source_path) {
  std::string path(source_path);
  path += ".csv";
  return path;
}

void append_csv_escaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t quote = text.find('"', start);
    if (quote == std::string_view::npos) {
      out.append(text.substr(start));
      return;
    }
    // Copies up to and including the quote, then adds a second: `a"b` becomes `a""b`.
    out.append(text.substr(start, quote + 1 - start));
    out += '"';
    start = quote + 1;
  }
}

void append_csv_stored(std::string& out, const CsvField& field) {
  // A quoted field's text still has its quotes doubled, so escaping it again would double them
  // twice.
  if (field.quoted) {
    out.append(field.text);
    return;
  }
  append_csv_escaped(out, field.text);
}

void append_csv_unescaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t pair = text.find("\"\"", start);
    if (pair == std::string_view::npos) {
      out.append(text.substr(start));
      return;
    }
    out.append(text.substr(start, pair + 1 - start));
    // Skips both quotes of the pair, so four in a row give two.
    start = pair + 2;
  }
}

std::size_t csv_unescaped_size(std::string_view text) noexcept {
  std::size_t size = text.size();
  // Steps over pairs just as append_csv_unescaped does, so the result is the exact number of bytes
  // that it appends: 3 for `a""b`.
  for (std::size_t pair = text.find("\"\""); pair != std::string_view::npos; pair = text.find("\"\"", pair + 2)) {
    --size;
  }
  return size;
}

}  // namespace bh::localization
