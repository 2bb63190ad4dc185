#pragma once
// The localization status of the active story file, as the locale panel shows it: how
// many localizable lines the file has and how many lack a line ID, whether its CSV exists
// and matches, and the last localization command's one-line status with an optional
// detail text. One record lives in the application; the commands (locale_commands.h)
// write it, tab activation and the counting commands refresh it.

#include <cstdint>
#include <string>
#include <string_view>

#include "io/io.h"

namespace bh::localization {

struct LocaleStatus {
  std::string path;  // the file reported on: the active tab's path when it is a story, else empty
  std::uint64_t unstamped_count = 0;  // localizable lines without a real line ID
  std::uint64_t line_count = 0;       // localizable lines
  std::uint64_t csv_row_count = 0;    // data rows of the file's CSV
  std::string status;                 // the last command's one-line result
  std::string detail;                 // longer failure text belonging to `status`
  bool csv_exists = false;
  bool csv_stale = false;  // the CSV's row count differs from `line_count`
  bool status_is_problem = false;
};

enum class StatusKind { ok, problem };

// Replaces the status text, clears the detail.
void set_locale_status(LocaleStatus& status, std::string_view text, StatusKind kind);

// "Generated with warnings: <m> missing, <e> extra, <c> missing CSVs"
std::string format_warning_summary(std::uint64_t missing, std::uint64_t extra, std::uint64_t missing_csvs);

// Recounts the lines of `status.path` (read from disk) and the rows of its CSV. Nothing
// happens without a path; a file that fails to load or parse counts 0 lines. The status
// texts are left alone.
void refresh_locale_status(io::Io& io, LocaleStatus& status);

// A tab became active: the status texts are cleared; a story file becomes the reported
// path and is counted, any other tab clears the path, the counts and the CSV flags.
void activate_locale_file(io::Io& io, LocaleStatus& status, std::string_view tab_path);

}  // namespace bh::localization
