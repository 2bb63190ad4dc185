// The workbench's pointer events routed by where the pointer is, in the order the
// handler consults them: the activity bars, a splitter, then the panel under the pointer.
// What a press, motion or the wheel does there belongs to that feature's own file; this
// one keeps the pointer's state, the drags that hold it and the end of every drag.

#include "app/input/pointer.h"

#include <cmath>

#include "analysis/project_analysis.h"
#include "app/input/activity_bar.h"
#include "app/app.h"
#include "app/input/chrome_hit.h"
#include "app/overlays/context_menus.h"
#include "app/loop/derived_state.h"
#include "app/input/editor_pane.h"
#include "app/input/editor_pointer.h"
#include "app/commands/file.h"
#include "app/input/flow_panel.h"
#include "app/input/overlays.h"
#include "app/frame/panel_layout.h"
#include "app/input/panel_scroll.h"
#include "app/workspace/project_panels.h"
#include "app/frame/right_views.h"
#include "app/input/sidebar.h"
#include "app/input/story_panel.h"
#include "app/input/tab_strip.h"
#include "app/input/text_field.h"
#include "app/input/welcome.h"
#include "editor/pointer.h"
#include "io/io.h"
#include "platform/platform.h"

namespace bh::app {
namespace {


std::int64_t now_ms(io::Io* io) {
  return io != nullptr ? io::floor_div(io->clock_now(io::Clock::real), 1'000'000) : 0;
}

// ---- Presses ----

void press(App& app, const platform::MouseButtonEvent& button, const config::KeyModifiers& mods) {
  PointerState& pointer = app.input.pointer;
  pointer.x = button.x;
  pointer.y = button.y;
  pointer.over_window = true;
  pointer.button_down = true;
  const std::optional<FocusedPanel> under = panel_at(app.overlays, app.workbench, app.chrome, button.x, button.y);
  if (under) give_keyboard_focus(app.input.keyboard_focus, app.project.search, *under);
  if (button.button == 3) {
    open_context_menu_at(app, button.x, button.y);
    return;
  }
  // The left and middle buttons press; the extra buttons do nothing here.
  if (button.button != 1 && button.button != 2) return;
  if (activity_bar_press(app, button.x, button.y)) return;
  // A press is input like a key: the tick takes the hover popup down.
  app.input.input_activity = true;
  if (const std::optional<Splitter> splitter = splitter_hit(app.chrome, button.x)) {
    pointer.splitter = splitter;
    return;
  }
  if (!under) return;
  switch (*under) {
    case FocusedPanel::editor: editor_pane_press(app, button.x, button.y, mods); return;
    case FocusedPanel::sidebar:
      if (press_scrollbar(app, FocusedPanel::sidebar, button.x, button.y)) return;
      sidebar_press(app, button.x, button.y, button.clicks, mods);
      return;
    case FocusedPanel::right_panel:
      if (press_scrollbar(app, FocusedPanel::right_panel, button.x, button.y)) return;
      if (const auto request = right_view(app.chrome.right_panel_view).press(app, button.x, button.y)) {
        open_panel_request(app, *request);
      }
      return;
  }
}

// ---- Release ----

// How a press ends: released, it completes what it held (a drop, a tab move, a click on a
// flow graph node); cancelled, everything it held goes and nothing is done with it.
enum class PressEnd : std::uint8_t { released, cancelled };

void end_press(App& app, PressEnd end) {
  PointerState& pointer = app.input.pointer;
  pointer.button_down = false;
  if (end == PressEnd::released) {
    tab_strip_release(app);
    if (app.project.file_tree.drag.dragging) drop_marked_entries(app);
    if (const auto request = flow_graph_pointer_release(app.runner.flow_panel)) open_panel_request(app, *request);
  } else {
    cancel_tab_drag(app.workbench.tab_strip, app.docs.tabs);
    cancel_flow_graph_gesture(app.runner.flow_panel);
  }
  app.project.file_tree.drag = {};
  pointer.splitter.reset();
  pointer.minimap.reset();
  pointer.scrollbar.reset();
  app.chrome.editor_frame.thumb_hot = app.chrome.sidebar_frame.thumb_hot = false;
  app.chrome.right_panel_frame.thumb_hot = false;
  text_field_release(app.project.search.query);
  find_fields_release(app.editor_pane.editor.find);
  if (app.runner.test_panel) text_field_release(app.runner.test_panel->runs_field);
  if (app.runner.state_panel) text_field_release(app.runner.state_panel->search_field);
  editor::editor_mouse_release(app.editor_pane.editor);
}

void release(App& app, const platform::MouseButtonEvent& button) {
  PointerState& pointer = app.input.pointer;
  pointer.x = button.x;
  pointer.y = button.y;
  pointer.hovered = panel_at(app.overlays, app.workbench, app.chrome, button.x, button.y);
  end_press(app, PressEnd::released);
}

// ---- Motion ----

// The tooltip of whatever is under the pointer, by the first feature that has one there.
struct TooltipAt {
  TooltipTarget target;
  ui::TooltipPlacement side = ui::TooltipPlacement::right;
};

// What the tooltips name: the activity bars, the find bar, the sidebar and the story
// toolbar as the last frame laid them out.
struct TooltipSources {
  const ui::WorkbenchState& workbench;
  const PanelChrome& chrome;
  const ProjectState& project;
  const editor::FindState& find;
  const RunnerPanels& runner;
};

std::optional<TooltipAt> tooltip_at(const TooltipSources& from, float x, float y) {
  const ui::ViewLayouts& layouts = from.workbench.layouts;
  if (auto left = left_strip_tooltip(layouts.left_bar, x, y); left && (from.project.is_open() || left->text == "Settings")) {
    return TooltipAt{*left, ui::TooltipPlacement::right};
  }
  if (auto right = right_strip_tooltip(layouts.right_bar, x, y); right && from.project.is_open()) {
    return TooltipAt{*right, ui::TooltipPlacement::left};
  }
  if (auto find = find_bar_tooltip(from.find, layouts.find_bar)) {
    return TooltipAt{*find, ui::TooltipPlacement::below};
  }
  if (auto sidebar = sidebar_tooltip(from.chrome, from.workbench)) return TooltipAt{*sidebar, ui::TooltipPlacement::below};
  if (auto story = story_toolbar_tooltip(from.runner, from.chrome, layouts.story_toolbar)) {
    return TooltipAt{*story, ui::TooltipPlacement::below};
  }
  return std::nullopt;
}

void update_tooltip(ui::Tooltip& tooltip, TooltipRequest& request, editor::AnimationTimers* timers, io::Io* io,
                    const std::optional<TooltipAt>& at) {
  if (!at) {
    clear_tooltip_target(request);
    return;
  }
  set_tooltip_target(tooltip, request, timers, at->target, at->side, now_ms(io));
}

// Whether the tooltip stands at this target's rectangle.
bool anchored_at(const ui::Tooltip& tooltip, const TooltipTarget& target) {
  return tooltip.anchor_x == target.x && tooltip.anchor_y == target.y && tooltip.anchor_width == target.width &&
         tooltip.anchor_height == target.height;
}

// The right-hand panel's view under the pointer; a flow graph gesture holds the pointer
// wherever it goes until the button is released.
void right_panel_hover(const RightViewPointer& at, const PanelChrome& chrome, float x, float y) {
  if (flow_graph_holds_pointer(at.runner.flow_panel)) {
    flow_graph_pointer_motion(at.runner.flow_panel, at.workbench.layouts, x, y);
    return;
  }
  if (chrome.right_panel_frame.rect.width <= 0) return;
  right_view(chrome.right_panel_view).hover(at, x, y);
}

void motion(App& app, const platform::MouseMotionEvent& event) {
  PointerState& pointer = app.input.pointer;
  const float x = event.x, y = event.y;
  pointer.x = x;
  pointer.y = y;
  pointer.moved = true;
  pointer.over_window = true;
  pointer.hovered = panel_at(app.overlays, app.workbench, app.chrome, x, y);

  tab_strip_hover(app.workbench, app.docs.tabs, x, y);
  if (pointer.splitter) splitter_drag_move(app.chrome, app.project, app.timers, pointer);
  if (pointer.minimap) drag_minimap(app.workbench.layouts.editor_pane.minimap_strip, pointer, app.chrome.editor_frame);
  if (pointer.scrollbar) drag_scrollbar(app);
  find_bar_pointer_motion(app.editor_pane.editor.find, app.workbench.layouts.find_bar, app.renderer.get(), x, y);
  sidebar_hover(app.chrome, app.project, app.workbench, app.renderer.get(), pointer.button_down, x, y);
  right_panel_hover({app.runner, app.workbench, app.renderer.get(), pointer.hovered}, app.chrome, x, y);
  const EditorPointer pane{app.renderer.get(), app.docs, app.editor_pane, app.workbench, app.chrome.editor_frame};
  editor_pane_hover(pane, {pointer.hovered, app.services, app.io, app.timers, app.frame.now_ms}, x, y);
  welcome_hover(app.workbench, app.project, app.docs, app.editor_pane, pointer.hovered, x, y);
  activity_bar_hover(app.workbench, x, y);
  const TooltipSources tips{app.workbench, app.chrome, app.project, app.editor_pane.editor.find, app.runner};
  update_tooltip(app.workbench.tooltip, pointer.tooltip, app.timers, app.io, tooltip_at(tips, x, y));
  update_mouse_cursor(app);
}

// ---- Wheel ----

void wheel(App& app, const platform::MouseWheelEvent& event, const config::KeyModifiers& mods) {
  app.input.pointer.scrolled = true;
  // The text under the pointer moves away: a hover popup waiting for it is dropped.
  if (analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis()) {
    analysis::hover_lost(analysis->hover());
  }
  // So does the text a diagnostic peek points at.
  app.editor_pane.editor.peek.dismiss = true;
  const std::optional<FocusedPanel> under =
      panel_at(app.overlays, app.workbench, app.chrome, event.mouse_x, event.mouse_y);
  if (!under) return;
  // Turning the wheel away from the user (positive y) scrolls towards the start.
  const float amount = -event.y;
  if (*under == FocusedPanel::right_panel && mods.ctrl()) {
    // A view that zooms takes the Ctrl+wheel; the others scroll.
    if (const auto zoom = right_view(app.chrome.right_panel_view).wheel_zoom) {
      zoom(app, amount);
      return;
    }
  }
  wheel_scroll(app, *under, amount);
}

}  // namespace

void refresh_pointer_hover(App& app) {
  PointerState& pointer = app.input.pointer;
  // A held button belongs to its drag, and an overlay that holds the pointer keeps its
  // own hover; both follow motion alone.
  if (!pointer.over_window || pointer.button_down || flow_graph_holds_pointer(app.runner.flow_panel)) return;
  const float x = pointer.x, y = pointer.y;
  // A dialog or the tour holds the pointer: their own motion hovers their buttons. The
  // palette's pointer moves its selection, which a still pointer must not take from the
  // keys.
  if (app.overlays.modal.open || app.overlays.tour.active) {
    platform::InputEvent still;
    still.kind = platform::EVENT_MOUSE_MOTION;
    still.payload.motion = platform::MouseMotionEvent{};
    still.payload.motion.x = x;
    still.payload.motion.y = y;
    if (!handle_tour_event(app, still)) (void)handle_modal_event(app, still);
    return;
  }
  if (blocking_overlay_open(app.overlays) || app.workbench.settings.open) return;
  pointer.hovered = panel_at(app.overlays, app.workbench, app.chrome, x, y);
  app.workbench.tab_strip.hovered_close = tab_close_hit(app.workbench.layouts.tab_strip, x, y);
  editor::FindState& find = app.editor_pane.editor.find;
  if (find.open) find.hovered_button = find_bar_hover(find, x, y, app.workbench.layouts.find_bar);
  // With the button up it only hovers.
  sidebar_hover(app.chrome, app.project, app.workbench, app.renderer.get(), pointer.button_down, x, y);
  if (app.chrome.right_panel_frame.rect.width > 0) {
    const RightViewPointer view{app.runner, app.workbench, app.renderer.get(), pointer.hovered};
    right_view(app.chrome.right_panel_view).hover(view, x, y);
  }
  const EditorPointer pane{app.renderer.get(), app.docs, app.editor_pane, app.workbench, app.chrome.editor_frame};
  editor_pane_marks_hover(pane, pointer.hovered, x, y);
  welcome_hover(app.workbench, app.project, app.docs, app.editor_pane, pointer.hovered, x, y);
  activity_bar_hover(app.workbench, x, y);
  // A tooltip already asked for this target keeps its wait and its fade; one a key or a
  // press took away comes back only for another target.
  const TooltipSources tips{app.workbench, app.chrome, app.project, app.editor_pane.editor.find, app.runner};
  const std::optional<TooltipAt> at = tooltip_at(tips, x, y);
  if (!at) {
    if (!pointer.tooltip.dismiss) clear_tooltip_target(pointer.tooltip);
  } else if (app.workbench.tooltip.text != at->target.text ||
             (!pointer.tooltip.dismiss && !anchored_at(app.workbench.tooltip, at->target))) {
    set_tooltip_target(app.workbench.tooltip, pointer.tooltip, app.timers, at->target, at->side, now_ms(app.io));
  }
  update_mouse_cursor(app);
}

void note_pointer_left_window(PointerState& pointer, ui::WorkbenchState& workbench, ProjectState& project) {
  pointer.over_window = false;
  if (pointer.button_down) return;
  // Nothing of the window is under the pointer any more.
  pointer.hovered.reset();
  workbench.tab_strip.hovered_close.reset();
  workbench.activity_hover.reset();
  workbench.welcome_button = ui::WelcomeTarget::none;
  project.recent_projects.hover.reset();
  clear_tooltip_target(pointer.tooltip);
}

void cancel_pointer_press(App& app) {
  if (!app.input.pointer.button_down) return;
  end_press(app, PressEnd::cancelled);
}

std::optional<FocusedPanel> panel_at(const Overlays& overlays, const ui::WorkbenchState& workbench,
                                     const PanelChrome& chrome, float x, float y) {
  // An open menu lies over the panels: what it covers is not under the pointer, so nothing
  // behind it is hovered (no hover popup opens from text under the menu) or scrolled.
  const ui::MenuLayout& menus = workbench.layouts.menus;
  if ((overlays.context_menu.open && menus.context_menu.contains(x, y)) ||
      (overlays.menu_bar.open_menu && menus.dropdown.contains(x, y))) {
    return std::nullopt;
  }
  const float px = std::trunc(x), py = std::trunc(y);
  const auto holds = [&](const PanelFrame& frame) {
    const geometry::Rect& r = frame.rect;
    return r.width > 0 && r.height > 0 && px >= r.x && py >= r.y && px < r.x + r.width && py < r.y + r.height;
  };
  if (holds(chrome.right_panel_frame)) return FocusedPanel::right_panel;
  if (holds(chrome.editor_frame)) return FocusedPanel::editor;
  if (holds(chrome.sidebar_frame)) return FocusedPanel::sidebar;
  return std::nullopt;
}

void handle_pointer_event(App& app, const platform::InputEvent& event) {
  handle_pointer_event(app, event, config::KeyModifiers::from_bits(platform::keyboard_modifiers()));
}

void handle_pointer_event(App& app, const platform::InputEvent& event, const config::KeyModifiers& modifiers) {
  lay_out_for_pointer(app);
  switch (event.kind) {
    case platform::EVENT_MOUSE_MOTION: motion(app, event.payload.motion); return;
    case platform::EVENT_MOUSE_BUTTON_DOWN: press(app, event.payload.button, modifiers); return;
    case platform::EVENT_MOUSE_BUTTON_UP: release(app, event.payload.button); return;
    case platform::EVENT_MOUSE_WHEEL: wheel(app, event.payload.wheel, modifiers); return;
    default: return;
  }
}

}  // namespace bh::app
