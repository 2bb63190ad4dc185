// The sidebar's share of the pointer: the Search view or the file tree, by the shown view.

#include "app/input/sidebar.h"

#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/commands/file.h"
#include "app/input/file_tree.h"
#include "app/frame/panel_layout.h"
#include "app/workspace/project_panels.h"
#include "app/input/search_view.h"
#include "app/input/text_field.h"
#include "render/renderer.h"

namespace bh::app {
namespace {

// Routes the pointer to one of two views that share the sidebar's area, the Search view or the
// file tree, and this test makes that choice for press, hover, tooltip, scroll and content height
// alike. The hit rectangles come from the layouts kept in the workbench. A press is first resolved
// by the view's own code into a small result, which is then carried out here on the project and
// the documents. Hover works the other way round: motion stores which control is under the
// pointer, and the tooltip is later built from that stored index.
bool search_view(const PanelChrome& chrome) noexcept { return chrome.sidebar_view == project::SidebarView::search; }

}  // namespace

float& sidebar_scroll(PanelChrome& chrome, ProjectState& project) noexcept {
  // A reference, so the caller can write the new scroll straight into the record of whichever view
  // is shown.
  return search_view(chrome) ? project.search.scroll : chrome.sidebar_scroll;
}

SidebarGeometry sidebar_geometry(const PanelChrome& chrome, const ProjectState& project,
                                 const render::Renderer* renderer, const ui::WorkbenchState& workbench) {
  // The same choice as in sidebar_scroll, repeated because that one needs mutable arguments. The
  // two must agree, or rows would be hit at a different scroll from the one being changed.
  const float scroll = search_view(chrome) ? project.search.scroll : chrome.sidebar_scroll;
  return {panel_inner_rect(chrome.sidebar_frame), scroll, interface_line_height(renderer), workbench.layouts.sidebar};
}

float sidebar_content_height(PanelChrome& chrome, const ProjectState& project, render::Renderer* renderer,
                             editor::AnimationTimers* timers, const ui::ViewLayouts& layouts) {
  // Tested before both views: the tree's measuring below dereferences the renderer, and the Search
  // view then reports 0 too, although its height is already in the layout.
  if (renderer == nullptr) return 0;
  if (search_view(chrome)) return layouts.search_results.content_height;
  return ui::file_tree_content_height(measuring_context(chrome, *renderer, timers), project.file_tree);
}

void sidebar_press(App& app, float x, float y, std::uint8_t clicks, const config::KeyModifiers& mods) {
  const SidebarGeometry geometry = sidebar_geometry(app.chrome, app.project, app.renderer.get(), app.workbench);
  if (search_view(app.chrome)) {
    project::SearchPanel& search = app.project.search;
    const SearchPress hit = search_panel_click(search, x, y, mods.shift(), geometry.layout.search_bar,
                                               app.workbench.layouts.search_results,
                                               field_measure(app.renderer.get(), search.query));
    if (hit.kind == SearchPressKind::heading) {
      // The index is in range here, since search_panel_click reports a heading or a match only for
      // a file below the results' size.
      search.results[hit.file].collapsed = !search.results[hit.file].collapsed;
    } else if (hit.kind == SearchPressKind::match) {
      open_search_match(app, app.workbench.editor_pane, app.renderer.get(), app.input, hit.file, hit.match);
    }
    // Ends the press even when it hit nothing, so it can't fall through to the tree, which isn't
    // the view being shown.
    return;
  }
  const TreePress hit =
      file_tree_press(*app.io, app.project.file_tree, x, y, clicks, mods.ctrl(), mods.shift(), geometry);
  switch (hit.kind) {
    case TreePressKind::open_file:
      // A file opened from the tree is there to be written in: the keys go with it.
      if (open_path_in_tab(app, hit.path)) give_text_the_keys(app.input, app.project, app.editor_pane);
      return;
    case TreePressKind::new_file:
    case TreePressKind::new_folder:
      // Stored before either command runs: both are handed the project and not the folder.
      app.project.file_menu_target = file_tree_target_folder(app.project.file_tree);
      if (hit.kind == TreePressKind::new_file) {
        file_menu_new_file(app.chrome, app.overlays, app.project, *app.io);
      } else {
        file_menu_new_folder(app.chrome, app.overlays, app.project, *app.io);
      }
      return;
    // Any other result asks for nothing more from the documents or the menus.
    default: return;
  }
}

void sidebar_hover(const PanelChrome& chrome, ProjectState& project, ui::WorkbenchState& workbench,
                   render::Renderer* renderer, bool button_down, float x, float y) {
  if (chrome.sidebar_frame.rect.width <= 0) {
    workbench.tree_hover = {};
    return;
  }
  const SidebarGeometry geometry = sidebar_geometry(chrome, project, renderer, workbench);
  if (search_view(chrome)) {
    search_panel_hover(workbench.search_hover, x, y, geometry.layout.search_bar, workbench.layouts.search_results);
    // The field gets each motion without the button's state, unlike the tree below, which is told
    // whether the button is down.
    text_field_drag(project.search.query, x, static_cast<float>(geometry.inner.x) + 8,
                    field_measure(renderer, project.search.query));
  } else {
    file_tree_motion(project.file_tree, workbench.tree_hover, x, y, button_down, geometry);
  }
}

std::optional<TooltipTarget> sidebar_tooltip(const PanelChrome& chrome, const ui::WorkbenchState& workbench) {
  if (chrome.sidebar_frame.rect.width <= 0) return std::nullopt;
  const ui::SidebarLayout& layout = workbench.layouts.sidebar;
  if (search_view(chrome)) {
    const std::optional<std::uint8_t> toggle = workbench.search_hover.toggle;
    // The index picks both a title and a rectangle, so it must be 0 or 1; search_panel_hover
    // stores no other value.
    if (!toggle || *toggle > 1) return std::nullopt;
    const geometry::Rect& r = layout.search_bar.toggles[*toggle];
    return TooltipTarget{ui::SEARCH_TOGGLE_TITLES[*toggle], r.x, r.y, r.width, r.height};
  }
  const std::optional<std::uint8_t> button = workbench.tree_hover.toolbar_button;
  // The same bound for the tree's toolbar: an index above 1 gives no tooltip instead of reading
  // past the two buttons handled here.
  if (!button || *button > 1) return std::nullopt;
  const geometry::Rect& r = layout.tree_buttons[*button];
  return TooltipTarget{ui::TREE_BUTTON_TITLES[*button], r.x, r.y, r.width, r.height};
}

}  // namespace bh::app
