// The window chrome's hit tests and the drags they start.

#include "app/chrome_hit.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/editor_pointer.h"
#include "app/panel_layout.h"
#include "app/frame_panels.h"
#include "app/right_views.h"
#include "ui/right_panel.h"
#include "ui/welcome.h"

namespace bh::app {
namespace {

// The tooltip's states, as the tick advances them.
constexpr std::uint8_t TOOLTIP_IDLE = 0;
constexpr std::uint8_t TOOLTIP_WAITING = 1;
constexpr std::uint8_t TOOLTIP_SHOWN = 2;
constexpr std::uint8_t TOOLTIP_HIDING = 3;

// Either side panel's slide timer counts, so a slide of one panel also switches off the splitter
// of the other.
bool sliding(const App& app) noexcept {
  return app.chrome.sidebar_slide_timer.has_value() || app.chrome.story_panel_slide_timer.has_value();
}

}  // namespace

// Zero can stand for no item because the codes start at 256: the item with id 3, for example,
// gives 259, which is STRIP_SEARCH. The strip's item index serves as the index into
// LEFT_ACTIVITY_ITEMS, so the layout and that table must keep the same order.
std::uint16_t left_strip_hit(const ui::ActivityBarLayout& strip, float x, float y) noexcept {
  const std::optional<std::size_t> item = ui::activity_item_at(strip, x, y);
  return item ? static_cast<std::uint16_t>(STRIP_FILES + ui::LEFT_ACTIVITY_ITEMS[*item].id) : std::uint16_t{0};
}

std::optional<project::RightPanelView> right_strip_hit(const ui::ActivityBarLayout& strip, float x, float y) noexcept {
  const std::optional<std::size_t> item = ui::activity_item_at(strip, x, y);
  if (!item) return std::nullopt;
  return ui::RIGHT_ACTIVITY_ITEMS[*item].view;
}

// The one index picks both the title and the icon's rectangle, so the strip's icons must stand in
// the table's order. The text is a view of the table's title, not a copy.
std::optional<TooltipTarget> left_strip_tooltip(const ui::ActivityBarLayout& strip, float x, float y) noexcept {
  const std::optional<std::size_t> item = ui::activity_item_at(strip, x, y);
  if (!item) return std::nullopt;
  const geometry::Rect& icon = strip.icons[*item];
  return TooltipTarget{ui::LEFT_ACTIVITY_ITEMS[*item].title, icon.x, icon.y, icon.width, icon.height};
}

std::optional<TooltipTarget> right_strip_tooltip(const ui::ActivityBarLayout& strip, float x, float y) noexcept {
  const std::optional<std::size_t> item = ui::activity_item_at(strip, x, y);
  if (!item) return std::nullopt;
  const geometry::Rect& icon = strip.icons[*item];
  return TooltipTarget{ui::RIGHT_ACTIVITY_ITEMS[*item].title, icon.x, icon.y, icon.width, icon.height};
}

// A small state machine driven by the pointer: idle goes to waiting and hiding goes to shown,
// while a waiting or shown tooltip keeps its state and takes the new target. A state outside the
// four leaves the tooltip as it is.
void set_tooltip_target(ui::Tooltip& tooltip, TooltipRequest& request, editor::AnimationTimers* timers,
                        const TooltipTarget& target, ui::TooltipPlacement side, std::int64_t now_ms) {
  // Withdraws a dismissal that clear_tooltip_target asked for earlier, so moving straight from one
  // item to the next does not take the tooltip down.
  request.dismiss = false;
  const auto store = [&] {
    tooltip.text.assign(target.text);
    tooltip.anchor_x = target.x;
    tooltip.anchor_y = target.y;
    tooltip.anchor_width = target.width;
    tooltip.anchor_height = target.height;
    tooltip.placement = side;
  };
  switch (tooltip.state) {
    case TOOLTIP_IDLE:
      store();
      request.request_ms = now_ms;
      tooltip.state = TOOLTIP_WAITING;
      return;
    case TOOLTIP_WAITING:
      // Repeated calls for the same item must not restart the wait, or a pointer that keeps moving
      // over it would put the tooltip off each time.
      if (tooltip.text == target.text) return;
      store();
      request.request_ms = now_ms;
      return;
    case TOOLTIP_SHOWN: store(); return;
    case TOOLTIP_HIDING:
      store();
      // The running fade is turned round instead of started anew. Without a timer list or a fade
      // timer only the state changes.
      if (timers != nullptr && tooltip.fade_timer) editor::timer_reverse(*timers, *tooltip.fade_timer);
      tooltip.state = TOOLTIP_SHOWN;
      return;
    default: return;
  }
}

// Only leaves a request; the tooltip's state and text stay untouched here, and a later
// set_tooltip_target takes the request back.
void clear_tooltip_target(TooltipRequest& request) noexcept { request.dismiss = true; }

std::optional<std::size_t> tab_close_hit(const project::TabList& tabs, float x, float y, float left, float top,
                                         const geometry::MeasureText& measure) {
  const std::optional<std::size_t> tab = project::tab_at_point(tabs, x, y, left, top, measure);
  if (!tab) return std::nullopt;
  // tab_at_point gives only an index, so the tab's left edge is added up again from the widths and
  // gaps of the tabs before it. The measure must be the same one, or the circle would be looked
  // for beside where the tab was found.
  float tab_left = left;
  for (std::size_t i = 0; i < *tab; ++i) tab_left += project::tab_width(tabs[i].title, measure) + project::TAB_GAP;
  const float dx = x - (tab_left + project::tab_width(tabs[*tab].title, measure) - project::TAB_CLOSE_INSET);
  const float dy = y - (top + project::TAB_STRIP_HEIGHT / 2);
  // Compares squared distances, which needs no square root; a point exactly on the circle's edge
  // still counts as a hit.
  if (dx * dx + dy * dy > project::TAB_CLOSE_RADIUS * project::TAB_CLOSE_RADIUS) return std::nullopt;
  return tab;
}

void tab_drag_move(ui::TabStripState& state, const project::TabList& tabs, float x, float left,
                   const geometry::MeasureText& measure) {
  // The press must still name an existing tab; this also ends the call for an empty list, so the
  // size() - 1 below cannot wrap.
  if (!tabs.press.set || tabs.press.index >= tabs.size()) return;
  if (!state.dragged) {
    // A press at 100 starts no drag at 105 but does at 105.5. The threshold is tested only until
    // the drag starts, so coming back near the press does not cancel it.
    if (std::abs(x - tabs.press.x) <= TAB_DRAG_THRESHOLD) return;
    state.dragged = tabs.press.index;
  }
  float tab_left = left;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const float width = project::tab_width(tabs[i].title, measure);
    if (tab_left + width / 2 > x) {
      state.drop_position = i;
      return;
    }
    tab_left += width + project::TAB_GAP;
  }
  state.drop_position = tabs.size() - 1;
}

