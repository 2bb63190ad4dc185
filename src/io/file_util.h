#pragma once
// Whole-file reading and writing over the I/O interface. `write_file_atomic` is the one
// way the program replaces a file: a crash or a full disk in the middle of a save leaves
// the old file as it was.

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_bytes.h"
#include "io/io.h"
#include "io/log.h"

namespace bh::io {

// The largest configuration or state file the program reads. Real ones are a few
// kilobytes; the cap keeps a runaway file from holding start-up or exhausting memory.
inline constexpr std::uint64_t MAX_CONFIG_FILE_BYTES = 16u << 20;

// A file opened for reading the one way every reader of a file the program opens by name
// (a source, a document, a CSV, a save, a configuration or state file) opens it: only a
// regular file, a link to one followed. A FIFO, a terminal, a socket or another device is
// refused (NotRegularFile) before anything is read from it: the open itself never waits,
// and the kind is that of the open file, whatever links led to it, since a read of the one
// would block the program and one of the other grow it without end. IsDir for a folder,
// ValueTooLong past `limit` bytes, or the open's own error.
struct RegularFile {
  File file;
  std::uint64_t size = 0;  // when it was opened; a reader reads on to the end all the same
};
Result<RegularFile> open_regular_file(Io& io, std::string_view path,
                                      std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// Reads such a file whole, opened by `open_regular_file` with its refusals, with one read
// of its exact size (repeated only for short reads). ValueTooLong past `limit` bytes (the
// file may grow while it is read), or the read's own error.
Result<std::string> read_file(Io& io, std::string_view path,
                              std::size_t limit = std::numeric_limits<std::size_t>::max());
// The same reading into a buffer of its own (see file_bytes.h), for a file that may run to
// many megabytes (a translation CSV), where the cost of fresh memory outweighs the read.
Result<FileBytes> read_file_bytes(Io& io, std::string_view path,
                                  std::size_t limit = std::numeric_limits<std::size_t>::max());
// The same reading, under the name some callers use to say why it matters to them.
inline Result<std::string> read_regular_file(Io& io, std::string_view path,
                                             std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  return read_file(io, path, limit);
}
// A configuration file: `read_regular_file` up to MAX_CONFIG_FILE_BYTES, and the two
// refusals (NotRegularFile, ValueTooLong) logged in `scope` as the warning "read <path>
// failed: <Error>". Every other failure (FileNotFound for a missing file) is returned
// unlogged, for the caller to report by its own rules.
Result<std::string> read_config_file(Io& io, std::string_view path, LogScope scope);
// Whether `read_config_file` has already reported this failure.
bool is_refused_config_file(Error error) noexcept;
// How many set-aside copies of one file are kept: "<path>.bak", "<path>.bak.1", up to
// "<path>.bak.<MAX_SET_ASIDE_COPIES - 1>".
inline constexpr int MAX_SET_ASIDE_COPIES = 5;
// Moves a configuration or state file that exists but could not be used aside, so that the
// next write of defaults never destroys what the user wrote: to the first of "<path>.bak",
// "<path>.bak.1", ... that does not exist yet (the move never replaces an entry), or, when
// all MAX_SET_ASIDE_COPIES are taken, in place of the copy that was modified longest ago.
// One warning in `scope` names both ("kept unreadable <path> as <path>.bak.1"). A failed
// move is logged and leaves the file in place.
void set_aside_unusable_file(Io& io, std::string_view path, LogScope scope);

// Writes every byte, repeating short writes.
Status write_all(Io& io, const File& file, std::span<const std::byte> bytes);
inline Status write_all(Io& io, const File& file, std::string_view text) {
  return write_all(io, file, std::as_bytes(std::span(text.data(), text.size())));
}
// What the finished file does to an entry that already has its name.
enum class WriteTarget {
  replace,   // takes its place
  new_file,  // leaves it alone and fails with PathAlreadyExists (a copy never overwrites)
};

// Writes the file at `path` atomically: writes a temporary in the target's folder (named
// by `temporary_name`, created exclusively, never through a link), copies the old file's
// permissions, flushes it to disk, renames it to the target and flushes the folder. A
// symbolic link at `path` is written through: its final target is replaced and the link
// stays. A file the user cannot write is never replaced: one with no write bit at all fails
// with ReadOnly (as does any write on a read-only file system). On failure the temporary file is
// removed, the old file is kept, and the failure is logged in `scope` at `level` as "write
// <path> failed: <Error>" (a new file's taken name is returned without a log line).
// Temporary files of the same target left behind by processes that no longer run are
// removed.
Status write_file_atomic(Io& io, std::string_view path, std::string_view content,
                         LogScope scope = LogScope::project, WriteTarget target = WriteTarget::replace,
                         LogLevel level = LogLevel::error);
// The name of an atomic write's temporary for the file named `target`:
// ".<target>.brackenhall-<pid>-<random>.tmp", the random part as 16 lower-case hex digits.
// Hidden like the program's other state, and carrying the program's name, so that no
// writer's own file ("chapter.vesk.tmp-1", "notes.md.bak") ever looks like one.
std::string temporary_name(std::string_view target, int pid, std::uint64_t random);
// A temporary file of an atomic write, by its name exactly as `temporary_name` makes it:
// the target's file name and the id of the process that wrote it. None for any other name.
struct TemporaryName {
  std::string_view target;
  int pid = 0;
};
std::optional<TemporaryName> parse_temporary_name(std::string_view name) noexcept;
// Whether the temporary's writer is gone: neither this process nor one that runs now.
bool temporary_is_stale(Io& io, const TemporaryName& temporary);

// Several files written as `write_file_atomic` writes each (replacing their targets),
// except that each folder's entries are flushed, and its stale temporaries removed, once
// for the whole batch rather than once per file: a rewrite of many files in one folder
// pays for one folder flush. One result per file, in order; failures are logged as there.
struct FileWrite {
  std::string_view path;
  std::string_view content;
};
std::vector<Status> write_files_atomic(Io& io, std::span<const FileWrite> files, LogScope scope = LogScope::project);
// The same batch for a writer that makes its files one at a time, so that it need hold only
// one of them in memory: `write` writes a file as `write_files_atomic` does, and `finish`
// (or the destructor, for a batch left early) flushes and cleans each folder written into,
// once.
//
// `stage` and `commit` are `write` in two halves, for a writer of many files whose flushes
// should not wait for the disk one after another: `stage` writes the file's temporary and
// has the system start putting it on disk, without waiting; `commit` then flushes each
// staged temporary on its own, several at once from a few threads (mostly waiting for
// writes already under way, and not for the rest of the file system's), and renames each
// over its target. The guarantee is `write`'s: a target is replaced only by a temporary
// that is on disk in full, so a crash at any moment leaves each file with its old text or
// its new one, never a part, and never without either. `commit` gives one result per
// staged file, in staging order, failures logged as `write` logs them; a temporary not
// committed is removed when the batch ends.
class AtomicWriteBatch {
 public:
  AtomicWriteBatch(Io& io, LogScope scope = LogScope::project) noexcept : m_io(io), m_scope(scope) {}
  AtomicWriteBatch(const AtomicWriteBatch&) = delete;
  AtomicWriteBatch& operator=(const AtomicWriteBatch&) = delete;
  ~AtomicWriteBatch();

  Status write(std::string_view path, std::string_view content);
  void stage(std::string_view path, std::string_view content);
  std::vector<Status> commit();
  std::size_t staged() const noexcept { return m_staged.size(); }
  void finish();

 private:
  // A file staged: where it goes, its temporary (open, written) or why it could not be made.
  struct Staged {
    std::string path;
    std::string target;
    std::string temp;
    File file;
    Status status;
    bool replaces_file = false;  // a regular file stood at the target when it was staged
  };

  Io& m_io;
  LogScope m_scope;
  std::vector<Staged> m_staged;
  // The folders written into, each with the names written there.
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> m_folders;
};

// Writes into a folder tree that must keep its own entries (a project's state in its
// `.brackle` folder): every entry on the way from `base` (not included) to `path` (a
// folder on the way, or the file itself) is a real one, never a symbolic link, so a link
// planted there, dangling or not, cannot send the write anywhere else. A link is refused
// with IsSymlink and the warning "write <path> refused: <link> is a symbolic link" in
// `scope`; a `path` that does not lie below `base` (or climbs out with "..") with
// InvalidPath. Entries that do not exist yet are fine: they are made as real ones.
Status check_real_entries(Io& io, std::string_view base, std::string_view path, LogScope scope);
// `make_path` for a folder below `base`, each missing level made as a real folder; a link
// on the way refused as `check_real_entries` refuses it. NotDir when a level is a file.
Status make_path_within(Io& io, std::string_view base, std::string_view folder, LogScope scope);
// Makes the folder that `path` is about to be written into: below `base` as
// `make_path_within` makes it, or with `make_path` when `base` is empty. A folder that
// cannot be made fails the write it was for, and is logged in `scope` at `level` as that
// write's failure with the folder's own error ("write <path> failed: AccessDenied"), so the
// log says why rather than naming the missing folder the write would meet next (a link on
// the way has already been named by `make_path_within`).
Status make_folder_for_write(Io& io, std::string_view base, std::string_view path, LogScope scope,
                             LogLevel level = LogLevel::error);
// `write_file_atomic` once `check_real_entries` allows `path` below `base`.
Status write_file_within(Io& io, std::string_view base, std::string_view path, std::string_view content,
                         LogScope scope = LogScope::project, WriteTarget target = WriteTarget::replace,
                         LogLevel level = LogLevel::error);

// Appends to a file, creating it only when missing (append-only logs such as the spell
// ignore list).
Status append_file(Io& io, std::string_view path, std::string_view content);

}  // namespace bh::io
