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
    const auto [start, end] = cursor.ordered_selection();
    if (start.line == end.line) {
      const std::string_view line = buffer.line_text(start.line);
      const std::size_t from = std::min<std::size_t>(start.column, line.size());
      const std::size_t to = std::min<std::size_t>(end.column, line.size());
      find.needle.set_text(line.substr(from, to - from));
      find.needle.caret = find.needle.text.size();
      find.needle.anchor.reset();
    }
  }
  if (!find.needle.text.empty()) editor::refresh_matches(find, buffer);
}

}  // namespace

void menu_new_project(const DocumentContext& app) {
  PendingAction action;
  action.kind = ModalKind::project_name;
  open_prompt_dialog(app.overlays, std::move(action), "Project name:", {});
}

void menu_open_project(const DocumentContext& app) { (void)show_open_folder_dialog(app.project.folder_chooser); }

// Quitting asks about unsaved tabs first, as closing the window does.
void menu_quit(const DocumentContext& app) { request_quit(app); }

void undo_command(const DocumentContext& app) {
  if (editor::TextBuffer* buffer = active_buffer(app.docs.tabs, app.editor_pane.editor)) editor::undo(*buffer);
}

void redo_command(const DocumentContext& app) {
  if (editor::TextBuffer* buffer = active_buffer(app.docs.tabs, app.editor_pane.editor)) editor::redo(*buffer);
}

void select_all_command(const DocumentContext& app) {
  editor::TextBuffer* buffer = active_buffer(app.docs.tabs, app.editor_pane.editor);
  if (!buffer || buffer->line_count() == 0) return;
  editor::Cursor& primary = buffer->primary();
  primary.set_anchor({0, 0});
  primary.set_caret(buffer->end_position());
}

void find_command(const DocumentContext& app) {
  if (editor::TextBuffer* buffer = active_buffer(app.docs.tabs, app.editor_pane.editor)) open_find_bar(app.editor_pane.editor, app.input.keyboard_focus, app.project.search, *buffer);
}

void replace_command(const DocumentContext& app) {
  editor::TextBuffer* buffer = active_buffer(app.docs.tabs, app.editor_pane.editor);
  if (!buffer) return;
  app.editor_pane.editor.find.replace_row = true;
  open_find_bar(app.editor_pane.editor, app.input.keyboard_focus, app.project.search, *buffer);
}

void find_in_files_command(const DocumentContext& app) {
  if (app.project.project_root.empty()) return;
  set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::search);
}

void menu_goto_line(const DocumentContext& app) {
  if (!active_buffer(app.docs.tabs, app.editor_pane.editor)) return;
  PendingAction action;
  action.kind = ModalKind::goto_line;
  open_prompt_dialog(app.overlays, std::move(action), "Go to line:", {});
}

void run_app_action(const DocumentContext& app, config::AppAction action) {
  if (action == config::AppAction::goto_line) {
    menu_goto_line(app);
    return;
  }
  app.editor_pane.editor.pending.store(editor::action_to_command(action));
}

void menu_settings(const DocumentContext& app) { app.editor_pane.editor.pending.store(editor::PendingCommand::settings); }

void menu_take_tour(const DocumentContext& app) { start_tour(app.overlays.tour); }

void open_syntax_doc(const DocumentContext& app) {
  (void)open_builtin_document(app, SYNTAX_DOC_PATH, "Syntax", assets::syntax_document());
}

void open_themes_doc(const DocumentContext& app) {
  (void)open_builtin_document(app, THEMES_DOC_PATH, "Themes", assets::themes_document());
}

void menu_check_for_updates(const DocumentContext& app) { app.services.updates->start_update_check(*app.io); }

void reveal_log_command(const DocumentContext& app) {
  const std::string path = io::log_path();
  if (!path.empty()) reveal_with_reason(app.overlays, *app.io, path);
}

void menu_about(const DocumentContext& app) { open_about_dialog(app.overlays); }

}  // namespace bh::app
