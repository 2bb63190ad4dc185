#include "localization/project_files.h"

#include <algorithm>

#include "io/paths.h"
#include "localization/story_file.h"
#include "project/project_paths.h"

namespace bh::localization {

void list_vesk_files(io::Io& io, std::string_view folder, std::vector<std::string>& out) {
  Result<io::Dir> opened = io.open_dir(folder);
  if (!opened) return;
  io::Dir dir = *opened;
  for (;;) {
    Result<std::optional<io::DirEntry>> entry = io.dir_next(dir);
    if (!entry || !entry->has_value()) break;
    const io::DirEntry& found = **entry;
    if (found.name.starts_with('.')) continue;
    std::string path = io::path_join(folder, found.name);
    // A link is listed as what its name says, never walked into.
    if (found.kind == io::EntryKind::directory) {
      list_vesk_files(io, path, out);
      continue;
    }
    if (project::is_story_path(found.name)) out.push_back(std::move(path));
  }
  io.close_dir(dir);
}

std::vector<std::string> list_story_files(io::Io& io, std::string_view project_root) {
  std::vector<std::string> candidates;
  list_vesk_files(io, project_root, candidates);
  std::vector<std::string> stories;
  for (std::string& path : candidates) {
    // Listed as far as its tree goes; each command then loads the file as it needs it.
    Result<LoadedFile> loaded = load_story_file(io, path, IncludeProblems::pass, TreeUse::read);
    if (!loaded) continue;
    const auto& statements = loaded->statements();
    const bool has_bough = std::any_of(statements.begin(), statements.end(),
                                       [](const lang::Stmt& stmt) { return stmt.kind() == lang::StmtKind::bough; });
    if (has_bough) stories.push_back(std::move(path));
  }
  return stories;
}

}  // namespace bh::localization
