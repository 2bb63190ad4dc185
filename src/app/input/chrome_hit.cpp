// The window chrome's hit tests, the drags they start, the tooltip request and the
// pointer's shape.

#include "app/input/chrome_hit.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/input/editor_pointer.h"
#include "app/frame/panel_layout.h"
#include "ui/welcome.h"

namespace bh::app {
namespace {

// The tooltip's states, as the tick advances them.
constexpr std::uint8_t TOOLTIP_IDLE = 0;
constexpr std::uint8_t TOOLTIP_WAITING = 1;
constexpr std::uint8_t TOOLTIP_SHOWN = 2;
constexpr std::uint8_t TOOLTIP_HIDING = 3;

bool sliding(const PanelChrome& chrome) noexcept {
  return chrome.sidebar_slide_timer.has_value() || chrome.story_panel_slide_timer.has_value();
}

}  // namespace

// Points the tooltip at a new target, with an effect that depends on its state. An idle one starts
// its wait, a waiting one starts over only for a different text, a shown one moves at once, and
// one fading out is brought back.
void set_tooltip_target(ui::Tooltip& tooltip, TooltipRequest& request, editor::AnimationTimers* timers,
                        const TooltipTarget& target, ui::TooltipPlacement side, std::int64_t now_ms) {
  // Withdraws a dismissal that clear_tooltip_target asked for and that has not been acted on.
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
      // The same text leaves the request time alone; otherwise repeated calls over one item would
      // keep restarting the wait.
      if (tooltip.text == target.text) return;
      store();
      request.request_ms = now_ms;
      return;
    case TOOLTIP_SHOWN: store(); return;
    case TOOLTIP_HIDING:
      store();
      // The running fade is reversed instead of started anew. Without timers or a fade timer only
      // the state changes.
      if (timers != nullptr && tooltip.fade_timer) editor::timer_reverse(*timers, *tooltip.fade_timer);
      tooltip.state = TOOLTIP_SHOWN;
      return;
    default: return;
  }
}

// Only leaves a request; the tooltip's state is untouched, and a later set_tooltip_target can
// still cancel it.
void clear_tooltip_target(TooltipRequest& request) noexcept { request.dismiss = true; }

// Only x is compared, so an edge can be grabbed at any height. While either panel slides its edge
// is moving and nothing is hit. Where both edges are in reach the sidebar wins.
std::optional<Splitter> splitter_hit(const PanelChrome& chrome, float x) {
  if (sliding(chrome)) return std::nullopt;
  const float px = std::trunc(x);
  const geometry::Rect& side = chrome.sidebar_frame.rect;
  if (chrome.sidebar_open && side.width > 0 && std::abs(px - (side.x + side.width)) <= SPLITTER_GRAB) {
    return Splitter::sidebar;
  }
  const geometry::Rect& right = chrome.right_panel_frame.rect;
  if (chrome.story_panel_open && right.width > 0 && std::abs(px - right.x) <= SPLITTER_GRAB) {
    return Splitter::right_panel;
  }
  return std::nullopt;
}

void splitter_drag_move(PanelChrome& chrome, ProjectState& project, editor::AnimationTimers* timers,
                        const PointerState& pointer) {
  if (!pointer.splitter) return;
  const auto limit = [](float width) { return std::max(std::min(width, SIDE_PANEL_MAX_WIDTH), SIDE_PANEL_MIN_WIDTH); };
  const float x = pointer.x;
  if (*pointer.splitter == Splitter::right_panel) {
    const geometry::Rect& right = chrome.right_panel_frame.rect;
    // The right panel's outer edge stays fixed and its width grows as the pointer goes left: with
    // that edge at 1200 and the pointer at 900 the width is 300, if the limits allow it.
    chrome.story_panel_width = std::trunc(limit(right.x + right.width - x));
  } else {
    chrome.sidebar_width = static_cast<std::int32_t>(limit(x - chrome.sidebar_frame.rect.x));
  }
  place_panel_frames(chrome, project, timers, chrome.window_width, chrome.window_height);
}

