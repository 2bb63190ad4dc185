#pragma once
// The story files of a project, for the localization commands that work on all of them.

#include <string>
#include <string_view>
#include <vector>

#include "io/error.h"
#include "io/io.h"

namespace bh::localization {

// Appends every ".vesk" file below `folder`, depth first in the order the folder lists
// its entries: the folder path joined with each relative path. Names beginning with "."
// are passed over (the project's own state folder among them) and linked folders are
// never followed. A folder that cannot be opened or read adds what it listed so far, and
// is named in `unlisted` when the caller keeps that list.
struct UnreadPath {
  std::string path;
  Error error = Error::Unexpected;
  bool folder = false;
};
void list_vesk_files(io::Io& io, std::string_view folder, std::vector<std::string>& out,
                     std::vector<UnreadPath>* unlisted = nullptr);

// The listed files that are stories: each loads and parses on its own and has at least
// one bough at its top level. A file that parses without a bough, or does not parse, is
// no story and passed over; a file that cannot be read, and a folder that cannot be
// listed, may hold stories and are named in `unread`, so that a command over all the
// stories does not look complete when it is not.
struct StoryFiles {
  std::vector<std::string> stories;
  std::vector<UnreadPath> unread;
};
StoryFiles list_story_files(io::Io& io, std::string_view project_root);

}  // namespace bh::localization
