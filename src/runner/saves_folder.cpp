/*
 * Turns typed save names into paths inside the project's saves folder, writes and lists the saves
 * there, and tells whether a path belongs to it. The writing, listing and checking functions all
 * take the folder from saves_folder, so they agree on where a save may lie. save_story_as runs in
 * a fixed order: the name is checked, then the folder is made, then the machine is written, and
 * the first failure ends it.
 */
#include "runner/saves_folder.h"

#include <algorithm>

#include "io/file_util.h"
#include "io/paths.h"
#include "runner/save_writer.h"

namespace bh::runner {

namespace {

constexpr std::string_view SAVE_SUFFIX = ".json";

}  // namespace

std::string saves_folder(std::string_view project_root) {
  return io::path_join(io::path_join(project_root, ".brackle"), "saves");
}

Result<std::string> save_path_for_name(std::string_view project_root, std::string_view name) {
  // The name is checked as typed, before the suffix goes on: an empty name would otherwise become
  // ".json" and ".." would become "...json", both plain file names.
  if (!io::is_safe_file_name(name)) return fail(Error::InvalidPath);
  std::string file(name);
  if (!file.ends_with(SAVE_SUFFIX)) file += SAVE_SUFFIX;
  return io::path_join(saves_folder(project_root), file);
}

Result<std::string> save_story_as(io::Io& io, const StoryView& view, std::string_view project_root,
                                  std::string_view name) {
  BH_TRY_ASSIGN(std::string path, save_path_for_name(project_root, name));
  BH_TRY(io::make_path_within(io, project_root, saves_folder(project_root), io::LogScope::vesk));
  BH_TRY(save_story_state(io, view, project_root, path));
  return path;
}

Result<std::vector<std::string>> list_save_files(io::Io& io, std::string_view project_root) {
  BH_TRY_ASSIGN(io::Dir dir, io.open_dir(saves_folder(project_root)));
  std::vector<std::string> names;
  for (;;) {
    auto next = io.dir_next(dir);
    if (!next.ok()) {
      // The folder is closed on this way out too, and the names gathered so far are dropped.
      io.close_dir(dir);
      return fail(next.error());
    }
    if (!next->has_value()) break;
    const io::DirEntry& entry = **next;
    if (entry.kind != io::EntryKind::directory && entry.name.ends_with(SAVE_SUFFIX)) names.push_back(entry.name);
  }
  io.close_dir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool is_project_save(std::string_view project_root, std::string_view path) {
  if (project_root.empty()) return false;
  // The final "/" keeps a sibling such as "saves-old" from matching, and what follows it must be
  // one file name: "a/b.json" is refused for its "/".
  const std::string folder = saves_folder(project_root) + "/";
  if (!path.starts_with(folder)) return false;
  const std::string_view name = path.substr(folder.size());
  return io::is_safe_file_name(name);
}

std::string save_display_name(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  std::size_t separator = path.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  if (name.ends_with(SAVE_SUFFIX)) name.remove_suffix(SAVE_SUFFIX.size());
  return std::string(name);
}

}  // namespace bh::runner
