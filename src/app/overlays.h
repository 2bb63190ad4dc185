#pragma once
// The Settings page's entry point as the command dispatch reaches it. The page itself
// (its record, drawing and input) comes with the workbench's settings input; until it
// does, the Settings command opens nothing.

namespace bh::app {

struct App;

void open_settings_panel(App& app);

}  // namespace bh::app
