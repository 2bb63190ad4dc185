// The welcome screen's share of the pointer.

#include "app/input/welcome.h"

#include <string>

#include "app/app.h"
#include "app/loop/derived_state.h"
#include "app/input/editor_pane.h"
#include "app/commands/menu.h"
#include "app/input/panel_scroll.h"
#include "app/workspace/projects.h"
#include "app/overlays/tour.h"
#include "io/config_home.h"

namespace bh::app {
namespace {

// Press and hover both ask here, so a press lands on what the hover showed as long as the stored
// layout stays the same.
ui::WelcomeHover hit_in(const ui::WorkbenchState& workbench, float x, float y) {
  return ui::welcome_hit(workbench.layouts.welcome, x, y);
}

}  // namespace

void welcome_press(App& app, float x, float y) {
  const ui::WelcomeHover hit = hit_in(app.workbench, x, y);
  const bool on_card = hit.target == ui::WelcomeTarget::card || hit.target == ui::WelcomeTarget::card_remove;
  // The card index comes from the stored layout, not from the list itself, so it is checked before
  // either card case indexes the rows: with 3 rows, card 3 does nothing.
  if (on_card && hit.card >= app.project.recent_projects.rows.size()) return;
  switch (hit.target) {
    case ui::WelcomeTarget::none: return;
    case ui::WelcomeTarget::new_project: menu_new_project(app.overlays); return;
    case ui::WelcomeTarget::open_project: (void)show_open_folder_dialog(app.project.folder_chooser); return;
    case ui::WelcomeTarget::take_tour: start_tour(app.overlays.tour); return;
    case ui::WelcomeTarget::card: {
      const std::string path = app.project.recent_projects.rows[hit.card].path;
      find_and_open_project(app, path);
      return;
    }
    case ui::WelcomeTarget::card_remove: {
      // The path is copied out because the reload below refills the list that holds this row.
      const std::string path = app.project.recent_projects.rows[hit.card].path;
      project::remove_recent_project(*app.io, io::config_dir(), path);
      project::load_recent_projects(app.project.recent_projects, *app.io, io::config_dir());
      lay_out_views(app);  // the screen without the card
      // Clamped only after the new layout, whose content height no longer counts the removed card;
      // the old height could leave the scroll past the end.
      scroll_clamp(app.chrome.editor_frame.scroll, 0, app.workbench.layouts.welcome.content_height,
                   app.chrome.editor_frame.rect.height);
      return;
    }
  }
}

void welcome_hover(ui::WorkbenchState& workbench, ProjectState& open_project, const OpenDocuments& docs,
                   const EditorPane& pane, std::optional<FocusedPanel> hovered, float x, float y) {
  // Both hovers are cleared before the checks, so each early return leaves nothing lit from an
  // earlier motion.
  workbench.welcome_button = ui::WelcomeTarget::none;
  open_project.recent_projects.hover.reset();
  // The layout is filled behind a project or a tab too, so the hit test alone would find cards
  // that are not on screen.
  if (!open_project.project_root.empty() || editor_shows_tab(docs, pane) || hovered != FocusedPanel::editor) return;
  const ui::WelcomeHover hit = hit_in(workbench, x, y);
  if (hit.target == ui::WelcomeTarget::card || hit.target == ui::WelcomeTarget::card_remove) {
    const bool remove = hit.target == ui::WelcomeTarget::card_remove;
    open_project.recent_projects.hover =
        project::RecentHover{hit.card, remove ? project::RecentRowPart::remove : project::RecentRowPart::row};
    // Leaves the start button at none, so a card and a button are never hovered together.
    return;
  }
  workbench.welcome_button = hit.target;
}

}  // namespace bh::app
