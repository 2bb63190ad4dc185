#pragma once
// The pending commands of the workspace: next and previous tab, close tab (asking about
// unsaved changes), close all tabs (saving them first), save and save all, the vim
// emulation's quit and write-quit of the active tab, the sidebar's four views and the
// bookmark commands.

#include "app/app.h"
#include "editor/pending_command.h"

namespace bh::app {

// Runs the command when it is one of these; false for any other command.
bool run_workspace_command(App& app, editor::PendingCommand command);

}  // namespace bh::app
