#pragma once
// Opening and closing projects as the whole application sees them. Opening tears down
// what the previous project left (its workspace state is written and its unsaved tabs
// saved first, so nothing is lost), points every project-bound part at the new root,
// starts the analysis, records the project among the recent ones, and brings back the
// tabs and panels of the last visit. Projects are opened from the welcome screen's recent
// projects, the open-folder dialog, project creation and the "No project found" answer.

#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/workspace/documents.h"

namespace bh::app {

// Opens the project that `start` lies in (the nearest folder at or above it that holds
// `.brackle`); the file tree then shows `start` itself. Outside any project, asks "No
// project found. Create a new brackle?"; Yes creates the project in `start`.
void find_and_open_project(const DocumentContext& ctx, std::string_view start);
// Makes the project at `root` the open one, with the file tree at `tree_folder`.
void open_project(const DocumentContext& ctx, std::string_view tree_folder, std::string_view root);
// Closes the open project: its workspace state and bookmarks are written, its tabs saved
// and closed, its analysis freed; the welcome screen then lists the recent projects again.
void menu_close_project(const DocumentContext& ctx);
// Creates a project in `folder`, named after the folder, and opens it; when the folder
// cannot hold a project (or cannot be made: only the folder itself is, never the ones above
// it) nothing opens, and "No project created in <name> (<Error>)" says so.
void create_and_open_project(const DocumentContext& ctx, std::string_view folder);

// Writes workspace.json of the open project; nothing when no project is open.
// Writes the workspace and tells the user once when the project's state cannot be kept.
void save_project_state(const DocumentContext& ctx);
[[nodiscard]] Status write_project_workspace(const project::TabList& tabs, const PanelChrome& chrome, const std::string& project_root,
                             io::Io& io);

// Shows the platform's open-folder dialog; the chosen folder reaches the next tick, which
// opens the project it lies in. False (logged) when no dialog can be shown.
bool show_open_folder_dialog(FolderChooser& folder_chooser);
// The open-folder dialog's answer, on the dialog's own thread: a chosen folder (a cancel
// brings none) waits in the `FolderHandOver` at `context` for the next tick, replacing a
// choice that is still waiting.
void folder_dialog_done(void* context, std::optional<std::string> folder);

// The tick's steps: the folder chosen in the open-folder dialog opens the project it lies
// in; the welcome screen's recent projects are read while no project is open.
void take_chosen_folder_answer(const DocumentContext& ctx);
// Takes in the actor names the open's chores listed, once they have finished.
void take_open_chores(ProjectState& project);
void load_recents_while_no_project(ProjectState& project, io::Io& io);

// The workspace's answer to a quit request: with unsaved tabs, asks about each in turn and
// defers the quit; otherwise the quit goes ahead.
QuitDecision request_workspace_quit(const DocumentShow& show, Overlays& overlays);

}  // namespace bh::app
