/*
 * Finds a speaker's note by walking the folders on disk at every call, so nothing here can go
 * stale. Lookup turns the speaker into a file name and hands it to a recursive search. Creation
 * runs that same search first and makes a file only when it comes back empty, so a note filed in a
 * subfolder is reused.
 */
#include "project/actor_notes.h"

#include "io/file_util.h"
#include "io/paths.h"
#include "project/file_tree.h"
#include "project/project_paths.h"

namespace bh::project {

namespace {

// Each level keeps its own listing open while it descends, so a deep tree holds one open folder
// per level.
std::optional<std::string> find_note(io::Io& io, std::string_view folder, std::string_view wanted) {
  Result<io::Dir> dir = io.open_dir(folder);
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  for (;;) {
    Result<std::optional<io::DirEntry>> next = io.dir_next(*dir);
    // A read error ends the walk just as the end of the listing does, so the caller sees "no note"
    // either way.
    if (!next || !next->has_value()) break;
    const io::DirEntry& entry = **next;
    // A link to a folder has another kind and is not entered, so links that form a loop cannot
    // recurse forever.
    if (entry.kind == io::EntryKind::directory) {
      found = find_note(io, io::path_join(folder, entry.name), wanted);
    } else if (entry.name == wanted) {
      found = io::path_join(folder, entry.name);
    }
    // Leaves the loop instead of returning, so that the folder is closed below.
    if (found) break;
  }
  io.close_dir(*dir);
  return found;
}

}  // namespace

std::string actors_folder(std::string_view root) { return io::path_join(brackle_path(root), ACTORS_FOLDER); }

std::string locations_folder(std::string_view root) { return io::path_join(brackle_path(root), LOCATIONS_FOLDER); }

std::optional<std::string> find_actor_file(io::Io& io, std::string_view folder, std::string_view speaker) {
  std::string wanted(speaker);
  wanted += NOTE_EXTENSION;
  return find_note(io, folder, wanted);
}

std::vector<std::string> list_actor_names(io::Io& io, std::string_view folder) {
  std::vector<std::string> names;
  Result<io::Dir> dir = io.open_dir(folder);
  if (!dir) return names;
  for (;;) {
    Result<std::optional<io::DirEntry>> next = io.dir_next(*dir);
    if (!next || !next->has_value()) break;
    const io::DirEntry& entry = **next;
    const bool is_file = entry.kind == io::EntryKind::file || entry.kind == io::EntryKind::symlink;
    if (!is_file || entry.name.size() < NOTE_EXTENSION.size() || !entry.name.ends_with(NOTE_EXTENSION)) continue;
    // "Mara.md" has 7 characters, and dropping the last 3 leaves "Mara".
    names.push_back(entry.name.substr(0, entry.name.size() - NOTE_EXTENSION.size()));
  }
  io.close_dir(*dir);
  return names;
}

Result<std::string> find_or_create_actor_note(io::Io& io, std::string_view root, std::string_view speaker) {
  const std::string folder = actors_folder(root);
  if (std::optional<std::string> found = find_actor_file(io, folder, speaker)) return std::move(*found);
  std::string name(speaker);
  name += NOTE_EXTENSION;
  // The empty speaker needs its own test, because its name would be the bare extension.
  if (speaker.empty() || !io::is_safe_file_name(name)) return fail(Error::InvalidPath);
  std::string path = io::path_join(folder, name);
  // The folder must exist before the file can be created in it.
  BH_TRY(io::make_folder_for_write(io, root, path, io::LogScope::project));
  Result<io::File> file = io.create_file(path, io::CreateMode::exclusive);
  // A note made meanwhile is the note; an existing file is never truncated.
  if (!file && file.error() == Error::PathAlreadyExists) return path;
  if (!file) {
    io::log_error(io::LogScope::project, "write {} failed: {}", path, error_name(file.error()));
    return fail(file.error());
  }
  file->close();
  return path;
}

}  // namespace bh::project
