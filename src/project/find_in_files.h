#pragma once
// Find in files: the sidebar's Search view looks for a piece of text in every story file
// of the project and lists, per file, the lines that hold it. The search starts when the
// user presses Return in the query field and runs on worker threads (search_job.h) while
// the window goes on drawing; it reads every file whole, and a line is recorded once, at
// its first match. Names beginning with "." are skipped, and
// symbolic links to folders are never followed, so a link loop inside the project cannot
// make the search endless.
//
// A file open in a tab is searched in the tab's text, whatever its size: that is the text
// the writer sees, unsaved edits included. Other files over SEARCH_FILE_LIMIT are not read
// (one would stall the frame), nor are files and folders that cannot be read; the search
// counts them by cause, and the results' summary names them, so a search that skipped a
// file never passes for one that found nothing there.
//
// A match records where its line lies in the file, not the line itself: a search in which
// every line matches costs a few numbers per line, however long the lines are. The view
// asks for the text of the rows it shows (`search_row_text`), which reads them from the
// file and keeps them until the results change.
//
// A match's text is its line without the leading blanks and tabs, and `column` counts
// within that text: a click on the match puts the caret at the stripped indent plus the
// column.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/text_field.h"
#include "io/io.h"
#include "io/result.h"

namespace bh::project {

class SearchJob;
class TabList;

inline constexpr std::size_t SEARCH_FILE_LIMIT = 10u * 1024 * 1024;
// A tab's text is searched whatever its size, up to what a match's 32-bit offsets reach.
inline constexpr std::size_t SEARCH_TAB_LIMIT = 0xFFFFFFFFu;

// Searched texts are at most SEARCH_TAB_LIMIT bytes, so every offset and count fits 32 bits.
struct SearchMatch {
  std::uint32_t line = 0;         // counted from 1
  std::uint32_t text_start = 0;   // where the line's text begins in the file (after its indent)
  std::uint32_t text_length = 0;  // the text's length in bytes ("\r" before the line end kept)
  std::uint32_t column = 0;       // byte offset of the match within the text (0 inside the indent)
  std::uint32_t length = 0;       // the query's length in bytes
  friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

// The text a match's row shows, cut from the text of its file as it was searched.
std::string_view match_text(std::string_view file_text, const SearchMatch& match) noexcept;

struct SearchFileResult {
  std::string path;          // the file's full path
  std::string display_path;  // relative to the project root, or the full path
  std::vector<SearchMatch> matches;  // in line order
  std::uint64_t size = 0;    // the file's length when it was searched
  bool collapsed = false;    // the panel folds the file's match rows while set
  bool from_tab = false;     // searched in the text of the tab that showed the file
};

// What a search could not look into, by cause.
struct SearchSkips {
  std::uint32_t too_large = 0;           // files over SEARCH_FILE_LIMIT that no tab showed
  std::uint32_t unreadable_files = 0;    // files that could not be read (or are no regular files)
  std::uint32_t unreadable_folders = 0;  // folders that could not be listed
  bool any() const noexcept { return too_large != 0 || unreadable_files != 0 || unreadable_folders != 0; }
};

struct SearchOptions {
  bool case_sensitive = false;  // otherwise ASCII letters match in either case
  bool whole_word = false;      // no letter, digit or "_" right before or after
};

// The texts of the rows the view has shown, keyed by file and match index; cleared with
// the results, and whenever it holds more than MAX_KEPT_ROWS, so scrolling through a long
// list keeps only what was recently on screen.
struct SearchRowTexts {
  static constexpr std::size_t MAX_KEPT_ROWS = 4096;
  std::unordered_map<std::uint64_t, std::string> rows;
};

// The Search view's record.
struct SearchPanel {
  editor::TextField query;
  std::vector<SearchFileResult> results;  // in search order
  SearchRowTexts row_texts;
  std::uint64_t total_matches = 0;
  SearchSkips skipped;
  // The result list's selected row and scroll, reset together with the results.
  std::optional<std::size_t> selected;
  float scroll = 0;
  SearchOptions options;
  bool query_focused = false;
  // The search under way, whose results are still arriving; none once all have.
  std::shared_ptr<SearchJob> job;
};

// The first match of every line of `text` that has one ("\n" ends a line; the piece after
// the last "\n" is a line too). A query holding a line feed matches nothing.
std::vector<SearchMatch> search_text(std::string_view text, std::string_view query, const SearchOptions& options);

// The text of one match row: the matching line without its leading blanks and tabs, read
// from the file on first use (with the rows near it) and kept, or taken from the tab whose
// text was searched while a tab in `tabs` still shows the file. When the text has changed
// since the search, the row shows what its line number holds now; a file that cannot be
// read shows an empty row. Indices outside the results give an empty text. The text stays
// valid until the next call or until the results change.
std::string_view search_row_text(io::Io& io, SearchPanel& panel, std::size_t file, std::size_t match,
                                 const TabList* tabs = nullptr);

// The summary above the results: "<matches> results in <files> files", or "No results
// found" for a query that matched nothing (empty for an empty query, and while the search
// under way has found nothing yet), followed by what
// the search skipped, for example "; skipped 1 file over 10 MB, 2 unreadable files".
std::string search_summary(const SearchPanel& panel);

// Stops the search under way and frees every result: no results, no matches, no skips, no
// selection, scroll at the top.
void clear_search_results(SearchPanel& panel);
// Clears the results, then, when the query is not empty, starts searching the folder at
// `root` on worker threads, files open in `tabs` in the texts they hold now.
void start_find_in_files(io::Io& io, SearchPanel& panel, std::string_view root, const TabList* tabs = nullptr);
// Moves what the search under way has found since into the panel, in search order. True
// when the panel changed (the search's end included).
bool take_search_results(SearchPanel& panel);
// Clears the results, then, when the query is not empty, searches the folder at `root` to
// its end on the calling thread, files open in `tabs` in their tabs' texts.
void run_find_in_files(io::Io& io, SearchPanel& panel, std::string_view root, const TabList* tabs = nullptr);
// Searches one folder and everything below it, depth first in listing order, appending
// results and counting what it skips. An error when the folder cannot be listed; what was
// found stays.
Status search_dir(io::Io& io, SearchPanel& panel, std::string_view folder, std::string_view root,
                  std::string_view query, const TabList* tabs = nullptr);

}  // namespace bh::project
