// The I/O interface over Linux system calls. Errors map errno onto the program's error
// names; nothing here ends the program or logs.

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "io/inotify_dir_watch.h"
#include "io/io.h"

// Turns each operation of the I/O interface into one or a few Linux system calls and hands back
// either a value or an error name. Operations that take a path first copy it into a NUL-terminated
// CPath and refuse one with an embedded NUL; after a failed call, errno goes through one switch
// that picks the error. LinuxIo declares no fields, so what lasts between calls lives in the
// caller's File, Dir and Process values. The class is reached through system_io(), which returns
// the same instance to every caller.
extern char** environ;

namespace bh::io {
namespace {

// Takes the code as an argument because posix_spawnp returns its error instead of setting errno.
// Several causes share a name: removing a folder that is not empty gives ENOTEMPTY and so
// PathAlreadyExists, and a code without a case becomes Unexpected.
Error error_from_errno(int code) {
  switch (code) {
    case ENOENT: return Error::FileNotFound;
    case EACCES:
    case EPERM: return Error::AccessDenied;
    // A file system mounted read-only refuses every write, whoever asks: the cause is not
    // the user's rights but the medium.
    case EROFS: return Error::ReadOnly;
    case EEXIST:
    case ENOTEMPTY: return Error::PathAlreadyExists;
    case EISDIR: return Error::IsDir;
    case ENOTDIR: return Error::NotDir;
    case ENAMETOOLONG: return Error::NameTooLong;
    case ENOSPC:
    case EDQUOT: return Error::NoSpaceLeft;
    case ENOMEM: return Error::OutOfMemory;
    case EMFILE:
    case ENFILE:
    case EAGAIN: return Error::SystemResources;
    case EINVAL:
    case ELOOP: return Error::InvalidPath;
    case EIO: return Error::InputOutput;
    case EFBIG: return Error::FileTooLarge;
    default: return Error::Unexpected;
  }
}

// Call this directly after the failed system call: another library call in between may overwrite
// errno.
Failure last_failure() { return fail(error_from_errno(errno)); }

// System calls want NUL-terminated paths; string_views are not.
class CPath {
 public:
  explicit CPath(std::string_view path) {
    // The NUL needs a byte too, so a path of 511 bytes still fits the array, while one of 512 goes
    // to the heap string.
    if (path.size() < sizeof m_small) {
      std::memcpy(m_small, path.data(), path.size());
      m_small[path.size()] = '\0';
      m_ptr = m_small;
    } else {
      m_large.assign(path);
      m_ptr = m_large.c_str();
    }
    // A system call stops reading at the first NUL, so "a\0b" would act on "a". Callers check
    // has_nul() before they use get().
    m_has_nul = path.find('\0') != std::string_view::npos;
  }
  const char* get() const { return m_ptr; }
  bool has_nul() const { return m_has_nul; }

 private:
  char m_small[512];
  std::string m_large;
  // Points into this object's own storage, so get() is valid only as long as the CPath lives, and
  // a member-wise copy would still point at the source.
  const char* m_ptr = nullptr;
  bool m_has_nul = false;
};

// tv_nsec counts forward from tv_sec even before 1970: -1 s and 500,000,000 ns give -500,000,000.
std::int64_t to_ns(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

EntryKind kind_from_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::symlink;
  return EntryKind::other;
}

class LinuxIo final : public Io {
 public:
  std::int64_t clock_now(Clock clock) override {
    timespec now{};
    const clockid_t id = clock == Clock::real         ? CLOCK_REALTIME
                         : clock == Clock::thread_cpu ? CLOCK_THREAD_CPUTIME_ID
                                                      : CLOCK_MONOTONIC;
    clock_gettime(id, &now);
    return to_ns(now);
  }

