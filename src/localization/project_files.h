#pragma once
// The story files of a project, for the localization commands that work on all of them.

#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"

namespace bh::localization {

// Appends every ".vesk" file below `folder`, depth first in the order the folder lists
// its entries: the folder path joined with each relative path. Names beginning with "."
// are passed over (the project's own state folder among them) and linked folders are
// never followed. A folder that cannot be opened or read adds what it listed so far.
void list_vesk_files(io::Io& io, std::string_view folder, std::vector<std::string>& out);

// The listed files that are stories: each loads and parses on its own and has at least
// one bough at its top level. Others are passed over silently.
std::vector<std::string> list_story_files(io::Io& io, std::string_view project_root);

}  // namespace bh::localization
