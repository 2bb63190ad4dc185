// The editor area's share of the pointer.

#include "app/input/editor_pane.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/app.h"
#include "app/input/editor_peek.h"
#include "app/input/editor_pointer.h"
#include "app/frame/panel_layout.h"
#include "app/input/panel_scroll.h"
#include "app/commands/story.h"
#include "app/input/tab_strip.h"
#include "app/input/welcome.h"
#include "render/atlas.h"
#include "render/renderer.h"
#include "ui/editor_pane.h"

namespace bh::app {
namespace {


// A press on the minimap's viewport holds it where it was taken; a press beside it moves
// the viewport's middle under the pointer, and either way the drag follows.
bool press_minimap(const ui::MinimapGeometry& map, PointerState& pointer, PanelFrame& editor_frame, float x, float y) {
  // False means the press missed the strip, and editor_pane_press then tries the scrollbar, the
  // status links and the text.
  if (!map.holds(x, y)) return false;
  const float thumb_top = map.viewport_y, thumb = map.viewport_height;
  // The range is half open and the grab is measured from the viewport's top. With a viewport at 40
  // and 20 high, a press at 50 stores a grab of 10, while one at 60 counts as beside it.
  if (y >= thumb_top && y < thumb_top + thumb) {
    pointer.minimap = MinimapDrag{y - thumb_top};
    return true;
  }
  // The drag is armed before the scroll is worked out, so the strip still holds the pointer when
  // minimap_scroll_at gives no scroll and the frame stays where it is.
  pointer.minimap = MinimapDrag{thumb / 2};
  if (const std::optional<float> scroll = ui::minimap_scroll_at(map, y, thumb / 2)) editor_frame.scroll = *scroll;
  return true;
}

}  // namespace

bool editor_shows_tab(const OpenDocuments& docs, const EditorPane& pane) noexcept {
  // Both parts are needed, since an active tab alone does not prove that the editor has a buffer.
  // A buffer without lines still passes here.
  return docs.tabs.active_tab() != nullptr && pane.editor.buffer != nullptr;
}

void drag_minimap(const ui::MinimapGeometry& map, const PointerState& pointer, PanelFrame& editor_frame) noexcept {
  if (!pointer.minimap) return;
  // Uses the grab stored by press_minimap, so the viewport keeps the same point under the pointer
  // and does not jump on the first motion.
  if (const std::optional<float> scroll = ui::minimap_scroll_at(map, pointer.y, pointer.minimap->grab)) {
    editor_frame.scroll = *scroll;
  }
}

// The tests run from the outermost strip inwards, and the first one that takes the press ends it.
// Reordering them changes which control wins where areas overlap.
void editor_pane_press(App& app, float x, float y, const config::KeyModifiers& mods) {
  const geometry::Rect inner = panel_inner_rect(app.chrome.editor_frame);
  if (y < inner.y + ui::TAB_STRIP_HEIGHT) {
    tab_strip_press(app, x, y);
    return;
  }
  const EditorPointer at{app.renderer.get(), app.docs, app.editor_pane, app.workbench, app.chrome.editor_frame};
  editor::FindState& find = app.editor_pane.editor.find;
  if (find.open && editor_shows_tab(app.docs, app.editor_pane)) {
    // Both find fields are drawn in the same font.
    const std::optional<std::uint16_t> code = find_bar_hit(
        find, x, y, app.workbench.layouts.find_bar, field_measure(app.renderer.get(), find.needle), mods.shift());
    // A press that hits no find control falls through to the minimap, the scrollbar and the text
    // below.
    if (code) {
      run_find_bar_code(at, *code);
      return;
    }
  }
  if (!editor_shows_tab(app.docs, app.editor_pane)) {
    // With a project open but no tab there is no welcome screen to press, so the press ends here.
    if (app.project.is_open()) return;
    if (press_scrollbar(app, FocusedPanel::editor, x, y)) return;
    welcome_press(app, x, y);
    return;
  }
  const ui::MinimapGeometry& minimap = app.workbench.layouts.editor_pane.minimap_strip;
  if (press_minimap(minimap, app.input.pointer, app.chrome.editor_frame, x, y)) return;
  if (press_scrollbar(app, FocusedPanel::editor, x, y)) return;
  if (y < app.workbench.layouts.editor_pane.rect.y) return;
  // Links come before editor_pointer_press, so pressing one neither moves the caret nor hands the
  // keys to the text.
  if (status_link_click(app.editor_pane.editor, app.workbench, x, y)) return;
  editor_pointer_press(at, app.input, app.project, x, y, mods);
  // A press on a bough's run marker in the gutter plays the story from there, or with Alt
  // makes it the test target and runs it.
  if (const std::optional<editor::EditorView::RunRequest> run =
          std::exchange(app.editor_pane.editor.run_request, std::nullopt)) {
    if (run->test) {
      test_from_line(app, run->line);
    } else {
      play_from_line(app, run->line);
    }
  }
}

void editor_pane_marks_hover(const EditorPointer& at, std::optional<FocusedPanel> hovered, float x, float y) {
  ui::EditorPaneState& pane = at.workbench.editor_pane;
  // Both marks are cleared before any early return, so none is left over from an earlier pointer
  // position.
  pane.hovered_sticky_row.reset();
  pane.hovered_gutter_line.reset();
  if (!editor_shows_tab(at.docs, at.pane)) return;
  const ui::PaneGeometry& g = at.workbench.layouts.editor_pane;
  if (hovered != FocusedPanel::editor || y < g.rect.y) return;
  const EditorHit hit = editor_hit(at);
  // sticky_row_hit serves only as a test here; the drawn row is counted from y. With y0 at 10 and
  // rows 20 high, y = 35 gives row 1. The hit has already refused a zero row height.
  if (sticky_row_hit(hit, y)) pane.hovered_sticky_row = static_cast<std::size_t>((y - g.y0) / g.lh);
  if (editor_region_at(g, x, y) != EditorRegion::gutter) return;
  if (const auto position = editor_point_position(hit, x, y)) pane.hovered_gutter_line = position->line;
}

void editor_pane_hover(const EditorPointer& at, const EditorPaneHover& follow, float x, float y) {
  ui::EditorPaneState& pane = at.workbench.editor_pane;
  editor_pane_marks_hover(at, follow.hovered, x, y);
  pane.hover_position.reset();
  if (!editor_shows_tab(at.docs, at.pane)) return;
  const ui::PaneGeometry& g = at.workbench.layouts.editor_pane;
  if (follow.hovered == FocusedPanel::editor && y >= g.rect.y && editor_region_at(g, x, y) == EditorRegion::text) {
    // Must be stored before editor_hover_update below, which reads the position from the pane's
    // state and not from an argument.
    pane.hover_position = editor_point_position(editor_hit(at), x, y);
  }
  editor_diagnostic_hover(at, follow.services, follow.timers, follow.now_ms, pane.hover_position);
  editor_hover_update(editor_hit(at), follow.services, follow.io, follow.timers);
  // Runs without a region check, so a selection being dragged goes on while the pointer is over
  // the gutter or outside the pane.
  editor_pointer_drag(at, x, y);
}

void find_bar_pointer_motion(editor::FindState& find, const ui::FindBarLayout& bar, render::Renderer* renderer, float x,
                             float y) {
  if (!find.open) return;
  find.hovered_button = find_bar_hover(find, x, y, bar);
  // The caret is placed in the focused field, so the measure must be made for that field's text.
  const bool replace = find.focused_field == editor::FindField::replacement;
  find_field_place_caret(find, x, bar, field_measure(renderer, replace ? find.replacement : find.needle));
}

}  // namespace bh::app
