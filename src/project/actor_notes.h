#pragma once
// Notes about the story's speakers ("actors") and places ("locations"): free-form
// Markdown files in the folders `actors` and `locations` inside the project's `.brackle`
// folder. A speaker's note is named after the speaker exactly as the script writes it,
// followed by ".md" (Mara gets Mara.md); it may lie anywhere below the actors folder, and
// a new one is created empty directly in it. Names compare byte for byte. Nothing here
// reports anything: a missing folder or a note that cannot be made ends quietly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/result.h"

namespace bh::project {

inline constexpr std::string_view ACTORS_FOLDER = "actors";
inline constexpr std::string_view LOCATIONS_FOLDER = "locations";
inline constexpr std::string_view ACTORS_TITLE = "Actors";
inline constexpr std::string_view LOCATIONS_TITLE = "Locations";

std::string actors_folder(std::string_view root);
std::string locations_folder(std::string_view root);

// The speaker's note below `folder`, depth first in listing order (a note in an earlier
// listed subfolder wins over one listed later directly in the folder); symbolic links to
// folders are not followed. None when there is none or the folder cannot be listed.
std::optional<std::string> find_actor_file(io::Io& io, std::string_view folder, std::string_view speaker);

// The names of the notes directly in `folder`, without ".md", in listing order.
std::vector<std::string> list_actor_names(io::Io& io, std::string_view folder);

// The speaker's note below the actors folder of the project at `root`, created empty
// directly in that folder (made with its parents) when there is none yet. InvalidPath for
// a speaker whose note name would leave the folder; IsSymlink (logged) when the folder, or
// a folder on the way to it, is a symbolic link, which could put the note anywhere.
Result<std::string> find_or_create_actor_note(io::Io& io, std::string_view root, std::string_view speaker);

}  // namespace bh::project
