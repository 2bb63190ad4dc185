/*
 * Turns a failed or refused write of the program's own state into a status-line message and a log
 * warning. The two folder checks and the overload taking a `Status` all end in the
 * `tell_unsaved_state` that takes an optional error, which looks in `StateNotices` before it says
 * anything and then asks for a frame. The project dialog goes round that record, so it opens on
 * each call.
 */
#include "app/loop/state_notices.h"

#include <fmt/format.h>

#include "app/app.h"
#include "app/overlays/modal.h"
#include "io/config_home.h"
#include "io/log.h"
#include "project/project_info.h"
#include "project/project_paths.h"

namespace bh::app {

std::string unsaved_state_text(std::string_view what, std::string_view folder, std::optional<Error> error) {
  std::string text = fmt::format("{} not saved: cannot write in {}", what, folder);
  if (error) text += fmt::format(" ({})", error_name(*error));
  return text;
}

void tell_unsaved_state(StateNotices& notices, EditorPane& pane, FrameStats& frame, std::string_view what,
                        std::string_view folder, std::optional<Error> error) {
  // The folder alone is the key: once "Settings" was told for a folder, "Project state" or a
  // different error there stays silent. Inserting and testing are one step, so a folder counts as
  // told before the message goes out.
  if (!notices.told.emplace(folder).second) return;
  const std::string text = unsaved_state_text(what, folder, error);
  io::log_warning(io::LogScope::app, "{}", text);
  editor::set_status_message(pane.editor, text);
  frame.frame_requested = true;
}

void tell_unsaved_state(StateNotices& notices, EditorPane& pane, FrameStats& frame, std::string_view what,
                        std::string_view folder, const Status& written) {
  if (!written) tell_unsaved_state(notices, pane, frame, what, folder, written.error());
}

void tell_project_not_created(Overlays& overlays, FrameStats& frame, std::string_view folder, Error error) {
  open_info_dialog(overlays,
                   fmt::format("No project created in {} ({})", project::project_name_for_folder(folder), error_name(error)));
  frame.frame_requested = true;
}

void check_project_state_folder(StateNotices& notices, EditorPane& pane, FrameStats& frame, const ProjectState& project, io::Io& io) {
  if (project.project_root.empty()) return;
  const std::string folder = project::brackle_path(project.project_root);
  Result<io::PathInfo> info = io.path_info(folder);
  // A lookup that fails says nothing here; only an entry found to be a symbolic link is told.
  if (info && info->kind == io::EntryKind::symlink) tell_unsaved_state(notices, pane, frame, "Project state", folder, Error::IsSymlink);
}

void check_config_folder(StateNotices& notices, EditorPane& pane, FrameStats& frame) {
  // An enabled log stands as the sign that the folder can be written, so no write is tried here.
  if (io::log_enabled()) return;
  const std::optional<std::string> folder = io::config_dir();
  if (!folder) return;
  // Why the log could not be made there is not known here; the folder is.
  tell_unsaved_state(notices, pane, frame, "Settings and log", *folder, std::nullopt);
}

}  // namespace bh::app
