#include "app/editor_viewport.h"

#include <algorithm>

#include "app/app.h"
#include "app/panel_layout.h"
#include "editor/line_layout.h"
#include "ui/text_layout.h"

namespace bh::app {

float editor_top_inset(const App& app) noexcept {
  if (app.tabs.empty()) return 0;
  const editor::FindState& find = app.editor.find;
  return ui::TAB_STRIP_HEIGHT + ui::find_bar_height(find.open, find.replace_row);
}

float editor_view_height(const App& app) noexcept {
  return std::max(0.0f, app.editor_frame.rect.height - editor_top_inset(app));
}

float editor_scroll_points(const App& app) noexcept { return app.editor_frame.scroll; }

void set_editor_scroll_points(App& app, float points) { app.editor_frame.scroll = points > 0 ? points : 0; }

std::uint64_t caret_display_row(App& app) {
  editor::EditorView& view = app.editor;
  if (!view.buffer) return 0;
  editor::ensure_line_layout(view.layout, view.buffer->lines(), view.collapsed_spans);
  const editor::TextPosition caret = view.buffer->clamp(view.buffer->primary().caret());
  return ui::visual_row_of(view.layout, caret.line, caret.column);
}

void centre_caret(App& app) {
  const float row_top = static_cast<float>(caret_display_row(app)) * code_line_height(app);
  set_editor_scroll_points(app, row_top - editor_view_height(app) / 2);
}

}  // namespace bh::app
