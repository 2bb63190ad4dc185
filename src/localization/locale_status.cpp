/*
 * Keeps the locale panel's record in step with the files on disk. Activating a story tab stores
 * its path and runs the refresh, which parses the story for its line counts, then sets the CSV
 * fields against them.
 */
#include "localization/locale_status.h"

#include <fmt/format.h>

#include "io/file_util.h"
#include "localization/csv.h"
#include "localization/line_walks.h"
#include "localization/story_file.h"
#include "project/project_paths.h"

namespace bh::localization {

void set_locale_status(LocaleStatus& status, std::string_view text, StatusKind kind) {
  status.status.assign(text);
  // Detail belonging to the new status has to be filled in after this call, or it is lost here.
  status.detail.clear();
  status.status_is_problem = kind == StatusKind::problem;
}

std::string format_warning_summary(std::uint64_t missing, std::uint64_t extra, std::uint64_t missing_csvs) {
  return fmt::format("Generated with warnings: {} missing, {} extra, {} missing CSVs", missing, extra, missing_csvs);
}

void refresh_locale_status(io::Io& io, LocaleStatus& status) {
  if (status.path.empty()) return;
  Result<std::string> path = absolute_path(io, status.path);
  if (!path) return;
  LineCounts counts;
  if (Result<LoadedFile> loaded = load_story_file(io, *path, IncludeProblems::fail, TreeUse::read)) {
    counts = count_localizable_lines(loaded->statements());
  }
  status.line_count = counts.lines;
  status.unstamped_count = counts.unstamped;

  const std::string csv = csv_path_for(*path);
  // A missing CSV is reported through `csv_exists` alone and does not count as stale.
  if (!io.access(csv)) {
    status.csv_exists = false;
    status.csv_stale = false;
    status.csv_row_count = 0;
    return;
  }
  status.csv_exists = true;
  Result<std::string> text = io::read_file(io, csv);
  // An unreadable CSV counts as 0 rows, so it is stale as soon as the story has a line. Only
  // totals are compared: 12 lines against 10 rows is stale, 12 against 12 is not, whatever the
  // rows say.
  status.csv_row_count = text ? count_csv_rows(*text) : 0;
  status.csv_stale = status.csv_row_count != status.line_count;
}

void activate_locale_file(io::Io& io, LocaleStatus& status, std::string_view tab_path) {
  status.status.clear();
  status.detail.clear();
  status.status_is_problem = false;
  if (project::is_story_path(tab_path)) {
    status.path.assign(tab_path);
    refresh_locale_status(io, status);
    return;
  }
  status.path.clear();
  status.line_count = 0;
  status.unstamped_count = 0;
  status.csv_row_count = 0;
  status.csv_exists = false;
  status.csv_stale = false;
}

}  // namespace bh::localization
