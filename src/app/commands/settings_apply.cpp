// Opening the settings page from the App and applying its record to the live state.

#include "app/commands/settings_apply.h"

#include <cmath>
#include <span>

#include "analysis/project_analysis.h"
#include "app/loop/main_loop.h"
#include "app/frame/panel_layout.h"
#include "assets/assets.h"
#include "config/settings.h"
#include "config/theme.h"
#include "io/log.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::app {
namespace {

using io::LogScope;

// Failure stops here: it is logged under the slot's name and not passed on, so the caller carries
// on with its next slot. Without a renderer there is nothing to build.
void rebuild_atlas(render::Renderer* renderer, const AtlasRebuild& rebuild, std::uint8_t slot, float size, std::string_view name) {
  if (!renderer) return;
  if (Status made = rebuild(*renderer, slot, size); !made) {
    io::log_warning(LogScope::settings, "updateAtlas {} failed: {}", name, error_name(made.error()));
  }
}

// Each slot is rebuilt on its own, so one that fails leaves the others at the new size.
void rebuild_atlases(Appearance& appearance, EditorPane& pane, render::Renderer* renderer, const ui::SettingsPanel& page, const AtlasRebuild& rebuild) {
  // Sizes are compared as whole numbers, and this runs after every change on the page, so the
  // costly rebuild happens only when the size itself differs.
  if (page.values.font_size != static_cast<std::uint8_t>(appearance.font_size)) {
    appearance.font_size = page.values.font_size;
    rebuild_atlas(renderer, rebuild, render::SLOT_CODE, appearance.font_size, "code");
    // The editor's metrics are read back from the atlas rather than worked out from the size, so
    // they match the glyphs being drawn. Without a renderer or an atlas they stay as they were.
    if (const render::GlyphAtlas* code = renderer ? renderer->atlases[render::SLOT_CODE].get() : nullptr) {
      pane.code_line_height = code->line_height;
      pane.editor.char_advance = code->cell_advance;
      // The layout was measured with the old character advance.
      pane.editor.layout.mark_stale();
    }
  }
  if (page.values.ui_font_size != static_cast<std::uint8_t>(appearance.ui_font_size)) {
    appearance.ui_font_size = page.values.ui_font_size;
    const float size = appearance.ui_font_size;
    rebuild_atlas(renderer, rebuild, render::SLOT_UI, size, "ui");
    // The title and small sizes keep the ratio 32 : 15 : 11 to the interface size, rounded to
    // whole points: 15 gives 32 and 11, while 18 gives 38 (from 38.4) and 13 (from 13.2).
    rebuild_atlas(renderer, rebuild, render::SLOT_UI_LARGE, std::round(size * 32 / 15), "ui_title");
    rebuild_atlas(renderer, rebuild, render::SLOT_UI_SMALL, std::round(size * 11 / 15), "ui_small");
  }
}

// Vim mode switched by the page; the live value already has the new state.
void apply_vim_mode(editor::EditorView& view, bool on) {
  io::log_info(LogScope::settings, "vim mode {}", on ? "on" : "off");
  editor::editor_set_vim_mode(view, on);
  // Back in insert mode a visual selection would linger as a plain one.
  if (!on && view.buffer) view.buffer->primary().clear_anchor();
}

}  // namespace

// Every slot but the code one gets the same font chain, so the interface slots differ only in
// size.
Status rebuild_embedded_atlas(render::Renderer& renderer, std::uint8_t slot, float size) {
  if (slot == render::SLOT_CODE) return render::create_code_atlas(renderer, size);
  const std::span<const unsigned char> chain[] = {assets::barlow_medium_latin(), assets::barlow_medium_latin_ext(),
                                                  assets::jetbrains_mono_regular()};
  return render::atlas_create(renderer, slot, chain, size);
}

