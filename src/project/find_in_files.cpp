#include "project/find_in_files.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "editor/text_util.h"
#include "io/file_util.h"
#include "io/paths.h"
#include "project/file_tree.h"
#include "project/line_searcher.h"
#include "project/search_job.h"
#include "project/project_paths.h"
#include "project/tabs.h"

namespace bh::project {

namespace {

// The buffer of the tab that shows `path`, if one does.
const editor::TextBuffer* tab_buffer(const TabList* tabs, std::string_view path) noexcept {
  if (tabs == nullptr) return nullptr;
  const std::optional<std::size_t> index = find_tab_by_path(*tabs, path);
  return index ? (*tabs)[*index].buffer.get() : nullptr;
}

// Whether the match still describes a line of `text`: the file may have changed since it
// was searched. Its text must lie inside the file after an indent that starts a line, and
// end where the line ends.
bool match_fits(std::string_view text, const SearchMatch& match) noexcept {
  const std::size_t start = match.text_start, end = start + match.text_length;
  if (end > text.size() || std::memchr(text.data() + start, '\n', match.text_length) != nullptr) return false;
  if (end < text.size() && text[end] != '\n') return false;
  std::size_t line_start = start;
  while (line_start > 0 && editor::is_blank(text[line_start - 1])) --line_start;
  return line_start == 0 || text[line_start - 1] == '\n';
}

// The text of line `line` (from 1) of `text` now, without its indent; empty past the end.
std::string_view line_text_now(std::string_view text, std::uint64_t line) noexcept {
  std::size_t start = 0;
  for (std::uint64_t at = 1; at < line; ++at) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return {};
    start = feed + 1;
  }
  std::string_view rest = text.substr(start);
  rest = rest.substr(0, rest.find('\n'));
  return rest.substr(indent_length(rest));
}

constexpr std::uint64_t row_key(std::size_t file, std::size_t match) noexcept {
  return (static_cast<std::uint64_t>(file) << 32) | static_cast<std::uint32_t>(match);
}

// A file is read once for the rows about to be shown: the asked row and its neighbours.
constexpr std::size_t ROWS_BEFORE = 64;
constexpr std::size_t ROWS_AFTER = 192;

}  // namespace

std::string_view match_text(std::string_view file_text, const SearchMatch& match) noexcept {
  if (match.text_start > file_text.size()) return {};
  return file_text.substr(match.text_start, match.text_length);
}

std::string_view search_row_text(io::Io& io, SearchPanel& panel, std::size_t file, std::size_t match,
                                 const TabList* tabs) {
  if (file >= panel.results.size() || match >= panel.results[file].matches.size()) return {};
  std::unordered_map<std::uint64_t, std::string>& rows = panel.row_texts.rows;
  if (const auto kept = rows.find(row_key(file, match)); kept != rows.end()) return kept->second;

  const SearchFileResult& result = panel.results[file];
  if (rows.size() + ROWS_BEFORE + ROWS_AFTER > SearchRowTexts::MAX_KEPT_ROWS) rows.clear();
  const std::size_t first = match > ROWS_BEFORE ? match - ROWS_BEFORE : 0;
  const std::size_t end = std::min(result.matches.size(), match + ROWS_AFTER);
  // A tab's text is read where it lies, one line per row, however large the file.
  if (const editor::TextBuffer* shown = result.from_tab ? tab_buffer(tabs, result.path) : nullptr) {
    for (std::size_t i = first; i < end; ++i) {
      const std::uint64_t line = result.matches[i].line - 1;
      const std::string_view text = line < shown->line_count() ? shown->line_text(line) : std::string_view();
      rows.try_emplace(row_key(file, i), text.substr(indent_length(text)));
    }
    return rows[row_key(file, match)];
  }
  // A file searched in its tab may be larger than the search reads from disk.
  const Result<std::string> text =
      io::read_file(io, result.path, std::max<std::size_t>(SEARCH_FILE_LIMIT, result.size));
  const std::string_view now = text ? std::string_view(*text) : std::string_view();
  const bool unchanged = text && now.size() == result.size;
  for (std::size_t i = first; i < end; ++i) {
    const SearchMatch& row = result.matches[i];
    const std::string_view shown = unchanged && match_fits(now, row) ? match_text(now, row) : line_text_now(now, row.line);
    rows.try_emplace(row_key(file, i), shown);
  }
  return rows[row_key(file, match)];
}

