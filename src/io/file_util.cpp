#include "io/file_util.h"

#include <fmt/format.h>

#include <exception>

#include "io/log.h"

namespace bh::io {

Result<std::string> read_file(Io& io, std::string_view path, std::size_t limit) {
  BH_TRY_ASSIGN(File file, io.open_file(path));
  auto stat = io.file_stat(file);
  if (!stat) {
    io.close(file);
    return fail(stat.error());
  }
  if (stat->size > limit) {
    io.close(file);
    return fail(Error::ValueTooLong);
  }
  std::string content;
  // A size past what memory can hold is a failure like any other, not the end of the program.
  try {
    content.resize(stat->size);
  } catch (const std::exception&) {
    io.close(file);
    return fail(Error::OutOfMemory);
  }
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      // The file may have grown since the stat; read on in chunks until the end.
      try {
        content.resize(content.size() + 4096);
      } catch (const std::exception&) {
        io.close(file);
        return fail(Error::OutOfMemory);
      }
    }
    auto got = io.read(file, std::as_writable_bytes(std::span(content.data() + filled, content.size() - filled)));
    if (!got) {
      io.close(file);
      return fail(got.error());
    }
    if (*got == 0) break;
    filled += *got;
    // The stat size is only a hint: a device behind the name may never end.
    if (filled > limit) {
      io.close(file);
      return fail(Error::ValueTooLong);
    }
  }
  io.close(file);
  content.resize(filled);
  return content;
}

Status write_all(Io& io, File file, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    BH_TRY_ASSIGN(std::size_t written, io.write(file, bytes));
    if (written == 0) return fail(Error::WriteFailed);
    bytes = bytes.subspan(written);
  }
  return {};
}

namespace {

Status write_temp_and_rename(Io& io, std::string_view path, const std::string& temp, std::string_view content,
                             WriteTarget target) {
  BH_TRY_ASSIGN(File file, io.create_file(temp, CreateMode::truncate));
  Status written = write_all(io, file, content);
  if (written) written = io.sync(file);
  io.close(file);
  if (!written) return written;
  return target == WriteTarget::replace ? io.rename_file(temp, path) : io.rename_no_replace(temp, path);
}

}  // namespace

Status write_file_atomic(Io& io, std::string_view path, std::string_view content, LogScope scope,
                         WriteTarget target) {
  std::string temp = fmt::format("{}.tmp-{}", path, io.process_id());
  Status status = write_temp_and_rename(io, path, temp, content, target);
  if (!status) {
    (void)io.delete_file(temp);
    // A name found taken is the caller's to handle (it picks another), not a failed write.
    if (status.error() != Error::PathAlreadyExists || target == WriteTarget::replace) {
      log_error(scope, "write {} failed: {}", path, error_name(status.error()));
    }
  }
  return status;
}

Status append_file(Io& io, std::string_view path, std::string_view content) {
  BH_TRY_ASSIGN(File file, io.open_append(path));
  Status status = write_all(io, file, content);
  io.close(file);
  return status;
}

}  // namespace bh::io
