#pragma once
// Reading the state files the workspace opens (project.json, workspace.json and
// recents.json) and the rules they share. A file is read only when it is a regular file (a
// link to one is followed): a FIFO would block the main thread and a device would grow
// the process without end. State files are also read only up to STATE_FILE_LIMIT bytes.
// One that exists but cannot be used (too large, unreadable, not parsed) is kept beside
// itself as "<name>.bak" before the program rewrites it, so a user's hand-edited list is
// never silently replaced. The files of a project's `.brackle` folder are written only as
// real entries there (io::write_file_within): a link planted in a downloaded project
// never decides where the program writes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "io/file_util.h"
#include "io/io.h"
#include "io/log.h"
#include "io/result.h"

namespace bh::project {

inline constexpr std::size_t STATE_FILE_LIMIT = io::MAX_CONFIG_FILE_BYTES;

// A state file, read only when it is a regular file and up to STATE_FILE_LIMIT bytes
// (io::read_regular_file); a state file that cannot be used is kept beside itself by
// io::set_aside_unusable_file before it is rewritten.
inline Result<std::string> read_state_file(io::Io& io, std::string_view path) {
  return io::read_regular_file(io, path, STATE_FILE_LIMIT);
}

// The warning "read <path> failed: <Error>" in scope settings.
void log_read_failed(std::string_view path, Error error);

// The project file a path stored in the state file `file` names (resolve_stored_project_path),
// or none with the warning "<file>: <stored> lies outside the project; dropped" in scope
// settings. A stored path leaves the project also when an entry on its way below the root
// (a folder, or the file itself) is a symbolic link: the link would decide what is opened
// and later written, and a link in a copied or downloaded project may point anywhere.
// Entries that do not exist hold no link (the opening reports them).
std::optional<std::string> read_stored_path(io::Io& io, std::string_view file, std::string_view stored,
                                            std::string_view root);

}  // namespace bh::project
