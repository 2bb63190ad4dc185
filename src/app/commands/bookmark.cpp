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

// The line of the active tab a jump to a bookmark lands on, kept inside its text, with the
// editor showing the file's bookmarks as they now stand; none without an active tab.
std::optional<std::uint64_t> landing_line(OpenDocuments& docs, EditorPane& pane, const ProjectState& project,
                                          io::Io& io, std::uint64_t line) {
  project::Tab* tab = docs.tabs.active_tab();
  if (!tab) return std::nullopt;
  keep_bookmarks_inside(docs.bookmarks, project.project_root, io, *tab);
  pane.editor.bookmarks = bookmarks_of(docs.bookmarks, tab->path);
  return std::min<std::uint64_t>(line, tab->buffer->line_count() - 1);
}

}  // namespace

void toggle_bookmark_at_cursor(const DocumentContext& ctx) {
  const project::Tab* tab = ctx.docs.tabs.active_tab();
  if (!tab) return;
  ctx.editor_pane.editor.bookmarks = project::toggle_bookmark(ctx.docs.bookmarks, tab->path, tab->buffer->primary().line);
  tell_unsaved_bookmarks(ctx.state_notices, ctx.editor_pane, ctx.frame, ctx.project,
                         write_project_bookmarks(ctx.docs.bookmarks, ctx.project.project_root, *ctx.io));
}

void clear_all_bookmarks(const DocumentContext& ctx) {
  clear_bookmarks(ctx.docs.bookmarks, ctx.editor_pane.editor);
  tell_unsaved_bookmarks(ctx.state_notices, ctx.editor_pane, ctx.frame, ctx.project,
                         write_project_bookmarks(ctx.docs.bookmarks, ctx.project.project_root, *ctx.io));
}

void goto_bookmark(const DocumentContext& ctx, project::BookmarkDirection direction) {
  if (ctx.docs.bookmarks.empty()) return;
  project::Tab* tab = ctx.docs.tabs.active_tab();
  if (!tab) return;
  keep_bookmarks_inside(ctx.docs.bookmarks, ctx.project.project_root, *ctx.io, *tab);
  std::optional<project::BookmarkPosition> target =
      project::next_bookmark(ctx.docs.bookmarks, tab->path, tab->buffer->primary().line, direction);
  if (!target) return;
  // Navigate Back returns to where the caret stood, also when the jump goes nowhere.
  record_current_location(ctx.docs, ctx.editor_pane);
  // A bookmark whose file cannot be opened leaves the caret where it is: stepping on to
  // another bookmark would land somewhere the user did not ask for.
  if (target->path != tab->path && !open_path_in_tab(ctx, target->path)) return;
  if (const std::optional<std::uint64_t> line = landing_line(ctx.docs, ctx.editor_pane, ctx.project, *ctx.io, target->line)) {
    place_caret(ctx, *line, 0);
  }
}

void show_all_bookmarks(OpenDocuments& docs, Overlays& overlays, ProjectState& project, io::Io& io) {
  if (project::bookmark_count(docs.bookmarks) == 0) {
    project.location_list = project::LocationList{};
    open_info_dialog(overlays, project::NO_BOOKMARKS_MESSAGE);
    return;
  }
  project.location_list = project::bookmark_location_list(docs.bookmarks);
  open_location_list_dialog(overlays, project, docs, io);
}

void go_to_location(const DocumentContext& ctx, std::uint64_t index) {
  const project::LocationList& list = ctx.project.location_list;
  if (index >= list.entries.size()) return;
  const project::Location entry = list.entries[static_cast<std::size_t>(index)];
  const std::uint64_t column = list.one_based && entry.column > 0 ? entry.column - 1 : entry.column;
  // Navigate Back returns to where the caret stood before the jump.
  record_current_location(ctx.docs, ctx.editor_pane);
  if (!open_path_in_tab(ctx, entry.path)) return;
  const project::Tab* tab = ctx.docs.tabs.active_tab();
  if (!tab) return;
  place_caret(ctx, project::location_target_line(list, entry, tab->buffer->line_count()), column);
  centre_caret(ctx.editor_pane, ctx.workbench.editor_pane, ctx.chrome.editor_frame, ctx.renderer.get());
}

}  // namespace bh::app
