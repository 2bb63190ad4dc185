#pragma once
// Reading the files the workspace opens (documents and the state files project.json,
// workspace.json and recents.json) and the rules the state files share. A file is read only
// when it is a regular file or a link (which the system follows as usual): a FIFO would
// block the main thread and a device would grow the process without end. State files are
// also read only up to STATE_FILE_LIMIT bytes. One that fails to parse is kept beside
// itself as "<name>.bak" before the program rewrites it, so a user's hand-edited list is
// never silently replaced.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "io/io.h"
#include "io/log.h"
#include "io/result.h"

namespace bh::project {

inline constexpr std::size_t STATE_FILE_LIMIT = 16u * 1024 * 1024;

// The whole file. FileNotFound when it is missing, IsDir for a folder, InvalidPath for
// anything else that is not a regular file or a link, ValueTooLong past `limit` bytes, or
// the read's own error.
Result<std::string> read_regular_file(io::Io& io, std::string_view path,
                                      std::size_t limit = std::numeric_limits<std::size_t>::max());
inline Result<std::string> read_state_file(io::Io& io, std::string_view path) {
  return read_regular_file(io, path, STATE_FILE_LIMIT);
}

// Renames the file to "<path>.bak" (replacing an older copy) with one warning in `scope`
// naming both; a failed rename is logged and leaves the file in place.
void keep_unparseable_copy(io::Io& io, std::string_view path, io::LogScope scope);

// The warning "read <path> failed: <Error>" in scope settings.
void log_read_failed(std::string_view path, Error error);

}  // namespace bh::project