  void sleep_ns(std::int64_t nanoseconds) override {
    if (nanoseconds <= 0) return;
    // tv_nsec must stay below one second, hence the split: 1,500,000,000 becomes 1 s and
    // 500,000,000 ns.
    timespec request{static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
    // When a signal interrupts the sleep, nanosleep stores the time left in `request`, so the next
    // round sleeps only the remainder.
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
  }

  void futex_wait(std::atomic<std::uint32_t>* word, std::uint32_t expected) override {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    // The kernel sleeps only if the word still equals `expected`, so a wake between the caller's
    // check and this call is not lost. It also returns on a signal or a mismatch, and the result
    // is not passed on: callers must read the word again and loop.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
  }

  void futex_wake(std::atomic<std::uint32_t>* word, std::uint32_t count) override {
    // The kernel takes the count as a signed int; without the clamp 4,294,967,295 would arrive as
    // -1.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE_PRIVATE,
            count > INT_MAX ? INT_MAX : static_cast<int>(count), nullptr, nullptr, 0);
  }

  Result<File> open_file(std::string_view path) override {
    CPath c_path(path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    // Non-blocking only for the open itself: opening a FIFO would otherwise wait for a
    // writer that may never come.
    int fd = ::open(c_path.get(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return last_failure();
    File file(*this, fd);
    struct stat info{};
    // If fstat fails, the kind is unknown and the descriptor is treated like a FIFO or device
    // below: its non-blocking flag is cleared.
    const bool stated = fstat(fd, &info) == 0;
    // Opening a folder read-only succeeds on Linux, so without this test the error would surface
    // only at the first read.
    if (stated && S_ISDIR(info.st_mode)) return fail(Error::IsDir);
    // A read of a regular file never waits, whatever the flag says: only the others (a
    // FIFO, a device) are made to block again. Of the flags F_SETFL changes, the open set
    // only this one.
    if (!(stated && S_ISREG(info.st_mode)) && fcntl(fd, F_SETFL, 0) != 0) return last_failure();
    return file;
  }

  Result<File> create_file(std::string_view path, CreateMode mode) override {
    CPath c_path(path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    // Exclusive mode fails with PathAlreadyExists when the name is taken; the other mode empties
    // the existing file. With O_NOFOLLOW a symlink as the last path component gives ELOOP, hence
    // InvalidPath; links in earlier components are still followed.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (mode == CreateMode::exclusive ? O_EXCL : O_TRUNC);
    int fd = ::open(c_path.get(), flags, 0644);
    if (fd < 0) return last_failure();
    return File(*this, fd);
  }

  Result<File> open_append(std::string_view path) override {
    CPath c_path(path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    int fd = ::open(c_path.get(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return last_failure();
    return File(*this, fd);
  }

  // May take fewer bytes than given, so a caller that needs them all must loop, as write_whole in
  // log.cpp does. Only an interrupted call that wrote nothing is repeated here.
  Result<std::size_t> write(const File& file, std::span<const std::byte> bytes) override {
    for (;;) {
      ssize_t written = ::write(file.fd(), bytes.data(), bytes.size());
      if (written >= 0) return static_cast<std::size_t>(written);
      if (errno != EINTR) return last_failure();
    }
  }

  Result<std::size_t> read(const File& file, std::span<std::byte> buffer) override {
    for (;;) {
      ssize_t got = ::read(file.fd(), buffer.data(), buffer.size());
      // Zero for a non-empty buffer means the end of the file, not an error.
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return last_failure();
    }
  }

  Status sync(const File& file) override {
    if (fsync(file.fd()) != 0) return last_failure();
    return {};
  }

  Status start_writeback(const File& file) override {
    // Offset 0 with length 0 covers the file to its end. This only starts writing dirty pages and
    // neither waits for them nor flushes metadata, so it does not replace sync().
    if (sync_file_range(file.fd(), 0, 0, SYNC_FILE_RANGE_WRITE) != 0) return last_failure();
    return {};
  }

  Result<FileStat> file_stat(const File& file) override {
    struct stat info{};
    if (fstat(file.fd(), &info) != 0) return last_failure();
    return FileStat{static_cast<std::uint64_t>(info.st_size), to_ns(info.st_mtim), kind_from_mode(info.st_mode)};
  }

  Status set_permissions(const File& file, std::uint32_t permissions) override {
    if (fchmod(file.fd(), static_cast<mode_t>(permissions & 07777)) != 0) return last_failure();
    return {};
  }

  void close_handle(int fd) override {
    // The result of close is ignored and the call never repeated: Linux frees the descriptor even
    // on EINTR, and a second close could hit a number another thread has just been given.
    if (fd >= 0) ::close(fd);
  }

  Status access(std::string_view path) override {
    CPath c_path(path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    // F_OK asks only whether the path exists and follows links, so a dangling symlink is
    // FileNotFound here although path_info() describes it.
    if (::access(c_path.get(), F_OK) != 0) return last_failure();
    return {};
  }

  Result<PathInfo> path_info(std::string_view path) override {
    CPath c_path(path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    struct stat info{};
    if (lstat(c_path.get(), &info) != 0) return last_failure();
    return PathInfo{kind_from_mode(info.st_mode), static_cast<std::uint64_t>(info.st_size), to_ns(info.st_mtim),
                    static_cast<std::uint32_t>(info.st_mode & 07777), to_ns(info.st_ctim),
                    static_cast<std::uint64_t>(info.st_ino)};
  }

  Result<std::string> read_link(std::string_view path) override {
    CPath c_path(path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    char buffer[PATH_MAX];
    const ssize_t length = readlink(c_path.get(), buffer, sizeof buffer);
    if (length < 0) return last_failure();
    // readlink cuts a long target silently and adds no NUL, so a completely filled buffer has to
    // count as too long.
    if (static_cast<std::size_t>(length) >= sizeof buffer) return fail(Error::NameTooLong);
    return std::string(buffer, static_cast<std::size_t>(length));
  }

  Status delete_file(std::string_view path) override {
    CPath c_path(path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    if (unlink(c_path.get()) != 0) return last_failure();
    return {};
  }

  Status delete_dir(std::string_view path) override {
    CPath c_path(path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    if (rmdir(c_path.get()) != 0) return last_failure();
    return {};
  }

  Status rename_file(std::string_view from, std::string_view to) override {
    CPath c_from(from), c_to(to);
    if (c_from.has_nul() || c_to.has_nul()) return fail(Error::InvalidPath);
    // Replaces an existing target file in one step. A move to another file system fails with
    // EXDEV, which has no case in the switch and becomes Unexpected.
    if (::rename(c_from.get(), c_to.get()) != 0) return last_failure();
    return {};
  }

  Status rename_no_replace(std::string_view from, std::string_view to) override {
    CPath c_from(from), c_to(to);
    if (c_from.has_nul() || c_to.has_nul()) return fail(Error::InvalidPath);
    if (renameat2(AT_FDCWD, c_from.get(), AT_FDCWD, c_to.get(), RENAME_NOREPLACE) == 0) return {};
    // EINVAL and ENOSYS can mean that the file system or kernel lacks the flag; any other error,
    // such as a taken target, is final.
    if (errno != EINVAL && errno != ENOSYS) return last_failure();
    // File systems without RENAME_NOREPLACE: a hard link fails when the target exists.
    if (::link(c_from.get(), c_to.get()) == 0) {
      // The new name exists before the old one goes, so the file is never without a name.
      unlink(c_from.get());
      return {};
    }
    if (errno == EEXIST) return fail(Error::PathAlreadyExists);
    // Folders cannot be hard-linked; check, then rename (a narrow race remains).
    struct stat info{};
    // lstat, not stat, so that a dangling symlink also counts as a taken target.
    if (lstat(c_to.get(), &info) == 0) return fail(Error::PathAlreadyExists);
    if (::rename(c_from.get(), c_to.get()) != 0) return last_failure();
    return {};
  }

  Status make_dir(std::string_view path) override {
    CPath c_path(path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    if (mkdir(c_path.get(), 0755) != 0) return last_failure();
    return {};
  }

  Status make_path(std::string_view path) override {
    if (path.empty()) return fail(Error::InvalidPath);
    std::string partial;
    partial.reserve(path.size());
    std::size_t position = 0;
    // Creates each prefix in turn: "/a/b" yields "", "/a" and "/a/b", and the empty one is
    // skipped. An existing folder is no error, so a repeated call succeeds.
    while (position <= path.size()) {
      std::size_t slash = path.find('/', position);
      if (slash == std::string_view::npos) slash = path.size();
      partial.assign(path.substr(0, slash));
      position = slash + 1;
      if (partial.empty() || partial == "." || partial == "..") continue;
      CPath c_path(partial);
      if (c_path.has_nul()) return fail(Error::InvalidPath);
      if (mkdir(c_path.get(), 0755) == 0) continue;
      if (errno != EEXIST) return last_failure();
      struct stat info{};
      // stat follows links, so a symlink to a folder is accepted as a step of the path; a plain
      // file there gives NotDir.
      if (stat(c_path.get(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail(Error::NotDir);
    }
    return {};
  }

  Status sync_dir(std::string_view path) override {
    CPath c_path(path.empty() ? std::string_view(".") : path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    const int fd = ::open(c_path.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_failure();
    const int synced = fsync(fd);
    // close may change errno, so the cause of a failed fsync is kept first.
    const int saved = errno;
    ::close(fd);
    if (synced != 0) return fail(error_from_errno(saved));
    return {};
  }

  Result<Dir> open_dir(std::string_view path) override {
    CPath c_path(path);
    if (c_path.has_nul()) return fail(Error::InvalidPath);
    DIR* handle = opendir(c_path.get());
    if (handle == nullptr) return last_failure();
    return Dir{handle};
  }

  Result<std::optional<DirEntry>> dir_next(Dir& dir) override {
    auto* handle = static_cast<DIR*>(dir.handle);
    for (;;) {
      // readdir returns null both at the end and on an error; only an errno cleared beforehand
      // tells them apart.
      errno = 0;
      dirent* entry = readdir(handle);
      if (entry == nullptr) {
        if (errno != 0) return last_failure();
        return std::optional<DirEntry>{};
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      EntryKind kind = EntryKind::other;
      switch (entry->d_type) {
        case DT_REG: kind = EntryKind::file; break;
        case DT_DIR: kind = EntryKind::directory; break;
        case DT_LNK: kind = EntryKind::symlink; break;
        // Some file systems do not report the type, so the entry itself is examined, without
        // following a link. If that fails too, the kind stays `other`.
        case DT_UNKNOWN: {
          struct stat info{};
          if (fstatat(dirfd(handle), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) kind = kind_from_mode(info.st_mode);
          break;
        }
        default: break;
      }
      return std::optional<DirEntry>{DirEntry{std::string(name), kind}};
    }
  }

  void close_dir(Dir& dir) override {
    if (dir.handle != nullptr) closedir(static_cast<DIR*>(dir.handle));
    // Makes a second close_dir() on the same Dir do nothing.
    dir.handle = nullptr;
  }

  Result<std::string> current_dir() override {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return last_failure();
    return std::string(buffer);
  }

  std::unique_ptr<DirWatch> make_dir_watch() override { return make_inotify_dir_watch(); }

  Result<Process> spawn_process(std::span<const std::string> argv) override {
    if (argv.empty()) return fail(Error::InvalidArgument);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // The argument list must end in a null pointer. The others point into the strings of `argv`,
    // which outlive the call.
    args.push_back(nullptr);
    pid_t pid = -1;
    int code = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (code != 0) return fail(error_from_errno(code));
    return Process{pid};
  }

  Result<int> wait_process(Process process) override {
    int status = 0;
    for (;;) {
      if (waitpid(process.pid, &status, 0) >= 0) break;
      if (errno != EINTR) return last_failure();
    }
    // A non-zero exit code is still a successful result; ProcessFailed means the child did not
    // exit by itself, for example when a signal killed it.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return fail(Error::ProcessFailed);
  }

  int process_id() override { return static_cast<int>(getpid()); }

  bool process_exists(int pid) override {
    // kill gives 0 and negative numbers a meaning of their own, as process groups, so they cannot
    // name one process.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only checks the target. EPERM proves that the process exists
    // but may not be signalled.
    return ::kill(pid, 0) == 0 || errno == EPERM;
  }

  Status random_bytes(std::span<std::byte> buffer) override {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      // May return fewer bytes than asked, so the loop continues behind what is already filled.
      ssize_t got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        return last_failure();
      }
      filled += static_cast<std::size_t>(got);
    }
    return {};
  }
};

}  // namespace

Io& system_io() {
  // Built on the first call, under the language's thread-safe guard, so initialisers in other
  // files can use it too.
  static LinuxIo instance;
  return instance;
}

}  // namespace bh::io
