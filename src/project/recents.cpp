/*
 * Keeps the list of recently opened projects as JSON and builds the welcome screen's rows from it.
 * Reading goes through read_recents_file, which parses the text, drops paths that are not in
 * recorded form, caps the list and notes whether the file was unusable. Recording and removing a
 * project both read the whole list, build a new one and hand it to rewrite_recents, which needs
 * that note to keep an unusable file before it is replaced. No list is held between calls, so the
 * file is the only shared state.
 */
#include "project/recents.h"

#include <limits>

#include "config/json_values.h"
#include "io/file_util.h"
#include "io/json.h"
#include "io/log.h"
#include "io/paths.h"
#include "project/project_info.h"
#include "project/state_files.h"

namespace bh::project {

namespace {

using config::json_values::read_integer;
using config::json_values::read_text;
using io::LogScope;

constexpr std::string_view RECENTS_FILE = "recents.json";

// The two flags tell an absent member from an empty one: a "name" of "" is accepted, but an object
// without "name" fails. Repeated members are not checked here; a second one would simply overwrite
// the first.
Result<RecentEntry> read_recent_entry(const io::Json& object) {
  if (!object.is_object()) return fail(Error::UnexpectedToken);
  RecentEntry entry;
  bool has_name = false;
  bool has_path = false;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == "name") {
      BH_TRY_ASSIGN(entry.name, read_text(it.value()));
      has_name = true;
    } else if (it.key() == "path") {
      BH_TRY_ASSIGN(entry.path, read_text(it.value()));
      has_path = true;
    } else if (it.key() == "last_opened") {
      BH_TRY_ASSIGN(entry.last_opened, read_integer(it.value(), std::numeric_limits<std::int64_t>::min(),
                                                    std::numeric_limits<std::int64_t>::max()));
    }
  }
  if (!has_name || !has_path) return fail(Error::MissingField);
  return entry;
}

bool is_recorded_project_folder(std::string_view path) noexcept {
  if (!io::path_is_absolute(path)) return false;
  std::size_t start = 0;
  // The bound includes path.size() so that the part after a closing separator is looked at too, as
  // an empty one; the next start is then past the end and the loop stops. Whole parts are
  // compared: "/a/../b" is refused at its third part, while "/a..b" passes.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// What reading the file gave: its entries, and whether it exists but could not be read or
// did not parse (so that a rewrite keeps it first).
struct RecentsFile {
  std::vector<RecentEntry> entries;
  bool unusable = false;
};

RecentsFile read_recents_file(io::Io& io, const std::string& path) {
  Result<std::string> text = read_state_file(io, path);
  if (!text) {
    // A missing file is the normal first run: it is not marked unusable, so there is nothing to
    // set aside before the first write.
    if (text.error() == Error::FileNotFound) return {};
    io::log_warning(LogScope::project, "read {} failed: {}", path, error_name(text.error()));
    return {{}, true};
  }
  Result<std::vector<RecentEntry>> parsed = parse_recents_json(*text);
  if (!parsed) {
    io::log_warning(LogScope::project, "parse recents.json failed: {}", error_name(parsed.error()));
    return {{}, true};
  }
  // A recent project lies outside any project, so no root confines it; what makes it one
  // is that it names a project folder the way the program records one: absolute, with no
  // "." or ".." part. Any other path (a relative one depends on the current folder) was not
  // written by the program, and opening it could offer to make a project somewhere else.
  std::vector<RecentEntry> entries;
  // Filtering comes before the cap, so dropped entries use up none of the places, and file order
  // is kept.
  for (RecentEntry& entry : *parsed) {
    if (is_recorded_project_folder(entry.path)) {
      entries.push_back(std::move(entry));
      continue;
    }
    io::log_warning(LogScope::project, "recents.json: {} is no project folder; dropped", entry.path);
  }
  // Every entry costs the welcome screen a read of its project's project.json.
  if (entries.size() > MAX_READ_RECENT_PROJECTS) {
    io::log_warning(LogScope::project, "recents.json lists {} projects; reading the first {}", entries.size(),
                    MAX_READ_RECENT_PROJECTS);
    entries.resize(MAX_READ_RECENT_PROJECTS);
  }
  return {std::move(entries), false};
}

void rewrite_recents(io::Io& io, const std::string& path, const RecentsFile& before,
                     const std::vector<RecentEntry>& entries) {
  // This has to come before the save, which replaces the content at the same path. Only a file
  // that could not be read or parsed is set aside; one that merely had entries dropped is
  // overwritten directly.
  if (before.unusable) io::set_aside_unusable_file(io, path, LogScope::project);
  (void)save_recents(io, path, entries);
}

}  // namespace

