// The workbench's context menus and where a right press opens them.

#include "app/overlays/context_menus.h"

#include <array>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/commands/bookmark.h"
#include "app/workspace/documents.h"
#include "app/input/editor_pointer.h"
#include "app/commands/file.h"
#include "app/input/file_tree.h"
#include "app/frame/panel_layout.h"
#include "editor/text_util.h"
#include "project/actor_notes.h"
#include "project/tab_strip.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::app {
namespace {

// No callback is handed a path: what they get is the project state, where `open_tree_menu` has put
// the pressed row's path as `file_menu_target` before the menu opens. The array size counts the
// separators too, so adding a row means raising it; a size too large would leave an empty item at
// the end.
constexpr std::array<MenuItem, 11> FILE_TREE_ITEMS{{
    {"New File", {}, [](const DocumentContext& ctx) { file_menu_new_file(ctx.chrome, ctx.overlays, ctx.project, *ctx.io); }},
    {"New Folder", {}, [](const DocumentContext& ctx) { file_menu_new_folder(ctx.chrome, ctx.overlays, ctx.project, *ctx.io); }},
    MENU_SEPARATOR,
    {"Rename", {}, [](const DocumentContext& ctx) { file_menu_rename(ctx.overlays, ctx.project); }},
    {"Duplicate", {}, [](const DocumentContext& ctx) { file_menu_duplicate(ctx.project, *ctx.io); }},
    {"Delete", {}, [](const DocumentContext& ctx) { file_menu_delete(ctx.overlays, ctx.project); }},
    MENU_SEPARATOR,
    {"Copy Relative Path", {}, [](const DocumentContext& ctx) { file_menu_copy_relative_path(ctx.editor_pane, ctx.project); }},
    {"Copy Absolute Path", {}, [](const DocumentContext& ctx) { file_menu_copy_absolute_path(ctx.editor_pane, ctx.project); }},
    MENU_SEPARATOR,
    {"Reveal in Finder", {}, [](const DocumentContext& ctx) { file_menu_reveal(ctx.overlays, *ctx.io, ctx.project); }},
}};

// The callbacks get no tab index; `open_context_menu_at` stores the pressed tab in
// `docs.tab_menu_target` before it opens this menu.
constexpr std::array<MenuItem, 7> TAB_ITEMS{{
    {"Close", {}, [](const DocumentContext& ctx) { tab_menu_close(ctx, ctx.overlays); }},
    {"Close Others", {}, [](const DocumentContext& ctx) { tab_menu_close_others(ctx, ctx.overlays); }},
    {"Close to Left", {}, [](const DocumentContext& ctx) { tab_menu_close_left(ctx, ctx.overlays); }},
    {"Close to Right", {}, [](const DocumentContext& ctx) { tab_menu_close_right(ctx, ctx.overlays); }},
    MENU_SEPARATOR,
    {"Copy Relative Path", {}, [](const DocumentContext& ctx) { tab_menu_copy_relative_path(ctx.docs, ctx.editor_pane, ctx.project); }},
    {"Copy Absolute Path", {}, [](const DocumentContext& ctx) { tab_menu_copy_absolute_path(ctx.docs, ctx.editor_pane, ctx.project); }},
}};

// Functions that already take the document context go in directly; `show_all_bookmarks` takes its
// parts one by one and so needs the lambda.
constexpr std::array<MenuItem, 7> BOOKMARK_ITEMS{{
    {"Toggle Bookmark", "Ctrl + M", toggle_bookmark_at_cursor},
    {"Show All Bookmarks", "Ctrl + Shift + M",
     [](const DocumentContext& ctx) { show_all_bookmarks(ctx.docs, ctx.overlays, ctx.project, *ctx.io); }},
    MENU_SEPARATOR,
    {"Next Bookmark", "F3", goto_next_bookmark},
    {"Previous Bookmark", "Shift + F3", goto_prev_bookmark},
    MENU_SEPARATOR,
    {"Clear All Bookmarks", {}, clear_all_bookmarks},
}};

// The left and top edges belong to the rectangle, the right and bottom ones do not: with x 10 and
// width 20, 10 is inside and 30 is outside. Two adjoining rectangles therefore never both claim a
// point.
bool holds(const geometry::Rect& r, float x, float y) noexcept {
  return x >= r.x && y >= r.y && x < static_cast<float>(r.x + r.width) &&
         y < static_cast<float>(r.y + r.height);
}

// The run of ASCII letters, digits and "_" around a column of a line.
std::string_view word_around(std::string_view line, std::uint64_t column) {
  const auto word = [](char c) { return editor::is_word_byte(c); };
  // A column past the end is pulled back to it. Growing both ways from there means a column just
  // behind a word still finds it: in "say bob", column 3 gives "say" and columns 4 to 7 give
  // "bob".
  std::size_t start = std::min<std::size_t>(column, line.size());
  std::size_t end = start;
  while (start > 0 && word(line[start - 1])) --start;
  while (end < line.size() && word(line[end])) ++end;
  // Empty when neither neighbour of the column is a word byte. The view points into the line, so
  // it must be used before the text changes.
  return line.substr(start, end - start);
}

// True means the press fell inside the tree's panel and is used up, even on the empty space around
// the rows where no menu opens; the caller then looks no further.
bool open_tree_menu(PanelChrome& chrome, Overlays& overlays, ProjectState& project, render::Renderer* renderer, ui::WorkbenchState& workbench, float x, float y) {
  if (chrome.sidebar_view == project::SidebarView::search || chrome.sidebar_frame.rect.width <= 0) return false;
  const geometry::Rect inner = panel_inner_rect(chrome.sidebar_frame);
  if (!holds(inner, x, y)) return false;
  const SidebarGeometry geometry{inner, chrome.sidebar_scroll, interface_line_height(renderer), workbench.layouts.sidebar};
  if (const std::optional<std::size_t> row = file_tree_row_at(project.file_tree, y, geometry)) {
    project.file_tree.marked.assign(1, *row);
    project.file_tree.selected = *row;
    // Set before the menu opens, since its items act later, when only the stored target still
    // tells which row was pressed.
    project.file_menu_target = project.file_tree.rows[*row].path;
    open_context_menu(overlays.context_menu, FILE_TREE_ITEMS, x, y);
  }
  return true;
}

// Needs an editor buffer, which the caller has checked. The gutter is decided first, so a press
// there never reaches the word lookup.
void open_editor_menu(App& app, float x, float y) {
  if (editor_region_at(app.workbench.layouts.editor_pane, x, y) == EditorRegion::gutter) {
    open_context_menu(app.overlays.context_menu, BOOKMARK_ITEMS, x, y);
    return;
  }
  // Without a ready index the word is not looked at: no speaker, no note.
  std::optional<std::string_view> speaker;
  bool note = false;
  analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
  const analysis::SymbolIndex* index = analysis != nullptr ? analysis->live_index() : nullptr;
  const std::optional<editor::TextPosition> hit =
      editor_point_position(editor_hit(app.renderer.get(), app.docs, app.editor_pane, app.workbench), x, y);
  // A press that hits no text position still opens the menu, just without a speaker.
  if (index != nullptr && hit) {
    const std::string_view word = word_around(app.editor_pane.editor.buffer->line_text(hit->line), hit->column);
    if (!word.empty() && index->is_speaker(word)) {
      speaker = word;
      // The actor files are searched only for a word the index knows as a speaker, so `note`
      // cannot be true without one.
      note = project::find_actor_file(*app.io, project::actors_folder(app.project.project_root), word).has_value();
    }
  }
  open_editor_context_menu(app.overlays, app.project, x, y, speaker, note);
}

}  // namespace

// The areas are tried in a fixed order, sidebar, tab strip, text, and the first that claims the
// press ends the search.
void open_context_menu_at(App& app, float x, float y) {
  if (open_tree_menu(app.chrome, app.overlays, app.project, app.renderer.get(), app.workbench, x, y)) return;
  const auto top = panel_inner_rect(app.chrome.editor_frame).y;
  // Only the height is compared here, so a press in the strip beside the last tab ends here too
  // and does not fall through to the editor's menu.
  if (y >= top && y < top + ui::TAB_STRIP_HEIGHT) {
    if (const auto tab = ui::tab_at_point(app.workbench.layouts.tab_strip, x, y)) {
      app.docs.tab_menu_target = tab;
      open_context_menu(app.overlays.context_menu, TAB_ITEMS, x, y);
    }
    return;
  }
  // `open_editor_menu` reads the buffer without a test of its own, so this check has to come
  // before it.
  if (app.docs.tabs.active_tab() == nullptr || app.editor_pane.editor.buffer == nullptr) return;
  if (x < app.chrome.editor_frame.rect.x || y < top + ui::TAB_STRIP_HEIGHT) return;
  open_editor_menu(app, x, y);
}

}  // namespace bh::app
