/*
 * Carries out the file tree's context menu, the answers to its dialogs and the drop of dragged
 * rows. Creating, renaming and deleting take two stages: the menu command packs the target into a
 * `PendingAction` and opens a dialog, and the matching answer function later does the work from
 * the path it is handed, not from the menu's target. The answers change the disk first and then
 * bring the program's own state into line: open tabs, bookmarks, the tree and its status line.
 * Duplicating, copying a path and revealing need no answer and run at once.
 */
#include "app/commands/file.h"

#include "app/workspace/documents.h"
#include "app/overlays/modal.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/references.h"
#include "project/file_operations.h"
#include "project/project_paths.h"

namespace bh::app {

namespace {

// Returns a copy, so a caller's target stays the same even if the menu's own target is replaced or
// cleared while the command runs.
std::optional<std::string> menu_target(const std::optional<std::string>& file_menu_target) { return file_menu_target; }

// Rescans the tree and brings a new or renamed entry into view: its folders opened, the
// entry chosen.
void show_in_tree(project::FileTree& file_tree, io::Io& io, std::string_view path) {
  rescan_tree(file_tree, io);
  (void)project::reveal_tree_path(io, file_tree, path);
}

// Opens the prompt for a new entry in the folder the target stands for.
void prompt_for_new_entry(PanelChrome& chrome, Overlays& overlays, ProjectState& project, io::Io& io, ModalKind kind) {
  std::optional<std::string> target = menu_target(project.file_menu_target);
  if (!target) return;
  // Without a parent folder the command ends silently and no prompt opens.
  std::optional<std::string> parent = project::new_entry_parent(io, *target);
  if (!parent) return;
  PendingAction action;
  action.kind = kind;
  action.folder = std::move(*parent);
  // Only a new file gets an extension, and it follows the sidebar at the moment the prompt opens:
  // `STORY_EXTENSION` in the files view, `NOTE_EXTENSION` in any other. It travels in the action,
  // so switching the view while the prompt is open does not change it.
  const bool file = kind == ModalKind::new_file;
  if (file) {
    action.extension = chrome.sidebar_view == project::SidebarView::files ? project::STORY_EXTENSION
                                                                        : project::NOTE_EXTENSION;
  }
  open_prompt_dialog(overlays, std::move(action), file ? project::NEW_FILE_PROMPT : project::NEW_FOLDER_PROMPT, {});
}

// A refused name is explained in a message; a failure of the disk is told in the file
// tree's status line, which every answer replaces. `name` is the entry the answer was for.
bool carried_out(Overlays& overlays, ProjectState& project, const project::EntryChange& change, std::string_view operation, std::string_view name) {
  // Cleared before anything else, so that a failure left by an earlier answer does not remain
  // beside a later success. Message and error are tested separately, and the result depends on
  // neither: it is what the change itself reports, and callers touch tabs and tree only when it is
  // true.
  project.file_tree.status.clear();
  if (!change.message.empty()) open_info_dialog(overlays, change.message);
  if (change.error) project.file_tree.status = project::entry_failure_status(operation, name, *change.error);
  return change.changed();
}

}  // namespace

void file_menu_new_file(PanelChrome& chrome, Overlays& overlays, ProjectState& project, io::Io& io) {
  prompt_for_new_entry(chrome, overlays, project, io, ModalKind::new_file);
}

void file_menu_new_folder(PanelChrome& chrome, Overlays& overlays, ProjectState& project, io::Io& io) {
  prompt_for_new_entry(chrome, overlays, project, io, ModalKind::new_folder);
}

void file_menu_rename(Overlays& overlays, const ProjectState& project) {
  std::optional<std::string> target = menu_target(project.file_menu_target);
  if (!target) return;
  PendingAction action;
  action.kind = ModalKind::rename_path;
  action.path = *target;
  // The prompt starts with the entry's present name, while the action keeps the whole path for the
  // answer.
  open_prompt_dialog(overlays, std::move(action), project::RENAME_PROMPT, project::entry_name(*target));
}

void file_menu_duplicate(ProjectState& project, io::Io& io) {
  std::optional<std::string> target = menu_target(project.file_menu_target);
  if (!target) return;
  // Comes before the copy, which is made from the file on disk: a rename still under way has to be
  // in the file for the duplicate to hold it.
  take_over_renamed_path(project, *target);
  if (project::duplicate_file(io, *target)) rescan_tree(project.file_tree, io);
}

void file_menu_delete(Overlays& overlays, const ProjectState& project) {
  std::optional<std::string> target = menu_target(project.file_menu_target);
  if (!target) return;
  PendingAction action;
  action.kind = ModalKind::delete_path;
  action.path = *target;
  open_message_dialog(overlays, std::move(action), project::delete_confirmation_message(*target),
                      {ButtonCode::yes, ButtonCode::cancel});
}

void file_menu_copy_relative_path(EditorPane& pane, const ProjectState& project) {
  if (std::optional<std::string> target = menu_target(project.file_menu_target)) copy_path_to_clipboard(pane.editor, project.project_root, *target, PathForm::relative);
}

void file_menu_copy_absolute_path(EditorPane& pane, const ProjectState& project) {
  if (std::optional<std::string> target = menu_target(project.file_menu_target)) copy_path_to_clipboard(pane.editor, project.project_root, *target, PathForm::absolute);
}

void file_menu_reveal(Overlays& overlays, io::Io& io, const ProjectState& project) {
  if (std::optional<std::string> target = menu_target(project.file_menu_target)) reveal_with_reason(overlays, io, *target);
}

void reveal_with_reason(Overlays& overlays, io::Io& io, std::string_view path) {
  // Success shows nothing. `FileNotFound` is taken to mean the opener itself is absent and gets a
  // message of its own; any other error is reported by its name.
  const Status revealed = project::reveal_in_file_manager(io, path);
  if (revealed) return;
  open_info_dialog(overlays, revealed.error() == Error::FileNotFound
                            ? "The file manager cannot be opened: xdg-open is not installed."
                            : "The file manager cannot be opened: " + std::string(error_name(revealed.error())) + ".");
}

void answer_new_file(const DocumentContext& ctx, std::string_view parent, std::string_view extension, std::string_view typed) {
  const project::EntryChange change = project::create_new_file(*ctx.io, parent, typed, extension);
  // A failure names the file as it would have been created, extension included, rather than the
  // bare text typed. On failure the function ends here, with neither tree nor tabs touched.
  if (!carried_out(ctx.overlays, ctx.project, change, "New file", project::new_file_name(typed, extension))) return;
  show_in_tree(ctx.project.file_tree, *ctx.io, change.path);
  // The new file is what the user means to write in next.
  if (open_path_in_tab(ctx, change.path)) give_text_the_keys(ctx.input, ctx.project, ctx.editor_pane);
}

void answer_new_folder(Overlays& overlays, ProjectState& project, io::Io& io, std::string_view parent,
                       std::string_view typed) {
  const project::EntryChange change = project::create_new_folder(io, parent, typed);
  if (carried_out(overlays, project, change, "New folder", typed)) show_in_tree(project.file_tree, io, change.path);
}

void answer_rename(const DocumentContext& ctx, std::string_view path, std::string_view typed) {
  // A file (or a folder's files) of a rename under way moves only once it holds the rename.
  take_over_renamed_path(ctx.project, path);
  const project::EntryChange change = project::rename_entry(*ctx.io, path, typed);
  if (!carried_out(ctx.overlays, ctx.project, change, "Rename", path)) return;
  // From here on `path` is the old location and `change.path` the new one. Tabs and bookmarks need
  // both to follow the entry, whereas the tree is rescanned and needs only the new one.
  follow_moved_entry(ctx, ctx.state_notices, path, change.path);
  show_in_tree(ctx.project.file_tree, *ctx.io, change.path);
}

void answer_delete(const DocumentContext& ctx, std::string_view path) {
  // The tab of the deleted file closes unsaved; tabs of files inside a deleted folder stay
  // open, their text still at hand.
  if (const std::optional<std::size_t> tab = project::find_tab_by_path(ctx.docs.tabs, path)) close_tab_at(ctx, *tab);
  take_over_renamed_path(ctx.project, path);
  const Status deleted = project::delete_entry(*ctx.io, path);
  // Set on both outcomes: a successful delete empties the line, so an older failure does not
  // linger. This answer does not go through `carried_out`, which does the same for the others.
  ctx.project.file_tree.status = deleted ? std::string() : project::entry_failure_status("Delete", path, deleted.error());
  // The bookmarks are written back only when some were forgotten; a delete that touches none
  // leaves the stored ones alone.
  if (project::forget_bookmarks(ctx.docs.bookmarks, path)) {
    tell_unsaved_bookmarks(ctx.state_notices, ctx.editor_pane, ctx.frame, ctx.project,
                           write_project_bookmarks(ctx.docs.bookmarks, ctx.project.project_root, *ctx.io));
  }
  rescan_tree(ctx.project.file_tree, *ctx.io);
}

void move_marked_entries(const DocumentContext& ctx, std::string_view destination) {
  // Marks are indices into the tree's rows, which a rescan rebuilds, so the paths are copied out
  // before anything moves. A mark past the last row is skipped: with 5 rows, marks 1, 4 and 7 give
  // two paths.
  std::vector<std::string> paths;
  for (std::size_t mark : ctx.project.file_tree.marked) {
    if (mark < ctx.project.file_tree.rows.size()) paths.push_back(ctx.project.file_tree.rows[mark].path);
  }
  // Runs over the whole list before the first move, while each path still names the entry's old
  // place.
  for (const std::string& path : paths) take_over_renamed_path(ctx.project, path);
  const std::vector<project::MovedEntry> moved = project::move_entries(*ctx.io, paths, destination);
  // Follows only the entries reported as moved, so tabs of an entry that stayed behind keep their
  // path. With none moved, the tree is not rescanned either.
  for (const project::MovedEntry& entry : moved) follow_moved_entry(ctx, ctx.state_notices, entry.from, entry.to);
  if (!moved.empty()) rescan_tree(ctx.project.file_tree, *ctx.io);
}

void drop_marked_entries(const DocumentContext& ctx) {
  // A drag that ends without a drop target moves nothing.
  if (std::optional<std::string> destination = project::take_tree_drop_target(ctx.project.file_tree)) {
    move_marked_entries(ctx, *destination);
  }
}

}  // namespace bh::app
