#pragma once
// The saves folder of a project: ".brackle/saves" inside the project root, one file per
// save named after the save with ".json" appended. A typed save name is one file name in
// that folder and never more: a name that could leave the folder (empty, "." or "..", or
// holding "/", "\" or NUL) is refused.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/result.h"
#include "runner/story_view.h"

namespace bh::runner {

// The project's saves folder.
std::string saves_folder(std::string_view project_root);

// The file a typed save name stands for: ".json" is appended unless the name ends with it.
// InvalidPath for a name that could leave the folder.
Result<std::string> save_path_for_name(std::string_view project_root, std::string_view name);
// What the "Save name:" prompt shows when a name is refused.
inline constexpr std::string_view SAVE_NAME_REFUSED =
    "A save name cannot be empty, \".\" or \"..\", or contain \"/\", \"\\\" or NUL.";

// "Save As": creates the saves folder when missing and writes the story view's machine
// there under the typed name. The path of the written save, which becomes the current save.
Result<std::string> save_story_as(io::Io& io, const StoryView& view, std::string_view project_root,
                                  std::string_view name);

// The file names ending in ".json" in the saves folder, sorted by name byte for byte; the
// folder's open error when it cannot be read. "Load" offers them.
Result<std::vector<std::string>> list_save_files(io::Io& io, std::string_view project_root);

// True when `path` names a file directly inside the project's saves folder: the only
// files a play may load and a Save may write.
bool is_project_save(std::string_view project_root, std::string_view path);

// The name shown for a save: the path's last component (trailing separators ignored)
// without a final ".json".
std::string save_display_name(std::string_view path);

}  // namespace bh::runner
