#pragma once
// The settings page's share of the App: opening the page from the live state, and the
// step that copies its editing record back into the live state and saves the settings
// after every handled change, a captured or cancelled chord, and on close (which also
// writes the project's description). The record and its controls are the interface's
// (ui/settings_page.h); the event handler calls these.

#include "app/app.h"

namespace bh::app {

void open_settings_page(App& app);
void apply_settings_page(App& app);
// Closes the page: the apply step once more, then the project's name and description
// are written to its project.json when they changed.
void close_settings_page(App& app);

}  // namespace bh::app
