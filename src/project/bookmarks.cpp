/*
 * Holds bookmarks as an ordered map of ordered line sets and turns them into JSON text and back.
 * Walking needs no sort, because going through the map and then each set already yields the
 * positions in order. Loading runs from text to plain entries to the map, and stored paths are
 * resolved only in that last step. Lookups hand out pointers to sets inside the map, so the edits
 * take care over which sets stay alive.
 */
#include "project/bookmarks.h"

#include <limits>

#include "config/json_values.h"
#include "io/file_util.h"
#include "io/json.h"
#include "io/log.h"
#include "io/paths.h"
#include "project/project_paths.h"
#include "project/state_files.h"

namespace bh::project {

namespace {

using io::append_json_string;
using config::json_values::append_json_text;
using config::json_values::read_integer;
using config::json_values::read_text;

constexpr std::string_view BOOKMARKS_FILE = "bookmarks.json";

// The order "next bookmark" walks: by path as unsigned bytes, then by line.
int compare_positions(std::string_view a_path, std::uint64_t a_line, std::string_view b_path,
                      std::uint64_t b_line) noexcept {
  // Must agree with the order of the map's keys, since next_bookmark scans a list in map order and
  // stops at the first match. The line only decides between equal paths.
  if (int order = a_path.compare(b_path); order != 0) return order;
  if (a_line == b_line) return 0;
  return a_line < b_line ? -1 : 1;
}

// Keeps the order and any duplicates of the array; they disappear when read_bookmarks builds the
// set.
Result<std::vector<std::uint64_t>> read_lines(const io::Json& value) {
  if (!value.is_array()) return fail(Error::UnexpectedToken);
  std::vector<std::uint64_t> lines;
  lines.reserve(value.size());
  for (const io::Json& item : value) {
    // The lower bound of 0 keeps the cast to unsigned from turning a negative number into a huge
    // line.
    BH_TRY_ASSIGN(std::int64_t line, read_integer(item, 0, std::numeric_limits<std::int64_t>::max()));
    lines.push_back(static_cast<std::uint64_t>(line));
  }
  return lines;
}

// An entry without "lines" is accepted with an empty list, which read_bookmarks then skips; one
// without "path" fails the whole parse.
Result<BookmarkFileEntry> read_entry(const io::Json& value) {
  if (!value.is_object()) return fail(Error::UnexpectedToken);
  BookmarkFileEntry entry;
  bool has_path = false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it.key() == "path") {
      BH_TRY_ASSIGN(entry.path, read_text(it.value()));
      has_path = true;
    } else if (it.key() == "lines") {
      BH_TRY_ASSIGN(entry.lines, read_lines(it.value()));
    }
  }
  if (!has_path) return fail(Error::MissingField);
  return entry;
}

}  // namespace

// The pointer refers into the map and is good until this file's entry is erased; changes to other
// entries do not move it.
const BookmarkLines* bookmarks_in(const BookmarkMap& map, std::string_view path) {
  auto found = map.find(path);
  return found == map.end() ? nullptr : &found->second;
}

// Tries to erase first and lets the count decide: toggling 4 in {4, 9} leaves {9}, and toggling 9
// then removes the entry and returns null.
const BookmarkLines* toggle_bookmark(BookmarkMap& map, std::string_view path, std::uint64_t line) {
  auto found = map.find(path);
  // The new set is empty only for a moment: erasing from it removes nothing, so the insert branch
  // always follows.
  if (found == map.end()) found = map.emplace(std::string(path), BookmarkLines{}).first;
  BookmarkLines& lines = found->second;
  if (lines.erase(line) == 0) {
    lines.insert(line);
    return &lines;
  }
  if (!lines.empty()) return &lines;
  map.erase(found);
  return nullptr;
}

std::size_t bookmark_count(const BookmarkMap& map) noexcept {
  std::size_t count = 0;
  for (const auto& [path, lines] : map) count += lines.size();
  return count;
}

std::vector<BookmarkPosition> sorted_bookmarks(const BookmarkMap& map) {
  std::vector<BookmarkPosition> positions;
  positions.reserve(bookmark_count(map));
  for (const auto& [path, lines] : map) {
    for (std::uint64_t line : lines) positions.push_back({path, line});
  }
  return positions;
}

// The given position need not be a bookmark itself. With a:2, a:9 and b:1, forward from a:5 gives
// a:9, and forward from b:1 wraps to a:2.
std::optional<BookmarkPosition> next_bookmark(const BookmarkMap& map, std::string_view path, std::uint64_t line,
                                              BookmarkDirection direction) {
  const std::vector<BookmarkPosition> positions = sorted_bookmarks(map);
  if (positions.empty()) return std::nullopt;
  if (direction == BookmarkDirection::forward) {
    for (const BookmarkPosition& position : positions) {
      if (compare_positions(position.path, position.line, path, line) > 0) return position;
    }
    return positions.front();
  }
  // Walking from the end makes the first smaller position the nearest one before.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    if (compare_positions(it->path, it->line, path, line) < 0) return *it;
  }
  return positions.back();
}