std::optional<std::size_t> tab_drag_end(ui::TabStripState& state, project::TabList& tabs) {
  // Both positions are copied out first, because the state is reset on every path, including a
  // press that never became a drag and a drop on the tab's own place.
  const std::optional<std::size_t> from = state.dragged;
  const std::optional<std::size_t> to = state.drop_position;
  state.dragged.reset();
  state.drop_position.reset();
  tabs.press = {};
  // The list may have become shorter since the positions were recorded, so both are checked
  // against its present size before the move.
  if (!from || !to || *from == *to || *from >= tabs.size() || *to >= tabs.size()) return std::nullopt;
  tabs.move(*from, *to);
  return to;
}

std::optional<Splitter> splitter_hit(const App& app, float x) {
  if (sliding(app)) return std::nullopt;
  // Truncation makes the grab range lopsided: with the sidebar's edge at 250, x = 255.9 becomes
  // 255 and hits, while 244.9 becomes 244 and misses. The sidebar is tested first and wins where
  // both splitters are in reach.
  const float px = std::trunc(x);
  const geometry::Rect& side = app.chrome.sidebar_frame.rect;
  if (app.chrome.sidebar_open && side.width > 0 && std::abs(px - (side.x + side.width)) <= SPLITTER_GRAB) {
    return Splitter::sidebar;
  }
  const geometry::Rect& right = app.chrome.right_panel_frame.rect;
  if (app.chrome.story_panel_open && right.width > 0 && std::abs(px - right.x) <= SPLITTER_GRAB) return Splitter::right_panel;
  return std::nullopt;
}

