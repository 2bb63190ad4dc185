#pragma once
// The sidebar under the pointer: which of its views takes a press, the pointer's motion
// and the tooltip (the Search view, or the file tree that the Files, Actors and Locations
// views share), its scroll and how tall its content is. The views' own rules are in
// file_tree_input.h and search_view_input.h.

#include <cstdint>
#include <optional>

#include "app/input/chrome_hit.h"
#include "config/keys.h"
#include "geometry/geometry.h"
#include "ui/sidebar.h"
#include "ui/workbench_state.h"

namespace bh::app {

struct App;
struct PanelChrome;
struct ProjectState;

// The sidebar as the pointer meets it: its inner rectangle, the list's scroll and the
// interface font's line height.
struct SidebarGeometry {
  geometry::Rect inner;
  float scroll = 0;
  float line_height = 14;
  ui::SidebarLayout layout;  // the controls as the frame laid them out in `inner`
};

// The shown view's scroll: the Search view keeps its own, the tree views share one.
float& sidebar_scroll(PanelChrome& chrome, ProjectState& project) noexcept;
SidebarGeometry sidebar_geometry(const PanelChrome& chrome, const ProjectState& project,
                                 const render::Renderer* renderer, const ui::WorkbenchState& workbench);
// The height of the shown view's list, as the frame laid it out (0 without a renderer).
float sidebar_content_height(PanelChrome& chrome, const ProjectState& project, render::Renderer* renderer,
                             editor::AnimationTimers* timers, const ui::ViewLayouts& layouts);

// A left or middle press inside the sidebar (its scrollbar already tried): the Search
// view's controls and results, or the tree's rows and toolbar.
void sidebar_press(App& app, float x, float y, std::uint8_t clicks, const config::KeyModifiers& mods);
// Pointer motion: the shown view's hover, the query field's drag and the tree's drag of
// marked rows (while the button is down).
void sidebar_hover(const PanelChrome& chrome, ProjectState& project, ui::WorkbenchState& workbench,
                   render::Renderer* renderer, bool button_down, float x, float y);
// The tooltip of the hovered toolbar button or search toggle.
std::optional<TooltipTarget> sidebar_tooltip(const PanelChrome& chrome, const ui::WorkbenchState& workbench);

}  // namespace bh::app
