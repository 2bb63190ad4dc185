// The workbench's pointer events in the order the handler consults its hit tests: the
// activity bars, a splitter, then the panel under the pointer.

#include "app/pointer_input.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/chrome_hit.h"
#include "app/context_menus.h"
#include "app/derived_state.h"
#include "app/documents.h"
#include "app/editor_pointer.h"
#include "app/file_commands.h"
#include "app/find_bar_pointer.h"
#include "app/menu_commands.h"
#include "app/panel_layout.h"
#include "app/panel_pointer.h"
#include "app/panel_pointer_right.h"
#include "app/pointer_input_peek.h"
#include "app/project_panels.h"
#include "app/projects.h"
#include "app/settings_apply.h"
#include "app/story_commands.h"
#include "app/tour.h"
#include "config/theme.h"
#include "editor/pointer.h"
#include "io/config_home.h"
#include "platform/platform.h"
#include "render/atlas.h"
#include "render/renderer.h"
#include "runner/story_toolbar.h"
#include "ui/editor_pane.h"
#include "ui/right_panel.h"
#include "ui/welcome.h"

namespace bh::app {
namespace {

using project::RightPanelView;
using project::SidebarView;

constexpr float SCROLLBAR_GRAB_WIDTH = 8;
constexpr float WHEEL_LINES = 3;

bool project_open(const App& app) noexcept { return !app.project.project_root.empty(); }
// Both halves are needed, since a tab can be current while the editor has no buffer. Where this is
// false the editor area is treated as the welcome screen, or as empty when a project is open.
bool tab_active(const App& app) noexcept { return app.docs.tabs.active_tab() != nullptr && app.editor_pane.editor.buffer != nullptr; }

std::int64_t now_ms(const App& app) {
  // Turns the clock's nanoseconds into milliseconds, rounding down: 2'500'000 gives 2. Without io
  // the time stays 0.
  return app.io != nullptr ? io::floor_div(app.io->clock_now(io::Clock::real), 1'000'000) : 0;
}

const render::GlyphAtlas* atlas(const App& app, std::uint8_t slot) noexcept {
  // Null both without a renderer and for a slot that has no atlas, so callers have one case to
  // test.
  return app.renderer ? app.renderer->atlases[slot].get() : nullptr;
}

bool search_view(const App& app) noexcept { return app.chrome.sidebar_view == SidebarView::search; }
// The file tree and the search results keep separate scrolls, so each view's position survives a
// switch to the other. The reference lets the wheel and the scrollbar write to the one that is
// shown.
float& sidebar_scroll(App& app) noexcept { return search_view(app) ? app.project.search.scroll : app.chrome.sidebar_scroll; }

SidebarGeometry sidebar_geometry(App& app) {
  // The scroll is copied, so a geometry goes stale once the sidebar scrolls and has to be taken
  // again for each event.
  return {panel_inner_rect(app.chrome.sidebar_frame), sidebar_scroll(app), interface_line_height(app.renderer.get()),
          app.workbench.layouts.sidebar};
}

bool near_right_edge(const PanelFrame& frame, float x) noexcept {
  const float right = frame.rect.x + frame.rect.width;
  // Tests x alone and includes both ends: a panel at 0 with a width of 200 answers for 192 through
  // 200. The callers have already found the pointer inside the panel.
  return x >= right - SCROLLBAR_GRAB_WIDTH && x <= right;
}

// ---- Scrollbars ----

ScrollTrack track_of(const PanelFrame& frame, float content) noexcept {
  // The inset at the frame's top does not scroll, so the track starts below it. A frame at 40 with
  // a height of 600 and an inset of 30 has its track at 70, 570 long.
  return {frame.rect.y + frame.top_inset, frame.rect.height - frame.top_inset, content};
}

float welcome_height(App& app) {
  return app.renderer ? ui::welcome_content_height(measuring_context(app.chrome, *app.renderer, app.timers), app.project.recent_projects.rows) : 0.0f;
}

float sidebar_content(App& app) {
  if (!app.renderer) return 0;
  const ui::DrawContext ctx = measuring_context(app.chrome, *app.renderer, app.timers);
  // The height of the search view includes the part above its list, which is taken off to leave
  // what scrolls.
  if (search_view(app)) return ui::search_results_height(ctx, app.project.search.results) - ui::SEARCH_LIST_TOP;
  return ui::file_tree_content_height(ctx, app.project.file_tree);
}

float editor_area_content(App& app) { return tab_active(app) ? editor_content_height(app) : welcome_height(app); }

PanelFrame& frame_of(App& app, FocusedPanel area) noexcept {
  switch (area) {
    case FocusedPanel::sidebar: return app.chrome.sidebar_frame;
    case FocusedPanel::right_panel: return app.chrome.right_panel_frame;
    // The editor shares the final return, so a reference to a real frame comes back on each path.
    case FocusedPanel::editor: break;
  }
  return app.chrome.editor_frame;
}

float& scroll_of(App& app, FocusedPanel area) noexcept {
  // The sidebar's position is not in its frame's own scroll field. Code that scrolls an area has
  // to come through here, or it would move a value the sidebar does not read.
  if (area == FocusedPanel::sidebar) return sidebar_scroll(app);
  return frame_of(app, area).scroll;
}

float content_of(App& app, FocusedPanel area) {
  switch (area) {
    case FocusedPanel::sidebar: return sidebar_content(app);
    case FocusedPanel::editor: return editor_area_content(app);
    case FocusedPanel::right_panel: return right_panel_content_height(app);
  }
  return 0;
}

// A press on a panel's scrollbar strip (its right 8 points) while its content is taller
// than its view; true when it took the press.
bool press_scrollbar(App& app, FocusedPanel area, float x, float y) {
  PanelFrame& frame = frame_of(app, area);
  if (!near_right_edge(frame, x)) return false;
  const ScrollTrack track = track_of(frame, content_of(app, area));
  const std::optional<ScrollbarPress> press = scrollbar_press(track, scroll_of(app, area), y);
  // With no answer from the track the press is not taken, and the caller goes on to the rows or
  // text under the strip.
  if (!press) return false;
  // The grab is handed back to scrollbar_drag_scroll at each motion, so the thumb keeps its place
  // under the pointer. The drag lasts until release() resets it.
  app.input.pointer.scrollbar = ScrollbarDrag{area, press->grab};
  // A scroll is present when the press itself moves the content. Otherwise the position stays and
  // the press just starts the drag.
  if (press->scroll) scroll_of(app, area) = *press->scroll;
  frame.thumb_hot = true;
  return true;
}

void drag_scrollbar(App& app) {
  // The caller must have checked that a scrollbar drag is running, since the optional is read
  // without a test.
  const ScrollbarDrag& drag = *app.input.pointer.scrollbar;
  const ScrollTrack track = track_of(frame_of(app, drag.area), content_of(app, drag.area));
  // The content is measured again at each motion and may have shrunk to fit during the drag. There
  // is then no range to map the pointer onto, and the scroll is left as it is.
  if (track.content <= track.length) return;
  scroll_of(app, drag.area) = scrollbar_drag_scroll(track, drag.grab, app.input.pointer.y);
}

// new = min(max(offset + delta, 0), max(content - viewport + lh x allowance, 0)), with the
// allowance in lines: how far a panel may scroll past its content's end.
void scroll_clamp(float& offset, float delta, float content, float viewport, float lh = 0,
                  float allowance = 0) noexcept {
  // An offset of 90 moved by 42, with content 300 in a viewport of 200, gives min(132, 100) = 100.
  // A line height of 20 and an allowance of 2 raise the limit to 140, so the result is 132.
  // Content shorter than the view has a limit of 0, which brings the offset back to the start, and
  // a delta of 0 just pulls an offset back into range.
  offset = std::min(std::max(offset + delta, 0.0f), std::max(content - viewport + lh * allowance, 0.0f));
}

// The editor's rows leave the text rectangle's margins unshown (above the first row, the
// status line below the last), so it scrolls that far past its rows: the wheel then
// reaches the last row, as far as revealing the caret there goes.
float editor_scroll_allowance(const App& app) noexcept { return ui::TEXT_RECT_MARGINS / code_line_height(app); }

// ---- Activity bars ----

// The sidebar view a left strip code opens, from the bar's item table; none for the
// settings item and for no item.
std::optional<SidebarView> sidebar_view_of(std::uint16_t code) noexcept {
  for (const ui::LeftActivityItem& item : ui::LEFT_ACTIVITY_ITEMS) {
    // The strip's hit codes are the item ids shifted by STRIP_FILES, so ids and codes have to keep
    // that distance.
    if (code == STRIP_FILES + item.id) return item.view;
  }
  return std::nullopt;
}

const ui::ActivityBarLayout& left_strip(const App& app) noexcept { return app.workbench.layouts.left_bar; }
const ui::ActivityBarLayout& right_strip(const App& app) noexcept { return app.workbench.layouts.right_bar; }
float right_strip_left(const App& app) noexcept { return right_strip(app).bar.x; }
// The left strip's columns, from the window's left edge.
bool on_left_strip(const App& app, float x) noexcept {
  const geometry::Rect& bar = left_strip(app).bar;
  // The right edge is left out, so the point where the next panel begins does not belong to the
  // bar.
  return x >= bar.x && x < bar.x + bar.width;
}

// True when the press was on a bar.
bool activity_bar_press(App& app, float x, float y) {
  if (on_left_strip(app, x)) {
    const std::uint16_t code = left_strip_hit(left_strip(app), x, y);
    // Settings is handled before the project is looked at, as it opens without one.
    if (code == STRIP_SETTINGS) {
      open_settings_page(app);
      return true;
    }
    const std::optional<SidebarView> view = sidebar_view_of(code);
    // A press in the bar's columns that meets no item is not taken, and press() goes on to the
    // splitters and panels.
    if (!view) return false;
    // Without a project the item still takes the press, but the sidebar's view does not change.
    if (project_open(app)) set_sidebar_mode(app, *view);
    return true;
  }
  if (!project_open(app) || x < right_strip_left(app)) return false;
  const std::optional<RightPanelView> view = right_strip_hit(right_strip(app), x, y);
  if (!view) return false;
  toggle_right_panel_view(app, *view);
  return true;
}

// ---- Presses ----

void press_welcome(App& app, float x, float y) {
  const ui::WelcomeHover hit = welcome_hit(app, x, y);
  switch (hit.target) {
    case ui::WelcomeTarget::none: return;
    case ui::WelcomeTarget::new_project: menu_new_project(app); return;
    case ui::WelcomeTarget::open_project: (void)show_open_folder_dialog(app.project.folder_chooser); return;
    case ui::WelcomeTarget::take_tour: start_tour(app.overlays.tour); return;
    case ui::WelcomeTarget::card: {
      // The path is copied out of the row, so it stays valid should opening the project change the
      // list of recent ones.
      const std::string path = app.project.recent_projects.rows[hit.card].path;
      find_and_open_project(app, path);
      return;
    }
    case ui::WelcomeTarget::card_remove: {
      // A copy is needed here, because the rows it comes from are loaded again two statements
      // later.
      const std::string path = app.project.recent_projects.rows[hit.card].path;
      project::remove_recent_project(*app.io, io::config_dir(), path);
      // The entry is removed from the stored list first and the rows are then read back, so the
      // screen shows what is stored.
      project::load_recent_projects(app.project.recent_projects, *app.io, io::config_dir());
      // The list may now be shorter than the scroll allows for. A delta of 0 moves nothing by
      // itself and only brings the position back within the new height.
      scroll_clamp(app.chrome.editor_frame.scroll, 0, welcome_height(app), app.chrome.editor_frame.rect.height);
      return;
    }
  }
}

bool press_minimap(App& app, float x, float y) {
  const ui::MinimapGeometry& map = app.workbench.editor_pane.minimap;
  if (!app.editor_pane.editor.minimap || !map.shown) return false;
  if (x < map.x || x >= map.x + ui::MINIMAP_WIDTH || y < map.y || y >= map.y + map.height) return false;
  const float thumb_top = map.viewport_y, thumb = map.viewport_height;
  // A press on the thumb does not scroll. It records how far below the thumb's top it landed, and
  // drag_minimap keeps that distance.
  if (y >= thumb_top && y < thumb_top + thumb) {
    app.input.pointer.minimap = MinimapDrag{y - thumb_top};
    return true;
  }
  // Beside the thumb, the view jumps so that the thumb's middle meets the pointer, and the drag
  // then holds it by the middle.
  app.input.pointer.minimap = MinimapDrag{thumb / 2};
  // A thumb as tall as the map leaves no room to move, and the division below would have no
  // positive divisor.
  if (map.height > thumb) {
    // For a map at 0 with a height of 400, a thumb of 100 and a max_scroll of 900, a press at 200
    // gives (200 - 50) / 300 = 0.5 and scrolls to 450. A press at 20 gives a negative fraction,
    // which is clamped to the start.
    const float target = std::clamp((y - thumb / 2 - map.y) / (map.height - thumb), 0.0f, 1.0f) * map.max_scroll;
    app.chrome.editor_frame.scroll = std::clamp(target, 0.0f, map.max_scroll);
  }
  return true;
}

void drag_minimap(App& app) {
  const ui::MinimapGeometry& map = app.workbench.editor_pane.minimap;
  const float thumb = map.viewport_height;
  if (map.height <= thumb) return;
  // The same mapping as for the press, with the recorded grab in place of half the thumb. On a map
  // at 0 of height 400 with a thumb of 100, a grab of 50 and a pointer at 260 give 210 / 300 = 0.7
  // of max_scroll.
  const float fraction = (app.input.pointer.y - map.y - app.input.pointer.minimap->grab) / (map.height - thumb);
  app.chrome.editor_frame.scroll = std::clamp(fraction, 0.0f, 1.0f) * map.max_scroll;
}

void press_editor(App& app, float x, float y, const config::KeyModifiers& mods) {
  PanelFrame& area = app.chrome.editor_frame;
  const geometry::Rect inner = panel_inner_rect(area);
  // The tab strip takes each press in its rows, including one that meets no tab, so none of them
  // reaches the text below.
  if (y < inner.y + project::TAB_STRIP_HEIGHT) {
    const project::TabHit hit = project::tab_bar_hit(app.docs.tabs, x, y, inner.x,
                                                     inner.y, interface_measure(app));
    if (hit.kind == project::TabHitKind::press) activate_tab(app, hit.index);
    if (hit.kind == project::TabHitKind::close) request_close_tab(app, hit.index);
    return;
  }
  // The find bar is asked before the minimap, the scrollbar and the text, so its controls win
  // where they overlap. A press that meets none of them goes on to the tests below.
  if (app.editor_pane.editor.find.open && tab_active(app)) {
    // Both find fields are drawn in the same font.
    const std::optional<std::uint16_t> code =
        find_bar_hit(app.editor_pane.editor.find, x, y, app.workbench.layouts.find_bar, field_measure(app, app.editor_pane.editor.find.needle),
                     mods.shift());
    if (code) {
      run_find_bar_code(app, *code);
      return;
    }
  }
  if (!tab_active(app)) {
    // With a project open and no tab there is nothing here to press. The welcome screen belongs to
    // the state without a project.
    if (project_open(app)) return;
    if (press_scrollbar(app, FocusedPanel::editor, x, y)) return;
    press_welcome(app, x, y);
    return;
  }
  if (press_minimap(app, x, y)) return;
  if (press_scrollbar(app, FocusedPanel::editor, x, y)) return;
  // Points between the tab strip and the first text row are not positions in the text, so they
  // must not move the caret.
  if (y < static_cast<float>(editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor).y)) return;
  // The status link is tried before the text, as the press would otherwise go on to the editor as
  // well.
  if (status_link_click(app.editor_pane.editor, app.workbench, x, y)) return;
  editor_pointer_press(app, x, y, mods);
  // A press on a bough's run marker in the gutter plays the story from there, or with Alt
  // makes it the test target and runs it.
  if (const std::optional<editor::EditorView::RunRequest> run = std::exchange(app.editor_pane.editor.run_request, std::nullopt)) {
    if (run->test) {
      test_from_line(app, run->line);
    } else {
      play_from_line(app, run->line);
    }
  }
}

void press_sidebar(App& app, float x, float y, std::uint8_t clicks, const config::KeyModifiers& mods) {
  if (search_view(app)) {
    // The scrollbar comes before the fields and rows, which may reach under its strip.
    if (press_scrollbar(app, FocusedPanel::sidebar, x, y)) return;
    const SearchPress hit =
        search_panel_click(app.project.search, x, y, mods.shift(), sidebar_geometry(app), field_measure(app, app.project.search.query));
    if (hit.kind == SearchPressKind::heading) {
      app.project.search.results[hit.file].collapsed = !app.project.search.results[hit.file].collapsed;
    } else if (hit.kind == SearchPressKind::match) {
      open_search_match(app, hit.file, hit.match);
    }
    return;
  }
  if (press_scrollbar(app, FocusedPanel::sidebar, x, y)) return;
  const TreePress hit =
      file_tree_press(*app.io, app.project.file_tree, x, y, clicks, mods.ctrl(), mods.shift(), sidebar_geometry(app));
  switch (hit.kind) {
    case TreePressKind::open_file:
      // A file opened from the tree is there to be written in: the keys go with it.
      if (open_path_in_tab(app, hit.path)) give_keyboard_focus(app.input.keyboard_focus, app.project.search, FocusedPanel::editor);
      return;
    case TreePressKind::new_file:
    case TreePressKind::new_folder:
      // The two commands below take no folder, so the target is stored in the project's state
      // before either is called.
      app.project.file_menu_target = file_tree_target_folder(app.project.file_tree);
      if (hit.kind == TreePressKind::new_file) {
        file_menu_new_file(app);
      } else {
        file_menu_new_folder(app);
      }
      return;
    // Selection changes and folder toggles were already made inside file_tree_press, so nothing is
    // left to carry out.
    default: return;
  }
}

void press_right_panel(App& app, float x, float y) {
  if (press_scrollbar(app, FocusedPanel::right_panel, x, y)) return;
  right_panel_press(app, x, y);
}

void press(App& app, const platform::MouseButtonEvent& button, const config::KeyModifiers& mods) {
  PointerState& pointer = app.input.pointer;
  pointer.x = button.x;
  pointer.y = button.y;
  // Set before any of the returns below, because motion() passes it to the file tree to tell a
  // drag from a hover.
  pointer.button_down = true;
  const std::optional<FocusedPanel> under = panel_at(app, button.x, button.y);
  // The focus follows a press of any button, so a context menu opens with its panel already
  // focused.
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
  // The test looks at x alone, so it comes after the activity bars, and before the panels, whose
  // edges a splitter's reach may overlap.
  if (const std::optional<Splitter> splitter = splitter_hit(app, button.x)) {
    pointer.splitter = splitter;
    return;
  }
  if (!under) return;
  switch (*under) {
    case FocusedPanel::editor: press_editor(app, button.x, button.y, mods); return;
    case FocusedPanel::sidebar: press_sidebar(app, button.x, button.y, button.clicks, mods); return;
    case FocusedPanel::right_panel: press_right_panel(app, button.x, button.y); return;
  }
}

// ---- Release ----

void release(App& app, const platform::MouseButtonEvent& button) {
  PointerState& pointer = app.input.pointer;
  pointer.x = button.x;
  pointer.y = button.y;
  pointer.button_down = false;
  pointer.hovered = panel_at(app, button.x, button.y);
  // The drag is ended whether or not the pointer is still over the tab strip. An index comes back
  // when a tab was dropped, and that tab becomes the active one.
  if (const std::optional<std::size_t> dropped = tab_drag_end(app.workbench.tab_strip, app.docs.tabs)) {
    activate_tab(app, *dropped);
  }
  // The drop has to run while the drag still holds its state, which is wiped two statements later.
  if (app.project.file_tree.drag.dragging) drop_marked_entries(app);
  right_panel_release(app);
  app.project.file_tree.drag = {};
  pointer.splitter.reset();
  pointer.minimap.reset();
  pointer.scrollbar.reset();
  // All three thumbs are cleared, so there is no need to know which panel the drag began in.
  app.chrome.editor_frame.thumb_hot = app.chrome.sidebar_frame.thumb_hot = app.chrome.right_panel_frame.thumb_hot = false;
  // The fields and the editor are told of each release wherever it happens, so a selection drag
  // cannot outlast the button.
  text_field_release(app.project.search.query);
  find_fields_release(app.editor_pane.editor.find);
  editor::editor_mouse_release(app.editor_pane.editor);
}

// ---- Motion ----

// The tooltip of the sidebar's hovered toolbar button or search toggle.
std::optional<TooltipTarget> sidebar_tooltip(const App& app) {
  if (app.chrome.sidebar_frame.rect.width <= 0) return std::nullopt;
  const ui::SidebarLayout& layout = app.workbench.layouts.sidebar;
  if (search_view(app)) {
    const std::optional<std::uint8_t> toggle = app.workbench.search_hover.toggle;
    // Titles and rectangles are looked up for indexes 0 and 1. Anything higher gives no tooltip
    // instead of reading past them.
    if (!toggle || *toggle > 1) return std::nullopt;
    const geometry::Rect& r = layout.search_bar.toggles[*toggle];
    return TooltipTarget{ui::SEARCH_TOGGLE_TITLES[*toggle], r.x, r.y, r.width, r.height};
  }
  const std::optional<std::uint8_t> button = app.workbench.tree_hover.toolbar_button;
  if (!button || *button > 1) return std::nullopt;
  const geometry::Rect& r = layout.tree_buttons[*button];
  return TooltipTarget{ui::TREE_BUTTON_TITLES[*button], r.x, r.y, r.width, r.height};
}

// The label of the Story panel's hovered toolbar button, over the button (a disabled one
// is never hovered).
std::optional<TooltipTarget> story_toolbar_tooltip(const App& app) {
  // The hovered button is refreshed through the shown view's hover, so it may be left over from
  // before the panel turned to another view or closed. The view and the width are therefore
  // checked first.
  if (!app.runner.story || app.chrome.right_panel_view != RightPanelView::story || app.chrome.right_panel_frame.rect.width <= 0) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> button = app.runner.story->hovered_button;
  if (!button) return std::nullopt;
  const runner::StoryToolbarHit hit = runner::story_toolbar_hit(app.workbench.layouts.story_toolbar, *button);
  // The recorded button may be missing from the toolbar as it is now laid out, and then there is
  // no rectangle to point at.
  if (!hit.present) return std::nullopt;
  return TooltipTarget{hit.label, hit.x, hit.y, hit.width, hit.height};
}

void update_tooltip(App& app, float x, float y) {
  std::optional<TooltipTarget> target;
  ui::TooltipPlacement side = ui::TooltipPlacement::right;
  // The first match wins, and the bars come first because they are tested by the pointer itself
  // while the rest read recorded hovers. Without a project Settings alone gets a tooltip on the
  // left bar, as it is the one item that then does something.
  if (auto left = left_strip_tooltip(left_strip(app), x, y); left && (project_open(app) || left->text == "Settings")) {
    target = left;
  } else if (auto right = right_strip_tooltip(right_strip(app), x, y); right && project_open(app)) {
    target = right;
    side = ui::TooltipPlacement::left;
  } else if (auto find = find_bar_tooltip(app.editor_pane.editor.find, app.workbench.layouts.find_bar)) {
    target = find;
    side = ui::TooltipPlacement::below;
  } else if (auto sidebar = sidebar_tooltip(app)) {
    target = sidebar;
    side = ui::TooltipPlacement::below;
  } else if (auto story = story_toolbar_tooltip(app)) {
    target = story;
    side = ui::TooltipPlacement::below;
  }
  if (!target) {
    clear_tooltip_target(app.input.pointer.tooltip);
    return;
  }
  set_tooltip_target(app.workbench.tooltip, app.input.pointer.tooltip, app.timers, *target, side, now_ms(app));
}

// The activity bars' item under the pointer, as their drawing numbers the items.
void update_activity_hover(App& app, float x, float y) {
  app.workbench.activity_hover.reset();
  if (x >= right_strip_left(app)) {
    if (const std::optional<RightPanelView> view = right_strip_hit(right_strip(app), x, y)) {
      // The table is indexed by the view's value, so its items have to stand in the order of the
      // RightPanelView enumerators.
      app.workbench.activity_hover = ui::RIGHT_ACTIVITY_ITEMS[static_cast<std::size_t>(*view)].id;
    }
    return;
  }
  if (!on_left_strip(app, x)) return;
  const std::uint16_t code = left_strip_hit(left_strip(app), x, y);
  if (code == STRIP_SETTINGS) app.workbench.activity_hover = ui::ACTIVITY_SETTINGS_ID;
  if (const std::optional<SidebarView> view = sidebar_view_of(code)) {
    // The view's value serves as the item's number, so the ids in LEFT_ACTIVITY_ITEMS have to
    // equal their SidebarView values or the wrong item lights up.
    app.workbench.activity_hover = static_cast<std::uint8_t>(*view);
  }
}

// The welcome screen's start button or recent card under the pointer, for the drawing.
void hover_welcome(App& app, float x, float y) {
  // Both kinds of hover are cleared first, so leaving the screen or opening a project puts out
  // whatever was lit.
  app.workbench.welcome_button = ui::WelcomeTarget::none;
  app.project.recent_projects.hover.reset();
  if (project_open(app) || tab_active(app) || app.input.pointer.hovered != FocusedPanel::editor) return;
  const ui::WelcomeHover hit = welcome_hit(app, x, y);
  if (hit.target == ui::WelcomeTarget::card || hit.target == ui::WelcomeTarget::card_remove) {
    const bool remove = hit.target == ui::WelcomeTarget::card_remove;
    // The row and its remove control name the same card, and the part tells the drawing which of
    // the two is under the pointer.
    app.project.recent_projects.hover =
        project::RecentHover{hit.card, remove ? project::RecentRowPart::remove : project::RecentRowPart::row};
    return;
  }
  app.workbench.welcome_button = hit.target;
}

void hover_editor(App& app, float x, float y) {
  ui::EditorPaneState& pane = app.workbench.editor_pane;
  pane.hovered_sticky_row.reset();
  pane.hovered_gutter_line.reset();
  pane.hover_position.reset();
  if (!tab_active(app)) return;
  if (app.input.pointer.hovered == FocusedPanel::editor && y >= static_cast<float>(editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor).y)) {
    if (sticky_row_hit(app, y)) {
      const float top = static_cast<float>(editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor).y) + 10;
      // The first sticky row starts 10 points below the text's top. With that top at 100 and rows
      // 20 high, a y of 155 gives 45 / 20 = 2.25, which is cut to row 2.
      pane.hovered_sticky_row = static_cast<std::size_t>((y - top) / code_line_height(app));
    }
    switch (editor_region_at(app, x, y)) {
      case EditorRegion::text: pane.hover_position = editor_point_position(app, x, y); break;
      case EditorRegion::gutter:
        // The gutter yields a line but no hover position, so the two calls after the switch see
        // the pointer as being off the text.
        if (const auto hit = editor_point_position(app, x, y)) pane.hovered_gutter_line = hit->line;
        break;
      default: break;
    }
  }
  // Called with an empty position too, so that leaving the text is noticed as well as entering it.
  editor_diagnostic_hover(app, pane.hover_position);
  editor_hover_update(app);
  // Reached wherever the pointer is, so a selection begun in the text keeps following it outside
  // the editor's panel.
  editor_pointer_drag(app, x, y);
}

