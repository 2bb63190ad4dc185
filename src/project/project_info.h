#pragma once
// Projects on disk: a project is a folder holding a `.brackle` folder, whose project.json
// gives the project's name and description. This file finds the project a folder lies in,
// reads the description, and creates a new project.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/io.h"
#include "io/result.h"

namespace bh::project {

// The content of project.json; both empty when the file cannot be used.
struct ProjectInfo {
  std::string name;
  std::string description;
  friend bool operator==(const ProjectInfo&, const ProjectInfo&) = default;
};

// The typed reading of project.json: one JSON object with the optional string members
// "name" and "description" (empty when absent); other members are skipped whatever their
// value. UnexpectedToken for a document that is no object or a member of the wrong type,
// DuplicateField for a member given twice, SyntaxError for text that is not JSON.
Result<ProjectInfo> parse_project_json(std::string_view text);

// Name and description of the project at `root`; both empty when project.json is missing,
// unreadable or invalid. Logs nothing.
ProjectInfo read_project_info(io::Io& io, std::string_view root);
// The project's name (an empty name is a name), or none when project.json is missing,
// unreadable or invalid. Logs nothing.
std::optional<std::string> read_project_name(io::Io& io, std::string_view root);

// The project `start` lies in: `start` made absolute against the current folder and
// folded, then it and each of its parents in turn, nearest first, until one holds a
// `.brackle` that opens as a folder (a `.brackle` file marks nothing). None when no folder
// up to the file-system root does, or the start is no folder that exists.
std::optional<std::string> find_project_root(io::Io& io, std::string_view start);

// Whether `path` is a symbolic link that cannot be followed because it leads back into
// itself (directly or through other links): the system then reports InvalidPath for it,
// which says nothing a user can act on.
bool is_link_loop(io::Io& io, std::string_view path);

// What stands at a folder a project is offered in, for the question that offers it.
enum class FolderState : std::uint8_t {
  present,         // something is there (a folder, as a rule)
  missing,         // nothing is there; the folder it would be made in exists
  missing_parent,  // neither it nor the folder it would be made in exists
  link_loop,       // a symbolic link that leads back into itself
};
// `folder` made absolute against the current folder, as `find_project_root` takes it.
FolderState folder_state(io::Io& io, std::string_view folder);

// The name a project created in `folder` gets: the folder's last component, trailing
// separators ignored; empty when there is none.
std::string_view project_name_for_folder(std::string_view folder) noexcept;

// Creates `.brackle` in `folder` (and the folder itself when it is missing, but never the
// folders above it: a mistyped path makes no tree of folders; an existing one is fine) and
// writes project.json there holding the one member "name". An existing project.json is
// kept as it is, never truncated. After a write, makes sure the configuration folder
// exists. The error when the folder or `.brackle` could not be made or project.json could
// not be written, so the folder is no project (logged; a failed write by the writer).
Status create_project(io::Io& io, std::string_view folder, std::string_view name);

// The exact text create_project writes: "{", the "name" member indented by two spaces, "}",
// no line feed at the end.
std::string format_project_json(std::string_view name);

}  // namespace bh::project
