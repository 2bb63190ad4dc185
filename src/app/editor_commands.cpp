/*
 * Pastes, copies and cuts through the editor's clipboard, acting on its buffer only while a tab is
 * active; otherwise each command does nothing.
 */
#include "app/editor_commands.h"

#include "app/app.h"
#include "editor/editor_view.h"

namespace bh::app {

namespace {

editor::TextBuffer* active_buffer(App& app) {
  return app.tabs.active_tab() ? app.editor.buffer : nullptr;
}

}  // namespace

void menu_paste(App& app) {
  editor::TextBuffer* buffer = active_buffer(app);
  if (!buffer) return;
  std::optional<std::string> text = app.editor.active_clipboard().read_text();
  // Checked before the selection is deleted, so an empty or unreadable clipboard leaves the
  // selected text in place.
  if (!text || text->empty()) return;
  editor::EditGroup group(*buffer);
  editor::delete_selection(*buffer);
  (void)editor::buffer_insert(*buffer, *text);
}

void menu_copy(App& app) {
  if (active_buffer(app)) editor::copy_selection_to_clipboard(app.editor);
}

void menu_cut(App& app) {
  editor::TextBuffer* buffer = active_buffer(app);
  if (!buffer || !buffer->primary().has_selection()) return;
  // The copy must come first, because the deletion removes the text it reads.
  editor::copy_selection_to_clipboard(app.editor);
  editor::EditGroup group(*buffer);
  editor::delete_selection(*buffer);
}

}  // namespace bh::app
