#pragma once
// The pending commands that act on the tabs: next and previous tab, close tab (asking
// about unsaved changes), close all tabs (saving them first), save and save all, and the
// vim emulation's quit and write-quit of the active tab.

#include "app/app.h"
#include "editor/pending_command.h"

namespace bh::app {

// Runs the command when it is one of these; false for any other command.
bool run_workspace_command(App& app, editor::PendingCommand command);

}  // namespace bh::app