// Copies the live values into a source record for the page to start from; the live settings change
// only through `apply_settings_page`.
void open_settings_page(App& app) {
  ui::SettingsSource source;
  source.theme_index = config::theme_registry().current_index();
  source.font_size = app.appearance.font_size;
  source.ui_font_size = app.appearance.ui_font_size;
  source.minimap = app.editor_pane.editor.minimap;
  source.sticky_scroll = app.editor_pane.editor.sticky_scroll;
  source.sidebar_open = app.chrome.sidebar_open;
  source.sidebar_width = static_cast<float>(app.chrome.sidebar_width);
  // The live state keeps one width per panel, so it serves both as the current width and as the
  // one to reopen at.
  source.sidebar_reopen_width = static_cast<float>(app.chrome.sidebar_width);
  source.right_panel_open = app.chrome.story_panel_open;
  source.right_panel_width = app.chrome.story_panel_width;
  source.right_panel_reopen_width = app.chrome.story_panel_width;
  if (!app.project.project_root.empty()) source.project_root = app.project.project_root;
  ui::open_settings_panel(app.workbench.settings, *app.io, source);
  app.frame.frame_requested = true;
}

void apply_settings_page(App& app, const AtlasRebuild& rebuild) {
  ui::SettingsPanel& page = app.workbench.settings;
  config::ThemeRegistry& themes = config::theme_registry();
  // An index past the registry's end is ignored: with 3 themes, only 0 to 2 are applied.
  if (page.theme_index != themes.current_index() && page.theme_index < themes.count()) {
    const config::Theme& theme = themes.apply_theme(page.theme_index);
    app.appearance.theme_index = page.theme_index;
    if (app.renderer) app.renderer->clear_color = theme[config::ThemeColor::defaults_bg];
    io::log_info(LogScope::settings, "theme -> {}", theme.name);
  }
  rebuild_atlases(app.appearance, app.editor_pane, app.renderer.get(), page, rebuild);

  config::LiveSettings& live = config::live_settings();
  // Both old values must be read before the page is copied over the live settings, or the
  // comparisons below would find no change.
  const bool spell_check_was = live.spell_check_enabled, vim_mode_was = live.vim_mode_enabled;
  ui::settings_page_into_live(page, live);
  if (app.renderer) app.renderer->tab_width = live.tab_width;
  if (live.spell_check_enabled != spell_check_was) {
    // The scanned files are checked again, or lose their marks.
    if (analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis()) {
      analysis->set_spell_check_enabled(live.spell_check_enabled);
    }
  }
  if (live.vim_mode_enabled != vim_mode_was) apply_vim_mode(app.editor_pane.editor, live.vim_mode_enabled);
  // Compared before the assignment below overwrites the editor's old value.
  if (page.values.sticky_scroll_enabled != app.editor_pane.editor.sticky_scroll) app.workbench.editor_pane.foldable_request = true;
  app.editor_pane.editor.minimap = page.values.minimap_enabled;
  app.editor_pane.editor.sticky_scroll = page.values.sticky_scroll_enabled;
  app.chrome.sidebar_width = static_cast<std::int32_t>(page.values.sidebar_width);
  // Going through an integer drops the fraction, so 320.75 becomes 320. Both widths must be set
  // before the panels are placed.
  app.chrome.story_panel_width = static_cast<float>(static_cast<std::int32_t>(page.story_view_width));
  // The panels take the new widths and the theme's colours.
  place_panel_frames(app.chrome, app.project, app.timers, app.chrome.window_width, app.chrome.window_height);

  config::live_hotkeys() = ui::settings_hotkey_table(page);
  config::live_helper_visibility() = page.helper_hidden;
  // Requested before the early return, so changes show while the page is still open.
  app.frame.frame_requested = true;
  // The files are written once, when the page closes: a typed name would otherwise
  // rewrite them at every letter.
  if (page.open) return;
  // The title follows only after the project write reports success, and an empty name leaves the
  // old title. Without a project this step is skipped, but the settings below are still saved.
  if (!app.project.project_root.empty() && ui::write_settings_project_info(page, *app.io, app.project.project_root) &&
      !page.name_field.text.empty()) {
    app.project.file_tree.title = page.name_field.text;
  }
  tell_unsaved_settings(app.state_notices, app.editor_pane, app.frame,
                        save_settings_file(app.appearance, app.chrome, app.editor_pane, *app.io, app.renderer.get()));
}

// The page must be marked closed before the apply step, which returns without writing the files
// while it is open.
void close_settings_page(App& app, const AtlasRebuild& rebuild) {
  app.workbench.settings.open = false;
  app.workbench.settings.capture.reset();
  app.workbench.settings.field_focus.reset();
  apply_settings_page(app, rebuild);
}

}  // namespace bh::app
