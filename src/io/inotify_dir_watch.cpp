#include "io/inotify_dir_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "io/paths.h"

namespace bh::io {
namespace {

// Everything that changes what a walk over the folder would find: entries made, written,
// moved, deleted or given other metadata, and the folder itself going away. Links are
// never followed, and an entry that is already unlinked (a temporary still open) stays
// silent.
constexpr std::uint32_t WATCHED = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

Error watch_error(int code) {
  switch (code) {
    // The per-user limit of watches, or of the kernel's memory for them.
    case ENOSPC:
    case ENOMEM: return Error::SystemResources;
    case ENOENT: return Error::FileNotFound;
    case ENOTDIR: return Error::NotDir;
    case EACCES:
    case EPERM: return Error::AccessDenied;
    case ENAMETOOLONG: return Error::NameTooLong;
    default: return Error::Unexpected;
  }
}

bool within(std::string_view path, std::string_view folder) noexcept {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

class InotifyDirWatch final : public DirWatch {
 public:
  explicit InotifyDirWatch(int fd) noexcept : m_fd(fd) {}
  ~InotifyDirWatch() override { ::close(m_fd); }
  InotifyDirWatch(const InotifyDirWatch&) = delete;
  InotifyDirWatch& operator=(const InotifyDirWatch&) = delete;

  Status watch(std::string_view folder) override {
    const std::string path(folder);
    std::lock_guard lock(m_mutex);
    const int wd = inotify_add_watch(m_fd, path.c_str(), WATCHED);
    if (wd < 0) return fail(watch_error(errno));
    // The same folder reached again keeps its descriptor; under a new name (it was moved
    // and is walked again there) the events name it by the new one.
    auto [at, added] = m_folders.try_emplace(wd, path);
    if (!added && at->second != path) {
      m_descriptors.erase(at->second);
      at->second = path;
    }
    m_descriptors[path] = wd;
    return {};
  }

  DirChanges take_changes() override {
    DirChanges changes;
    std::unordered_set<std::string> named;
    const auto name = [&](std::string path) {
      if (named.insert(path).second) changes.paths.push_back(std::move(path));
    };
    alignas(inotify_event) char buffer[64 * 1024];
    std::lock_guard lock(m_mutex);
    for (;;) {
      const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // EAGAIN: nothing more queued. Anything else means events may be gone.
        if (got < 0 && errno != EAGAIN) changes.lost = true;
        break;
      }
      for (ssize_t at = 0; at < got;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* event_name = buffer + at + sizeof(inotify_event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
          changes.lost = true;
          continue;
        }
        const auto folder = m_folders.find(event.wd);
        if (folder == m_folders.end()) continue;  // a watch already dropped
        if ((event.mask & IN_UNMOUNT) != 0) changes.lost = true;
        if (event.len > 0 && event_name[0] != '\0') {
          std::string path = path_join(folder->second, std::string_view(event_name, ::strnlen(event_name, event.len)));
          // A folder moved away keeps its watches, which would name its entries by paths
          // that are no longer theirs.
          if ((event.mask & IN_ISDIR) != 0 && (event.mask & IN_MOVED_FROM) != 0) drop_below(path);
          name(std::move(path));
          continue;
        }
        // The folder's own watch: it is gone, moved or unmounted.
        std::string path = folder->second;
        if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) drop_below(path);
        name(std::move(path));
      }
    }
    return changes;
  }

 private:
  // Forgets the watch of `path` and of every folder below it, removing those the kernel
  // still holds.
  void drop_below(const std::string& path) {
    for (auto it = m_descriptors.begin(); it != m_descriptors.end();) {
      if (it->first != path && !within(it->first, path)) {
        ++it;
        continue;
      }
      (void)inotify_rm_watch(m_fd, it->second);
      m_folders.erase(it->second);
      it = m_descriptors.erase(it);
    }
  }

  int m_fd;
  std::mutex m_mutex;
  std::unordered_map<int, std::string> m_folders;
  std::unordered_map<std::string, int> m_descriptors;
};

}  // namespace

std::unique_ptr<DirWatch> make_inotify_dir_watch() {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<InotifyDirWatch>(fd);
}

}  // namespace bh::io