void splitter_drag_move(App& app) {
  if (!app.input.pointer.splitter) return;
  // The limits are applied before the width is cut to whole points; as both limits are whole
  // numbers, the result stays within them.
  const auto limit = [](float width) { return std::max(std::min(width, SIDE_PANEL_MAX_WIDTH), SIDE_PANEL_MIN_WIDTH); };
  const float x = app.input.pointer.x;
  if (*app.input.pointer.splitter == Splitter::right_panel) {
    const geometry::Rect& right = app.chrome.right_panel_frame.rect;
    // This panel's width is measured from its right edge back to the pointer: with that edge at
    // 1400 and x at 900.5, 499.5 becomes 499. The sidebar's is measured from its left edge
    // forward.
    app.chrome.story_panel_width = std::trunc(limit(right.x + right.width - x));
  } else {
    app.chrome.sidebar_width = static_cast<std::int32_t>(limit(x - app.chrome.sidebar_frame.rect.x));
  }
  // The rectangles are placed again at once from the new width, since the next move and the hit
  // tests read them.
  place_panel_frames(app.chrome, app.project, app.timers, app.chrome.window_width, app.chrome.window_height);
}

// With a track of 100 at top 0 and content of 400, the thumb is 25 long and the scroll runs to
// 300; a scroll of 150 puts its start at 37.5. The floor of 1 on the scroll range prevents a
// division by zero when content and track are equally long.
ScrollThumb scrollbar_thumb(const ScrollTrack& track, float scroll) noexcept {
  if (track.content <= 0) return {track.top, track.length};
  const float length = std::max(20.0f, track.length / track.content * track.length);
  const float max = std::max(track.content - track.length, 1.0f);
  return {track.top + scroll / max * (track.length - length), length};
}

std::optional<ScrollbarPress> scrollbar_press(const ScrollTrack& track, float scroll, float y) noexcept {
  if (track.content <= track.length) return std::nullopt;
  const ScrollThumb thumb = scrollbar_thumb(track, scroll);
  if (y >= thumb.start && y < thumb.start + thumb.length) return ScrollbarPress{y - thumb.start, std::nullopt};
  // A press beside the thumb grabs its middle. In a track of 100 with content of 400, a press at
  // 80 gives grab 12.5 and scroll 270, which puts the thumb at 67.5 to 92.5. If the minimum length
  // leaves the thumb no room to move, the scroll stays unset.
  ScrollbarPress press{thumb.length / 2, std::nullopt};
  if (track.length > thumb.length) press.scroll = scrollbar_drag_scroll(track, press.grab, y);
  return press;
}

float scrollbar_drag_scroll(const ScrollTrack& track, float grab, float y) noexcept {
  // Only the thumb's length is used, and that does not depend on the scroll, so 0 will do. This is
  // the inverse of the position scrollbar_thumb computes.
  const ScrollThumb thumb = scrollbar_thumb(track, 0);
  if (track.length <= thumb.length) return 0;
  const float fraction = std::clamp((y - grab - track.top) / (track.length - thumb.length), 0.0f, 1.0f);
  return fraction * std::max(track.content - track.length, 1.0f);
}

