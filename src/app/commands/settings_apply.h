#pragma once
// The settings page's share of the App: opening the page from the live state, and the
// step that copies its editing record back into the live state after every handled
// change, a captured or cancelled chord, and on close, which alone writes the files: the
// project's name and description and the settings. The record and its controls are the interface's
// (ui/settings_page.h); the page's input (settings_input.h) calls these.

#include <cstdint>
#include <functional>

#include "app/app.h"
#include "io/result.h"

namespace bh::app {

// Builds one glyph-atlas slot from the embedded fonts at a size in points (slot 0 the
// code font, slots 1 to 3 the interface font). Tests put their own in its place.
using AtlasRebuild = std::function<Status(render::Renderer&, std::uint8_t slot, float size)>;
Status rebuild_embedded_atlas(render::Renderer& renderer, std::uint8_t slot, float size);

void open_settings_page(App& app);
// The theme, the font sizes (their atlases rebuilt: a failed slot keeps its old atlas and
// is logged), the live settings, vim mode, the editor's minimap and sticky headers, the
// panel widths and the bindings follow the page. Once the page is closed, the project's
// name and description and then the settings are written (the workspace and the
// bookmarks are not the page's to write).
void apply_settings_page(App& app, const AtlasRebuild& rebuild = rebuild_embedded_atlas);
// Closes the page: the apply step once more, then the project's name and description
// are written to its project.json when they changed, and the name becomes the title.
void close_settings_page(App& app, const AtlasRebuild& rebuild = rebuild_embedded_atlas);

}  // namespace bh::app
