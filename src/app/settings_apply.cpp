// Opening the settings page from the App and applying its record to the live state.

#include "app/settings_apply.h"

#include "app/main_loop.h"
#include "config/settings.h"
#include "config/theme.h"
#include "io/log.h"
#include "render/atlas.h"

namespace bh::app {
namespace {

using io::LogScope;

// Rebuilds only the atlases whose size changed on the page. The new size is stored even without a
// renderer, and a failed rebuild is logged rather than returned, so the rest of the page still
// gets applied.
void rebuild_atlases(App& app, const ui::SettingsPanel& page) {
  if (page.font_size != static_cast<std::uint8_t>(app.font_size)) {
    app.font_size = page.font_size;
    if (app.renderer) {
      if (Status made = render::create_code_atlas(*app.renderer, app.font_size); !made) {
        io::log_warning(LogScope::settings, "updateAtlas code failed: {}", error_name(made.error()));
      } else if (const render::GlyphAtlas* code = app.renderer->atlases[render::SLOT_CODE].get()) {
        // The editor's line height and character advance come from the code atlas and must change
        // together with it, or text positions would be worked out from the old glyph size. The
        // interface atlases below have no such copies to update.
        app.code_line_height = code->line_height;
        app.editor.char_advance = code->cell_advance;
      }
    }
  }
  if (page.ui_font_size != static_cast<std::uint8_t>(app.ui_font_size)) {
    app.ui_font_size = page.ui_font_size;
    if (app.renderer) {
      if (Status made = render::create_ui_atlases(*app.renderer, app.ui_font_size); !made) {
        io::log_warning(LogScope::settings, "updateAtlas ui failed: {}", error_name(made.error()));
      }
    }
  }
}

}  // namespace

// Hands the page a snapshot of the live values, so that applying it unedited keeps the current
// setup.
void open_settings_page(App& app) {
  ui::SettingsSource source;
  source.theme_index = config::theme_registry().current_index();
  source.font_size = app.font_size;
  source.ui_font_size = app.ui_font_size;
  source.minimap = app.editor.minimap;
  source.sticky_scroll = app.editor.sticky_scroll;
  source.sidebar_open = app.sidebar_open;
  source.sidebar_width = static_cast<float>(app.sidebar_width);
  // The App keeps a single width for each panel, so it fills both the current and the reopen
  // width.
  source.sidebar_reopen_width = static_cast<float>(app.sidebar_width);
  source.right_panel_open = app.story_panel_open;
  source.right_panel_width = app.story_panel_width;
  source.right_panel_reopen_width = app.story_panel_width;
  if (!app.project_root.empty()) source.project_root = app.project_root;
  ui::open_settings_panel(app.workbench.settings, *app.io, source);
  app.frame_requested = true;
}

// Copies the page's record into the live state, then saves it. Steps with side effects, such as
// switching the theme or the vim mode, run only when their value differs.
void apply_settings_page(App& app) {
  ui::SettingsPanel& page = app.workbench.settings;
  config::ThemeRegistry& themes = config::theme_registry();
  // An index outside the registry keeps the present theme: with five themes, 0 to 4 are accepted.
  if (page.theme_index != themes.current_index() && page.theme_index < themes.count()) {
    const config::Theme& theme = themes.apply_theme(page.theme_index);
    app.theme_index = page.theme_index;
    io::log_info(LogScope::settings, "theme -> {}", theme.name);
  }
  rebuild_atlases(app, page);

  config::LiveSettings& live = config::live_settings();
  live.tab_width = page.tab_width;
  // The renderer has its own tab width, which must match the live setting.
  if (app.renderer) app.renderer->tab_width = page.tab_width;
  live.diagnostic_peek_auto_show = page.peek_mode;
  live.format_on_save = page.format_on_save;
  live.stamp_ids_on_save = page.stamp_ids_on_save;
  live.skip_collapsed_ids = page.skip_collapsed_ids;
  live.highlight_cursor_line = page.highlight_cursor_line;
  live.highlight_cursor_line_number = page.highlight_line_number;
  live.shortcut_helper_enabled = page.shortcut_helper;
  live.spell_check_enabled = page.spell_check;
  if (page.vim_mode != live.vim_mode_enabled) {
    live.vim_mode_enabled = page.vim_mode;
    io::log_info(LogScope::settings, "vim mode {}", page.vim_mode ? "on" : "off");
    editor::editor_set_vim_mode(app.editor, page.vim_mode);
  }
  // This comparison has to come before the copy below, which overwrites the old value.
  if (page.sticky_scroll != app.editor.sticky_scroll) app.workbench.editor_pane.foldable_request = true;
  app.editor.minimap = page.minimap;
  app.editor.sticky_scroll = page.sticky_scroll;
  app.sidebar_width = static_cast<std::int32_t>(page.sidebar_width);
  // The width is cut to whole units, so 320.7 becomes 320, as happens to the sidebar's.
  app.story_panel_width = static_cast<float>(static_cast<std::int32_t>(page.story_view_width));

  config::live_hotkeys() = ui::settings_hotkey_table(page);
  config::live_helper_visibility() = page.helper_hidden;
  // Project information is written only once the page is closed; applying while it is open leaves
  // it alone.
  if (!page.open && !app.project_root.empty()) (void)ui::write_settings_project_info(page, *app.io, app.project_root);
  save_app_settings(app);
  app.frame_requested = true;
}

// The page is marked closed before it is applied, because the apply step writes the project
// information only for a closed page. Resetting the capture keeps it from outliving the page.
void close_settings_page(App& app) {
  app.workbench.settings.open = false;
  app.workbench.settings.capture.reset();
  apply_settings_page(app);
}

}  // namespace bh::app
