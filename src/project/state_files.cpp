#include "project/state_files.h"

#include <fmt/format.h>

#include "io/file_util.h"
#include "io/log.h"

namespace bh::project {

Result<std::string> read_regular_file(io::Io& io, std::string_view path, std::size_t limit) {
  BH_TRY_ASSIGN(io::PathInfo info, io.path_info(path));
  if (info.kind == io::EntryKind::directory) return fail(Error::IsDir);
  if (info.kind == io::EntryKind::other) return fail(Error::InvalidPath);
  return io::read_file(io, path, limit);
}

void keep_unparseable_copy(io::Io& io, std::string_view path, io::LogScope scope) {
  const std::string backup = fmt::format("{}.bak", path);
  Status renamed = io.rename_file(path, backup);
  if (!renamed) {
    io::log_warning(scope, "keep {} as {} failed: {}", path, backup, error_name(renamed.error()));
    return;
  }
  io::log_warning(scope, "kept unreadable {} as {}", path, backup);
}

void log_read_failed(std::string_view path, Error error) {
  io::log_warning(io::LogScope::settings, "read {} failed: {}", path, error_name(error));
}

}  // namespace bh::project