void motion(App& app, const platform::MouseMotionEvent& event) {
  PointerState& pointer = app.input.pointer;
  const float x = event.x, y = event.y;
  pointer.x = x;
  pointer.y = y;
  pointer.moved = true;
  // Set before anything else is hovered, since the editor, welcome and flow graph hovers below
  // read it.
  pointer.hovered = panel_at(app, x, y);

  const geometry::Rect inner = panel_inner_rect(app.chrome.editor_frame);
  const auto strip_x = inner.x, strip_y = inner.y;
  // The tab move comes before the close button's test, so the test sees the tabs in the order the
  // move leaves them.
  tab_drag_move(app.workbench.tab_strip, app.docs.tabs, x, strip_x, interface_measure(app));
  app.workbench.tab_strip.hovered_close = tab_close_hit(app.docs.tabs, x, y, strip_x, strip_y, interface_measure(app));
  // These three drags do not ask which panel is under the pointer, so they go on outside the place
  // they began in until release() resets them.
  if (pointer.splitter) splitter_drag_move(app);
  if (pointer.minimap) drag_minimap(app);
  if (pointer.scrollbar) drag_scrollbar(app);
  editor::FindState& find = app.editor_pane.editor.find;
  if (find.open) {
    const ui::FindBarLayout& bar = app.workbench.layouts.find_bar;
    find.hovered_button = find_bar_hover(find, x, y, bar);
    // The caret is found by character widths, so the text measured must be that of the field with
    // the focus.
    const bool replace = find.focused_field == editor::FindField::replacement;
    find_field_place_caret(find, x, bar, field_measure(app, replace ? find.replacement : find.needle));
  }

  if (app.chrome.sidebar_frame.rect.width > 0) {
    const SidebarGeometry geometry = sidebar_geometry(app);
    if (search_view(app)) {
      search_panel_hover(app.project.search, app.workbench.search_hover, x, y, geometry);
      // The call takes the field's left edge, not that of its text. With the sidebar's inner left
      // at 50 the field starts at 58, and its text 4 points further on at 62.
      text_field_drag(app.project.search.query, x, static_cast<float>(geometry.inner.x) + 8,
                      field_measure(app, app.project.search.query));
    } else {
      file_tree_motion(app.project.file_tree, app.workbench.tree_hover, x, y, pointer.button_down, geometry);
    }
  } else {
    // A hidden sidebar gets no motion, so its toolbar hover is dropped here rather than staying
    // lit.
    app.workbench.tree_hover = {};
  }
  // Called even when the pointer is elsewhere, since a pan must go on and buttons left behind must
  // lose their hover.
  right_panel_hover(app, x, y);
  hover_editor(app, x, y);
  hover_welcome(app, x, y);
  update_activity_hover(app, x, y);
  // The tooltip reads the hovers of the find bar, the sidebar and the Story toolbar, so it has to
  // follow all the calls that record them.
  update_tooltip(app, x, y);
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
  const std::optional<FocusedPanel> under = panel_at(app, event.mouse_x, event.mouse_y);
  if (!under) return;
  // Turning the wheel away from the user (positive y) scrolls towards the start.
  const float amount = -event.y;
  switch (*under) {
    case FocusedPanel::editor: {
      PanelFrame& area = app.chrome.editor_frame;
      // The height in which the text shows, without the fixed rows at the top. The welcome screen
      // below uses the full height instead.
      const float viewport = area.rect.height - area.top_inset;
      if (tab_active(app)) {
        const float lh = code_line_height(app);
        // With rows 20 high, a wheel movement of 1 scrolls 60 points. The allowance is in lines,
        // so scroll_clamp multiplies it by the line height again and gets the margins back in
        // points.
        scroll_clamp(area.scroll, amount * lh * WHEEL_LINES, editor_content_height(app), viewport, lh,
                     editor_scroll_allowance(app));
      } else if (!project_open(app)) {
        scroll_clamp(area.scroll, amount * interface_line_height(app.renderer.get()) * WHEEL_LINES, welcome_height(app),
                     area.rect.height);
      }
      return;
    }
    case FocusedPanel::sidebar: {
      const PanelFrame& frame = app.chrome.sidebar_frame;
      scroll_clamp(sidebar_scroll(app), amount * interface_line_height(app.renderer.get()) * WHEEL_LINES, sidebar_content(app),
                   frame.rect.height - frame.top_inset);
      return;
    }
    case FocusedPanel::right_panel: {
      // With Ctrl held over a view that does not zoom, the call answers false and the wheel
      // scrolls as usual.
      if (mods.ctrl() && right_panel_wheel_zoom(app, amount)) return;
      PanelFrame& frame = app.chrome.right_panel_frame;
      scroll_clamp(frame.scroll, amount * interface_line_height(app.renderer.get()) * WHEEL_LINES, right_panel_content_height(app),
                   frame.rect.height - frame.top_inset);
      return;
    }
  }
}

}  // namespace

