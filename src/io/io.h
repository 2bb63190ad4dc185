#pragma once
// The I/O interface: the one object through which the program reaches files, folders,
// clocks, futex waits, child processes and system entropy. Start-up creates it once and
// passes it explicitly to every record and routine that touches the system, so tests can
// hand in a double (an injected clock, a writer that fails) by overriding single methods.
// Every method may be called from any thread at the same time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/dir_watch.h"
#include "io/result.h"

namespace bh::io {

enum class Clock {
  real,   // nanoseconds since the Unix epoch, UTC: timestamps, the tick's milliseconds
  awake,  // monotonic nanoseconds: durations and timings
  thread_cpu,  // nanoseconds of processor time the calling thread has used: what work costs it
};

// Division rounded toward negative infinity, the way clock readings are turned into
// seconds and milliseconds: a time before the epoch still falls into the right unit.
constexpr std::int64_t floor_div(std::int64_t value, std::int64_t divisor) noexcept {
  std::int64_t quotient = value / divisor;
  if (value % divisor != 0 && (value < 0) != (divisor < 0)) --quotient;
  return quotient;
}

class Io;

// An open file. It owns its descriptor: the destructor (or `close`) closes it through the
// interface that opened it, so no exit path of a reader can leak it.
class File {
 public:
  File() = default;
  File(Io& io, int fd) noexcept : m_io(&io), m_fd(fd) {}
  File(File&& other) noexcept : m_io(other.m_io), m_fd(other.m_fd) { other.m_fd = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  bool valid() const noexcept { return m_fd >= 0; }
  int fd() const noexcept { return m_fd; }
  void close() noexcept;

 private:
  Io* m_io = nullptr;
  int m_fd = -1;
};

enum class EntryKind { file, directory, symlink, other };

struct FileStat {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // modification time, real clock
  EntryKind kind = EntryKind::file;  // of the open file itself: a FIFO or a device is `other`
};

struct PathInfo {
  EntryKind kind = EntryKind::other;  // a symbolic link is reported as itself, never followed
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::uint32_t permissions = 0;  // the mode's permission bits (07777)
  // When the entry's metadata last changed (real clock). Unlike the modification time no
  // program can set it: every write, and every change of the modification time, moves it.
  std::int64_t status_changed_ns = 0;
  std::uint64_t inode = 0;  // a file replaced by another (a rename over it) gets another
};

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::other;  // symbolic links are reported as symlink, not followed
};

// An open folder being iterated.
struct Dir {
  void* handle = nullptr;
  bool valid() const noexcept { return handle != nullptr; }
};

struct Process {
  int pid = -1;
};

enum class CreateMode {
  truncate,   // replace the content of an existing file of that name
  exclusive,  // fail with PathAlreadyExists when the name is taken
};

class Io {
 public:
  virtual ~Io() = default;

  // Clocks. Callers divide with floor division.
  virtual std::int64_t clock_now(Clock clock) = 0;
  virtual void sleep_ns(std::int64_t nanoseconds) = 0;

  // Futex operations on one 32-bit word. `futex_wait` blocks while the word holds
  // `expected` and may return spuriously; callers re-check in a loop.
  virtual void futex_wait(std::atomic<std::uint32_t>* word, std::uint32_t expected) = 0;
  virtual void futex_wake(std::atomic<std::uint32_t>* word, std::uint32_t count) = 0;

  // Files. Paths are UTF-8; relative paths are relative to the current folder.
  // Read-only; FileNotFound when missing, IsDir for a folder. Opening never waits: a FIFO
  // without a writer opens at once (and reads as empty). What the program reads goes
  // through io::open_regular_file (file_util.h), which refuses anything but a regular file
  // before the first read.
  virtual Result<File> open_file(std::string_view path) = 0;
  // Never through a symbolic link at the final name (InvalidPath): a planted link cannot
  // send the write elsewhere. New files get 0644 less the process's umask.
  virtual Result<File> create_file(std::string_view path, CreateMode mode = CreateMode::truncate) = 0;
  virtual Result<File> open_append(std::string_view path) = 0;  // created when missing
  virtual Result<std::size_t> write(const File& file, std::span<const std::byte> bytes) = 0;
  virtual Result<std::size_t> read(const File& file, std::span<std::byte> buffer) = 0;  // 0 at the end
  virtual Status sync(const File& file) = 0;
  // Asks the system to start putting what was written to `file` on disk, without waiting
  // for it; a later `sync` then mostly waits for what is already under way, so several
  // files flushed one after another wait for the disk about once. A hint: nothing is
  // promised until `sync` returns.
  virtual Status start_writeback(const File& file) {
    (void)file;
    return {};
  }
  virtual Result<FileStat> file_stat(const File& file) = 0;
  virtual Status set_permissions(const File& file, std::uint32_t permissions) = 0;  // 07777 bits
  // Called by File only: closes a descriptor this interface opened.
  virtual void close_handle(int fd) = 0;

  // Paths and folders.
  virtual Status access(std::string_view path) = 0;           // exists?
  virtual Result<PathInfo> path_info(std::string_view path) = 0;  // does not follow a final link
  virtual Result<std::string> read_link(std::string_view path) = 0;  // the target text of a symbolic link
  virtual Status delete_file(std::string_view path) = 0;
  virtual Status delete_dir(std::string_view path) = 0;  // empty folders only
  virtual Status rename_file(std::string_view from, std::string_view to) = 0;  // replaces `to`
  virtual Status rename_no_replace(std::string_view from, std::string_view to) = 0;  // PathAlreadyExists
  virtual Status make_dir(std::string_view path) = 0;   // one level
  virtual Status make_path(std::string_view path) = 0;  // every missing level; existing is fine
  // Flushes a folder's entries to disk, so a rename inside it survives a power cut.
  virtual Status sync_dir(std::string_view path) = 0;
  virtual Result<Dir> open_dir(std::string_view path) = 0;
  virtual Result<std::optional<DirEntry>> dir_next(Dir& dir) = 0;  // nullopt at the end; skips . and ..
  virtual void close_dir(Dir& dir) = 0;
  virtual Result<std::string> current_dir() = 0;
  // A new change notification for folders (dir_watch.h); none when the system offers none
  // (the caller then looks at the disk itself).
  virtual std::unique_ptr<DirWatch> make_dir_watch() = 0;

  // Processes: the program and its arguments, never through a shell.
  virtual Result<Process> spawn_process(std::span<const std::string> argv) = 0;
  virtual Result<int> wait_process(Process process) = 0;  // exit status
  virtual int process_id() = 0;
  // Whether a process with this id runs now (one the caller may not signal counts too).
  virtual bool process_exists(int pid) = 0;

  // System entropy.
  virtual Status random_bytes(std::span<std::byte> buffer) = 0;
};

// The real interface over Linux system calls. One process-wide instance.
Io& system_io();

inline File& File::operator=(File&& other) noexcept {
  if (this == &other) return *this;
  close();
  m_io = other.m_io;
  m_fd = other.m_fd;
  other.m_fd = -1;
  return *this;
}

inline void File::close() noexcept {
  if (m_fd < 0) return;
  if (m_io != nullptr) m_io->close_handle(m_fd);
  m_fd = -1;
}

}  // namespace bh::io
