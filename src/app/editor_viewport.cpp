#include "app/editor_viewport.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/panel_layout.h"
#include "editor/line_layout.h"

namespace bh::app {

float find_bar_height(const App& app) noexcept {
  const editor::FindState& find = app.editor.find;
  if (!find.open) return 0;
  return find.replace_row ? FIND_BAR_WITH_REPLACE_HEIGHT : FIND_BAR_HEIGHT;
}

float editor_top_inset(const App& app) noexcept {
  if (app.tabs.empty()) return 0;
  return TAB_STRIP_HEIGHT + find_bar_height(app);
}

float editor_view_height(const App& app) noexcept {
  return std::max(0.0f, app.editor_frame.rect.height - editor_top_inset(app));
}

// The pane scrolls by whole lines: the offset is the first line shown.
float editor_scroll_points(const App& app) noexcept {
  return static_cast<float>(app.editor_first_line) * code_line_height(app);
}

void set_editor_scroll_points(App& app, float points) {
  if (!(points > 0)) {
    app.editor_first_line = 0;
    return;
  }
  app.editor_first_line = static_cast<std::uint64_t>(std::floor(points / code_line_height(app)));
}

std::uint64_t caret_display_row(App& app) {
  editor::EditorView& view = app.editor;
  if (!view.buffer) return 0;
  editor::ensure_line_layout(view.layout, view.buffer->lines(), view.collapsed_spans);
  return editor::display_row_of(view.layout, view.buffer->clamp(view.buffer->primary().caret()));
}

void centre_caret(App& app) {
  const float row_top = static_cast<float>(caret_display_row(app)) * code_line_height(app);
  const float half_view = (app.editor_frame.rect.height - editor_top_inset(app)) / 2;
  set_editor_scroll_points(app, std::max(0.0f, row_top - half_view));
}

}  // namespace bh::app
