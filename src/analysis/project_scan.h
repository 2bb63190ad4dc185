#pragma once
// The project scan: one 64-bit content hash per `.vesk` file of the open project, and the
// change detection that tells which files were added or changed and which disappeared
// since the previous scan. Only those files are analysed again. The hashes outlive the run
// in `.brackle/cache/file_hashes.json`, so a project opened again is compared with the
// state it was left in.
//
// The content hash alone decides whether a file changed; a file's metadata decides only
// whether it must be read again to find out. Size and modification time cannot vouch for
// the content on their own: a copy that keeps the time (`cp -p`, `touch -r`) leaves both
// as they were. The status-change time can: no program sets it, and setting the
// modification time moves it. So a file is read again unless its size, both times and its
// inode are those recorded when it was last read, and those were recorded only when its
// last change lay RACY_WINDOW_NS or more before the walk began: an edit of the same size
// within the file system's timestamp granularity after the read would otherwise leave
// every field as it was. A file changed more recently is simply read on every walk until
// it has settled. Links are read on every walk (their own metadata says nothing of the
// file they name).
//
// Paths are the project root joined with every folder and file name on the way ("/"
// between parts); that text is the key here, in `file_hashes.json`, in the symbol index,
// the diagnostics store and the spell checker, and what open tabs are compared with.
//
// The walk never enters symbolic links to folders, and skips every name that starts with
// "." (the `.brackle` folder included) at any depth.
//
// With a folder watch (io/dir_watch.h) the walk watches each folder before it lists it, so
// that whatever changes there afterwards is named by the watch; a later detection may then
// look only at what the watch named (`detect_named_changes`) instead of at every file.
//
// The walk reads source files of any size: a story the index does not know is a story
// that rename, references and the diagnostics silently leave out. It runs on the analysis
// worker. The main thread reads no large source file (LARGE_SOURCE_BYTES or more) to
// record a file it wrote: that file is left to the next walk.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/string_map.h"
#include "io/dir_watch.h"
#include "io/io.h"
#include "io/result.h"

namespace bh::analysis {

// A source file this large or larger is read on the analysis worker only.
inline constexpr std::uint64_t LARGE_SOURCE_BYTES = 1u << 20;

// A walk that began this long after a file's last change reads it again only when its
// metadata moved: far above the coarsest timestamp granularity of Linux file systems.
inline constexpr std::int64_t RACY_WINDOW_NS = 2'000'000'000;

// What a file's metadata said when its content was last read.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t status_changed_ns = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

struct FileHashEntry {
  std::uint64_t hash = 0;  // Wyhash (seed 0) of the whole content
  bool changed = false;        // set by the current scan: new, or the hash differs
  bool seen = false;           // set by the current scan: the file was found
  // The metadata under which `hash` was read, when it had settled; none makes the next
  // walk read the file (entries loaded from the hash file, a file the workbench wrote).
  std::optional<FileStamp> stamp;
};

using FileHashMap = TextMap<FileHashEntry>;

struct ProjectScan {
  std::string project_root;  // empty when no project is open
  FileHashMap file_hashes;
  bool project_loaded = false;  // every operation on the scan does nothing while clear
  std::int64_t last_scan_ms = 0;  // the tick's clock when the last periodic scan started
  // The watch the walks add each folder to, none to walk without; borrowed from its owner.
  io::DirWatch* watch = nullptr;
  // A walk could not watch a folder it entered: what the watch names is no longer the
  // whole story, and only full walks can be trusted.
  bool watch_failed = false;
};

// One change detection's result. `changed` views the map's own keys, in the order the walk
// met the files; they stay valid while their entries exist. `removed` holds copies, since
// those entries are gone.
struct ChangeSet {
  std::vector<std::string_view> changed;
  std::vector<std::string> removed;
  bool empty() const noexcept { return changed.empty() && removed.empty(); }
};

// Walks one folder recursively, hashing every `.vesk` file into the map and appending the
// keys of new and changed files to `changed`. A folder that cannot be opened contributes
// nothing; an unreadable file is skipped. Fails only when the directory iteration fails.
Status scan_project_files(io::Io& io, ProjectScan& scan, std::string_view folder,
                          std::vector<std::string_view>& changed);

// One full change detection over the project root; an empty set while no project is loaded.
// On failure the map keeps what the failed walk left and the next call starts afresh.
Result<ChangeSet> detect_changes(io::Io& io, ProjectScan& scan);

// A change detection that looks only at the paths a folder watch named since the walk that
// watched the folders: each named folder is walked whole, each named source file read
// unless its metadata is the recorded stamp, and every file without a stamp (a link, a file
// that had not settled, one the workbench wrote) is read again as a full walk would read
// it. Files at or below a named path that are no longer found are removed; no other file
// is. Names outside the walk's reach (a "." name on the way, outside the root) are ignored.
// Equivalent to `detect_changes` as long as the watch saw every change since.
Result<ChangeSet> detect_named_changes(io::Io& io, ProjectScan& scan, std::span<const std::string> named);

// Whether the walk over `project_root` meets `path` as a source file: the root and each
// name on the way joined as the walk joins them, no name starting with ".", each folder a
// folder (not a link to one), and the last name a source file's (a file, or a link).
bool walk_meets(io::Io& io, std::string_view project_root, std::string_view path);

// What hashing one file the workbench has just written found.
enum class WrittenScan : std::uint8_t {
  unchanged,     // its hash is the one recorded
  changed,       // recorded anew: a new source file, or a known one with another hash
  removed,       // known, but no longer readable whole: dropped, as the walk would drop it
  not_a_source,  // neither known nor a file the walk would meet: left to the walk
  large,         // LARGE_SOURCE_BYTES or more: not read, and left to the walk, which records it
};

// The content hash of a source file as the scan records it; none when it cannot be read
// whole.
std::optional<std::uint64_t> source_hash(io::Io& io, std::string_view path);
// The same for the main thread, which reads no large file: none, with `large` set, for a
// file of LARGE_SOURCE_BYTES or more.
std::optional<std::uint64_t> small_source_hash(io::Io& io, std::string_view path, bool& large);

// Reads and hashes one file the workbench has just written and records it as the walk
// would, without walking the project: the cost is that one file's, and never a large
// file's.
WrittenScan scan_written_file(io::Io& io, ProjectScan& scan, std::string_view path);

// `<root>/.brackle/cache/file_hashes.json`.
std::string file_hashes_path(std::string_view project_root);

// The document `file_hashes.json` holds: one object, a member per entry (path: hash as an
// unsigned decimal), two-space indented, "{}" when empty, no line feed after the brace.
// Paths that are not valid UTF-8 cannot be JSON member names and are left out: such a file
// is simply hashed again on the next visit.
std::string format_file_hashes(const FileHashMap& hashes);
// The stored hashes of a document; members whose value is not an unsigned whole number are
// ignored, and text that is not such a document gives an empty map. Flags are clear.
FileHashMap parse_file_hashes(std::string_view text);

// The stored hashes are read only from a file smaller than this; a larger one counts as
// missing (every source file is then hashed afresh).
inline constexpr std::uint64_t MAX_FILE_HASHES_BYTES = 1u << 20;

// Replaces the map with the project's stored hashes (empty when the file is missing,
// unreadable or too large).
void load_file_hashes(io::Io& io, ProjectScan& scan);
// Stores the map in `file_hashes.json`, creating the cache folder first. A failure is one
// warning in the log; the map is unchanged either way.
void write_file_hashes(io::Io& io, const ProjectScan& scan);

}  // namespace bh::analysis
