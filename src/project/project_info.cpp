#include "project/project_info.h"

#include "config/json_values.h"
#include "io/config_home.h"
#include "io/file_util.h"
#include "io/json.h"
#include "io/paths.h"
#include "project/project_paths.h"
#include "project/state_files.h"

namespace bh::project {

namespace {

constexpr std::string_view PROJECT_FILE = "project.json";

std::optional<ProjectInfo> read_info(io::Io& io, std::string_view root) {
  Result<std::string> text = read_state_file(io, brackle_path(root, PROJECT_FILE));
  if (!text) return std::nullopt;
  Result<ProjectInfo> info = parse_project_json(*text);
  if (!info) return std::nullopt;
  return std::move(info).value();
}

bool opens_as_folder(io::Io& io, std::string_view path) {
  Result<io::Dir> dir = io.open_dir(path);
  if (!dir) return false;
  io.close_dir(*dir);
  return true;
}

}  // namespace

Result<ProjectInfo> parse_project_json(std::string_view text) {
  BH_TRY_ASSIGN(io::Json document, io::parse_json_strict(text));
  if (!document.is_object()) return fail(Error::UnexpectedToken);
  ProjectInfo info;
  for (auto it = document.begin(); it != document.end(); ++it) {
    if (it.key() == "name") {
      BH_TRY_ASSIGN(info.name, config::json_values::read_text(it.value()));
    } else if (it.key() == "description") {
      BH_TRY_ASSIGN(info.description, config::json_values::read_text(it.value()));
    }
  }
  return info;
}

ProjectInfo read_project_info(io::Io& io, std::string_view root) { return read_info(io, root).value_or(ProjectInfo{}); }

std::optional<std::string> read_project_name(io::Io& io, std::string_view root) {
  std::optional<ProjectInfo> info = read_info(io, root);
  if (!info) return std::nullopt;
  return std::move(info->name);
}

std::optional<std::string> find_project_root(io::Io& io, std::string_view start) {
  if (start.empty()) return std::nullopt;
  std::string candidate;
  if (io::path_is_absolute(start)) {
    candidate = io::path_normalize(start);
  } else {
    Result<std::string> here = io.current_dir();
    if (!here) return std::nullopt;
    candidate = io::path_normalize(io::path_join(*here, start));
  }
  // A start that is no folder (or is gone) has no canonical form and lies in no project,
  // even when a parent of its spelling holds a marker.
  if (!opens_as_folder(io, candidate)) return std::nullopt;
  for (;;) {
    if (opens_as_folder(io, io::path_join(candidate, PROJECT_MARKER))) return candidate;
    if (candidate == "/" || !io::path_is_absolute(candidate)) return std::nullopt;
    candidate = std::string(io::path_dir_name(candidate));
  }
}

std::string_view project_name_for_folder(std::string_view folder) noexcept { return tab_title(folder); }

std::string format_project_json(std::string_view name) {
  std::string out = "{\n  \"name\": ";
  config::json_values::append_json_text(out, name, 2);
  out += "\n}";
  return out;
}

bool is_link_loop(io::Io& io, std::string_view path) {
  const Result<io::PathInfo> info = io.path_info(path);
  if (!info || info->kind != io::EntryKind::symlink) return false;
  const Status reached = io.access(path);
  return !reached && reached.error() == Error::InvalidPath;
}

FolderState folder_state(io::Io& io, std::string_view folder) {
  std::string path;
  if (io::path_is_absolute(folder)) {
    path = io::path_normalize(folder);
  } else {
    Result<std::string> here = io.current_dir();
    if (!here) return FolderState::present;
    path = io::path_normalize(io::path_join(*here, folder));
  }
  if (is_link_loop(io, path)) return FolderState::link_loop;
  const Status there = io.access(path);
  if (there || there.error() != Error::FileNotFound) return FolderState::present;
  if (io.path_info(path).ok()) return FolderState::present;  // a dangling link is something
  return opens_as_folder(io, io::path_dir_name(path)) ? FolderState::missing : FolderState::missing_parent;
}

Status create_project(io::Io& io, std::string_view folder, std::string_view name) {
  // The folder itself is made too: the user may have named one that is not there yet; the
  // folders above it are not, so a mistyped path fails instead of growing a tree. What
  // goes inside it is the project's own, never a link's target. A folder that cannot be
  // made is the cause the log gives for the project file that is not written.
  const std::string file = brackle_path(folder, PROJECT_FILE);
  Status made = io.make_dir(folder);
  if (!made && made.error() == Error::PathAlreadyExists && opens_as_folder(io, folder)) made = {};
  if (!made) {
    io::log_error(io::LogScope::project, "write {} failed: {}", file, error_name(made.error()));
    return made;
  }
  BH_TRY(io::make_folder_for_write(io, folder, file, io::LogScope::project));
  if (io.access(file).ok()) return {};
  // A project whose project.json is not there has no name: it is no project made.
  BH_TRY(io::write_file_within(io, folder, file, format_project_json(name), io::LogScope::project));
  (void)io::ensure_config_dir(io);
  return {};
}

}  // namespace bh::project
