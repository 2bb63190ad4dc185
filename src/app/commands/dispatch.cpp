/*
 * Turns the commands queued in the editor into calls on the parts of the app that carry them out.
 * run_pending_commands takes them from the queue one at a time and hands each to run_command,
 * whose switch picks the handler and passes on the pieces of App it works with. The lambdas at the
 * top of run_command bundle arguments that several cases share, while the helpers before it hold
 * the arithmetic for tabs, find matches and scrolling. Nothing is kept here between calls: the
 * queue, the tabs and the find state all live in App.
 */
#include "app/commands/dispatch.h"

#include "app/commands/bookmark.h"
#include "app/overlays/delayed_popups.h"
#include "app/workspace/documents.h"
#include "app/commands/editor.h"
#include "app/frame/editor_viewport.h"
#include "app/loop/event_handler.h"
#include "app/loop/main_loop.h"
#include "app/commands/menu.h"
#include "app/workspace/navigation.h"
#include "app/commands/settings_apply.h"
#include "app/overlays/palette.h"
#include "app/workspace/references.h"
#include "app/commands/settings_apply.h"
#include "app/frame/panel_layout.h"
#include "app/workspace/project_panels.h"
#include "app/commands/story.h"
#include "app/commands/workbench.h"
#include "config/theme.h"
#include "editor/find.h"
#include "editor/line_layout.h"
#include "render/renderer.h"

