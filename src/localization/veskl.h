#pragma once
// String-table generation: a story (a root file and every file it includes) and the
// localization CSVs of its files become one binary ".veskl" table per language, mapping
// line IDs to their text in that language, plus a report of what does not match: stamped
// lines no CSV lists, CSV rows whose ID the story no longer has, files with lines but no
// CSV, and empty cells.
//
// Table layout, little-endian, no padding: "VSKL", u16 version 1, u32 entry count, the
// entries (17 ID bytes, u32 offset into the text blob, u32 length), then the text blob,
// every entry's text one after another without separators. An entry's text is its cell
// with doubled quotes reduced to one. Entries follow the merged CSV rows (the first CSV's
// header, then every CSV's rows in file order), neither sorted nor de-duplicated.

#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/result.h"
#include "io/line_id.h"
#include "io/text_writer.h"

namespace bh::localization {

struct GenerateResult {
  std::vector<io::LineId> missing;       // stamped lines of the story that no CSV row lists
  std::vector<io::LineId> extra;         // CSV rows whose ID is no stamped line of the story
  std::vector<std::string> missing_csvs;   // source files with stamped lines but no CSV
  std::vector<io::LineId> untranslated;  // one per empty cell, so once per language it is empty in

  bool has_findings() const noexcept {
    return !missing.empty() || !extra.empty() || !missing_csvs.empty() || !untranslated.empty();
  }
};

// A source file's base name without ".vesk" ("chapters/intro.vesk" -> "intro"); a name
// without that extension whole. A view into `path`.
std::string_view localization_stem(std::string_view path) noexcept;

// The most language columns a CSV may have: each becomes a table file, and a header that
// names thousands of columns is a broken file, not a translation.
inline constexpr std::size_t MAX_LANGUAGE_COLUMNS = 1000;

// A language column's name becomes part of a file name, so only [A-Za-z0-9_-]+ is taken.
bool is_valid_language_name(std::string_view name) noexcept;

// Writes `<output_folder>/<stem>.<language>.veskl` for every language column ("en"
// included) of the story rooted at `root_path`. Failures, with what goes to `detail`:
// the root file's read error (nothing); ParserError for include or syntax errors (the
// rendered diagnostics); a CSV's read error (nothing); InvalidCsv for a CSV that leaves
// a quote open at its end, or a language name that is not a safe file name (a line naming
// the CSV); MismatchedLanguageColumns for a CSV whose header differs from the first one's
// ("Error: CSV header mismatch in <path>"); TooManyLanguageColumns for a header with more
// than MAX_LANGUAGE_COLUMNS languages (a line naming the CSV and the count); Overflow for
// a table past the 32-bit offsets; the error of making the output folder (with its missing
// parents, just before the first table) or of writing a table; OutOfMemory. No table is
// written, and no folder made, when the story's CSVs are all missing or empty.
Result<GenerateResult> generate_veskl(io::Io& io, std::string_view root_path, std::string_view output_folder,
                                      io::TextWriter& detail);

}  // namespace bh::localization
