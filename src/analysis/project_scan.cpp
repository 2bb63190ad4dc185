#include "analysis/project_scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "io/file_util.h"
#include "io/hash.h"
#include "io/json.h"
#include "io/log.h"
#include "io/paths.h"
#include "io/thread.h"
#include "io/utf8.h"
#include "project/project_paths.h"

namespace bh::analysis {
namespace {

constexpr std::string_view SOURCE_SUFFIX = ".vesk";

bool is_source_name(std::string_view name) noexcept {
  return name.size() >= SOURCE_SUFFIX.size() + 1 && name.ends_with(SOURCE_SUFFIX);
}

// Closes the folder on every way out of the walk.
class OpenDir {
 public:
  OpenDir(io::Io& io, io::Dir dir) noexcept : m_io(io), m_dir(dir) {}
  ~OpenDir() { m_io.close_dir(m_dir); }
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
  io::Dir& get() noexcept { return m_dir; }

 private:
  io::Io& m_io;
  io::Dir m_dir;
};

bool is_file_like(io::EntryKind kind) noexcept {
  // A link is read as the file it names; a link to a folder fails to read and is skipped.
  return kind == io::EntryKind::file || kind == io::EntryKind::symlink;
}

// The metadata of a plain file, for comparing with the recorded stamp; none for links
// and for a file whose metadata cannot be read.
std::optional<FileStamp> stamp_of(io::Io& io, const std::string& path, io::EntryKind kind) {
  if (kind != io::EntryKind::file) return std::nullopt;
  Result<io::PathInfo> info = io.path_info(path);
  if (!info || info->kind != io::EntryKind::file) return std::nullopt;
  return FileStamp{info->size, info->modified_ns, info->status_changed_ns, info->inode};
}

bool settled(const FileStamp& stamp, std::int64_t walk_began_ns) noexcept {
  return std::max(stamp.modified_ns, stamp.status_changed_ns) <= walk_began_ns - RACY_WINDOW_NS;
}

// Hashes one source file into the map, or skips it when it cannot be read whole. A known
// file whose metadata is the one recorded at its last read keeps its hash unread.
void scan_source(io::Io& io, ProjectScan& scan, std::string path, io::EntryKind kind, std::int64_t walk_began_ns,
                 std::vector<std::string_view>& changed) {
  const std::optional<FileStamp> stamp = stamp_of(io, path, kind);
  auto found = scan.file_hashes.find(path);
  if (stamp && found != scan.file_hashes.end() && found->second.stamp == stamp) {
    found->second.seen = true;
    return;
  }
  const std::optional<std::uint64_t> read = source_hash(io, path);
  if (!read) return;
  const std::uint64_t hash = *read;
  if (found == scan.file_hashes.end()) {
    found = scan.file_hashes.emplace(std::move(path), FileHashEntry{}).first;
    found->second.changed = true;
    changed.push_back(found->first);
  } else if (found->second.hash != hash) {
    found->second.changed = true;
    changed.push_back(found->first);
  }
  found->second.hash = hash;
  found->second.seen = true;
  found->second.stamp = stamp && settled(*stamp, walk_began_ns) ? stamp : std::nullopt;
}

// Watches the folder before it is listed: a change made after the listing is then named.
// A folder that is gone or no folder has nothing to list and is the watch's parent's to
// name; any other refusal leaves a folder unwatched.
void watch_folder(ProjectScan& scan, std::string_view folder) {
  if (scan.watch == nullptr || scan.watch_failed) return;
  const Status watched = scan.watch->watch(folder);
  if (!watched && watched.error() != Error::FileNotFound && watched.error() != Error::NotDir) scan.watch_failed = true;
}

Status walk_folder(io::Io& io, ProjectScan& scan, std::string_view folder, std::int64_t walk_began_ns,
                   std::vector<std::string_view>& changed) {
  watch_folder(scan, folder);
  Result<io::Dir> opened = io.open_dir(folder);
  if (!opened) return {};
  OpenDir dir(io, *opened);
  for (;;) {
    BH_TRY_ASSIGN(std::optional<io::DirEntry> entry, io.dir_next(dir.get()));
    if (!entry) return {};
    if (entry->name.starts_with('.')) continue;
    std::string path = io::path_join(folder, entry->name);
    if (entry->kind == io::EntryKind::directory) {
      BH_TRY(walk_folder(io, scan, path, walk_began_ns, changed));
      continue;
    }
    if (!is_file_like(entry->kind) || !is_source_name(entry->name)) continue;
    io::step_aside_for_frame();
    scan_source(io, scan, std::move(path), entry->kind, walk_began_ns, changed);
  }
}

// Whether a path lies where the walk goes: the root, or below it with no name starting
// with "." on the way.
bool within_walk(std::string_view root, std::string_view path) noexcept {
  if (root.empty() || !path.starts_with(root)) return false;
  std::string_view rest = path.substr(root.size());
  if (rest.empty()) return true;
  if (!root.ends_with('/')) {
    if (!rest.starts_with('/')) return false;
    rest.remove_prefix(1);
  }
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (name.empty() || name.starts_with('.')) return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

enum class Inclusive : bool { no, yes };

// Whether the set holds a folder above the path (or, inclusive, the path itself): a
// look-up per name on the way, whatever the set's size.
bool below_any(const std::unordered_set<std::string_view>& folders, std::string_view path, Inclusive inclusive) {
  if (inclusive == Inclusive::yes && folders.contains(path)) return true;
  for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
       slash = path.rfind('/', slash - 1)) {
    if (folders.contains(path.substr(0, slash))) return true;
  }
  return false;
}

// Looks at one path again as the walk would meet it: a folder walked whole, a source file
// read unless its stamp holds; something gone or of another kind has nothing to find.
Status look_again(io::Io& io, ProjectScan& scan, const std::string& path, std::int64_t walk_began_ns,
                  std::vector<std::string_view>& changed) {
  const Result<io::PathInfo> info = io.path_info(path);
  if (!info) return {};
  if (info->kind == io::EntryKind::directory) return walk_folder(io, scan, path, walk_began_ns, changed);
  if (is_file_like(info->kind) && is_source_name(io::path_base_name(path))) {
    scan_source(io, scan, path, info->kind, walk_began_ns, changed);
  }
  return {};
}

}  // namespace

std::optional<std::uint64_t> source_hash(io::Io& io, std::string_view path) {
  Result<std::string> content = io::read_file(io, path);
  if (!content) return std::nullopt;
  return io::wyhash(*content);
}

std::optional<std::uint64_t> small_source_hash(io::Io& io, std::string_view path, bool& large) {
  // A file's size says so before it is opened; a link's is read up to the mark.
  const Result<io::PathInfo> info = io.path_info(path);
  large = info && info->kind == io::EntryKind::file && info->size >= LARGE_SOURCE_BYTES;
  if (large) return std::nullopt;
  Result<std::string> content = io::read_file(io, path, LARGE_SOURCE_BYTES - 1);
  large = !content && content.error() == Error::ValueTooLong;
  if (!content) return std::nullopt;
  return io::wyhash(*content);
}

Status scan_project_files(io::Io& io, ProjectScan& scan, std::string_view folder,
                          std::vector<std::string_view>& changed) {
  // Read before the first file's metadata: whatever changed a file after it shows in the
  // file's times as later than this.
  return walk_folder(io, scan, folder, io.clock_now(io::Clock::real), changed);
}

Result<ChangeSet> detect_changes(io::Io& io, ProjectScan& scan) {
  ChangeSet changes;
  if (!scan.project_loaded) return changes;
  for (auto& [path, entry] : scan.file_hashes) {
    entry.changed = false;
    entry.seen = false;
  }
  BH_TRY(scan_project_files(io, scan, scan.project_root, changes.changed));
  for (auto it = scan.file_hashes.begin(); it != scan.file_hashes.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    changes.removed.push_back(it->first);
    it = scan.file_hashes.erase(it);
  }
  return changes;
}

Result<ChangeSet> detect_named_changes(io::Io& io, ProjectScan& scan, std::span<const std::string> named) {
  ChangeSet changes;
  if (!scan.project_loaded) return changes;
  std::vector<std::string> looked;
  for (auto& [path, entry] : scan.file_hashes) {
    entry.changed = false;
    entry.seen = false;
    if (!entry.stamp) looked.push_back(path);
  }
  for (const std::string& path : named) {
    if (within_walk(scan.project_root, path)) looked.push_back(path);
  }
  if (looked.empty()) return changes;
  std::sort(looked.begin(), looked.end());
  looked.erase(std::unique(looked.begin(), looked.end()), looked.end());
  const std::unordered_set<std::string_view> looked_set(looked.begin(), looked.end());
  const std::int64_t walk_began_ns = io.clock_now(io::Clock::real);
  for (const std::string& path : looked) {
    // A path below another that is looked at is met by that one's walk.
    if (below_any(looked_set, path, Inclusive::no)) continue;
    BH_TRY(look_again(io, scan, path, walk_began_ns, changes.changed));
  }
  for (auto it = scan.file_hashes.begin(); it != scan.file_hashes.end();) {
    if (it->second.seen || !below_any(looked_set, it->first, Inclusive::yes)) {
      it->second.seen = true;
      ++it;
      continue;
    }
    changes.removed.push_back(it->first);
    it = scan.file_hashes.erase(it);
  }
  return changes;
}

bool walk_meets(io::Io& io, std::string_view project_root, std::string_view path) {
  if (project_root.empty()) return false;
  // The walk's own spelling of the path: the root and each name joined in turn.
  std::string_view rest = path;
  if (!rest.starts_with(project_root)) return false;
  rest.remove_prefix(project_root.size());
  if (!project_root.ends_with('/')) {
    if (!rest.starts_with('/')) return false;
    rest.remove_prefix(1);
  }
  std::string walked(project_root);
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (name.empty() || name.starts_with('.')) return false;
    walked = io::path_join(walked, name);
    Result<io::PathInfo> info = io.path_info(walked);
    if (!info) return false;
    if (slash == std::string_view::npos) return is_source_name(name) && is_file_like(info->kind) && walked == path;
    // The walk enters folders, never links to them.
    if (info->kind != io::EntryKind::directory) return false;
    rest.remove_prefix(slash + 1);
  }
}

