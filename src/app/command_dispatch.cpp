/*
 * Runs the one command waiting in the editor, if there is one, and reports whether it took one.
 * The switch in run_pending_command handles the app-level commands itself and offers the others to
 * run_workspace_command. A command that this also declines ends in report_unhandled, which logs it
 * once under the name that pending_command_name finds for it.
 */
#include "app/command_dispatch.h"

#include "app/main_loop.h"
#include "app/menu_commands.h"
#include "app/palette.h"
#include "app/references.h"
#include "app/settings_apply.h"
#include "app/panel_layout.h"
#include "app/workspace_commands.h"
#include "config/actions.h"
#include "config/theme.h"
#include "io/log.h"
#include "render/renderer.h"

namespace bh::app {
namespace {

using editor::PendingCommand;

void cycle_theme(App& app) {
  // The registry moves to the next theme first, because the frames and the clear colour below are
  // both worked out again from the theme that is then current.
  app.theme_index = config::theme_registry().cycle_theme();
  // The colours the App keeps come from the theme they were set with; the settings file
  // learns the new name at shutdown.
  place_panel_frames(app, app.window_width, app.window_height);
  // Without a renderer the theme still changes. With one, its clear colour is a stored value and
  // would keep the old background unless it were set again.
  if (app.renderer) {
    app.renderer->clear_color = config::current_theme()[config::ThemeColor::defaults_bg];
  }
}

void report_unhandled(App& app, PendingCommand command) {
  const auto index = static_cast<std::size_t>(command);
  // The command's number doubles as its bit in the set. The range check comes first because test
  // throws on an index past the end, and a bit already set means the log has its line.
  if (index >= app.unhandled_commands_reported.size() || app.unhandled_commands_reported.test(index)) return;
  app.unhandled_commands_reported.set(index);
  io::log_info(io::LogScope::actions, "command {} is not available yet", pending_command_name(command));
}

}  // namespace

std::string_view pending_command_name(PendingCommand command) noexcept {
  switch (command) {
    case PendingCommand::ex_quit: return "ex_quit";
    case PendingCommand::ex_write_quit: return "ex_write_quit";
    case PendingCommand::ex_force_quit: return "ex_force_quit";
    case PendingCommand::reveal_cursor: return "reveal_cursor";
    case PendingCommand::redo_edit: return "redo_edit";
    case PendingCommand::edit_vimrc: return "edit_vimrc";
    case PendingCommand::find_next: return "find_next";
    case PendingCommand::find_previous: return "find_previous";
    case PendingCommand::ex_quit_all: return "ex_quit_all";
    case PendingCommand::ex_force_quit_all: return "ex_force_quit_all";
    case PendingCommand::show_registers: return "show_registers";
    default: break;
  }
  // Every other command comes from exactly one app action and carries its name. Go to
  // Line shares `reveal_cursor`, answered above, so the search finds the owner.
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    const config::AppAction action = config::action_from_index(i);
    // The mapping runs only from action to command, so the reverse lookup tries the actions in
    // index order and stops at the first that yields this command.
    if (editor::action_to_command(action) == command) return config::action_identifier(action);
  }
  return "unknown";
}

bool run_pending_command(App& app) {
  const std::optional<PendingCommand> command = app.editor.pending.take();
  // False tells the caller that nothing was waiting. A command that was taken but that nobody
  // handles still counts as taken and returns true.
  if (!command) return false;
  switch (*command) {
    case PendingCommand::quit_app: request_quit(app); break;
    case PendingCommand::cycle_theme: cycle_theme(app); break;
    // Asked for by the user, so the once-a-day gate does not apply.
    case PendingCommand::check_for_updates: app.services.updates->start_update_check(*app.io); break;
    case PendingCommand::command_palette: open_command_palette(app); break;
    case PendingCommand::settings: open_settings_page(app); break;
    case PendingCommand::open_file: build_quick_open_list(app); break;
    case PendingCommand::goto_definition: goto_definition_command(app); break;
    case PendingCommand::find_references: find_references_command(app); break;
    case PendingCommand::rename_symbol: rename_symbol_command(app); break;
    case PendingCommand::find: find_command(app); break;
    case PendingCommand::replace: replace_command(app); break;
    case PendingCommand::find_in_files: find_in_files_command(app); break;
    case PendingCommand::select_all: select_all_command(app); break;
    case PendingCommand::redo_edit: redo_command(app); break;
    case PendingCommand::reveal_log: reveal_log_command(app); break;
    default:
      // The workspace gets its chance before anything is logged, and only its false answer leads
      // to the report.
      if (!run_workspace_command(app, *command)) report_unhandled(app, *command);
      break;
  }
  return true;
}

}  // namespace bh::app