std::vector<SearchMatch> search_text(std::string_view text, std::string_view query, const SearchOptions& options) {
  MatchBuffer matches;
  LineSearcher searcher(query, options);
  searcher.search(text, matches);
  return {matches.begin(), matches.end()};
}

std::string search_summary(const SearchPanel& panel) {
  std::string summary;
  if (panel.total_matches > 0) {
    summary = fmt::format("{} results in {} files", panel.total_matches, panel.results.size());
  } else if (panel.job) {
    return summary;  // nothing found yet
  } else if (!panel.query.text.empty()) {
    summary = "No results found";
  } else {
    return summary;
  }
  const SearchSkips& skipped = panel.skipped;
  if (!skipped.any()) return summary;
  // "1 unreadable file", "2 unreadable files".
  const auto counted = [](std::uint32_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
  };
  std::vector<std::string> causes;
  if (skipped.too_large != 0) causes.push_back(counted(skipped.too_large, "file over 10 MB", "files over 10 MB"));
  if (skipped.unreadable_files != 0) {
    causes.push_back(counted(skipped.unreadable_files, "unreadable file", "unreadable files"));
  }
  if (skipped.unreadable_folders != 0) {
    causes.push_back(counted(skipped.unreadable_folders, "unreadable folder", "unreadable folders"));
  }
  summary += "; skipped ";
  for (std::size_t i = 0; i < causes.size(); ++i) {
    if (i > 0) summary += ", ";
    summary += causes[i];
  }
  return summary;
}

void clear_search_results(SearchPanel& panel) {
  panel.job.reset();
  panel.results.clear();
  panel.row_texts.rows.clear();
  panel.total_matches = 0;
  panel.skipped = {};
  panel.selected.reset();
  panel.scroll = 0;
}

void run_find_in_files(io::Io& io, SearchPanel& panel, std::string_view root, const TabList* tabs) {
  clear_search_results(panel);
  if (panel.query.text.empty()) return;
  (void)search_dir(io, panel, root, root, panel.query.text, tabs);
}

void start_find_in_files(io::Io& io, SearchPanel& panel, std::string_view root, const TabList* tabs) {
  // The results' match lists are handed to the new search to fill again: a repeated or
  // refined query then writes into memory already in use, not into fresh pages.
  std::vector<std::vector<SearchMatch>> spare;
  if (!panel.query.text.empty()) {
    spare.reserve(panel.results.size());
    for (SearchFileResult& result : panel.results) spare.push_back(std::move(result.matches));
  }
  clear_search_results(panel);
  if (panel.query.text.empty()) return;
  panel.job = std::make_shared<SearchJob>(io, std::string(root), panel.query.text, panel.options, tabs, 0,
                                          std::move(spare));
  (void)take_search_results(panel);
}

bool take_search_results(SearchPanel& panel) {
  if (!panel.job) return false;
  const bool changed = panel.job->deliver(panel);
  if (!panel.job->finished()) return changed;
  // The files a worker left unsearched when it ran out of memory are counted unread.
  if (const Status status = panel.job->folder_status(); !status && status.error() == Error::OutOfMemory) {
    io::log_error(io::LogScope::project, "find in files cut short: {}", error_name(status.error()));
  }
  panel.job.reset();
  return changed;
}

Status search_dir(io::Io& io, SearchPanel& panel, std::string_view folder, std::string_view root,
                  std::string_view query, const TabList* tabs) {
  // The same search as the workers', run here to its end and handed over at once.
  SearchJob job(SearchJob::OnCallingThread{}, io, std::string(root), std::string(folder), std::string(query),
                panel.options, tabs);
  (void)job.deliver(panel);
  return job.folder_status();
}

}  // namespace bh::project
