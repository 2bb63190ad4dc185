// The panels' scrollbars and wheel.

#include "app/input/panel_scroll.h"

#include <algorithm>

#include "app/app.h"
#include "app/input/chrome_hit.h"
#include "app/input/editor_pane.h"
#include "app/input/editor_pointer.h"
#include "app/frame/panel_layout.h"
#include "app/frame/right_views.h"
#include "app/input/sidebar.h"
#include "ui/editor_pane.h"

namespace bh::app {
namespace {

// Turns wheel notches, scrollbar presses and thumb drags into new scroll offsets for the editor,
// sidebar and right panel. A press stores the panel and grab point in the pointer state, and later
// motion reads them back until the release clears them, so a drag must follow a successful press.
// Press and drag work from a track rebuilt from the current layout and content height, while the
// wheel adds a distance and clamps the result.
constexpr float SCROLLBAR_GRAB_WIDTH = 8;
constexpr float WHEEL_LINES = 3;


float welcome_height(const ui::WorkbenchState& workbench) { return workbench.layouts.welcome.content_height; }

// The strip is half-open: a panel spanning x 0 to 300 takes 292 up to but not including 300, so a
// neighbour starting at 300 keeps its own first point.
bool near_right_edge(const PanelFrame& frame, float x) noexcept {
  const float right = frame.rect.x + frame.rect.width;
  return x >= right - SCROLLBAR_GRAB_WIDTH && x < right;
}

// The inset both lowers the track's top and shortens it, so the track's bottom stays at the
// frame's bottom.
ScrollTrack track_of(const PanelFrame& frame, float content) noexcept {
  return {frame.rect.y + frame.top_inset, frame.rect.height - frame.top_inset, content};
}

PanelFrame& frame_of(PanelChrome& chrome, FocusedPanel area) noexcept {
  switch (area) {
    case FocusedPanel::sidebar: return chrome.sidebar_frame;
    case FocusedPanel::right_panel: return chrome.right_panel_frame;
    case FocusedPanel::editor: break;
  }
  return chrome.editor_frame;
}

// Returns a reference that callers write through. The side panels' offsets come from their own
// lookups, so only the editor's is read from its frame here.
float& scroll_of(PanelChrome& chrome, ProjectState& project, FocusedPanel area) noexcept {
  if (area == FocusedPanel::sidebar) return sidebar_scroll(chrome, project);
  if (area == FocusedPanel::right_panel) return shown_view_scroll(chrome);
  return frame_of(chrome, area).scroll;
}

float content_of(App& app, FocusedPanel area) {
  switch (area) {
    case FocusedPanel::sidebar:
      return sidebar_content_height(app.chrome, app.project, app.renderer.get(), app.timers, app.workbench.layouts);
    case FocusedPanel::editor:
      return editor_shows_tab(app.docs, app.editor_pane) ? editor_content_height(app.docs, app.editor_pane)
                                                          : welcome_height(app.workbench);
    case FocusedPanel::right_panel:
      return right_panel_content_height(app.chrome, app.workbench, app.runner, app.renderer.get(), app.timers);
  }
  return 0;
}

// The editor's rows leave the text rectangle's margins unshown (above the first row, the
// status line below the last), so it scrolls that far past its rows: the wheel then
// reaches the last row, as far as revealing the caret there goes.
float editor_scroll_allowance(const EditorPane& pane) noexcept {
  // Expressed in lines because scroll_clamp multiplies by the line height again; pass it the same
  // height, so that the extra distance comes out as the margins themselves.
  return ui::TEXT_RECT_MARGINS / code_line_height(pane);
}

}  // namespace

void scroll_clamp(float& offset, float delta, float content, float viewport, float lh, float allowance) noexcept {
  // With content 500 and viewport 400 the limit is 100, so offset 50 plus delta 80 stops at 100.
  // Content shorter than the view gives a limit of 0, which also pulls a stale offset back to the
  // start.
  offset = std::min(std::max(offset + delta, 0.0f), std::max(content - viewport + lh * allowance, 0.0f));
}

bool press_scrollbar(App& app, FocusedPanel area, float x, float y) {
  PanelFrame& frame = frame_of(app.chrome, area);
  if (!near_right_edge(frame, x)) return false;
  const ScrollTrack track = track_of(frame, content_of(app, area));
  const std::optional<ScrollbarPress> press = scrollbar_press(track, scroll_of(app.chrome, app.project, area), y);
  // Refusing the press lets the caller pass it on to the panel's content under the strip.
  if (!press) return false;
  app.input.pointer.scrollbar = ScrollbarDrag{area, press->grab};
  if (press->scroll) scroll_of(app.chrome, app.project, area) = *press->scroll;
  frame.thumb_hot = true;
  return true;
}

void drag_scrollbar(App& app) {
  // Dereferenced unchecked: call only while a scrollbar drag is held.
  const ScrollbarDrag& drag = *app.input.pointer.scrollbar;
  const ScrollTrack track = track_of(frame_of(app.chrome, drag.area), content_of(app, drag.area));
  // Content can shrink to fit during a drag; the offset is then left alone.
  if (track.content <= track.length) return;
  scroll_of(app.chrome, app.project, drag.area) = scrollbar_drag_scroll(track, drag.grab, app.input.pointer.y);
}

void wheel_scroll(App& app, FocusedPanel area, float amount) {
  // Two notches at a line height of 20 move 2 x 20 x 3 = 120. The editor's text uses its own code
  // line height instead.
  const float ui_lines = amount * interface_line_height(app.renderer.get()) * WHEEL_LINES;
  switch (area) {
    case FocusedPanel::editor: {
      PanelFrame& frame = app.chrome.editor_frame;
      const float viewport = frame.rect.height - frame.top_inset;
      // Without a tab, the wheel moves the welcome screen only while no project is open; otherwise
      // the offset stays put.
      if (editor_shows_tab(app.docs, app.editor_pane)) {
        const float lh = code_line_height(app.editor_pane);
        scroll_clamp(frame.scroll, amount * lh * WHEEL_LINES, editor_content_height(app.docs, app.editor_pane),
                     viewport, lh, editor_scroll_allowance(app.editor_pane));
      } else if (app.project.project_root.empty()) {
        scroll_clamp(frame.scroll, ui_lines, welcome_height(app.workbench), frame.rect.height);
      }
      return;
    }
    case FocusedPanel::sidebar: {
      const PanelFrame& frame = app.chrome.sidebar_frame;
      scroll_clamp(sidebar_scroll(app.chrome, app.project), ui_lines, content_of(app, area),
                   frame.rect.height - frame.top_inset);
      return;
    }
    case FocusedPanel::right_panel: {
      const PanelFrame& frame = app.chrome.right_panel_frame;
      scroll_clamp(shown_view_scroll(app.chrome), ui_lines,
                   right_panel_content_height(app.chrome, app.workbench, app.runner, app.renderer.get(), app.timers),
                   frame.rect.height - frame.top_inset);
      return;
    }
  }
}

}  // namespace bh::app
