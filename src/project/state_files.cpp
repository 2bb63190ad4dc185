/*
 * Turns a path stored in a state file into a project path, or drops it with a warning: the path is
 * first resolved against the root, then the entries below the root are checked in turn for a
 * symbolic link.
 */
#include "project/state_files.h"

#include "io/log.h"
#include "project/project_paths.h"

namespace bh::project {

void log_read_failed(std::string_view path, Error error) {
  io::log_warning(io::LogScope::settings, "read {} failed: {}", path, error_name(error));
}

namespace {

// Whether an entry from below `root` down to `path` (which lies below it) is a link.
bool passes_through_link(io::Io& io, std::string_view root, std::string_view path) {
  // Starts past the root, so the root itself may be a link. For root "/p" and path "/p/a/b.vesk"
  // it looks up "/p/a", then the whole path.
  std::size_t position = root.size();
  while (position < path.size()) {
    std::size_t separator = path.find('/', position + 1);
    if (separator == std::string_view::npos) separator = path.size();
    Result<io::PathInfo> info = io.path_info(path.substr(0, separator));
    if (!info) return false;
    if (info->kind == io::EntryKind::symlink) return true;
    position = separator;
  }
  return false;
}

}  // namespace

std::optional<std::string> read_stored_path(io::Io& io, std::string_view file, std::string_view stored,
                                            std::string_view root) {
  std::optional<std::string> path = resolve_stored_project_path(stored, root);
  if (path && !passes_through_link(io, root, *path)) return path;
  io::log_warning(io::LogScope::settings, "{}: {} lies outside the project; dropped", file, stored);
  return std::nullopt;
}

}  // namespace bh::project
