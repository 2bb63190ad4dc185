#pragma once
// Running the pending command: each tick takes the editor's one-slot queue (clearing it
// before the command runs, so a command may leave the next one) and runs what it holds.
// The core runs the commands whose state it owns: quitting and the colour theme; the
// workspace runs those of the tabs. The others need the workbench or the project; until
// those exist each is noted once in the log and otherwise ignored.

#include <string_view>

#include "app/app.h"
#include "editor/pending_command.h"

namespace bh::app {

// Takes the pending command, if one waits, and runs it. True when a command was taken.
bool run_pending_command(App& app);

// The command's name: its app action's identifier ("save", "quit_app"), or for the
// commands of the vim emulation their own name ("ex_quit", "find_next", ...).
std::string_view pending_command_name(editor::PendingCommand command) noexcept;

}  // namespace bh::app
