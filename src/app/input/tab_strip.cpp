// The tab strip's share of the pointer.

#include "app/input/tab_strip.h"

#include <cmath>

#include "app/app.h"
#include "app/workspace/documents.h"

namespace bh::app {

// Turns presses, motion and releases on the tab strip into activating, closing and reordering
// tabs. A drag lives in two records: the press in the tab list, and the dragged tab with its drop
// position in the strip's state. Motion starts and updates it, and the release clears both before
// moving the tab.
std::optional<std::size_t> tab_close_hit(const ui::TabStripLayout& strip, float x, float y) noexcept {
  const std::optional<std::size_t> tab = ui::tab_at_point(strip, x, y);
  if (!tab || !ui::tab_close_holds(strip, *tab, x, y)) return std::nullopt;
  return tab;
}

void tab_drag_move(ui::TabStripState& state, const project::TabList& tabs, const ui::TabStripLayout& strip, float x) {
  // The index is checked again on each motion, as the list may have become shorter since the
  // press.
  if (!tabs.press.set || tabs.press.index >= tabs.size()) return;
  if (!state.dragged) {
    // Exactly the threshold is still a click. Once the drag has begun this test is skipped, so
    // moving back doesn't undo it.
    if (std::abs(x - tabs.press.x) <= TAB_DRAG_THRESHOLD) return;
    state.dragged = tabs.press.index;
  }
  state.drop_position = ui::tab_drop_position(strip, x);
}

void cancel_tab_drag(ui::TabStripState& state, project::TabList& tabs) noexcept {
  state.dragged.reset();
  state.drop_position.reset();
  tabs.press = {};
}

std::optional<std::size_t> tab_drag_end(ui::TabStripState& state, project::TabList& tabs) {
  // Both positions are copied out first, because the cancel below clears them whether or not a
  // move follows.
  const std::optional<std::size_t> from = state.dragged;
  const std::optional<std::size_t> to = state.drop_position;
  cancel_tab_drag(state, tabs);
  // With four tabs, a drag from 1 to 3 moves the tab, while a drop at 1 or at 4 changes nothing.
  if (!from || !to || *from == *to || *from >= tabs.size() || *to >= tabs.size()) return std::nullopt;
  tabs.move(*from, *to);
  return to;
}

void tab_strip_press(App& app, float x, float y) {
  const ui::TabHit hit = ui::tab_bar_hit(app.workbench.layouts.tab_strip, app.docs.tabs, x, y);
  if (hit.kind == ui::TabHitKind::press) activate_tab(app, hit.index);
  if (hit.kind == ui::TabHitKind::close) request_close_tab(app, app.overlays, hit.index);
}

void tab_strip_hover(ui::WorkbenchState& workbench, const project::TabList& tabs, float x, float y) {
  const ui::TabStripLayout& strip = workbench.layouts.tab_strip;
  tab_drag_move(workbench.tab_strip, tabs, strip, x);
  workbench.tab_strip.hovered_close = tab_close_hit(strip, x, y);
}

void tab_strip_release(App& app) {
  if (const std::optional<std::size_t> dropped = tab_drag_end(app.workbench.tab_strip, app.docs.tabs)) {
    activate_tab(app, *dropped);
  }
}

}  // namespace bh::app
