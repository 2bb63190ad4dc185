#pragma once
// The location list: the payload of the list dialog that shows the bookmarks and the
// results of Find References. Each entry is a file, a line and a column with one display
// label; the dialog shows a five-line preview around the selected entry, taken from the
// entry's open tab when there is one (so unsaved edits show) and from the disk otherwise.
//
// Bookmark lists count lines from 0; other lists may count from 1 (`one_based`), and the
// line a location leads to honours that.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "project/bookmarks.h"
#include "project/tabs.h"

namespace bh::project {

inline constexpr std::size_t PREVIEW_LINES = 5;

struct Location {
  std::string path;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  friend bool operator==(const Location&, const Location&) = default;
};

struct LocationPreview {
  std::array<std::string, PREVIEW_LINES> lines;  // empty when not filled
  std::size_t count = 0;        // 1 + the index of the last line that exists; 0 for none
  std::uint64_t first_line = 0;  // the first preview line's number, counted from 0
  std::size_t highlight = 0;     // the row showing the entry's own line (0 to 2)
  std::optional<std::size_t> entry;  // the selection the preview was made for
};

struct LocationList {
  std::vector<Location> entries;
  std::vector<std::string> labels;  // one per entry, in the same order
  std::string title;
  std::optional<std::size_t> selected;
  bool one_based = false;  // the entries' lines count from 1
  LocationPreview preview;
};

inline constexpr std::string_view BOOKMARKS_TITLE = "Bookmarks";
inline constexpr std::string_view NO_BOOKMARKS_MESSAGE = "No bookmarks set";

// "<name>:<line>".
std::string format_location_label(std::string_view name, std::uint64_t line);

// One entry per bookmark in walking order (by path, then line), column 0, labelled with
// the file's name and the line counted from 1; titled "Bookmarks", counting from 0, the
// first entry selected (none when there are no bookmarks).
LocationList bookmark_location_list(const BookmarkMap& map);

// The buffer line (counted from 0) an entry leads to, within a document of `line_count`
// lines.
std::uint64_t location_target_line(const LocationList& list, const Location& entry, std::uint64_t line_count) noexcept;

// Fills the preview for the selected entry: up to five lines from two before the entry's
// line. Nothing happens while no entry in range is selected. A file that is not open and
// cannot be read gives no lines.
void update_location_preview(LocationList& list, io::Io& io, const TabList& tabs);
void clear_location_preview(LocationList& list);

}  // namespace bh::project
