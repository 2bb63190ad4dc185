#include "app/commands/bookmark.h"

#include <algorithm>

#include "app/workspace/documents.h"
#include "app/frame/editor_viewport.h"
#include "app/overlays/modal.h"
#include "app/workspace/navigation.h"
#include "app/workspace/project_panels.h"
#include "project/location_list.h"

namespace bh::app {

namespace {

// The file's bookmarks past its end move onto its last line (and are written).
void keep_bookmarks_inside(project::BookmarkMap& bookmarks, const std::string& project_root, io::Io& io, const project::Tab& tab) {
  if (!project::clamp_bookmarks(bookmarks, tab.path, tab.buffer->line_count())) return;
  // The user is told about a failure where the bookmarks are changed on purpose.
  (void)write_project_bookmarks(bookmarks, project_root, io);
}

void land_on_line(const DocumentContext& app, std::uint64_t line) {
  project::Tab* tab = app.docs.tabs.active_tab();
  if (!tab) return;
  keep_bookmarks_inside(app.docs.bookmarks, app.project.project_root, *app.io, *tab);
  app.editor_pane.editor.bookmarks = bookmarks_of(app.docs.bookmarks, tab->path);
  place_caret(app, std::min<std::uint64_t>(line, tab->buffer->line_count() - 1), 0);
}

}  // namespace

void toggle_bookmark_at_cursor(const DocumentContext& app) {
  const project::Tab* tab = app.docs.tabs.active_tab();
  if (!tab) return;
  app.editor_pane.editor.bookmarks = project::toggle_bookmark(app.docs.bookmarks, tab->path, tab->buffer->primary().line);
  tell_unsaved_bookmarks(app.state_notices, app.editor_pane, app.frame, app.project, write_project_bookmarks(app.docs.bookmarks, app.project.project_root, *app.io));
}

void clear_all_bookmarks(const DocumentContext& app) {
  clear_bookmarks(app.docs.bookmarks, app.editor_pane.editor);
  tell_unsaved_bookmarks(app.state_notices, app.editor_pane, app.frame, app.project, write_project_bookmarks(app.docs.bookmarks, app.project.project_root, *app.io));
}

void goto_bookmark(const DocumentContext& app, project::BookmarkDirection direction) {
  if (app.docs.bookmarks.empty()) return;
  project::Tab* tab = app.docs.tabs.active_tab();
  if (!tab) return;
  keep_bookmarks_inside(app.docs.bookmarks, app.project.project_root, *app.io, *tab);
  std::optional<project::BookmarkPosition> target =
      project::next_bookmark(app.docs.bookmarks, tab->path, tab->buffer->primary().line, direction);
  if (!target) return;
  // Navigate Back returns to where the caret stood, also when the jump goes nowhere.
  record_current_location(app.docs, app.editor_pane);
  // A bookmark whose file cannot be opened leaves the caret where it is: stepping on to
  // another bookmark would land somewhere the user did not ask for.
  if (target->path != tab->path && !open_path_in_tab(app, target->path)) return;
  land_on_line(app, target->line);
}

void show_all_bookmarks(const DocumentContext& app) {
  if (project::bookmark_count(app.docs.bookmarks) == 0) {
    app.project.location_list = project::LocationList{};
    open_info_dialog(app.overlays, project::NO_BOOKMARKS_MESSAGE);
    return;
  }
  app.project.location_list = project::bookmark_location_list(app.docs.bookmarks);
  open_location_list_dialog(app.overlays, app.project, app.docs, *app.io);
}

void go_to_location(const DocumentContext& app, std::uint64_t index) {
  const project::LocationList& list = app.project.location_list;
  if (index >= list.entries.size()) return;
  const project::Location entry = list.entries[static_cast<std::size_t>(index)];
  const std::uint64_t column = list.one_based && entry.column > 0 ? entry.column - 1 : entry.column;
  // Navigate Back returns to where the caret stood before the jump.
  record_current_location(app.docs, app.editor_pane);
  if (!open_path_in_tab(app, entry.path)) return;
  const project::Tab* tab = app.docs.tabs.active_tab();
  if (!tab) return;
  place_caret(app, project::location_target_line(list, entry, tab->buffer->line_count()), column);
  centre_caret(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.renderer.get());
}

}  // namespace bh::app
