#include "project/location_list.h"

#include <fmt/format.h>

#include <algorithm>

#include "project/file_operations.h"
#include "project/state_files.h"

namespace bh::project {

namespace {

// The preview starts this many lines above the entry's line, where there are such lines.
constexpr std::uint64_t PREVIEW_LEAD = 2;

// The lines of a file are the pieces its line feeds end, and the text after the last one
// when there is any: the empty rest after a final line feed is no line, although the
// buffer of an open tab keeps it as its last line for the caret to stand on.
void preview_from_buffer(LocationPreview& preview, const editor::TextBuffer& buffer) {
  std::uint64_t lines = buffer.line_count();
  if (lines > 1 && buffer.line_text(lines - 1).empty()) --lines;
  for (std::size_t row = 0; row < PREVIEW_LINES; ++row) {
    const std::uint64_t line = preview.first_line + row;
    if (line >= lines) break;
    preview.lines[row].assign(buffer.line_text(line));
    preview.count = row + 1;
  }
}

// A carriage return stays part of its line.
void preview_from_text(LocationPreview& preview, std::string_view text) {
  std::size_t at = 0;
  for (std::uint64_t skipped = 0; skipped < preview.first_line; ++skipped) {
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) return;
    at = feed + 1;
  }
  for (std::size_t row = 0; row < PREVIEW_LINES; ++row) {
    if (at > 0 && at == text.size()) return;
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    preview.lines[row].assign(text.substr(at, end - at));
    preview.count = row + 1;
    if (feed == std::string_view::npos) return;
    at = feed + 1;
  }
}

}  // namespace

std::string format_location_label(std::string_view name, std::uint64_t line) { return fmt::format("{}:{}", name, line); }

LocationList bookmark_location_list(const BookmarkMap& map) {
  LocationList list;
  list.title = BOOKMARKS_TITLE;
  for (BookmarkPosition& position : sorted_bookmarks(map)) {
    list.labels.push_back(format_location_label(entry_name(position.path), position.line + 1));
    list.entries.push_back({std::move(position.path), position.line, 0});
  }
  if (!list.entries.empty()) list.selected = 0;
  return list;
}

std::uint64_t location_target_line(const LocationList& list, const Location& entry, std::uint64_t line_count) noexcept {
  std::uint64_t line = entry.line;
  if (list.one_based && line > 0) --line;
  const std::uint64_t last = line_count == 0 ? 0 : line_count - 1;
  return std::min(line, last);
}

void update_location_preview(LocationList& list, io::Io& io, const TabList& tabs) {
  if (!list.selected || *list.selected >= list.entries.size()) return;
  clear_location_preview(list);
  const Location& entry = list.entries[*list.selected];
  std::uint64_t line = entry.line;
  if (list.one_based && line > 0) --line;
  LocationPreview& preview = list.preview;
  preview.first_line = line < PREVIEW_LEAD ? 0 : line - PREVIEW_LEAD;
  preview.highlight = static_cast<std::size_t>(line - preview.first_line);
  preview.entry = list.selected;

  if (std::optional<std::size_t> tab = find_tab_by_path(tabs, entry.path)) {
    preview_from_buffer(preview, *tabs[*tab].buffer);
    return;
  }
  Result<std::string> text = io::read_regular_file(io, entry.path);
  if (text) preview_from_text(preview, *text);
}

void clear_location_preview(LocationList& list) { list.preview = LocationPreview{}; }

}  // namespace bh::project
