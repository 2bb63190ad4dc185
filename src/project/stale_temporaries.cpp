#include "project/stale_temporaries.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/file_util.h"
#include "io/log.h"
#include "io/paths.h"
#include "project/project_paths.h"

namespace bh::project {

namespace {

// The kinds of file the program writes whole: sources, their CSVs and string tables,
// notes, and the JSON state and saves.
constexpr std::string_view WRITTEN_KINDS[] = {".vesk", ".csv", ".veskl", ".md", ".json"};

bool is_written_kind(std::string_view target) noexcept {
  for (std::string_view kind : WRITTEN_KINDS) {
    if (target.size() > kind.size() && target.ends_with(kind)) return true;
  }
  return false;
}

// One folder's stale temporaries go; its subfolders join the work list. Below the
// project's top level hidden folders are skipped, and `.brackle` is walked whole.
using WorkList = std::vector<std::pair<std::string, bool>>;  // a folder, and whether it lies in `.brackle`

void clear_folder(io::Io& io, const std::string& folder, bool in_state, WorkList& work) {
  Result<io::Dir> opened = io.open_dir(folder);
  if (!opened) return;
  io::Dir dir = *opened;
  std::vector<std::string> stale;
  for (;;) {
    Result<std::optional<io::DirEntry>> next = io.dir_next(dir);
    if (!next || !next->has_value()) break;
    const io::DirEntry& entry = **next;
    if (entry.kind == io::EntryKind::directory) {
      if (!in_state && entry.name.starts_with('.')) continue;
      work.emplace_back(io::path_join(folder, entry.name), in_state);
      continue;
    }
    if (entry.kind != io::EntryKind::file) continue;
    const std::optional<io::TemporaryName> temporary = io::parse_temporary_name(entry.name);
    if (!temporary || !is_written_kind(temporary->target) || !io::temporary_is_stale(io, *temporary)) continue;
    stale.push_back(io::path_join(folder, entry.name));
  }
  io.close_dir(dir);
  for (const std::string& path : stale) {
    if (io.delete_file(path)) io::log_info(io::LogScope::project, "removed stale temporary {}", path);
  }
}

}  // namespace

void remove_stale_temporaries(io::Io& io, std::string_view root) {
  if (root.empty()) return;
  // A work list rather than recursion: a deep tree cannot exhaust the stack.
  WorkList work;
  work.emplace_back(std::string(root), false);
  // The state folder is walked only when it is a real one, never a link's target.
  const std::string state = brackle_path(root);
  if (Result<io::PathInfo> info = io.path_info(state); info && info->kind == io::EntryKind::directory) {
    work.emplace_back(state, true);
  }
  while (!work.empty()) {
    auto [folder, in_state] = std::move(work.back());
    work.pop_back();
    clear_folder(io, folder, in_state, work);
  }
}

}  // namespace bh::project
