#include "localization/project_files.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "io/paths.h"
#include "lang/module.h"
#include "localization/story_file.h"
#include "project/project_paths.h"

namespace bh::localization {

void list_vesk_files(io::Io& io, std::string_view folder, std::vector<std::string>& out,
                     std::vector<UnreadPath>* unlisted) {
  Result<io::Dir> opened = io.open_dir(folder);
  if (!opened) {
    if (unlisted != nullptr) unlisted->push_back(UnreadPath{std::string(folder), opened.error(), true});
    return;
  }
  io::Dir dir = *opened;
  for (;;) {
    Result<std::optional<io::DirEntry>> entry = io.dir_next(dir);
    if (!entry) {
      if (unlisted != nullptr) unlisted->push_back(UnreadPath{std::string(folder), entry.error(), true});
      break;
    }
    if (!entry->has_value()) break;
    const io::DirEntry& found = **entry;
    if (found.name.starts_with('.')) continue;
    std::string path = io::path_join(folder, found.name);
    // A link is listed as what its name says, never walked into.
    if (found.kind == io::EntryKind::directory) {
      list_vesk_files(io, path, out, unlisted);
      continue;
    }
    if (project::is_story_path(found.name)) out.push_back(std::move(path));
  }
  io.close_dir(dir);
}

namespace {

// Why a file that did not load could not be read, or nothing when it was read and only
// its parse failed. Only a failed file pays for the second look.
std::optional<Error> read_error(io::Io& io, std::string_view path) {
  Result<std::unique_ptr<lang::Module>> module = lang::Module::init(io, path);
  if (!module) return module.error();
  if (Status read = lang::loadSource(*(*module)->root_file); !read) return read.error();
  return std::nullopt;
}

}  // namespace

StoryFiles list_story_files(io::Io& io, std::string_view project_root) {
  std::vector<std::string> candidates;
  StoryFiles found;
  list_vesk_files(io, project_root, candidates, &found.unread);
  std::vector<std::string>& stories = found.stories;
  for (std::string& path : candidates) {
    // Listed as far as its tree goes; each command then loads the file as it needs it.
    Result<LoadedFile> loaded = load_story_file(io, path, IncludeProblems::pass, TreeUse::read);
    if (!loaded) {
      if (std::optional<Error> error = read_error(io, path)) {
        found.unread.push_back(UnreadPath{std::move(path), *error, false});
      }
      continue;
    }
    const auto& statements = loaded->statements();
    const bool has_bough = std::any_of(statements.begin(), statements.end(),
                                       [](const lang::Stmt& stmt) { return stmt.kind() == lang::StmtKind::bough; });
    if (has_bough) stories.push_back(std::move(path));
  }
  return found;
}

}  // namespace bh::localization
