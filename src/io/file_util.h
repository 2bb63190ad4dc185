#pragma once
// Whole-file reading and writing over the I/O interface. `write_file_atomic` is the one
// way the program replaces a file: a crash or a full disk in the middle of a save leaves
// the old file as it was.

#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "io/io.h"
#include "io/log.h"

namespace bh::io {

// Reads the whole file with one read of its exact size (repeated only for short reads).
// ValueTooLong when it holds more than `limit` bytes.
Result<std::string> read_file(Io& io, std::string_view path,
                              std::size_t limit = std::numeric_limits<std::size_t>::max());
// Writes every byte, repeating short writes.
Status write_all(Io& io, File file, std::span<const std::byte> bytes);
inline Status write_all(Io& io, File file, std::string_view text) {
  return write_all(io, file, std::as_bytes(std::span(text.data(), text.size())));
}
// What the finished file does to an entry that already has its name.
enum class WriteTarget {
  replace,   // takes its place
  new_file,  // leaves it alone and fails with PathAlreadyExists (a copy never overwrites)
};

// Writes `<path>.tmp-<pid>` in the same folder, flushes it to disk and renames it to
// `path`. On failure the temporary file is removed, the old file is kept, and the failure
// is logged in `scope` as "write <path> failed: <Error>" (a new file's taken name is
// returned without a log line).
Status write_file_atomic(Io& io, std::string_view path, std::string_view content,
                         LogScope scope = LogScope::project, WriteTarget target = WriteTarget::replace);
// Appends to a file, creating it only when missing (append-only logs such as the spell
// ignore list).
Status append_file(Io& io, std::string_view path, std::string_view content);

}  // namespace bh::io
