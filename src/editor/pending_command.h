#pragma once
// Commands that are wanted where a key is seen but run by the next tick: hotkeys, palette
// picks, vim keys, ex commands and vimrc mappings each store one `PendingCommand` in the
// editor view's queue. Several keys can arrive before one tick (a fast typist, a key
// macro, a stalled frame), so the queue keeps every command in the order it was given:
// a later store never replaces an earlier one, and the tick takes them from the front.
// A command that goes to a line once it has run carries that line in its own entry.
//
// The numbers are fixed: 63 commands come from exactly one app action each and carry its
// name, ten come only from the vim emulation or the status line. `action_to_command`
// translates an action; the ex-command targets of vimrc mappings have their own numbering
// (`config::VimExCommand`), translated by `ex_command_to_command`, since redo and the
// vimrc command sit far from the ex codes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "config/actions.h"
#include "config/vim_keymap.h"

namespace bh::editor {

enum class PendingCommand : std::uint8_t {
  save = 0,
  ex_quit = 1,
  ex_write_quit = 2,
  ex_force_quit = 3,
  reveal_cursor = 4,
  next_tab = 5,
  prev_tab = 6,
  close_tab = 7,
  close_all_tabs = 8,
  save_all = 9,
  find = 10,
  find_in_files = 11,
  replace = 12,
  goto_definition = 13,
  find_references = 14,
  rename_symbol = 15,
  open_file = 16,
  command_palette = 17,
  toggle_comment = 18,
  format = 19,
  next_diagnostic = 20,
  prev_diagnostic = 21,
  fold = 22,
  unfold = 23,
  settings = 24,
  redo_edit = 25,
  edit_vimrc = 26,
  duplicate_line = 27,
  move_line_up = 28,
  move_line_down = 29,
  select_all = 30,
  quit_app = 31,
  half_page_down = 32,
  half_page_up = 33,
  find_next = 34,
  find_previous = 35,
  nav_back = 36,
  nav_forward = 37,
  play_from_cursor = 38,
  cycle_theme = 39,
  show_diag_peek = 40,
  ex_quit_all = 41,
  ex_force_quit_all = 42,
  show_registers = 43,
  toggle_files_panel = 44,
  toggle_actors_panel = 45,
  toggle_locations_panel = 46,
  toggle_search_panel = 47,
  toggle_story_panel = 48,
  toggle_test_panel = 49,
  toggle_locale_panel = 50,
  focus_files_panel = 51,
  focus_actors_panel = 52,
  focus_locations_panel = 53,
  focus_search_panel = 54,
  focus_story_panel = 55,
  focus_test_panel = 56,
  focus_state_panel = 57,
  focus_flow_graph_panel = 58,
  focus_locale_panel = 59,
  story_rewind = 60,
  story_fast_forward = 61,
  story_restart = 62,
  add_cursor_next_occurrence = 63,
  add_cursor_above = 64,
  add_cursor_below = 65,
  toggle_bookmark = 66,
  next_bookmark = 67,
  prev_bookmark = 68,
  clear_all_bookmarks = 69,
  show_bookmarks = 70,
  reveal_log = 71,
  check_for_updates = 72,
};
inline constexpr std::size_t PENDING_COMMAND_COUNT = 73;

// One stored command with what it needs when it runs. The line belongs to this command
// alone: it is taken with it, so no later command (an ex `:vimrc`, a second click on the
// vimrc error link) can find a line that was meant for another.
struct QueuedCommand {
  // A plain command is one that goes to no line.
  constexpr QueuedCommand(PendingCommand what, std::uint64_t at = 0) noexcept  // NOLINT: implicit by design
      : command(what), line(at) {}
  PendingCommand command;
  std::uint64_t line;  // the 1-based line the command goes to once it has run; 0 none
  bool operator==(const QueuedCommand&) const = default;
};

// The commands given since the tick last took them, oldest first.
class PendingCommandQueue {
 public:
  void store(PendingCommand command, std::uint64_t line = 0) { m_commands.emplace_back(command, line); }
  // The oldest stored command, removing it; none when the queue is empty.
  std::optional<QueuedCommand> take() {
    if (m_commands.empty()) return std::nullopt;
    const QueuedCommand command = m_commands.front();
    m_commands.pop_front();
    return command;
  }
  // The oldest stored command, left in place; none when the queue is empty.
  std::optional<QueuedCommand> front() const noexcept {
    if (m_commands.empty()) return std::nullopt;
    return m_commands.front();
  }
  bool empty() const noexcept { return m_commands.empty(); }
  std::size_t size() const noexcept { return m_commands.size(); }
  void clear() noexcept { m_commands.clear(); }

 private:
  std::deque<QueuedCommand> m_commands;
};

// The command of an app action. Go to Line has no command of its own here: it becomes
// `reveal_cursor`, which scrolls to the caret (the menu's prompt is the app's).
constexpr PendingCommand action_to_command(config::AppAction action) noexcept {
  const std::size_t index = config::action_index(action);
  if (index <= 3) return static_cast<PendingCommand>(index + 5);    // tabs: 5..8
  if (index == 4) return PendingCommand::save;
  if (index <= 11) return static_cast<PendingCommand>(index + 4);   // save_all .. rename_symbol: 9..15
  if (index == 12) return PendingCommand::reveal_cursor;            // goto_line
  if (index <= 21) return static_cast<PendingCommand>(index + 3);   // open_file .. settings: 16..24
  if (index <= 28) return static_cast<PendingCommand>(index + 5);   // duplicate_line .. half_page_up: 27..33
  if (index <= 33) return static_cast<PendingCommand>(index + 7);   // nav_back .. show_diag_peek: 36..40
  if (index < config::APP_ACTION_COUNT) return static_cast<PendingCommand>(index + 10);  // 44..72
  return PendingCommand::next_tab;
}

// The command of an ex-command mapping target.
constexpr PendingCommand ex_command_to_command(config::VimExCommand command) noexcept {
  switch (command) {
    case config::VimExCommand::write: return PendingCommand::save;
    case config::VimExCommand::quit: return PendingCommand::ex_quit;
    case config::VimExCommand::write_quit: return PendingCommand::ex_write_quit;
    case config::VimExCommand::force_quit: return PendingCommand::ex_force_quit;
    case config::VimExCommand::redo: return PendingCommand::redo_edit;
    case config::VimExCommand::vimrc: return PendingCommand::edit_vimrc;
  }
  return PendingCommand::save;
}

static_assert(action_to_command(config::AppAction::next_tab) == PendingCommand::next_tab);
static_assert(action_to_command(config::AppAction::save) == PendingCommand::save);
static_assert(action_to_command(config::AppAction::rename_symbol) == PendingCommand::rename_symbol);
static_assert(action_to_command(config::AppAction::settings) == PendingCommand::settings);
static_assert(action_to_command(config::AppAction::half_page_up) == PendingCommand::half_page_up);
static_assert(action_to_command(config::AppAction::show_diag_peek) == PendingCommand::show_diag_peek);
static_assert(action_to_command(config::AppAction::toggle_files_panel) == PendingCommand::toggle_files_panel);
static_assert(action_to_command(config::AppAction::check_for_updates) == PendingCommand::check_for_updates);

}  // namespace bh::editor
