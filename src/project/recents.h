#pragma once
// Recent projects: recents.json in the configuration folder lists the projects opened most
// recently, newest first, at most ten when the program wrote it. Opening a project puts it
// at the top; the welcome screen lists the entries with each project's own description
// and can remove one. Paths are compared byte for byte, so one folder spelled two ways is
// listed twice. Without a configuration folder nothing is read or written.
//
// A recents.json that cannot be read (one too large, say) or does not parse reads as an
// empty list; before the program first writes a new list over it, the file is kept as
// recents.json.bak. A hand-edited file may list any number of projects; only the first
// MAX_READ_RECENT_PROJECTS are read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/result.h"

namespace bh::project {

inline constexpr std::size_t MAX_RECENT_PROJECTS = 10;
inline constexpr std::size_t MAX_READ_RECENT_PROJECTS = 1000;

// One item of recents.json, members in file order.
struct RecentEntry {
  std::string name;          // the project's name when it was last opened
  std::string path;          // the project root
  std::int64_t last_opened = 0;  // seconds since 1970-01-01 UTC; 0 when the file gave none
  friend bool operator==(const RecentEntry&, const RecentEntry&) = default;
};

// The exact file text: a two-space indented array of objects, "[]" when empty, no line feed
// after the closing bracket.
std::string format_recents_json(const std::vector<RecentEntry>& entries);
// The typed reading: one JSON array of objects; other members skipped; a missing
// "last_opened" is 0; MissingField for an entry without "name" or "path", DuplicateField
// for a member given twice, UnexpectedToken for a wrong kind of value.
Result<std::vector<RecentEntry>> parse_recents_json(std::string_view text);

// `<config_dir>/recents.json`, or none without a configuration folder.
std::optional<std::string> recents_path(const std::optional<std::string>& config_dir);

// The entries in file order, at most MAX_READ_RECENT_PROJECTS (a warning names how many
// the file listed); empty when the file is missing (silently), unreadable (warning "read
// <path> failed: <Error>" in scope project) or invalid (warning "parse recents.json
// failed: <Error>").
std::vector<RecentEntry> load_recents(io::Io& io, const std::optional<std::string>& config_dir);
// Writes the list atomically to `path` (the folder must exist). The writer logs a failure.
Status save_recents(io::Io& io, std::string_view path, const std::vector<RecentEntry>& entries);

// Puts the opened project at the top with `now_unix` as its time, followed by the earlier
// entries of other roots in their order, ten at most, and writes the list. Creates the
// configuration folder when it is missing.
void record_opened_project(io::Io& io, const std::optional<std::string>& config_dir, std::string_view name,
                           std::string_view root, std::int64_t now_unix);
// Rewrites the file without the entries of `root` (also when none matched).
void remove_recent_project(io::Io& io, const std::optional<std::string>& config_dir, std::string_view root);

// One row of the welcome screen's list.
struct RecentProject {
  std::string name;         // from recents.json
  std::string description;  // from the project's own project.json
  std::string path;
  std::int64_t last_opened = 0;
  // The project's project.json gave no name: it is missing, unreadable, invalid, or its
  // name is empty.
  bool missing = false;
};

// The part of a row under the pointer.
enum class RecentRowPart : std::uint8_t { row, remove };

struct RecentHover {
  std::size_t row = 0;
  RecentRowPart part = RecentRowPart::row;
};

// The welcome screen's record: its rows, the hover state the interface keeps, and whether
// the rows were loaded since the last project closed.
struct RecentProjects {
  std::vector<RecentProject> rows;
  std::optional<RecentHover> hover;
  bool loaded = false;
};

// Rebuilds the rows from recents.json and each project's project.json, clears the hover
// state and marks the record loaded.
void load_recent_projects(RecentProjects& record, io::Io& io, const std::optional<std::string>& config_dir);

}  // namespace bh::project