// With 10 lines the last is 9, so {3, 12, 40} becomes {3, 9}: several bookmarks past the end fold
// into one.
bool clamp_bookmarks(BookmarkMap& map, std::string_view path, std::uint64_t line_count) {
  auto found = map.find(path);
  if (found == map.end()) return false;
  const std::uint64_t last = line_count == 0 ? 0 : line_count - 1;
  BookmarkLines& lines = found->second;
  auto past = lines.upper_bound(last);
  if (past == lines.end()) return false;
  lines.erase(past, lines.end());
  lines.insert(last);
  return true;
}

bool move_bookmarks(BookmarkMap& map, std::string_view from, std::string_view to) {
  // The paths are gathered before anything moves, because extracting an entry would break the
  // running loop and a renamed one could be met again further on.
  std::vector<std::string> moving;
  for (const auto& [path, lines] : map) {
    if (path_is_within(path, from)) moving.push_back(path);
  }
  for (const std::string& path : moving) {
    // Taking out the whole node lets the key change without copying the set, so pointers to the
    // set stay valid.
    auto node = map.extract(path);
    node.key() = *moved_path(path, from, to);
    auto inserted = map.insert(std::move(node));
    // When the new path is taken, insert hands the node back. The set already there receives the
    // lines and lives on, while the moved set is freed with its node.
    if (!inserted.inserted) inserted.position->second.merge(inserted.node.mapped());
  }
  return !moving.empty();
}

bool forget_bookmarks(BookmarkMap& map, std::string_view path) {
  return std::erase_if(map, [&](const auto& entry) { return path_is_within(entry.first, path); }) > 0;
}

std::string format_bookmarks_json(const BookmarkMap& map, std::string_view root) {
  std::string out = "{\n  \"files\": [";
  bool first_file = true;
  for (const auto& [path, lines] : map) {
    // Only the project's own files are remembered: the reader would drop any other.
    if (lines.empty() || !resolve_stored_project_path(stored_project_path(path, root), root)) continue;
    // The comma comes before each entry but the first, and skipped files do not touch the flag, so
    // no stray comma can appear.
    out += first_file ? "\n    {\n      " : ",\n    {\n      ";
    first_file = false;
    append_json_string(out, "path");
    out += ": ";
    append_json_text(out, stored_project_path(path, root), 6);
    out += ",\n      ";
    append_json_string(out, "lines");
    out += ": [";
    bool first_line = true;
    for (std::uint64_t line : lines) {
      out += first_line ? "\n        " : ",\n        ";
      first_line = false;
      out += std::to_string(line);
    }
    out += "\n      ]\n    }";
  }
  // With no file written the brackets close on the same line, giving "files": [].
  out += first_file ? "]\n}" : "\n  ]\n}";
  return out;
}

Result<std::vector<BookmarkFileEntry>> parse_bookmarks_json(std::string_view text) {
  BH_TRY_ASSIGN(io::Json document, io::parse_json_strict(text));
  if (!document.is_object()) return fail(Error::UnexpectedToken);
  std::vector<BookmarkFileEntry> entries;
  for (auto it = document.begin(); it != document.end(); ++it) {
    if (it.key() != "files") continue;
    if (!it.value().is_array()) return fail(Error::UnexpectedToken);
    for (const io::Json& item : it.value()) {
      BH_TRY_ASSIGN(BookmarkFileEntry entry, read_entry(item));
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

BookmarkMap read_bookmarks(io::Io& io, std::string_view root) {
  BookmarkMap map;
  const std::string path = brackle_path(root, BOOKMARKS_FILE);
  Result<std::string> text = read_state_file(io, path);
  if (!text) {
    // Having no file is normal for a project without bookmarks, so this returns before the warning
    // and the setting aside.
    if (text.error() == Error::FileNotFound) return map;
    // The next change rewrites the file; one too large or unreadable today is kept beside it.
    log_read_failed(path, text.error());
    io::set_aside_unusable_file(io, path, io::LogScope::settings);
    return map;
  }
  Result<std::vector<BookmarkFileEntry>> entries = parse_bookmarks_json(*text);
  if (!entries) {
    io::log_warning(io::LogScope::settings, "parse bookmarks.json failed: {}", error_name(entries.error()));
    // The next change rewrites the file; the user's unreadable one is kept beside it.
    io::set_aside_unusable_file(io, path, io::LogScope::settings);
    return map;
  }
  for (BookmarkFileEntry& entry : *entries) {
    // Skipped before the duplicate check, so an entry without lines cannot claim the path from a
    // later one that has some.
    if (entry.lines.empty()) continue;
    std::optional<std::string> file = read_stored_path(io, BOOKMARKS_FILE, entry.path, root);
    // Duplicates are judged by the resolved path, not by the text stored in the file.
    if (!file || map.contains(*file)) continue;
    // The set sorts the lines and drops repeats: [7, 2, 7] becomes {2, 7}.
    map.emplace(std::move(*file), BookmarkLines(entry.lines.begin(), entry.lines.end()));
  }
  return map;
}

Status write_bookmarks(io::Io& io, std::string_view root, const BookmarkMap& map) {
  return io::write_file_within(io, root, brackle_path(root, BOOKMARKS_FILE), format_bookmarks_json(map, root),
                               io::LogScope::settings);
}

}  // namespace bh::project
