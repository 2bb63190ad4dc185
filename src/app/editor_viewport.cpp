/*
 * Scrolls the editor so that the caret's row sits in the middle of the text area. It starts from
 * whole buffer lines, switches to laid-out rows when a code atlas and a built layout exist, and
 * clamps the result to the document.
 */
#include "app/editor_viewport.h"

#include <algorithm>

#include "app/app.h"
#include "app/panel_layout.h"
#include "render/atlas.h"
#include "ui/editor_pane.h"

namespace bh::app {

void centre_caret(App& app) {
  editor::EditorView& view = app.editor;
  const editor::TextBuffer* buffer = view.buffer;
  if (!buffer || buffer->line_count() == 0) return;
  const editor::TextPosition caret = buffer->clamp(buffer->primary().caret());
  const render::GlyphAtlas* code = app.renderer ? app.renderer->atlases[render::SLOT_CODE].get() : nullptr;
  const ui::PanelRect rect = editor_text_rect(app);
  float lh = code_line_height(app);
  std::uint64_t row = caret.line;
  std::uint64_t rows = buffer->line_count();
  if (code != nullptr && view.layout.was_built()) {
    ui::prepare_editor_layout(*code, view, app.workbench.editor_pane, rect);
    const ui::PaneGeometry geometry =
        ui::editor_pane_geometry(*code, view, app.workbench.editor_pane, rect, app.editor_frame.scroll);
    lh = geometry.lh;
    rows = std::max<std::uint64_t>(geometry.total_rows, 1);
    row = ui::visual_row_of(view.layout, caret.line, caret.column);
  }
  const float height = static_cast<float>(rect.height);
  // With row 50, lh 20 and height 400 this gives 1000 - 190 = 810, so the row fills 190 to 210 of
  // the view; with 100 rows the scroll stops at 1600.
  const float centred = static_cast<float>(row) * lh - (height - lh) / 2;
  app.editor_frame.scroll = std::clamp(centred, 0.0f, std::max(static_cast<float>(rows) * lh - height, 0.0f));
}

}  // namespace bh::app