std::optional<FocusedPanel> panel_at(const App& app, float x, float y) {
  // The point is cut to whole numbers first, so 199.9 counts as 199 and still lies in a panel that
  // ends at 200.
  const float px = std::trunc(x), py = std::trunc(y);
  const auto holds = [&](const PanelFrame& frame) {
    const geometry::Rect& r = frame.rect;
    // The right and bottom edges are left out, so panels that touch never both claim a point, and
    // a collapsed panel claims none.
    return r.width > 0 && r.height > 0 && px >= r.x && py >= r.y && px < r.x + r.width && py < r.y + r.height;
  };
  // Where rectangles overlap the first one tested wins: the right panel, then the editor, then the
  // sidebar.
  if (holds(app.chrome.right_panel_frame)) return FocusedPanel::right_panel;
  if (holds(app.chrome.editor_frame)) return FocusedPanel::editor;
  if (holds(app.chrome.sidebar_frame)) return FocusedPanel::sidebar;
  return std::nullopt;
}

void handle_pointer_event(App& app, const platform::InputEvent& event) {
  // The modifiers are those held while the event is handled. The other overload lets a caller
  // supply its own.
  handle_pointer_event(app, event, config::KeyModifiers::from_bits(platform::keyboard_modifiers()));
}

void handle_pointer_event(App& app, const platform::InputEvent& event, const config::KeyModifiers& modifiers) {
  // The views may have moved since the last frame (a resize, a splitter drag, a scroll):
  // the hit tests read the layouts the next frame draws.
  lay_out_views(app);
  // An edit since the last frame may have left the rows stale; the pointer maps onto the
  // rows the next frame draws.
  if (tab_active(app) && app.editor_pane.editor.layout.was_built()) {
    // Without the code font's atlas the rows cannot be measured, so they stay as they are and the
    // event is still handled.
    if (const render::GlyphAtlas* code = atlas(app, render::SLOT_CODE)) {
      ui::prepare_editor_layout(*code, app.editor_pane.editor, app.workbench.editor_pane, editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor));
    }
  }
  // The kind decides which member of the payload holds the event, so each case must read its own.
  switch (event.kind) {
    case platform::EVENT_MOUSE_MOTION: motion(app, event.payload.motion); return;
    case platform::EVENT_MOUSE_BUTTON_DOWN: press(app, event.payload.button, modifiers); return;
    case platform::EVENT_MOUSE_BUTTON_UP: release(app, event.payload.button); return;
    case platform::EVENT_MOUSE_WHEEL: wheel(app, event.payload.wheel, modifiers); return;
    default: return;
  }
}

}  // namespace bh::app