std::string format_recents_json(const std::vector<RecentEntry>& entries) {
  if (entries.empty()) return "[]";
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RecentEntry& entry = entries[i];
    // The comma opens each item after the first, so none is left before the closing bracket.
    out += i == 0 ? "\n  {\n    \"name\": " : ",\n  {\n    \"name\": ";
    config::json_values::append_json_text(out, entry.name, 4);
    out += ",\n    \"path\": ";
    config::json_values::append_json_text(out, entry.path, 4);
    out += ",\n    \"last_opened\": ";
    out += std::to_string(entry.last_opened);
    out += "\n  }";
  }
  out += "\n]";
  return out;
}

Result<std::vector<RecentEntry>> parse_recents_json(std::string_view text) {
  BH_TRY_ASSIGN(io::Json document, io::parse_json_strict(text));
  if (!document.is_array()) return fail(Error::UnexpectedToken);
  std::vector<RecentEntry> entries;
  entries.reserve(document.size());
  for (const io::Json& item : document) {
    // One bad item fails the whole list, and the caller then treats the file as unusable.
    BH_TRY_ASSIGN(RecentEntry entry, read_recent_entry(item));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::string> recents_path(const std::optional<std::string>& config_dir) {
  if (!config_dir) return std::nullopt;
  return io::path_join(*config_dir, RECENTS_FILE);
}

std::vector<RecentEntry> load_recents(io::Io& io, const std::optional<std::string>& config_dir) {
  std::optional<std::string> path = recents_path(config_dir);
  if (!path) return {};
  return read_recents_file(io, *path).entries;
}

Status save_recents(io::Io& io, std::string_view path, const std::vector<RecentEntry>& entries) {
  return io::write_file_atomic(io, path, format_recents_json(entries), LogScope::project);
}

void record_opened_project(io::Io& io, const std::optional<std::string>& config_dir, std::string_view name,
                           std::string_view root, std::int64_t now_unix) {
  std::optional<std::string> path = recents_path(config_dir);
  if (!path) return;
  // Without a folder to write into, the call ends here, before the old list is read.
  if (!io::make_folder_for_write(io, {}, *path, LogScope::project)) return;
  RecentsFile before = read_recents_file(io, *path);
  std::vector<RecentEntry> entries;
  entries.push_back({std::string(name), std::string(root), now_unix});
  for (RecentEntry& entry : before.entries) {
    // The new entry already counts: with ten earlier projects of other roots, nine are copied and
    // the last is dropped.
    if (entries.size() == MAX_RECENT_PROJECTS) break;
    // Skips every earlier entry of this root, so opening a project again moves it to the top
    // instead of listing it twice.
    if (entry.path == root) continue;
    entries.push_back(std::move(entry));
  }
  // The kept entries were moved out of `before`, which is fine because only its unusable flag is
  // still read.
  rewrite_recents(io, *path, before, entries);
}

// Does not create the configuration folder. When the file is missing or unusable the kept list is
// empty, and "[]" is what gets written.
void remove_recent_project(io::Io& io, const std::optional<std::string>& config_dir, std::string_view root) {
  std::optional<std::string> path = recents_path(config_dir);
  if (!path) return;
  RecentsFile before = read_recents_file(io, *path);
  std::vector<RecentEntry> kept;
  for (RecentEntry& entry : before.entries) {
    if (entry.path != root) kept.push_back(std::move(entry));
  }
  rewrite_recents(io, *path, before, kept);
}

void load_recent_projects(RecentProjects& record, io::Io& io, const std::optional<std::string>& config_dir) {
  record.rows.clear();
  // The hover state holds a row index, which would point at another project, or past the end, once
  // the rows are rebuilt.
  record.hover.reset();
  record.loaded = true;
  for (RecentEntry& entry : load_recents(io, config_dir)) {
    // Must run before entry.path is moved into the row. The row shows the name from recents.json;
    // the one read here only decides `missing`.
    ProjectInfo info = read_project_info(io, entry.path);
    RecentProject row;
    row.name = std::move(entry.name);
    row.description = std::move(info.description);
    row.path = std::move(entry.path);
    row.last_opened = entry.last_opened;
    row.missing = info.name.empty();
    record.rows.push_back(std::move(row));
  }
}

}  // namespace bh::project