WrittenScan scan_written_file(io::Io& io, ProjectScan& scan, std::string_view path) {
  if (!scan.project_loaded) return WrittenScan::not_a_source;
  bool large = false;
  auto found = scan.file_hashes.find(path);
  if (found == scan.file_hashes.end()) {
    if (!walk_meets(io, scan.project_root, path)) return WrittenScan::not_a_source;
    const std::optional<std::uint64_t> hash = small_source_hash(io, path, large);
    if (large) return WrittenScan::large;
    if (!hash) return WrittenScan::not_a_source;
    scan.file_hashes.emplace(std::string(path), FileHashEntry{*hash, true, true, std::nullopt});
    return WrittenScan::changed;
  }
  // A known file that can no longer be read whole is one the walk would not see.
  Result<io::PathInfo> info = io.path_info(path);
  const std::optional<std::uint64_t> hash =
      info && is_file_like(info->kind) ? small_source_hash(io, path, large) : std::nullopt;
  if (large) return WrittenScan::large;
  if (!hash) {
    scan.file_hashes.erase(found);
    return WrittenScan::removed;
  }
  // The write moved the file's metadata: the next walk reads it once more and stamps it.
  found->second.stamp.reset();
  if (found->second.hash == *hash) return WrittenScan::unchanged;
  found->second.hash = *hash;
  return WrittenScan::changed;
}

