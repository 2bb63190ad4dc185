/*
 * Computes the editor pane's scroll offset and the heights it depends on. Both centring functions
 * take the caret's display row from one helper, which also brings the line layout up to date, then
 * multiply it by the code line height and store the result in the frame's scroll. They differ in
 * their limits: one stops at the document's end, the other only at zero.
 */
#include "app/frame/editor_viewport.h"

#include <algorithm>

#include "app/app.h"
#include "app/frame/panel_layout.h"
#include "editor/line_layout.h"
#include "render/atlas.h"
#include "ui/editor_pane.h"
#include "ui/text_layout.h"

namespace bh::app {
namespace {

const render::GlyphAtlas* code_atlas(const render::Renderer* renderer) noexcept {
  return renderer ? renderer->atlases[render::SLOT_CODE].get() : nullptr;
}

}  // namespace

// Without tabs neither the strip nor the find bar takes up space, even if the find state is open.
float editor_top_inset(const project::TabList& tabs, const editor::EditorView& view) noexcept {
  if (tabs.empty()) return 0;
  const editor::FindState& find = view.find;
  return ui::TAB_STRIP_HEIGHT + ui::find_bar_height(find.open, find.replace_row);
}

float editor_view_height(const PanelFrame& editor_frame, const project::TabList& tabs, const editor::EditorView& view) noexcept {
  return std::max(0.0f, editor_frame.rect.height - editor_top_inset(tabs, view));
}

float editor_scroll_points(const PanelFrame& editor_frame) noexcept { return editor_frame.scroll; }

// Negative values become 0, and so does NaN, since it fails the comparison.
void set_editor_scroll_points(PanelFrame& editor_frame, float points) { editor_frame.scroll = points > 0 ? points : 0; }

std::uint64_t caret_display_row(editor::EditorView& view, ui::EditorPaneState& pane_state,
                                const PanelFrame& editor_frame, const render::Renderer* renderer) {
  if (!view.buffer) return 0;
  const editor::TextPosition caret = view.buffer->clamp(view.buffer->primary().caret());
  // The rows as the pane lays them out (its wrap width); without a code font, whole lines.
  if (const render::GlyphAtlas* code = code_atlas(renderer); code != nullptr && view.layout.was_built()) {
    ui::prepare_editor_layout(*code, view, pane_state, editor_text_rect(editor_frame, view));
  } else {
    editor::ensure_line_layout(view.layout, *view.buffer, view.collapsed_spans);
  }
  return ui::visual_row_of(view.layout, caret.line, caret.column);
}

void centre_caret(EditorPane& pane, ui::EditorPaneState& pane_state, PanelFrame& editor_frame,
                  const render::Renderer* renderer) {
  editor::EditorView& view = pane.editor;
  const editor::TextBuffer* buffer = view.buffer;
  if (!buffer || buffer->line_count() == 0) return;
  const geometry::Rect rect = editor_text_rect(editor_frame, view);
  // Must run before row_count() is read below, because this call refreshes the layout that the
  // count comes from.
  const std::uint64_t row = caret_display_row(view, pane_state, editor_frame, renderer);
  const float lh = code_line_height(pane);
  const auto rows = std::max<std::uint64_t>(view.layout.row_count(), 1);
  const float height = rect.height;
  const float centred = static_cast<float>(row) * lh - (height - lh) / 2;
  editor_frame.scroll = std::clamp(centred, 0.0f, std::max(static_cast<float>(rows) * lh - height, 0.0f));
}

void centre_requested_caret(EditorPane& pane, ui::EditorPaneState& pane_state, PanelFrame& editor_frame,
                            const project::TabList& tabs, const render::Renderer* renderer) {
  if (!pane.editor.buffer || pane.editor.buffer->line_count() == 0) return;
  const float row_top =
      static_cast<float>(caret_display_row(pane.editor, pane_state, editor_frame, renderer)) * code_line_height(pane);
  // Puts the row's top, not its middle, at half the view's height: row 30 with 20-point lines in a
  // 400-point view gives 600 - 200 = 400. Only the lower limit is applied here, so a caret near
  // the last row may scroll past the document's end.
  editor_frame.scroll = std::max(0.0f, row_top - editor_view_height(editor_frame, tabs, pane.editor) / 2);
}

}  // namespace bh::app
