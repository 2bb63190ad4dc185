#pragma once
// Bookmarks: marked lines (counted from 0, like the editor's) of any file of the project.
// The map holds every file's lines under the file's path (as its tab has it, or as read
// from bookmarks.json); a file has an entry only while it has at least one bookmark. The
// editor pane points at the shown file's line set, which stays where it is while other
// files gain and lose bookmarks and when its file is renamed.
//
// bookmarks.json in the project's `.brackle` folder keeps them between visits, each path
// relative to the project root when it lies below it. It is written after every change.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/result.h"

namespace bh::project {

using BookmarkLines = std::set<std::uint64_t>;
// Ordered by path as unsigned bytes, a path that is a prefix of another first: the order
// in which "next bookmark" walks them.
using BookmarkMap = std::map<std::string, BookmarkLines, std::less<>>;

struct BookmarkPosition {
  std::string path;
  std::uint64_t line = 0;
  friend bool operator==(const BookmarkPosition&, const BookmarkPosition&) = default;
};

// The file's lines, or null when it has none.
const BookmarkLines* bookmarks_in(const BookmarkMap& map, std::string_view path);
// Adds the line, or removes it when it is there (the file's entry goes with its last
// line). The file's lines afterwards, or null when it has none left.
const BookmarkLines* toggle_bookmark(BookmarkMap& map, std::string_view path, std::uint64_t line);
std::size_t bookmark_count(const BookmarkMap& map) noexcept;

// Every bookmark in walking order: by path, then by line.
std::vector<BookmarkPosition> sorted_bookmarks(const BookmarkMap& map);

enum class BookmarkDirection : std::uint8_t { forward, backward };
// Where "next" (the first bookmark after the position) or "previous" (the last one
// before it) goes, wrapping around at either end; none when there are no bookmarks. A
// bookmark on the position's own line is reached only by wrapping, when it is the only one.
std::optional<BookmarkPosition> next_bookmark(const BookmarkMap& map, std::string_view path, std::uint64_t line,
                                              BookmarkDirection direction);

// Moves the file's bookmarks past its last line onto the last line, so that a file that
// shrank keeps them where they can be reached. True when any moved.
bool clamp_bookmarks(BookmarkMap& map, std::string_view path, std::uint64_t line_count);

// The entries of a file or folder moved from `from` to `to` (and of everything inside a
// folder) now go by the new paths; their line sets stay the same objects. True when any
// moved. An entry whose new path already has bookmarks adds its lines to them.
bool move_bookmarks(BookmarkMap& map, std::string_view from, std::string_view to);
// Drops the bookmarks of a deleted file, or of everything inside a deleted folder.
bool forget_bookmarks(BookmarkMap& map, std::string_view path);

// One item of bookmarks.json's "files" array.
struct BookmarkFileEntry {
  std::string path;
  std::vector<std::uint64_t> lines;  // in file order
  friend bool operator==(const BookmarkFileEntry&, const BookmarkFileEntry&) = default;
};

// The file's text: {"files": [{"path", "lines"}, ...]} with two-space indentation, the
// files in map order with their lines ascending, a path below `root` written relative to
// it. No line feed after the closing brace.
std::string format_bookmarks_json(const BookmarkMap& map, std::string_view root);
// The typed reading: one object whose "files" member (absent: none) is an array of
// objects with a "path" string and a "lines" array of whole numbers from 0; other
// members are skipped. DuplicateField for a member given twice, MissingField for an entry
// without "path", UnexpectedToken or Overflow for a wrong value.
Result<std::vector<BookmarkFileEntry>> parse_bookmarks_json(std::string_view text);

// The bookmarks of the project at `root`: each read entry with lines under its absolute
// path (a relative one is joined to the root); a path given twice keeps its first entry.
// Empty when bookmarks.json is missing (silently), cannot be read ("read <path> failed:
// <Error>") or does not parse ("parse bookmarks.json failed: <Error>"), warnings in scope
// settings; one that exists but gave nothing (too large, unreadable, not parsed) is kept
// as bookmarks.json.bak.
BookmarkMap read_bookmarks(io::Io& io, std::string_view root);
// Writes bookmarks.json atomically; a failure is logged in scope settings.
Status write_bookmarks(io::Io& io, std::string_view root, const BookmarkMap& map);

}  // namespace bh::project
