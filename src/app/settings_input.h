#pragma once
// The Settings page's input and the application of what it edits. While the page is open
// it takes every event (after the global hotkeys, which it holds back): the pointer picks
// categories and controls and places the text fields' carets, the wheel scrolls the
// content, keys capture a hotkey's chord or edit the focused field, Escape or a press
// outside the panel closes it. After every change the page is applied to the running
// program at once: the theme, the fonts (their atlases rebuilt), the live settings, vim
// mode, the editor's minimap and sticky headers, the panel widths and the hotkeys; closing
// also writes the project's name and description and saves the settings.

#include <cstdint>
#include <functional>

#include "io/result.h"
#include "platform/events.h"

namespace bh::render {
struct Renderer;
}

namespace bh::app {

struct App;

// Builds one glyph-atlas slot from the embedded fonts at a size in points (slot 0 the
// code font, slots 1 to 3 the interface font). Tests put their own in its place.
using AtlasRebuild = std::function<Status(render::Renderer&, std::uint8_t slot, float size)>;
Status rebuild_embedded_atlas(render::Renderer& renderer, std::uint8_t slot, float size);

// True while the page is open: the event was its, whatever it did with it.
bool handle_settings_panel_event(App& app, const platform::InputEvent& event);

// Applies the page to the running program; on close also writes project.json and the
// settings.
void apply_settings_page(App& app, const AtlasRebuild& rebuild = rebuild_embedded_atlas);

}  // namespace bh::app
