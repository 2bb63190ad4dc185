#include "io/file_util.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "io/log.h"
#include "io/paths.h"
#include "io/random.h"
#include "io/thread.h"

namespace bh::io {

namespace {

Status resize_buffer(std::string& buffer, std::size_t size) {
  buffer.resize(size);
  return {};
}

Status resize_buffer(FileBytes& buffer, std::size_t size) { return buffer.resize(size); }

// Reads from the current position to the end, or fails with ValueTooLong once more than
// `limit` bytes arrive (the stat size is only a hint: the file may grow while it is read).
// `expected` sizes the first read.
template <typename Buffer>
Result<Buffer> read_to_end(Io& io, const File& file, std::uint64_t expected, std::uint64_t limit) {
  Buffer content;
  // A size past what memory can hold is a failure like any other, not the end of the program.
  try {
    // One byte past the expected size leaves room for the read that finds the end, so a
    // file read whole is never copied into a larger buffer.
    BH_TRY(resize_buffer(content, static_cast<std::size_t>(std::min(expected, limit)) + 1));
    std::size_t filled = 0;
    for (;;) {
      // The file may have grown since the stat; read on in chunks until the end.
      if (filled == content.size()) BH_TRY(resize_buffer(content, content.size() + 4096));
      BH_TRY_ASSIGN(std::size_t got,
                    io.read(file, std::as_writable_bytes(std::span(content.data() + filled, content.size() - filled))));
      if (got == 0) break;
      filled += got;
      if (filled > limit) return fail(Error::ValueTooLong);
    }
    BH_TRY(resize_buffer(content, filled));
  } catch (const std::exception&) {
    return fail(Error::OutOfMemory);
  }
  return content;
}

// A whole regular file, whichever buffer holds it.
template <typename Buffer>
Result<Buffer> read_whole_file(Io& io, std::string_view path, std::size_t limit) {
  BH_TRY_ASSIGN(RegularFile opened, open_regular_file(io, path, limit));
  return read_to_end<Buffer>(io, opened.file, opened.size, limit);
}

// The file a write to `path` lands in: the final target when `path` is a symbolic link
// (a relative link counts from the link's own folder), else `path` itself.
Result<std::string> write_target(Io& io, std::string_view path) {
  // The limit of link hops the system itself follows before it gives up.
  constexpr int MAX_LINK_HOPS = 40;
  std::string target(path);
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
    Result<PathInfo> info = io.path_info(target);
    if (!info) {
      if (info.error() == Error::FileNotFound) return target;  // a new file
      return fail(info.error());
    }
    if (info->kind != EntryKind::symlink) return target;
    BH_TRY_ASSIGN(std::string link, io.read_link(target));
    target = path_is_absolute(link) ? link : path_join(path_dir_name(target), link);
  }
  return fail(Error::InvalidPath);
}

// What a temporary's name carries besides its target's: the program's name, so that no
// writer mistakes it for a file of theirs (nor we one of theirs for ours), and the writer's
// process id, so that a later run can tell a crashed writer's leftover from a live one's.
constexpr std::string_view TEMPORARY_MARK = ".brackenhall-";
constexpr std::string_view TEMPORARY_END = ".tmp";
constexpr std::size_t RANDOM_DIGITS = 16;

// A random part for one temporary: two saves of one file by one process never meet under
// the same name. Without the system's random source, the clock and a counter serve.
std::uint64_t temporary_random(Io& io) {
  std::uint64_t value = 0;
  if (io.random_bytes(std::as_writable_bytes(std::span(&value, 1)))) return value;
  // Writers on several threads (a batch on a worker, a save on the main thread) share it.
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t seed = static_cast<std::uint64_t>(io.clock_now(Clock::real)) + counter.fetch_add(1) + 1;
  return splitmix64(seed);
}

// Removes "<name>.tmp-<pid>" files in `folder` whose writer no longer runs, for the
// names written there: what a crash in the middle of an earlier save left behind. One
// listing of the folder serves every name.
void remove_stale_temporaries(Io& io, std::string_view folder, const std::set<std::string, std::less<>>& names) {
  Result<Dir> opened = io.open_dir(folder.empty() ? std::string_view(".") : folder);
  if (!opened) return;
  Dir dir = *opened;
  std::vector<std::string> stale;
  for (;;) {
    Result<std::optional<DirEntry>> entry = io.dir_next(dir);
    if (!entry || !entry->has_value()) break;
    const std::string_view name = (*entry)->name;
    const std::optional<TemporaryName> temporary = parse_temporary_name(name);
    if (!temporary || !names.contains(temporary->target) || !temporary_is_stale(io, *temporary)) continue;
    stale.push_back(path_join(folder, name));
  }
  io.close_dir(dir);
  for (const std::string& path : stale) (void)io.delete_file(path);
}

// The second half, once per folder: the renames are only durable once the folder's
// entries are on disk too; then the stale temporaries of the names written go.
void settle_folder(Io& io, std::string_view folder, const std::set<std::string, std::less<>>& names,
                   LogScope scope) {
  const std::string_view synced_folder = folder.empty() ? std::string_view(".") : folder;
  if (Status synced = io.sync_dir(synced_folder); !synced) {
    log_warning(scope, "sync {} failed: {}", synced_folder, error_name(synced.error()));
  }
  remove_stale_temporaries(io, folder, names);
}

// Creates the temporary beside `target` under a fresh name, exclusively: an entry that
// already has the name (another writer's, or a link planted there) is never opened.
Result<File> create_temporary(Io& io, const std::string& target, std::string& temp) {
  // A taken name is a chance of one in 2^64 per try; a few tries are plenty.
  constexpr int TRIES = 4;
  Result<File> file = fail(Error::PathAlreadyExists);
  for (int attempt = 0; attempt < TRIES; ++attempt) {
    temp = path_join(path_dir_name(target),
                     temporary_name(path_base_name(target), io.process_id(), temporary_random(io)));
    file = io.create_file(temp, CreateMode::exclusive);
    if (file || file.error() != Error::PathAlreadyExists) break;
  }
  if (!file) temp.clear();  // nothing of ours to remove
  return file;
}

// The temporary of a write made and filled, not yet flushed. `replaced` is the regular
// file the target is now, or null. `temp` receives the temporary's path, for the caller to
// remove after a failure.
Result<File> write_temp(Io& io, const std::string& target, std::string& temp, std::string_view content,
                        const PathInfo* replaced) {
  BH_TRY_ASSIGN(File file, create_temporary(io, target, temp));
  // A file the user made private stays private.
  if (replaced != nullptr) BH_TRY(io.set_permissions(file, replaced->permissions));
  BH_TRY(write_all(io, file, content));
  return file;
}

// How many threads flush a batch's commit at once, the committing thread among them: enough
// that a commit's flushes wait for the disk together.
constexpr std::size_t COMMIT_FLUSHERS = 8;

// The temporary flushed, then put in the target's place: never before it is on disk whole.
Status sync_and_rename(Io& io, File& file, const std::string& temp, const std::string& target, WriteTarget mode) {
  BH_TRY(io.sync(file));
  file.close();
  return mode == WriteTarget::replace ? io.rename_file(temp, target) : io.rename_no_replace(temp, target);
}

Status write_temp_and_rename(Io& io, const std::string& target, std::string& temp, std::string_view content,
                             WriteTarget mode, const PathInfo* replaced) {
  BH_TRY_ASSIGN(File file, write_temp(io, target, temp, content, replaced));
  return sync_and_rename(io, file, temp, target, mode);
}

}  // namespace

