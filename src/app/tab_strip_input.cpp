// The tab strip's share of the pointer.

#include "app/tab_strip_input.h"

#include <cmath>

#include "app/app.h"
#include "app/documents.h"
#include "app/panel_layout.h"

namespace bh::app {

std::optional<std::size_t> tab_close_hit(const project::TabList& tabs, float x, float y, float left, float top,
                                         const geometry::MeasureText& measure) {
  const std::optional<std::size_t> tab = project::tab_at_point(tabs, x, y, left, top, measure);
  if (!tab) return std::nullopt;
  float tab_left = left;
  // Adds up the tabs before the hit one, gaps included. With widths 100 and 80 and a gap of 2, tab
  // 1 starts at left + 102.
  for (std::size_t i = 0; i < *tab; ++i) tab_left += project::tab_width(tabs[i].title, measure) + project::TAB_GAP;
  const float dx = x - (tab_left + project::tab_width(tabs[*tab].title, measure) - project::TAB_CLOSE_INSET);
  const float dy = y - (top + project::TAB_STRIP_HEIGHT / 2);
  // Compares squared distances, which spares a square root. A point exactly on the rim still
  // counts as a hit.
  if (dx * dx + dy * dy > project::TAB_CLOSE_RADIUS * project::TAB_CLOSE_RADIUS) return std::nullopt;
  return tab;
}

void tab_drag_move(ui::TabStripState& state, const project::TabList& tabs, float x, float left,
                   const geometry::MeasureText& measure) {
  if (!tabs.press.set || tabs.press.index >= tabs.size()) return;
  if (!state.dragged) {
    // The threshold is tested only until the drag begins, so bringing the pointer back to where it
    // was pressed does not end the drag.
    if (std::abs(x - tabs.press.x) <= TAB_DRAG_THRESHOLD) return;
    state.dragged = tabs.press.index;
  }
  float tab_left = left;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const float width = project::tab_width(tabs[i].title, measure);
    // The drop position is the first tab whose middle lies right of the pointer. With tabs 100
    // wide from left 0, x = 40 gives 0 and x = 60 gives 1.
    if (tab_left + width / 2 > x) {
      state.drop_position = i;
      return;
    }
    tab_left += width + project::TAB_GAP;
  }
  // Past the last middle the drop is at the end. The press check above proves the list is not
  // empty, so the subtraction cannot wrap.
  state.drop_position = tabs.size() - 1;
}

void cancel_tab_drag(ui::TabStripState& state, project::TabList& tabs) noexcept {
  state.dragged.reset();
  state.drop_position.reset();
  tabs.press = {};
}

// Both positions are copied before the cancel clears them. The result is the tab's new index, or
// none when nothing moved.
std::optional<std::size_t> tab_drag_end(ui::TabStripState& state, project::TabList& tabs) {
  const std::optional<std::size_t> from = state.dragged;
  const std::optional<std::size_t> to = state.drop_position;
  cancel_tab_drag(state, tabs);
  if (!from || !to || *from == *to || *from >= tabs.size() || *to >= tabs.size()) return std::nullopt;
  tabs.move(*from, *to);
  return to;
}

void tab_strip_press(App& app, float x, float y) {
  const geometry::Rect inner = panel_inner_rect(app.chrome.editor_frame);
  const project::TabHit hit =
      project::tab_bar_hit(app.docs.tabs, x, y, inner.x, inner.y, interface_measure(app.renderer.get()));
  if (hit.kind == project::TabHitKind::press) activate_tab(app, hit.index);
  if (hit.kind == project::TabHitKind::close) request_close_tab(app, hit.index);
}

void tab_strip_hover(App& app, float x, float y) {
  const geometry::Rect inner = panel_inner_rect(app.chrome.editor_frame);
  const auto strip_x = inner.x, strip_y = inner.y;
  // Runs on every hover, but without a press it returns at once and leaves the drag state alone.
  tab_drag_move(app.workbench.tab_strip, app.docs.tabs, x, strip_x, interface_measure(app.renderer.get()));
  app.workbench.tab_strip.hovered_close =
      tab_close_hit(app.docs.tabs, x, y, strip_x, strip_y, interface_measure(app.renderer.get()));
}

void tab_strip_release(App& app) {
  // A press has already activated its tab, so a release has work only after a completed move, when
  // the tab has a new index.
  if (const std::optional<std::size_t> dropped = tab_drag_end(app.workbench.tab_strip, app.docs.tabs)) {
    activate_tab(app, *dropped);
  }
}

}  // namespace bh::app
