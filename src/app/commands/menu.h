#pragma once
// What the menu items do, each taking the records it changes; the menu tables hand them
// those records from the workspace context. Several also run as pending commands (the
// tick's dispatch calls the same functions), and the command palette lists some of them. Each does nothing when what it needs is missing: the editing and find handlers
// need an active tab, "Find in Files" an open project.
//
// Handlers of other parts that the menus call as well: `save_and_refresh`,
// `save_all_command` (documents.h), `menu_close_project` (projects.h), the three symbol
// commands (references.h) and `goto_or_create_actor` (project_panels.h).

#include "app/app.h"
#include "config/actions.h"

namespace bh::app {

// File menu.
// "Project name:" (OK, Cancel); the name then asks for the folder the project goes into.
void menu_new_project(Overlays& overlays);
// The open-folder dialog; the tick opens the chosen folder's project.
void menu_open_project(ProjectState& project);
void menu_quit(const DocumentContext& ctx);

// Edit menu.
void undo_command(OpenDocuments& docs, EditorPane& pane);
void redo_command(OpenDocuments& docs, EditorPane& pane);
// The primary cursor selects the whole document; other cursors stay where they are.
void select_all_command(OpenDocuments& docs, EditorPane& pane);
// Opens the find bar on the search field, taking a one-line selection as the search text.
void find_command(OpenDocuments& docs, EditorPane& pane, InputState& input, ProjectState& project);
// The same with the replace row shown.
void replace_command(OpenDocuments& docs, EditorPane& pane, InputState& input, ProjectState& project);
// Shows the Search view with its query field focused, or hides the sidebar when it
// already shows Search.
void find_in_files_command(PanelChrome& chrome, InputState& input, ProjectState& project, io::Io& io, editor::AnimationTimers* timers);
// "Go to line:" (OK, Cancel).
void menu_goto_line(OpenDocuments& docs, EditorPane& pane, Overlays& overlays);
// What a hotkey or the palette does for an action: its pending command for the tick, save
// for Go to Line, whose command only scrolls to the caret (the ex command ":N" relies on
// that), so the action opens the prompt the menu item with its chord opens.
void run_app_action(OpenDocuments& docs, EditorPane& pane, Overlays& overlays, config::AppAction action);
// The settings page (its command, run by the next tick).
void menu_settings(EditorPane& pane);

// Help menu.
void menu_take_tour(Overlays& overlays);
void open_syntax_doc(const DocumentContext& ctx);
void open_themes_doc(const DocumentContext& ctx);
// Starts an update check without the once-a-day limit.
void menu_check_for_updates(UpdateChecker& updates, io::Io& io);
// Shows the log file in the system file manager; nothing while the log is closed.
void reveal_log_command(Overlays& overlays, io::Io& io);
// The About dialog.
void menu_about(Overlays& overlays);

}  // namespace bh::app
