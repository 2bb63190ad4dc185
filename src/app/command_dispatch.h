#pragma once
// Running the pending command: each tick takes the editor's one-slot queue (clearing it
// before the command runs, so a command may leave the next one) and runs what it holds.
// One switch over every command; a command whose precondition fails (no active tab, no
// project, no matches, the wrong focus for the story keys) does nothing.

#include "app/app.h"
#include "editor/pending_command.h"

namespace bh::app {

// Takes the pending command, if one waits, and runs it. True when a command was taken.
bool run_pending_command(App& app);

// Runs one command now.
void run_command(App& app, editor::PendingCommand command);

}  // namespace bh::app
