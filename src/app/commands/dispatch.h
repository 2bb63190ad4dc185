#pragma once
// Running the pending commands: each tick takes the commands that waited in the editor's
// queue when it began and runs them in the order they were given. A command that a
// running one leaves waits for the next tick. A command never runs behind an overlay that
// holds the keys (a dialog, the palette, the Settings page, the tour, a menu): one that an
// earlier command of the same tick opened keeps the rest waiting, in order, until it is
// closed, just as the keys would have reached it one frame at a time.
// One switch over every command; a command whose precondition fails (no active tab, no
// project, no matches, the wrong focus for the story keys) does nothing.

#include "app/app.h"
#include "editor/pending_command.h"

namespace bh::app {

// Runs the commands that wait, oldest first, until one leaves an overlay open. True when
// a command ran.
bool run_pending_commands(App& app);

// Runs one command now.
void run_command(App& app, const editor::QueuedCommand& command);

}  // namespace bh::app
