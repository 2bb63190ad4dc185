#include "app/workspace/projects.h"

#include "app/workspace/documents.h"
#include "app/overlays/modal.h"
#include "app/frame/panel_layout.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/references.h"
#include "app/loop/state_notices.h"
#include "io/config_home.h"
#include "io/log.h"
#include "project/project_info.h"
#include "project/project_paths.h"
#include "project/recents.h"
#include "project/workspace_file.h"

namespace bh::app {

namespace {

using io::LogScope;

// The panels' widths are those they are given (dragged or set), not what a slide or a
// window too narrow for them shows at this moment.
project::PanelState panel_state(const PanelChrome& chrome) {
  project::PanelState panels;
  panels.sidebar_view = chrome.sidebar_view;
  panels.sidebar_open = chrome.sidebar_open;
  panels.sidebar_width = chrome.sidebar_open ? static_cast<float>(chrome.sidebar_width) : 0.0f;
  panels.sidebar_remembered_width = chrome.sidebar_width;
  panels.right_panel_view = chrome.right_panel_view;
  panels.right_panel_open = chrome.story_panel_open;
  panels.right_panel_width = chrome.story_panel_open ? chrome.story_panel_width : 0.0f;
  panels.right_panel_remembered_width = static_cast<std::int32_t>(chrome.story_panel_width);
  return panels;
}

// The panel part of a remembered workspace: views, widths and open flags, the panels laid
// out again, and the file tree on the notes folder when the sidebar shows actors or
// locations.
void apply_panels(PanelChrome& chrome, ProjectState& project, io::Io& io, editor::AnimationTimers* timers, const project::Workspace& workspace) {
  // A slide under way belongs to the panels being replaced: they stand where the
  // workspace puts them at once.
  cancel_panel_slides(chrome, timers);
  project::PanelState panels = panel_state(chrome);
  project::apply_workspace_panels(workspace, panels);
  chrome.sidebar_view = panels.sidebar_view;
  chrome.sidebar_open = panels.sidebar_open;
  chrome.sidebar_width = panels.sidebar_remembered_width;
  chrome.right_panel_view = panels.right_panel_view;
  chrome.story_panel_open = panels.right_panel_open;
  chrome.story_panel_width = static_cast<float>(panels.right_panel_remembered_width);
  place_panel_frames(chrome, project, timers, chrome.window_width, chrome.window_height);

  if (!chrome.sidebar_open) return;
  if (chrome.sidebar_view == project::SidebarView::actors || chrome.sidebar_view == project::SidebarView::locations) {
    root_file_tree_at_notes(project.file_tree, project.project_root, io, chrome.sidebar_view);
  }
}

void reopen_tabs(const DocumentShow& show, const project::Workspace& workspace) {
  for (const std::string& path : workspace.open_tabs) (void)open_path_in_tab(show, path);
  if (!workspace.active_tab_index || *workspace.active_tab_index >= show.docs.tabs.size()) return;
  activate_tab(show, static_cast<std::size_t>(*workspace.active_tab_index));
}

// Whole seconds of the wall clock, as recents.json stores them.
std::int64_t now_unix(io::Io& io) { return io.clock_now(io::Clock::real) / 1'000'000'000; }

std::optional<std::string> take_folder_hand_over(FolderHandOver& hand_over) {
  io::MutexLock lock(hand_over.mutex);
  std::optional<std::string> path = std::move(hand_over.path);
  hand_over.path.reset();
  return path;
}

}  // namespace

void folder_dialog_done(void* context, std::optional<std::string> folder) {
  if (!context || !folder || folder->empty()) return;
  FolderHandOver& hand_over = *static_cast<FolderHandOver*>(context);
  // A choice still waiting is replaced (and freed) under the lock: only the later one
  // counts.
  io::MutexLock lock(hand_over.mutex);
  hand_over.path = std::move(folder);
}

void find_and_open_project(const DocumentContext& ctx, std::string_view start) {
  if (std::optional<std::string> root = project::find_project_root(*ctx.io, start)) {
    open_project(ctx, start, *root);
    return;
  }
  open_project_not_found_dialog(ctx.overlays, start, project::folder_state(*ctx.io, start));
}

void open_project(const DocumentContext& ctx, std::string_view tree_folder, std::string_view root) {
  io::log_info(LogScope::project, "opening: {}", root);
  finish_rename(ctx);
  save_project_state(ctx);
  save_and_close_all_tabs(ctx, ctx.overlays);

  ctx.services.analysis->close_project(ctx.editor_pane, ctx.timers);
  ctx.project.project_root.assign(root);
  check_project_state_folder(ctx.state_notices, ctx.editor_pane, ctx.frame, ctx.project, *ctx.io);
  ctx.services.analysis->open_project(*ctx.io, ctx.project.project_root, ctx.editor_pane);

  std::optional<std::string> name = project::read_project_name(*ctx.io, ctx.project.project_root);
  set_file_tree_root(ctx.project.file_tree, *ctx.io, tree_folder, project::STORY_EXTENSION, name);
  // The new tree starts at its top; the old offset could leave a shorter tree out of view.
  ctx.chrome.sidebar_scroll = 0;
  // What a crash in the middle of an earlier save left behind, the recents and the actor
  // names are the disk's alone: they go on while the project shows.
  ctx.project.actor_names.clear();
  ctx.project.open_chores.start(*ctx.io, OpenChoreRequest{ctx.project.project_root, name, io::config_dir(),
                                                          now_unix(*ctx.io)});
  ctx.services.story->project_opened(ctx.docs, ctx.runner, ctx.services, ctx.project.project_root);

  const project::Workspace workspace = project::read_workspace(*ctx.io, ctx.project.project_root);
  clear_bookmarks(ctx.docs.bookmarks, ctx.editor_pane.editor);
  load_bookmarks(ctx.docs, ctx.editor_pane, ctx.project, *ctx.io);
  apply_panels(ctx.chrome, ctx.project, *ctx.io, ctx.timers, workspace);
  reopen_tabs(ctx, workspace);
  // The user opened the project to write in it.
  give_text_the_keys(ctx.input, ctx.project, ctx.editor_pane);
}

void menu_close_project(const DocumentContext& ctx) {
  if (ctx.project.project_root.empty()) return;
  io::log_info(LogScope::project, "closing: {}", ctx.project.project_root);
  finish_rename(ctx);
  save_project_state(ctx);
  tell_unsaved_bookmarks(ctx.state_notices, ctx.editor_pane, ctx.frame, ctx.project,
                         write_project_bookmarks(ctx.docs.bookmarks, ctx.project.project_root, *ctx.io));
  save_and_close_all_tabs(ctx, ctx.overlays);
  ctx.services.analysis->close_project(ctx.editor_pane, ctx.timers);
  // The recents are read again now that no project is open.
  (void)ctx.project.open_chores.wait();
  clear_bookmarks(ctx.docs.bookmarks, ctx.editor_pane.editor);
  // The bookmarks and references listed belong to the project's files.
  ctx.project.location_list = project::LocationList{};
  project::clear_file_tree(ctx.project.file_tree);
  ctx.project.project_root.clear();
  ctx.services.story->project_closed(ctx.docs, ctx.runner);
  ctx.project.recent_projects.loaded = false;
}

void create_and_open_project(const DocumentContext& ctx, std::string_view folder) {
  const Status created = project::create_project(*ctx.io, folder, project::project_name_for_folder(folder));
  if (!created) {
    tell_project_not_created(ctx.overlays, ctx.frame, folder, created.error());
    return;
  }
  open_project(ctx, folder, folder);
}

Status write_project_workspace(const project::TabList& tabs, const PanelChrome& chrome, const std::string& project_root,
                               io::Io& io) {
  if (project_root.empty()) return {};
  return project::write_workspace(io, project_root, project::workspace_from_state(tabs, panel_state(chrome)));
}

void save_project_state(const DocumentContext& ctx) {
  const Status written = write_project_workspace(ctx.docs.tabs, ctx.chrome, ctx.project.project_root, *ctx.io);
  tell_unsaved_state(ctx.state_notices, ctx.editor_pane, ctx.frame, "Project state",
                     project::brackle_path(ctx.project.project_root), written);
}

bool show_open_folder_dialog(FolderChooser& folder_chooser) {
  const Status opened = folder_chooser.dialog.open(&folder_dialog_done, &folder_chooser.hand_over);
  if (!opened) io::log_warning(LogScope::project, "open-folder dialog failed: {}", error_name(opened.error()));
  return opened.ok();
}

void take_chosen_folder_answer(const DocumentContext& ctx) {
  // An answer to an in-app dialog waits for this tick's later step; the folder, which may
  // open a dialog of its own, waits in the hand-over until then, so neither replaces the other.
  if (ctx.overlays.modal.response.present) return;
  // The folder dialog answers from its own thread, with no event to redraw the window.
  if (std::optional<std::string> folder = take_folder_hand_over(ctx.project.folder_chooser.hand_over)) {
    ctx.frame.frame_requested = true;
    take_chosen_folder(ctx, *folder);
  }
}

void take_open_chores(ProjectState& project) {
  std::optional<Result<std::vector<std::string>>> names = project.open_chores.take_finished();
  if (!names) return;
  if (!*names) {
    io::log_error(io::LogScope::project, "open chores failed: {}", error_name(names->error()));
    return;
  }
  project.actor_names = std::move(**names);
}

void load_recents_while_no_project(ProjectState& project, io::Io& io) {
  if (!project.project_root.empty() || project.recent_projects.loaded) return;
  project::load_recent_projects(project.recent_projects, io, io::config_dir());
}

QuitDecision request_workspace_quit(const DocumentShow& show, Overlays& overlays) {
  for (std::size_t i = 0; i < show.docs.tabs.size(); ++i) {
    if (!show.docs.tabs[i].dirty) continue;
    open_unsaved_changes_dialog(show, overlays, i, /*quitting=*/true);
    return QuitDecision::deferred;
  }
  return QuitDecision::quit_now;
}

}  // namespace bh::app