namespace bh::app {
namespace {

using editor::PendingCommand;
using project::RightPanelView;
using project::SidebarView;

void cycle_theme(Appearance& appearance, PanelChrome& chrome, ProjectState& project, render::Renderer* renderer,
                 editor::AnimationTimers* timers) {
  // The theme has to change before the frames are placed and the background is read, since both
  // steps use the current theme. The window size passed on below is the one already stored, so
  // only the look is renewed.
  appearance.theme_index = config::theme_registry().cycle_theme();
  // The colours the App keeps come from the theme they were set with; the settings file
  // learns the new name at shutdown.
  place_panel_frames(chrome, project, timers, chrome.window_width, chrome.window_height);
  // The pointer may be null, in which case the theme index and the frames are still updated and
  // only the background colour is left out.
  if (renderer) {
    renderer->clear_color = config::current_theme()[config::ThemeColor::defaults_bg];
  }
}

// The neighbour of the active tab, wrapping; none with fewer than two tabs.
std::optional<std::size_t> neighbour_tab(const project::TabList& tabs, bool forward) {
  const std::optional<std::size_t> active = tabs.active_index();
  const std::size_t count = tabs.size();
  // With a single tab the wrapped neighbour would be the active tab itself, so that case gives
  // none. The check also keeps a count of zero away from the modulo below.
  if (!active || count < 2) return std::nullopt;
  // Adding count before taking one away keeps the unsigned index from running below zero. With
  // three tabs and the first active, going back gives (0 + 3 - 1) % 3 = 2, the last tab; going
  // forward from index 2 gives 3 % 3 = 0.
  return forward ? (*active + 1) % count : (*active + count - 1) % count;
}

// The find bar's next or previous match, wrapping.
void step_find_match(editor::EditorView& view, bool forward) {
  editor::FindState& find = view.find;
  // An empty match list would make the modulo below divide by zero, and without a buffer there is
  // no text in which to select the match.
  if (find.matches.empty() || !view.buffer) return;
  const std::uint64_t count = find.matches.size();
  if (forward) {
    find.current = (find.current + 1) % count;
  } else {
    // Zero is handled on its own because the index is unsigned: with five matches, going back from
    // 0 gives 4 instead of wrapping to a huge number.
    find.current = find.current == 0 ? count - 1 : find.current - 1;
  }
  // Changing the index alone shows nothing, so the selection in the buffer is brought into line
  // with it.
  editor::select_current_match(find, *view.buffer, view.layout);
}

// Puts the caret's row in the middle of the text, never scrolling past the last row.
void centre_diagnostic(EditorPane& pane, PanelFrame& editor_frame, OpenDocuments& docs, ui::WorkbenchState& workbench,
                       render::Renderer* renderer) {
  const float line_height = code_line_height(pane);
  const float view = editor_view_height(editor_frame, docs.tabs, pane.editor);
  const std::uint64_t rows = pane.editor.layout.row_count();
  // An empty layout counts as one row, so the total height does not fall below one line.
  const float total = line_height * static_cast<float>(rows == 0 ? 1 : rows);
  const float row_top =
      line_height * static_cast<float>(caret_display_row(pane.editor, workbench.editor_pane, editor_frame, renderer));
  // Half of the space left beside the caret's row goes above it. With 20-point lines, a 400-point
  // view and 100 rows, row 50 starts at 1000 and scrolls to 1000 - 190 = 810. Row 99 would ask for
  // 1790 and is held at 2000 - 400 = 1600. The limit at zero is applied last, so that text shorter
  // than the view, where total - view is negative, stays at the top.
  set_editor_scroll_points(editor_frame, std::max(0.0f, std::min(total - view, row_top - (view - line_height) / 2)));
}

}  // namespace

bool run_pending_commands(App& app) {
  editor::PendingCommandQueue& queue = app.editor_pane.editor.pending;
  bool ran = false;
  // The number of rounds is read once, before the first command runs. Testing the live size
  // instead would let a command that queues another one keep this loop going within the same tick.
  for (std::size_t waiting = queue.size(); waiting > 0; --waiting) {
    // The overlay test has to come before take: a command already taken from the queue would be
    // lost if the loop stopped then.
    if (keyboard_overlay_open(app.overlays, app.workbench)) break;
    // The taken command is held in this local, so the reference given to run_command stays valid
    // even when the handler adds to the queue.
    const std::optional<editor::QueuedCommand> command = queue.take();
    // The queue can hold less than the count read at the start if a handler emptied it, and then
    // there is nothing left to run.
    if (!command) break;
    run_command(app, *command);
    ran = true;
  }
  return ran;
}

void run_command(App& app, const editor::QueuedCommand& queued) {
  const PendingCommand command = queued.command;
  // Used by the toggle commands of the sidebar; the focus commands go through focus_sidebar below,
  // which calls a different function for the same views.
  const auto show_sidebar_view = [&app](SidebarView view) {
    set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, view);
  };
  const auto focus_sidebar = [&app](SidebarView view) {
    focus_sidebar_view(app.chrome, app.input, app.project, *app.io, app.timers, view);
  };
  const auto focus_view = [&app](RightPanelView view) {
    focus_right_panel_view(app.chrome, app.input, app.project, app.timers, view);
  };
  const auto half_page = [&app](PageDirection direction) {
    half_page_command(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.renderer.get(),
                      direction);
  };
  // Called only after a diagnostic step has moved the caret, since the scroll position is worked
  // out from the caret's row.
  const auto centre_on_diagnostic = [&app] {
    centre_diagnostic(app.editor_pane, app.chrome.editor_frame, app.docs, app.workbench, app.renderer.get());
  };
  const auto move_line = [&app](LineDirection direction) {
    move_line_command(app.docs, app.editor_pane, app.chrome.editor_frame, app.workbench, app.renderer.get(), direction);
  };
  const auto step_tab = [&app](bool forward) {
    // With no active tab or only one, neighbour_tab gives none and the active tab stays as it is.
    if (const std::optional<std::size_t> next = neighbour_tab(app.docs.tabs, forward)) activate_tab(app, *next);
  };
  // Unsaved changes are lost.
  const auto close_every_tab = [&app] {
    while (!app.docs.tabs.empty()) close_tab_at(app, 0);
  };
  // Asks about unsaved changes first.
  const auto close_active_tab = [&app] {
    if (const std::optional<std::size_t> active = app.docs.tabs.active_index()) request_close_tab(app, app.overlays, *active);
  };
  // Each case returns by itself and there is no default, so a compiler that warns about unhandled
  // enumerators can point at a command added without a case.
  switch (command) {
    case PendingCommand::save: save_and_refresh(app); return;
    case PendingCommand::ex_quit:
    case PendingCommand::close_tab: close_active_tab(); return;
    case PendingCommand::ex_write_quit:
      // Saving comes before the close request, so a tab that was written has no changes left to
      // ask about, while one still holding unsaved changes meets the question.
      save_and_refresh(app);
      close_active_tab();
      return;
    case PendingCommand::ex_force_quit:
      // This calls close_tab_at directly and so passes by the question that close_active_tab would
      // ask.
      if (const std::optional<std::size_t> active = app.docs.tabs.active_index()) close_tab_at(app, *active);
      return;
    case PendingCommand::reveal_cursor:
      reveal_caret(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.renderer.get());
      return;
    case PendingCommand::next_tab: step_tab(true); return;
    case PendingCommand::prev_tab: step_tab(false); return;
    case PendingCommand::close_all_tabs: save_and_close_all_tabs(app, app.overlays); return;
    case PendingCommand::save_all: save_all_command(app); return;
    case PendingCommand::find: find_command(app.docs, app.editor_pane, app.input, app.project); return;
    case PendingCommand::find_in_files: find_in_files_command(app.chrome, app.input, app.project, *app.io, app.timers); return;
    case PendingCommand::replace: replace_command(app.docs, app.editor_pane, app.input, app.project); return;
    case PendingCommand::goto_definition:
      goto_definition_command(app, app.workbench.editor_pane, app.renderer.get(), app.input);
      return;
    case PendingCommand::find_references:
      find_references_command(app.docs, app.editor_pane, app.overlays, app.services, app.project, *app.io);
      return;
    case PendingCommand::rename_symbol: rename_symbol_command(app.docs, app.editor_pane, app.overlays, app.services); return;
    case PendingCommand::open_file: build_quick_open_list(app.overlays.palette, app.project.project_root, *app.io); return;
    case PendingCommand::command_palette: open_command_palette(app.overlays, app.chrome); return;
    case PendingCommand::toggle_comment: toggle_comment_command(app.docs.tabs, app.editor_pane.editor); return;
    case PendingCommand::format: format_command(app.docs, *app.io); return;
    case PendingCommand::next_diagnostic:
      // The view is centred only when the step found a target. By then any fold over the target
      // line has been opened, so the row used for centring belongs to the unfolded layout.
      if (diagnostic_step_command(app.editor_pane.editor, app.services, Stepping::next)) centre_on_diagnostic();
      return;
    case PendingCommand::prev_diagnostic:
      if (diagnostic_step_command(app.editor_pane.editor, app.services, Stepping::previous)) centre_on_diagnostic();
      return;
    case PendingCommand::fold:
      // Folding needs the buffer twice, for the caret's line and for the text. The foldable ranges
      // of the view tell it what can be closed; unfolding below works without them.
      if (app.editor_pane.editor.buffer) {
        editor::fold_at_cursor(app.editor_pane.editor.layout, app.editor_pane.editor.foldable, app.editor_pane.editor.buffer->primary().line,
                               app.editor_pane.editor.buffer->lines());
      }
      return;
    case PendingCommand::unfold:
      if (app.editor_pane.editor.buffer) {
        editor::unfold_at_cursor(app.editor_pane.editor.layout, app.editor_pane.editor.buffer->primary().line, app.editor_pane.editor.buffer->lines());
      }
      return;
    case PendingCommand::settings: open_settings_page(app); return;
    case PendingCommand::redo_edit: redo_command(app.docs, app.editor_pane); return;
    // This is the one case that uses more of the queued entry than its command: the line travels
    // with it.
    case PendingCommand::edit_vimrc: edit_vimrc_command(app, queued.line); return;
    case PendingCommand::duplicate_line: duplicate_line_command(app.docs.tabs, app.editor_pane.editor); return;
    case PendingCommand::move_line_up: move_line(LineDirection::up); return;
    case PendingCommand::move_line_down: move_line(LineDirection::down); return;
    case PendingCommand::select_all: select_all_command(app.docs, app.editor_pane); return;
    case PendingCommand::quit_app: request_quit(app); return;
    case PendingCommand::half_page_down: half_page(PageDirection::down); return;
    case PendingCommand::half_page_up: half_page(PageDirection::up); return;
    case PendingCommand::find_next: step_find_match(app.editor_pane.editor, true); return;
    case PendingCommand::find_previous: step_find_match(app.editor_pane.editor, false); return;
    case PendingCommand::nav_back:
      nav_back_command(app, app.workbench.editor_pane, app.renderer.get(), app.input);
      return;
    case PendingCommand::nav_forward:
      nav_forward_command(app, app.workbench.editor_pane, app.renderer.get(), app.input);
      return;
    case PendingCommand::play_from_cursor: play_from_cursor_command(app); return;
    case PendingCommand::cycle_theme:
      cycle_theme(app.appearance, app.chrome, app.project, app.renderer.get(), app.timers);
      return;
    case PendingCommand::show_diag_peek:
      // The peek depends on a document, so without an active tab the command ends here.
      if (app.docs.tabs.active_tab()) show_peek_or_suggestions(app.chrome, app.editor_pane, app.services, app.timers, app.workbench);
      return;
    case PendingCommand::ex_quit_all:
      // The check covers all documents before the first one is closed, so a refusal leaves every
      // tab open instead of stopping halfway. The forced form below skips it.
      if (quit_all_may_close(app.docs, app.editor_pane)) close_every_tab();
      return;
    case PendingCommand::ex_force_quit_all: close_every_tab(); return;
    case PendingCommand::show_registers: show_registers_command(app.editor_pane, app.overlays); return;
    case PendingCommand::toggle_files_panel: show_sidebar_view(SidebarView::files); return;
    case PendingCommand::toggle_actors_panel: show_sidebar_view(SidebarView::actors); return;
    case PendingCommand::toggle_locations_panel: show_sidebar_view(SidebarView::locations); return;
    case PendingCommand::toggle_search_panel: show_sidebar_view(SidebarView::search); return;
    // The right panel has its own toggle function, which needs neither the input state nor the
    // project, unlike the sidebar views above.
    case PendingCommand::toggle_story_panel: toggle_right_panel_view(app.chrome, app.timers, RightPanelView::story); return;
    case PendingCommand::toggle_test_panel: toggle_right_panel_view(app.chrome, app.timers, RightPanelView::test_view); return;
    case PendingCommand::toggle_locale_panel: toggle_right_panel_view(app.chrome, app.timers, RightPanelView::locale); return;
    case PendingCommand::focus_files_panel: focus_sidebar(SidebarView::files); return;
    case PendingCommand::focus_actors_panel: focus_sidebar(SidebarView::actors); return;
    case PendingCommand::focus_locations_panel: focus_sidebar(SidebarView::locations); return;
    case PendingCommand::focus_search_panel: focus_sidebar(SidebarView::search); return;
    case PendingCommand::focus_story_panel: focus_view(RightPanelView::story); return;
    case PendingCommand::focus_test_panel: focus_view(RightPanelView::test_view); return;
    case PendingCommand::focus_state_panel: focus_view(RightPanelView::state); return;
    case PendingCommand::focus_flow_graph_panel: focus_view(RightPanelView::flow_graph); return;
    case PendingCommand::focus_locale_panel: focus_view(RightPanelView::locale); return;
    // The three story moves share one handler and differ only in the StoryMove value. The input
    // state goes along because the handler depends on where the focus is.
    case PendingCommand::story_rewind: story_move_command(app.chrome, app.input, app.runner, StoryMove::rewind); return;
    case PendingCommand::story_fast_forward: story_move_command(app.chrome, app.input, app.runner, StoryMove::fast_forward); return;
    case PendingCommand::story_restart: story_move_command(app.chrome, app.input, app.runner, StoryMove::restart); return;
    case PendingCommand::add_cursor_next_occurrence: next_occurrence_command(app.docs.tabs, app.editor_pane.editor); return;
    case PendingCommand::add_cursor_above: add_cursor_above_command(app.docs.tabs, app.editor_pane.editor); return;
    case PendingCommand::add_cursor_below: add_cursor_below_command(app.docs.tabs, app.editor_pane.editor); return;
    case PendingCommand::toggle_bookmark: toggle_bookmark_at_cursor(app); return;
    case PendingCommand::next_bookmark: goto_next_bookmark(app); return;
    case PendingCommand::prev_bookmark: goto_prev_bookmark(app); return;
    case PendingCommand::clear_all_bookmarks: clear_all_bookmarks(app); return;
    case PendingCommand::show_bookmarks: show_all_bookmarks(app.docs, app.overlays, app.project, *app.io); return;
    case PendingCommand::reveal_log: reveal_log_command(app.overlays, *app.io); return;
    // Asked for by the user, so the once-a-day gate does not apply.
    case PendingCommand::check_for_updates: app.services.updates->start_update_check(*app.io); return;
  }
}

}  // namespace bh::app