std::string file_hashes_path(std::string_view project_root) {
  return io::path_join(project::brackle_path(project_root, "cache"), "file_hashes.json");
}

std::string format_file_hashes(const FileHashMap& hashes) {
  // Sorted, so that the file changes no more than the project did.
  std::vector<const FileHashMap::value_type*> members;
  members.reserve(hashes.size());
  for (const auto& member : hashes) {
    if (io::utf8_valid(member.first)) members.push_back(&member);
  }
  std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
  if (members.empty()) return "{}";
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += i == 0 ? "\n  " : ",\n  ";
    io::append_json_string(out, members[i]->first);
    fmt::format_to(std::back_inserter(out), ": {}", members[i]->second.hash);
  }
  out += "\n}";
  return out;
}

FileHashMap parse_file_hashes(std::string_view text) {
  FileHashMap hashes;
  Result<io::Json> document = io::parse_json_strict(text);
  if (!document || !document->is_object()) return hashes;
  hashes.reserve(document->size());
  for (const auto& [path, value] : document->items()) {
    if (!value.is_number_unsigned()) continue;
    hashes[path].hash = value.get<std::uint64_t>();
  }
  return hashes;
}

void load_file_hashes(io::Io& io, ProjectScan& scan) {
  const std::string path = file_hashes_path(scan.project_root);
  Result<std::string> text = io::read_regular_file(io, path, MAX_FILE_HASHES_BYTES - 1);
  // What stands there but is refused (not a regular file, too large) is named, as for the
  // other state files; the write that follows will not replace what is not a file.
  if (!text && io::is_refused_config_file(text.error())) {
    io::log_warning(io::LogScope::project, "read {} failed: {}", path, error_name(text.error()));
  }
  scan.file_hashes = text ? parse_file_hashes(*text) : FileHashMap{};
}

void write_file_hashes(io::Io& io, const ProjectScan& scan) {
  if (!scan.project_loaded) return;
  // The hashes are a cache: a failed write (logged with its cause, the folder's when the
  // cache folder cannot be made) costs the next visit a fuller rescan, no more.
  const std::string path = file_hashes_path(scan.project_root);
  if (!io::make_folder_for_write(io, scan.project_root, path, io::LogScope::project, io::LogLevel::warning)) return;
  (void)io::write_file_within(io, scan.project_root, path, format_file_hashes(scan.file_hashes), io::LogScope::project,
                              io::WriteTarget::replace, io::LogLevel::warning);
}

}  // namespace bh::analysis
