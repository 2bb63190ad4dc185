// The welcome screen's share of the pointer.

#include "app/welcome_input.h"

#include <string>

#include "app/app.h"
#include "app/editor_pane_input.h"
#include "app/menu_commands.h"
#include "app/panel_layout.h"
#include "app/panel_scroll_input.h"
#include "app/projects.h"
#include "app/tour.h"
#include "io/config_home.h"

namespace bh::app {
namespace {

ui::WelcomeHover hit_in(App& app, float x, float y) {
  return welcome_hit(app.chrome, app.project, app.renderer.get(), app.timers, x, y);
}

}  // namespace

ui::WelcomeHover welcome_hit(PanelChrome& chrome, const ProjectState& project, render::Renderer* renderer,
                             editor::AnimationTimers* timers, float x, float y) {
  if (renderer == nullptr) return {};
  const ui::WelcomeLayout layout =
      ui::welcome_layout(measuring_context(chrome, *renderer, timers), project.recent_projects.rows,
                         panel_inner_rect(chrome.editor_frame), chrome.editor_frame.scroll);
  for (std::size_t i = 0; i < 3; ++i) {
    const float top = layout.button_y[i];
    // The button reaches 14 past the content on both sides and is 32 high. A top of 200 takes y
    // from 200 up to, but not including, 232.
    if (x >= layout.x - 14 && x < layout.x + layout.content_width + 14 && y >= top && y < top + 32) {
      // The cast relies on the three button targets having the values 1 to 3 in the order of
      // button_y. Reordering the enumeration would make a button run another's command.
      return {static_cast<ui::WelcomeTarget>(i + 1), 0};
    }
  }
  // The visible range comes from the layout, and the row count is tested as well, so the returned
  // index can be used on the rows directly.
  for (std::size_t i = layout.first_visible; i < layout.end_visible && i < project.recent_projects.rows.size(); ++i) {
    const ui::WelcomeCard& card = layout.cards[i];
    if (x < layout.x || x >= layout.x + layout.content_width || y < card.y || y >= card.y + card.height) continue;
    const float rx = layout.remove_x(), ry = layout.remove_y(i);
    // The remove button is a square of 20 tested only after the card itself was hit, so any part
    // of it outside the card would not respond.
    const bool remove = x >= rx && x < rx + 20 && y >= ry && y < ry + 20;
    return {remove ? ui::WelcomeTarget::card_remove : ui::WelcomeTarget::card, i};
  }
  return {};
}

float welcome_content_height(PanelChrome& chrome, const ProjectState& project, render::Renderer* renderer,
                             editor::AnimationTimers* timers) {
  if (renderer == nullptr) return 0.0f;
  return ui::welcome_content_height(measuring_context(chrome, *renderer, timers), project.recent_projects.rows);
}

void welcome_press(App& app, float x, float y) {
  const ui::WelcomeHover hit = hit_in(app, x, y);
  switch (hit.target) {
    case ui::WelcomeTarget::none: return;
    case ui::WelcomeTarget::new_project: menu_new_project(app); return;
    case ui::WelcomeTarget::open_project: (void)show_open_folder_dialog(app.project.folder_chooser); return;
    case ui::WelcomeTarget::take_tour: start_tour(app.overlays.tour); return;
    case ui::WelcomeTarget::card: {
      // The path is copied because opening a project may change the list that owns it.
      const std::string path = app.project.recent_projects.rows[hit.card].path;
      find_and_open_project(app, path);
      return;
    }
    case ui::WelcomeTarget::card_remove: {
      const std::string path = app.project.recent_projects.rows[hit.card].path;
      project::remove_recent_project(*app.io, io::config_dir(), path);
      project::load_recent_projects(app.project.recent_projects, *app.io, io::config_dir());
      // With a card gone the content is shorter, so the scroll is clamped to the new height.
      // Otherwise the view could stay scrolled past the end.
      const float height = welcome_content_height(app.chrome, app.project, app.renderer.get(), app.timers);
      scroll_clamp(app.chrome.editor_frame.scroll, 0, height, app.chrome.editor_frame.rect.height);
      return;
    }
  }
}

void welcome_hover(App& app, float x, float y) {
  // Both hover marks are cleared before any test, so each early return leaves nothing highlighted.
  // Cards are then noted in the recent projects' hover, and start buttons in welcome_button.
  app.workbench.welcome_button = ui::WelcomeTarget::none;
  app.project.recent_projects.hover.reset();
  if (!app.project.project_root.empty() || editor_shows_tab(app.docs, app.editor_pane) ||
      app.input.pointer.hovered != FocusedPanel::editor) {
    return;
  }
  const ui::WelcomeHover hit = hit_in(app, x, y);
  if (hit.target == ui::WelcomeTarget::card || hit.target == ui::WelcomeTarget::card_remove) {
    const bool remove = hit.target == ui::WelcomeTarget::card_remove;
    app.project.recent_projects.hover =
        project::RecentHover{hit.card, remove ? project::RecentRowPart::remove : project::RecentRowPart::row};
    return;
  }
  // A miss arrives here too and stores the target of an empty hit.
  app.workbench.welcome_button = hit.target;
}

}  // namespace bh::app