// The thumb takes the share of the track that the track takes of the content, but at least 20. A
// track of 400 over content of 1600 gives a thumb of 100; at scroll 600 of 1200 it starts 150
// below the top. The floor of 1 on the range avoids dividing by zero when the content just fits.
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
  // A press beside the thumb centres it on the pointer. In a 400 track from 0 with a 100 thumb
  // over 1600 of content, y = 200 gives a grab of 50, a fraction of 150 / 300 and a scroll of 600.
  ScrollbarPress press{thumb.length / 2, std::nullopt};
  if (track.length > thumb.length) press.scroll = scrollbar_drag_scroll(track, press.grab, y);
  return press;
}

// The inverse of scrollbar_thumb. Only the thumb's length is needed, which does not depend on the
// scroll, so 0 is passed. Dragging past either end is clamped to that end.
float scrollbar_drag_scroll(const ScrollTrack& track, float grab, float y) noexcept {
  const ScrollThumb thumb = scrollbar_thumb(track, 0);
  if (track.length <= thumb.length) return 0;
  const float fraction = std::clamp((y - grab - track.top) / (track.length - thumb.length), 0.0f, 1.0f);
  return fraction * std::max(track.content - track.length, 1.0f);
}

// The first match decides, so the order matters: whatever lies over the editor is ruled out before
// the text regions are asked.
PointerCursor mouse_cursor_shape(const App& app) {
  const float x = app.input.pointer.x, y = app.input.pointer.y;
  if (app.overlays.context_menu.open) return PointerCursor::arrow;
  // A drag in progress keeps the resize shape even when the pointer has run past the panel's
  // limits and off the edge.
  if (app.input.pointer.splitter || splitter_hit(app.chrome, x)) {
    return PointerCursor::resize_horizontal;
  }
  if (app.input.pointer.hovered && *app.input.pointer.hovered != FocusedPanel::editor) return PointerCursor::arrow;
  if (app.docs.tabs.active_tab() == nullptr) {
    const bool welcome = app.project.project_root.empty() && app.workbench.welcome_button != ui::WelcomeTarget::none;
    return welcome || app.project.recent_projects.hover ? PointerCursor::hand : PointerCursor::arrow;
  }
  const geometry::Rect& area = app.chrome.editor_frame.rect;
  const ui::PaneGeometry& pane = app.workbench.layouts.editor_pane;
  if (pane.minimap_strip.holds(x, y)) return PointerCursor::arrow;
  const float content = editor_content_height(app.docs, app.editor_pane);
  // The rightmost 8 units count as the scrollbar only when the content is taller than the space
  // below the top inset.
  if (content > area.height - app.chrome.editor_frame.top_inset && x >= area.x + area.width - 8) {
    return PointerCursor::arrow;
  }
  if (y < pane.rect.y) return PointerCursor::arrow;
  const EditorHit hit = editor_hit(app.renderer.get(), app.docs, app.editor_pane, app.workbench);
  // Tested before the regions, so a sticky row gives a hand whichever region lies under it.
  if (sticky_row_hit(hit, y)) return PointerCursor::hand;
  switch (editor_region_at(pane, x, y)) {
    case EditorRegion::gutter: return gutter_marker_hit(hit, x, y) ? PointerCursor::hand : PointerCursor::arrow;
    case EditorRegion::text: return fold_marker_hit(hit, x, y) ? PointerCursor::hand : PointerCursor::text;
    default: return PointerCursor::arrow;
  }
}

void update_mouse_cursor(App& app) { set_pointer_cursor(app.input, mouse_cursor_shape(app)); }

void set_pointer_cursor(InputState& input, PointerCursor shape) {
  // The platform is called only on a change. Setting the cursor anywhere else without updating
  // cursor_set would make this test skip a needed call.
  if (input.cursor_set == shape) return;
  input.cursor_set = shape;
  platform::set_cursor(input.cursors[static_cast<std::size_t>(shape)]);
}

}  // namespace bh::app
