/*
 * Holds the commands behind the menus: project, undo and redo, selection, find and replace, go to
 * line, settings, built-in documents, log and about. Those that need a document ask
 * `active_buffer` first and do nothing when it gives null. Some act at once, some open a dialog
 * whose answer is handled elsewhere, and others only leave a command in the editor's `pending`
 * slot for the tick to run.
 */
#include "app/commands/menu.h"

#include "app/commands/editor.h"
#include "app/workspace/documents.h"
#include "app/commands/file.h"
#include "app/loop/main_loop.h"
#include "app/overlays/modal.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/projects.h"
#include "app/overlays/tour.h"
#include "assets/assets.h"
#include "editor/cursor_edits.h"
#include "editor/find.h"
#include "io/log.h"
#include "project/file_operations.h"

namespace bh::app {

namespace {

// Marks the find bar open with the focus on its search field; a selection within one line
// becomes the search text; a search text recomputes the matches.
void open_find_bar(editor::EditorView& view, std::optional<FocusedPanel>& keyboard_focus, project::SearchPanel& search, editor::TextBuffer& buffer) {
  editor::FindState& find = view.find;
  find.open = true;
  find.focus = true;
  find.focused_field = editor::FindField::needle;
  give_keyboard_focus(keyboard_focus, search, FocusedPanel::editor);
  const editor::Cursor& cursor = buffer.primary();
  if (cursor.has_selection()) {
    // Ordered, so a selection dragged backwards gives the same search text as one dragged
    // forwards. One that spans lines leaves the previous search text in place.
    const auto [start, end] = cursor.ordered_selection();
    if (start.line == end.line) {
      const std::string_view line = buffer.line_text(start.line);
      // Both ends are clamped to the line, which keeps `substr` within range. On a line of 10
      // bytes a selection from 4 to 12 becomes 4 to 10 and yields 6 bytes; since start is not
      // after end, the length cannot wrap below zero.
      const std::size_t from = std::min<std::size_t>(start.column, line.size());
      const std::size_t to = std::min<std::size_t>(end.column, line.size());
      find.needle.set_text(line.substr(from, to - from));
      // Caret and anchor belonged to the old search text and could lie beyond the end of a shorter
      // new one, so they are reset along with it.
      find.needle.caret = find.needle.text.size();
      find.needle.anchor.reset();
    }
  }
  // Also runs for a search text kept from an earlier search, whose matches may have been found in
  // another document or before an edit.
  if (!find.needle.text.empty()) editor::refresh_matches(find, buffer);
}

}  // namespace

void menu_new_project(Overlays& overlays) {
  PendingAction action;
  action.kind = ModalKind::project_name;
  open_prompt_dialog(overlays, std::move(action), "Project name:", {});
}

void menu_open_project(ProjectState& project) { (void)show_open_folder_dialog(project.folder_chooser); }

// Quitting asks about unsaved tabs first, as closing the window does.
void menu_quit(const DocumentContext& ctx) { request_quit(ctx); }

void undo_command(OpenDocuments& docs, EditorPane& pane) {
  if (editor::TextBuffer* buffer = active_buffer(docs.tabs, pane.editor)) editor::undo(*buffer);
}

void redo_command(OpenDocuments& docs, EditorPane& pane) {
  if (editor::TextBuffer* buffer = active_buffer(docs.tabs, pane.editor)) editor::redo(*buffer);
}

void select_all_command(OpenDocuments& docs, EditorPane& pane) {
  editor::TextBuffer* buffer = active_buffer(docs.tabs, pane.editor);
  if (!buffer || buffer->line_count() == 0) return;
  editor::Cursor& primary = buffer->primary();
  // Only the primary cursor is changed: its anchor goes to the start of the document and its caret
  // to the end, so the caret finishes at the bottom.
  primary.set_anchor({0, 0});
  primary.set_caret(buffer->end_position());
}

void find_command(OpenDocuments& docs, EditorPane& pane, InputState& input, ProjectState& project) {
  if (editor::TextBuffer* buffer = active_buffer(docs.tabs, pane.editor)) open_find_bar(pane.editor, input.keyboard_focus, project.search, *buffer);
}

void replace_command(OpenDocuments& docs, EditorPane& pane, InputState& input, ProjectState& project) {
  editor::TextBuffer* buffer = active_buffer(docs.tabs, pane.editor);
  if (!buffer) return;
  // `find_command` leaves this flag as it is, so a replace row shown earlier is not hidden by
  // opening find.
  pane.editor.find.replace_row = true;
  open_find_bar(pane.editor, input.keyboard_focus, project.search, *buffer);
}

void find_in_files_command(PanelChrome& chrome, InputState& input, ProjectState& project, io::Io& io, editor::AnimationTimers* timers) {
  // The search covers a project's files, so without a project root the sidebar stays as it is.
  if (project.project_root.empty()) return;
  set_sidebar_mode(chrome, input, project, io, timers, project::SidebarView::search);
}

void menu_goto_line(OpenDocuments& docs, EditorPane& pane, Overlays& overlays) {
  if (!active_buffer(docs.tabs, pane.editor)) return;
  PendingAction action;
  action.kind = ModalKind::goto_line;
  open_prompt_dialog(overlays, std::move(action), "Go to line:", {});
}

void run_app_action(OpenDocuments& docs, EditorPane& pane, Overlays& overlays, config::AppAction action) {
  // Going to a line needs a number from the user, so it opens its prompt here. Every other action
  // is translated to an editor command and stored; it has not yet run when this function returns,
  // and a later store before the tick takes it would replace it.
  if (action == config::AppAction::goto_line) {
    menu_goto_line(docs, pane, overlays);
    return;
  }
  pane.editor.pending.store(editor::action_to_command(action));
}

void menu_settings(EditorPane& pane) { pane.editor.pending.store(editor::PendingCommand::settings); }

void menu_take_tour(Overlays& overlays) { start_tour(overlays.tour); }

void open_syntax_doc(const DocumentContext& ctx) {
  (void)open_builtin_document(ctx, SYNTAX_DOC_PATH, "Syntax", assets::syntax_document());
}

void open_themes_doc(const DocumentContext& ctx) {
  (void)open_builtin_document(ctx, THEMES_DOC_PATH, "Themes", assets::themes_document());
}

void menu_check_for_updates(UpdateChecker& updates, io::Io& io) { updates.start_update_check(io); }

void reveal_log_command(Overlays& overlays, io::Io& io) {
  const std::string path = io::log_path();
  // An empty path means there is no log file to show, and the command then does nothing.
  if (!path.empty()) reveal_with_reason(overlays, io, path);
}

void menu_about(Overlays& overlays) { open_about_dialog(overlays); }

}  // namespace bh::app