std::string temporary_name(std::string_view target, int pid, std::uint64_t random) {
  return fmt::format(".{}{}{}-{:016x}{}", target, TEMPORARY_MARK, pid, random, TEMPORARY_END);
}

std::optional<TemporaryName> parse_temporary_name(std::string_view name) noexcept {
  if (!name.starts_with('.') || !name.ends_with(TEMPORARY_END)) return std::nullopt;
  std::string_view rest = name.substr(1, name.size() - 1 - TEMPORARY_END.size());
  // "<target>.brackenhall-<pid>-<16 hex digits>", the random part in lower case as written.
  if (rest.size() < RANDOM_DIGITS + 1) return std::nullopt;
  const std::string_view random = rest.substr(rest.size() - RANDOM_DIGITS);
  if (random.find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
  rest.remove_suffix(RANDOM_DIGITS);
  if (!rest.ends_with('-')) return std::nullopt;
  rest.remove_suffix(1);
  const std::size_t mark = rest.rfind(TEMPORARY_MARK);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  const std::string_view digits = rest.substr(mark + TEMPORARY_MARK.size());
  // Process ids have at most 9 digits here, so the number always fits; one is never 0.
  if (digits.empty() || digits.size() > 9 || digits.front() == '0' ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int pid = 0;
  for (char digit : digits) pid = pid * 10 + (digit - '0');
  return TemporaryName{rest.substr(0, mark), pid};
}

bool temporary_is_stale(Io& io, const TemporaryName& temporary) {
  return temporary.pid != io.process_id() && !io.process_exists(temporary.pid);
}

Result<RegularFile> open_regular_file(Io& io, std::string_view path, std::uint64_t limit) {
  BH_TRY_ASSIGN(File file, io.open_file(path));
  BH_TRY_ASSIGN(FileStat stat, io.file_stat(file));
  if (stat.kind == EntryKind::directory) return fail(Error::IsDir);
  if (stat.kind != EntryKind::file) return fail(Error::NotRegularFile);
  if (stat.size > limit) return fail(Error::ValueTooLong);
  return RegularFile{std::move(file), stat.size};
}

Result<std::string> read_file(Io& io, std::string_view path, std::size_t limit) {
  return read_whole_file<std::string>(io, path, limit);
}

Result<FileBytes> read_file_bytes(Io& io, std::string_view path, std::size_t limit) {
  return read_whole_file<FileBytes>(io, path, limit);
}

Result<std::string> read_config_file(Io& io, std::string_view path, LogScope scope) {
  Result<std::string> content = read_regular_file(io, path, MAX_CONFIG_FILE_BYTES);
  if (!content && is_refused_config_file(content.error())) {
    log_warning(scope, "read {} failed: {}", path, error_name(content.error()));
  }
  return content;
}

bool is_refused_config_file(Error error) noexcept {
  return error == Error::NotRegularFile || error == Error::ValueTooLong;
}

namespace {

std::string set_aside_name(std::string_view path, int copy) {
  return copy == 0 ? fmt::format("{}.bak", path) : fmt::format("{}.bak.{}", path, copy);
}

// The set-aside copy that goes when every name is taken: the regular file among them that
// was modified longest ago (a folder or link that took a name is never removed). None when
// no copy is a regular file.
std::optional<std::string> oldest_set_aside(Io& io, std::string_view path) {
  std::optional<std::string> oldest;
  std::int64_t oldest_ns = 0;
  for (int copy = 0; copy < MAX_SET_ASIDE_COPIES; ++copy) {
    std::string name = set_aside_name(path, copy);
    Result<PathInfo> info = io.path_info(name);
    if (!info || info->kind != EntryKind::file) continue;
    if (oldest && info->modified_ns >= oldest_ns) continue;
    oldest = std::move(name);
    oldest_ns = info->modified_ns;
  }
  return oldest;
}

}  // namespace

void set_aside_unusable_file(Io& io, std::string_view path, LogScope scope) {
  std::string backup;
  Status moved;
  for (int copy = 0; copy < MAX_SET_ASIDE_COPIES; ++copy) {
    backup = set_aside_name(path, copy);
    moved = io.rename_no_replace(path, backup);
    if (moved || moved.error() != Error::PathAlreadyExists) break;
  }
  if (!moved && moved.error() == Error::PathAlreadyExists) {
    if (std::optional<std::string> oldest = oldest_set_aside(io, path)) {
      backup = std::move(*oldest);
      moved = io.delete_file(backup);
      if (moved) moved = io.rename_no_replace(path, backup);
    }
  }
  if (!moved) {
    log_warning(scope, "keep {} as {} failed: {}", path, backup, error_name(moved.error()));
    return;
  }
  log_warning(scope, "kept unreadable {} as {}", path, backup);
}

Status write_all(Io& io, const File& file, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    BH_TRY_ASSIGN(std::size_t written, io.write(file, bytes));
    if (written == 0) return fail(Error::WriteFailed);
    bytes = bytes.subspan(written);
  }
  return {};
}

namespace {

// A rename replaces a file whatever its own permissions say, so a file its owner made
// read-only would be replaced all the same: the write is refused first. A file with no
// write bit for anyone is read-only for everyone, the superuser included, whom the system
// itself would let write it.
Status may_replace(const PathInfo& existing) {
  constexpr std::uint32_t ANY_WRITE_BIT = 0222;
  if ((existing.permissions & ANY_WRITE_BIT) == 0) return fail(Error::ReadOnly);
  return {};
}

// What a write looks at before it writes: the target's own path (a link's final target)
// and the regular file standing there now, if one does. Refusals are logged.
struct CheckedTarget {
  std::string path;
  std::optional<PathInfo> replaced;
};

Result<CheckedTarget> check_target(Io& io, std::string_view path, LogScope scope, WriteTarget mode, LogLevel level) {
  Result<std::string> target = write_target(io, path);
  if (!target) {
    detail::log_formatted(level, scope, "write {} failed: {}", path, error_name(target.error()));
    return fail(target.error());
  }
  const Result<PathInfo> existing = io.path_info(*target);
  const bool replaces_file = existing && existing->kind == EntryKind::file;
  // What stands there and is not a file (a FIFO, a device, a socket, a folder) was put
  // there by someone for a reason of theirs: a rename would silently replace it. (A new
  // file's name that is taken fails below as any taken name does.)
  if (existing && !replaces_file && mode == WriteTarget::replace) {
    const Error refused = existing->kind == EntryKind::directory ? Error::IsDir : Error::NotRegularFile;
    detail::log_formatted(level, scope, "write {} failed: {}", path, error_name(refused));
    return fail(refused);
  }
  if (replaces_file && mode == WriteTarget::replace) {
    if (Status writable = may_replace(*existing); !writable) {
      detail::log_formatted(level, scope, "write {} failed: {}", path, error_name(writable.error()));
      return fail(writable.error());
    }
  }
  CheckedTarget checked{std::move(*target), std::nullopt};
  if (replaces_file) checked.replaced = *existing;
  return checked;
}

// A write that failed after its temporary was made: the temporary goes, the failure is
// logged (a name found taken is the caller's to handle when it picks another, not a
// failed write).
Failure failed_write(Io& io, std::string_view path, const std::string& temp, Error error, LogScope scope,
                     WriteTarget mode, LogLevel level) {
  if (!temp.empty()) (void)io.delete_file(temp);
  if (error != Error::PathAlreadyExists || mode == WriteTarget::replace) {
    detail::log_formatted(level, scope, "write {} failed: {}", path, error_name(error));
  }
  return fail(error);
}

// The first half of an atomic write: the content under its temporary name, flushed,
// renamed over the target. The target's own path (a link's final target), or the failure,
// logged.
Result<std::string> write_one(Io& io, std::string_view path, std::string_view content, LogScope scope,
                              WriteTarget mode, LogLevel level) {
  BH_TRY_ASSIGN(CheckedTarget target, check_target(io, path, scope, mode, level));
  std::string temp;
  const PathInfo* replaced = target.replaced ? &*target.replaced : nullptr;
  if (Status written = write_temp_and_rename(io, target.path, temp, content, mode, replaced); !written) {
    return failed_write(io, path, temp, written.error(), scope, mode, level);
  }
  return std::move(target.path);
}

}  // namespace

Status write_file_atomic(Io& io, std::string_view path, std::string_view content, LogScope scope, WriteTarget mode,
                         LogLevel level) {
  BH_TRY_ASSIGN(std::string target, write_one(io, path, content, scope, mode, level));
  settle_folder(io, path_dir_name(target), {std::string(path_base_name(target))}, scope);
  return {};
}

std::vector<Status> write_files_atomic(Io& io, std::span<const FileWrite> files, LogScope scope) {
  std::vector<Status> results;
  results.reserve(files.size());
  AtomicWriteBatch batch(io, scope);
  for (const FileWrite& file : files) results.push_back(batch.write(file.path, file.content));
  batch.finish();
  return results;
}

AtomicWriteBatch::~AtomicWriteBatch() {
  // Settling allocates; a failure here only leaves a folder unflushed, never a file half written.
  try {
    finish();
  } catch (const std::exception&) {
  }
}

Status AtomicWriteBatch::write(std::string_view path, std::string_view content) {
  BH_TRY_ASSIGN(const std::string target,
                write_one(m_io, path, content, m_scope, WriteTarget::replace, LogLevel::error));
  m_folders[std::string(path_dir_name(target))].emplace(path_base_name(target));
  return {};
}

void AtomicWriteBatch::stage(std::string_view path, std::string_view content) {
  Staged& staged = m_staged.emplace_back();
  staged.path = path;
  Result<CheckedTarget> target = check_target(m_io, path, m_scope, WriteTarget::replace, LogLevel::error);
  if (!target) {
    staged.status = fail(target.error());
    return;
  }
  staged.target = std::move(target->path);
  staged.replaces_file = target->replaced.has_value();
  const PathInfo* replaced = target->replaced ? &*target->replaced : nullptr;
  Result<File> file = write_temp(m_io, staged.target, staged.temp, content, replaced);
  if (!file) {
    staged.status =
        failed_write(m_io, path, staged.temp, file.error(), m_scope, WriteTarget::replace, LogLevel::error);
    staged.temp.clear();
    return;
  }
  staged.file = std::move(*file);
  // Only a hint: the flush in `commit` is what the rename waits for.
  (void)m_io.start_writeback(staged.file);
}

std::vector<Status> AtomicWriteBatch::commit() {
  // Each temporary is flushed on its own before its rename. Its data has been on its way to
  // the disk since it was staged, so a flush mostly waits for writes already under way. The
  // flushes are issued from several threads at once: waits issued together are served
  // together (the disk's cache flushed, the blocks the temporaries share written once for
  // all of them), where one after another each would wait for the disk in turn. A flush of
  // the whole file system would cover them in one call, but it waits for every dirty page
  // there, other programs' included, and lasts as long as their writes.
  std::vector<Staged*> written;
  written.reserve(m_staged.size());
  for (Staged& staged : m_staged) {
    if (staged.status) written.push_back(&staged);
  }
  std::vector<Status> flushed(written.size());
  std::atomic<std::size_t> next{0};
  const auto flush = [&]() noexcept {
    for (std::size_t i = next.fetch_add(1); i < written.size(); i = next.fetch_add(1)) {
      flushed[i] = m_io.sync(written[i]->file);
    }
  };
  {
    // Without a helper the committing thread flushes them all.
    std::vector<Thread> helpers;
    for (std::size_t i = 1; i < std::min(COMMIT_FLUSHERS, written.size()); ++i) {
      Result<Thread> helper = spawn_thread(flush);
      if (!helper) break;
      helpers.push_back(std::move(*helper));
    }
    flush();
  }
  std::vector<Status> results;
  results.reserve(m_staged.size());
  std::size_t flushed_at = 0;
  for (Staged& staged : m_staged) {
    if (staged.status) {
      // The file being replaced is held open across the rename, so that it is freed when it
      // is closed below and not inside the rename: freeing a file's blocks can wait for the
      // disk (where the file system discards them), and the rename holds the folder locked
      // against the other writers' renames and new temporaries there.
      Result<File> held = fail(Error::FileNotFound);
      Status renamed = flushed[flushed_at++];
      if (renamed) {
        if (staged.replaces_file) held = m_io.open_file(staged.target);
        staged.file.close();
        renamed = m_io.rename_file(staged.temp, staged.target);
      }
      if (!renamed) {
        staged.status =
            failed_write(m_io, staged.path, staged.temp, renamed.error(), m_scope, WriteTarget::replace, LogLevel::error);
      } else {
        m_folders[std::string(path_dir_name(staged.target))].emplace(path_base_name(staged.target));
      }
      if (held) held->close();
      staged.temp.clear();
    }
    results.push_back(staged.status);
  }
  m_staged.clear();
  return results;
}

void AtomicWriteBatch::finish() {
  // What was staged and never committed never replaces its target.
  for (Staged& staged : m_staged) {
    staged.file.close();
    if (!staged.temp.empty()) (void)m_io.delete_file(staged.temp);
  }
  m_staged.clear();
  for (const auto& [folder, names] : m_folders) settle_folder(m_io, folder, names, m_scope);
  m_folders.clear();
}

namespace {

// The entries from `base` down to `path`, one per component below `base` ("base/a",
// "base/a/b", ...); none when `path` does not lie below `base` or a component climbs out.
std::optional<std::vector<std::string>> entries_below(std::string_view base, std::string_view path) {
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  if (base.empty() || !path.starts_with(base)) return std::nullopt;
  std::string_view rest = path.substr(base.size());
  if (base.back() != '/' && !rest.empty() && rest.front() != '/') return std::nullopt;
  std::vector<std::string> entries;
  std::string entry(base);
  while (!rest.empty()) {
    rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
    const std::string_view component = rest.substr(0, rest.find('/'));
    rest.remove_prefix(component.size());
    if (component.empty() || component == ".") continue;
    if (component == "..") return std::nullopt;
    entry = path_join(entry, component);
    entries.push_back(entry);
  }
  return entries;
}

Failure refuse_link(LogScope scope, std::string_view path, std::string_view link) {
  log_warning(scope, "write {} refused: {} is a symbolic link", path, link);
  return fail(Error::IsSymlink);
}

Result<std::vector<std::string>> entries_to_write(std::string_view base, std::string_view path, LogScope scope) {
  std::optional<std::vector<std::string>> entries = entries_below(base, path);
  if (!entries) {
    log_warning(scope, "write {} refused: it lies outside {}", path, base);
    return fail(Error::InvalidPath);
  }
  return std::move(*entries);
}

}  // namespace

Status check_real_entries(Io& io, std::string_view base, std::string_view path, LogScope scope) {
  BH_TRY_ASSIGN(const std::vector<std::string> entries, entries_to_write(base, path, scope));
  for (const std::string& entry : entries) {
    Result<PathInfo> info = io.path_info(entry);
    // What is missing (or cannot be looked at) holds no link; the write itself reports it.
    if (!info) return {};
    if (info->kind == EntryKind::symlink) return refuse_link(scope, path, entry);
  }
  return {};
}

Status make_path_within(Io& io, std::string_view base, std::string_view folder, LogScope scope) {
  BH_TRY_ASSIGN(const std::vector<std::string> entries, entries_to_write(base, folder, scope));
  for (const std::string& entry : entries) {
    Result<PathInfo> info = io.path_info(entry);
    if (!info && info.error() == Error::FileNotFound) {
      Status made = io.make_dir(entry);
      if (made || made.error() != Error::PathAlreadyExists) {
        BH_TRY(made);
        continue;
      }
      info = io.path_info(entry);  // made meanwhile by someone else: look at what it is
    }
    if (!info) return fail(info.error());
    if (info->kind == EntryKind::symlink) return refuse_link(scope, folder, entry);
    if (info->kind != EntryKind::directory) return fail(Error::NotDir);
  }
  return {};
}

Status make_folder_for_write(Io& io, std::string_view base, std::string_view path, LogScope scope, LogLevel level) {
  const std::string_view folder = path_dir_name(path);
  const Status made = base.empty() ? io.make_path(folder) : make_path_within(io, base, folder, scope);
  if (!made && made.error() != Error::IsSymlink) {
    detail::log_formatted(level, scope, "write {} failed: {}", path, error_name(made.error()));
  }
  return made;
}

Status write_file_within(Io& io, std::string_view base, std::string_view path, std::string_view content,
                         LogScope scope, WriteTarget target, LogLevel level) {
  BH_TRY(check_real_entries(io, base, path, scope));
  return write_file_atomic(io, path, content, scope, target, level);
}

Status append_file(Io& io, std::string_view path, std::string_view content) {
  BH_TRY_ASSIGN(File file, io.open_append(path));
  return write_all(io, file, content);
}

}  // namespace bh::io
