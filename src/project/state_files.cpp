#include "project/state_files.h"

#include <fmt/format.h>

#include <span>

#include "io/log.h"

namespace bh::project {

Result<std::string> read_regular_file(io::Io& io, std::string_view path, std::size_t limit) {
  BH_TRY_ASSIGN(io::PathInfo info, io.path_info(path));
  if (info.kind == io::EntryKind::directory) return fail(Error::IsDir);
  if (info.kind == io::EntryKind::other) return fail(Error::InvalidPath);
  BH_TRY_ASSIGN(io::File file, io.open_file(path));
  std::string content;
  // The size is only a hint: a link may lead to something that never ends, so the loop
  // stops at the limit rather than at the size.
  std::size_t expected = info.kind == io::EntryKind::file && info.size <= limit ? info.size : 0;
  content.resize(expected + 4096);
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) content.resize(content.size() * 2);
    auto got = io.read(file, std::as_writable_bytes(std::span(content.data() + filled, content.size() - filled)));
    if (!got) {
      io.close(file);
      return fail(got.error());
    }
    if (*got == 0) break;
    filled += *got;
    if (filled > limit) {
      io.close(file);
      return fail(Error::ValueTooLong);
    }
  }
  io.close(file);
  content.resize(filled);
  return content;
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
