/*
 * Turns a pending editor command into the action that carries it out on the app. The switch
 * returns true for a command it knows, even when the action finds nothing to do, as when stepping
 * with a single tab, and false for the rest. Tab steps and closing go through two local helpers
 * that look up the active tab first.
 */
#include "app/workspace_commands.h"

#include "app/bookmark_commands.h"
#include "app/documents.h"
#include "app/project_panels.h"

namespace bh::app {

namespace {

// The neighbour of the active tab, wrapping; nothing with fewer than two tabs.
void step_tab(App& app, bool forward) {
  const std::optional<std::size_t> active = app.tabs.active_index();
  const std::size_t count = app.tabs.size();
  if (!active || count < 2) return;
  // Adding count before taking 1 away keeps the unsigned index from wrapping below zero. With 3
  // tabs, stepping back from 0 gives (0 + 3 - 1) % 3 = 2, and forward from 2 gives 3 % 3 = 0.
  activate_tab(app, forward ? (*active + 1) % count : (*active + count - 1) % count);
}

void close_active_tab(App& app) {
  if (std::optional<std::size_t> active = app.tabs.active_index()) request_close_tab(app, *active);
}

}  // namespace

bool run_workspace_command(App& app, editor::PendingCommand command) {
  using editor::PendingCommand;
  switch (command) {
    case PendingCommand::next_tab: step_tab(app, true); return true;
    case PendingCommand::prev_tab: step_tab(app, false); return true;
    case PendingCommand::close_tab:
    case PendingCommand::ex_quit: close_active_tab(app); return true;
    case PendingCommand::ex_write_quit:
      // The save has to come first, so that the close request does not meet changes that were
      // about to be written.
      save_and_refresh(app);
      close_active_tab(app);
      return true;
    case PendingCommand::close_all_tabs: save_and_close_all_tabs(app); return true;
    case PendingCommand::save: save_and_refresh(app); return true;
    case PendingCommand::save_all: save_all_command(app); return true;
    case PendingCommand::toggle_files_panel: set_sidebar_mode(app, project::SidebarView::files); return true;
    case PendingCommand::toggle_actors_panel: set_sidebar_mode(app, project::SidebarView::actors); return true;
    case PendingCommand::toggle_locations_panel: set_sidebar_mode(app, project::SidebarView::locations); return true;
    case PendingCommand::toggle_search_panel: set_sidebar_mode(app, project::SidebarView::search); return true;
    case PendingCommand::toggle_bookmark: toggle_bookmark_at_cursor(app); return true;
    case PendingCommand::next_bookmark: goto_next_bookmark(app); return true;
    case PendingCommand::prev_bookmark: goto_prev_bookmark(app); return true;
    case PendingCommand::clear_all_bookmarks: clear_all_bookmarks(app); return true;
    case PendingCommand::show_bookmarks: show_all_bookmarks(app); return true;
    default: return false;
  }
}

}  // namespace bh::app
