#include "app/workspace/navigation.h"

#include <algorithm>
#include <utility>

#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/frame/editor_viewport.h"
#include "app/frame/panel_layout.h"
#include "editor/line_layout.h"

namespace bh::app {
namespace {

NavPoint current_location(const project::TabList& tabs, const editor::EditorView& view) {
  const project::Tab& tab = *tabs.active_tab();
  const editor::Cursor& caret = view.buffer->primary();
  return NavPoint{tab.path, caret.line, caret.column};
}

// Moves the newest point of `from` to the editor, leaving the current place in `to`.
void step_history(const DocumentContext& ctx, std::vector<NavPoint>& from, std::vector<NavPoint>& to) {
  if (!ctx.docs.tabs.active_tab() || !ctx.editor_pane.editor.buffer || from.empty()) return;
  NavPoint point = std::move(from.back());
  from.pop_back();
  to.push_back(current_location(ctx.docs.tabs, ctx.editor_pane.editor));
  goto_history_entry(ctx, std::move(point));
}

}  // namespace

void record_nav_point(NavigationHistory& history, std::string_view path, std::uint64_t line, std::uint64_t column) {
  history.back.push_back(NavPoint{std::string(path), line, column});
  if (history.back.size() > NAVIGATION_LIMIT) {
    history.back.erase(history.back.begin(), history.back.end() - static_cast<std::ptrdiff_t>(NAVIGATION_LIMIT));
  }
  history.forward.clear();
}

void record_current_location(OpenDocuments& docs, EditorPane& pane) {
  if (!docs.tabs.active_tab() || !pane.editor.buffer) return;
  const NavPoint here = current_location(docs.tabs, pane.editor);
  record_nav_point(pane.navigation, here.path, here.line, here.column);
}

void nav_back_command(const DocumentContext& ctx) {
  step_history(ctx, ctx.editor_pane.navigation.back, ctx.editor_pane.navigation.forward);
}

void nav_forward_command(const DocumentContext& ctx) {
  step_history(ctx, ctx.editor_pane.navigation.forward, ctx.editor_pane.navigation.back);
}

void goto_history_entry(const DocumentContext& ctx, NavPoint point) {
  if (!open_path_in_tab(ctx, point.path) || !ctx.editor_pane.editor.buffer) return;
  editor::TextBuffer& buffer = *ctx.editor_pane.editor.buffer;
  editor::Cursor& caret = buffer.primary();
  caret.line = std::min<std::uint64_t>(point.line, buffer.line_count() - 1);
  // A column past the line's end stands at its end, as the editor reads it.
  caret.column = point.column;
  editor::reveal_folded_line(ctx.editor_pane.editor.layout, caret.line, buffer.lines());
  const float row_top = static_cast<float>(caret_display_row(ctx.editor_pane.editor, ctx.workbench.editor_pane,
                                                             ctx.chrome.editor_frame, ctx.renderer.get())) *
                        code_line_height(ctx.editor_pane);
  const float view = ctx.chrome.editor_frame.rect.height - ui::TAB_STRIP_HEIGHT;
  set_editor_scroll_points(ctx.chrome.editor_frame, std::max(row_top - view / 2, 0.0f));
  give_text_the_keys(ctx.input, ctx.project, ctx.editor_pane);
}

}  // namespace bh::app