// The order of the tests decides: an open context menu beats everything, and a held splitter comes
// before the hovered panel, so the resize shape stays while the drag carries the pointer
// elsewhere.
PointerCursor mouse_cursor_shape(const App& app) {
  const float x = app.input.pointer.x, y = app.input.pointer.y;
  if (app.overlays.context_menu.open) return PointerCursor::arrow;
  if (app.input.pointer.splitter || splitter_hit(app, x)) return PointerCursor::resize_horizontal;
  if (app.input.pointer.hovered && *app.input.pointer.hovered != FocusedPanel::editor) return PointerCursor::arrow;
  if (app.docs.tabs.active_tab() == nullptr) {
    const bool welcome = app.project.project_root.empty() && app.workbench.welcome_button != ui::WelcomeTarget::none;
    return welcome || app.project.recent_projects.hover ? PointerCursor::hand : PointerCursor::arrow;
  }
  const geometry::Rect& area = app.chrome.editor_frame.rect;
  // The minimap and the 8-point scrollbar strip lie inside the editor's rectangle, so they are
  // ruled out before the text tests could answer with the I-beam.
  if (app.editor_pane.editor.minimap && x >= area.x + area.width - ui::MINIMAP_WIDTH) return PointerCursor::arrow;
  if (editor_content_height(app) > area.height - app.chrome.editor_frame.top_inset && x >= area.x + area.width - 8) {
    return PointerCursor::arrow;
  }
  if (y < static_cast<float>(editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor).y)) return PointerCursor::arrow;
  // Tested before the regions, so a sticky header gives the hand rather than the shape of the
  // region at that point.
  if (sticky_row_hit(app, y)) return PointerCursor::hand;
  switch (editor_region_at(app, x, y)) {
    case EditorRegion::gutter: return gutter_marker_hit(app, x, y) ? PointerCursor::hand : PointerCursor::arrow;
    case EditorRegion::text: return fold_marker_hit(app, x, y) ? PointerCursor::hand : PointerCursor::text;
    default: return PointerCursor::arrow;
  }
}

void update_mouse_cursor(App& app) { set_pointer_cursor(app, mouse_cursor_shape(app)); }

void set_pointer_cursor(App& app, PointerCursor shape) {
  // Before the first call cursor_set is empty and equals no shape, so the first shape is always
  // passed on to the platform.
  if (app.input.cursor_set == shape) return;
  app.input.cursor_set = shape;
  // The enum's value is the index, so the cursors must be stored in the order of PointerCursor.
  platform::set_cursor(app.input.cursors[static_cast<std::size_t>(shape)]);
}

// The welcome screen's start button, recent card or card's remove button under a point.
ui::WelcomeHover welcome_hit(App& app, float x, float y) {
  if (!app.renderer) return {};
  const ui::WelcomeLayout layout = ui::welcome_layout(measuring_context(app.chrome, *app.renderer, app.timers), app.project.recent_projects.rows,
                                                      panel_inner_rect(app.chrome.editor_frame), app.chrome.editor_frame.scroll);
  for (std::size_t i = 0; i < 3; ++i) {
    const float top = layout.button_y[i];
    if (x >= layout.x - 14 && x < layout.x + layout.content_width + 14 && y >= top && y < top + 32) {
      // Relies on WelcomeTarget giving the values 1 to 3 to the three buttons in the layout's
      // order. Their hit area reaches 14 points beyond the content on both sides.
      return {static_cast<ui::WelcomeTarget>(i + 1), 0};
    }
  }
  // Only cards the layout marks as visible are tested, and never past the rows; a card's index is
  // also its row's index, which the result carries.
  for (std::size_t i = layout.first_visible; i < layout.end_visible && i < app.project.recent_projects.rows.size(); ++i) {
    const ui::WelcomeCard& card = layout.cards[i];
    if (x < layout.x || x >= layout.x + layout.content_width || y < card.y || y >= card.y + card.height) continue;
    const float rx = layout.remove_x(), ry = layout.remove_y(i);
    // The remove button is a 20-point square tested only once the point is inside its card, so it
    // takes precedence over the card itself.
    const bool remove = x >= rx && x < rx + 20 && y >= ry && y < ry + 20;
    return {remove ? ui::WelcomeTarget::card_remove : ui::WelcomeTarget::card, i};
  }
  return {};
}

// The height of what the right-hand panel's view shows, as its drawing reports it; 0 for
// a view whose record the App does not hold.
float right_panel_content_height(App& app) {
  if (!app.renderer) return 0;
  return right_view(app.chrome.right_panel_view).content_height(measuring_context(app.chrome, *app.renderer, app.timers), app, right_panel_records(app));
}

// The right-hand panel's content rectangle, as its views are drawn in it.
geometry::Rect right_panel_rect(const App& app) noexcept {
  return panel_inner_rect(app.chrome.right_panel_frame);
}

}  // namespace bh::app
