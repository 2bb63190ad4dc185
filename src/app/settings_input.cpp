// The Settings page's events and the apply step that follows every change.

#include "app/settings_input.h"

#include <algorithm>
#include <cmath>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/chrome_hit.h"
#include "app/main_loop.h"
#include "app/panel_layout.h"
#include "app/panel_pointer.h"
#include "app/settings_panel.h"
#include "assets/assets.h"
#include "config/theme.h"
#include "io/file_util.h"
#include "io/json.h"
#include "io/log.h"
#include "platform/platform.h"
#include "project/project_info.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::app {
namespace {

using io::LogScope;
namespace sc = config::scancode;

// The window's size is asked of the renderer afresh on each call, so hit tests follow a resize at
// once; without a renderer or window the size kept in App is used. When the query fails, the error
// is logged and the origin is the one a 1920 x 1080 window would give: (1920 - 700) / 2 = 610 and
// (1080 - 500) / 2 = 290.
SettingsOrigin origin_of(const App& app) {
  if (app.renderer && app.renderer->window) {
    if (auto size = render::get_window_size(*app.renderer)) {
      return settings_origin(static_cast<float>(size->width), static_cast<float>(size->height));
    }
    render::log_sdl_error(platform::last_error());
    return {610, 290};
  }
  return settings_origin(app.window_width, app.window_height);
}

bool inside_panel(SettingsOrigin o, float x, float y) noexcept {
  return x >= o.x && x <= o.x + SETTINGS_WIDTH && y >= o.y && y <= o.y + SETTINGS_HEIGHT;
}

// Only marks the page closed. The files are written by the apply step, which looks at `open`, so a
// caller must report a change afterwards or nothing is saved.
void close_panel(SettingsPanel& panel) noexcept {
  panel.open = false;
  panel.focused_field.reset();
}

void motion(App& app, float x, float y) {
  SettingsPanel& panel = app.settings_panel;
  const SettingsOrigin o = origin_of(app);
  // The hit test sets `selected` when it finds a hotkey row but does not clear it on a miss, so
  // without this reset the last row would stay selected after the pointer left it.
  panel.selected.reset();
  panel.hovered_category = settings_list_row_hit(panel, x, y, o);
  panel.hovered = settings_panel_hit(panel, x, y, o, interface_measure(app));
  if (editor::TextField* field = panel.focused()) {
    text_field_drag(*field, x, settings_field_left(o), interface_measure(app));
  }
  const bool pointing = panel.hovered_category || panel.hovered || panel.selected;
  set_pointer_cursor(app, pointing ? PointerCursor::hand : PointerCursor::arrow);
}

// A press in the panel; true when it changed what the page edits.
bool press(App& app, float x, float y) {
  SettingsPanel& panel = app.settings_panel;
  const SettingsOrigin o = origin_of(app);
  if (!inside_panel(o, x, y)) {
    // Returning true makes the handler run the apply step, which sees the closed page and writes
    // the project and the settings.
    close_panel(panel);
    return true;
  }
  if (x < o.x + SETTINGS_CATEGORY_WIDTH) {
    if (const std::optional<SettingsCategory> category = settings_list_row_hit(panel, x, y, o)) {
      panel.category = *category;
      panel.focused_field.reset();
      // Each category has its own scroll limit: an offset left from the long Hotkeys list would
      // push the rows of a shorter category out of view.
      panel.scroll = 0;
    }
    // Switching category edits no setting, so there is nothing to apply.
    return false;
  }
  if (panel.category == SettingsCategory::project) {
    // Focus is dropped first, so a press on an empty part of the Project page leaves no field
    // focused.
    panel.focused_field.reset();
    const float left = settings_field_left(o);
    for (std::uint8_t field = 0; field < 2; ++field) {
      const float top = settings_field_top(o, panel.scroll, field);
      // With the panel at (610, 290) and no scroll, both fields span x 814 to 1094; the name field
      // lies at y 374 to 402 and the description at 470 to 498. They cannot both match one press.
      if (x < left || x > left + SETTINGS_FIELD_WIDTH || y < top || y > top + SETTINGS_FIELD_HEIGHT) continue;
      // The index must be set before the next line, since `focused()` returns null without it.
      panel.focused_field = field;
      editor::TextField& text = *panel.focused();
      (void)text_field_click(text, x, y, left, top, SETTINGS_FIELD_WIDTH, SETTINGS_FIELD_HEIGHT + 1,
                             interface_measure(app), false);
    }
    return false;
  }
  panel.focused_field.reset();
  // For a hotkey row the hit test also stores the row in `panel.selected`, which the capture and
  // helper controls read in `apply_settings_control`. The two calls must stay in this order.
  const std::optional<SettingsControl> control = settings_panel_hit(panel, x, y, o, interface_measure(app));
  if (!control) return false;
  apply_settings_control(panel, *control, config::theme_registry().count());
  return true;
}

// A chord for the row being captured: refused when another action's effective binding
// is the same chord, else stored as the row's binding.
void capture_chord(SettingsPanel& panel, const config::KeyChord& chord) {
  // The caller must have checked that a capture is running; the optional is read here without a
  // test.
  const config::AppAction captured = *panel.capture;
  // Ends the capture whichever way it goes: after a refusal the user has to press the row's chord
  // again to retry.
  panel.capture.reset();
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    const config::AppAction other = config::action_from_index(i);
    // Pressing the chord the row already has is no conflict.
    if (other == captured) continue;
    // Pending overrides count here, not just the defaults. An action moved to another chord on
    // this page frees its old one for others at once.
    const config::KeyChord binding = effective_binding(panel, other);
    if (binding.unbound() || binding != chord) continue;
    // The refused row carries the message, while the text is made from the action that holds the
    // chord. The captured row keeps its earlier binding.
    panel.conflict = captured;
    panel.conflict_text = config::format_binding_conflict(other);
    return;
  }
  // The row is marked overridden even when the chord equals its default; the next opening of the
  // page compares the two and drops such a mark.
  panel.bindings[static_cast<std::size_t>(captured)] = PendingBinding{chord, true};
  panel.conflict.reset();
  panel.conflict_text = {};
}

bool key_down(App& app, const platform::KeyEvent& key) {
  SettingsPanel& panel = app.settings_panel;
  if (!key.scancode) return false;
  const std::uint32_t scancode = *key.scancode;
  // A running capture comes before everything else, so Escape cancels it instead of closing the
  // page, and no key reaches a text field.
  if (panel.capture) {
    // Holding Ctrl or Shift must not end the capture. The modifiers arrive with the key that
    // follows, in `key.modifiers`.
    if (sc::is_modifier(scancode)) return false;
    if (scancode == sc::ESCAPE) {
      panel.capture.reset();
      return true;
    }
    const std::optional<config::KeyChord> chord = config::scancode_to_key_chord(scancode, key.modifiers);
    // A key that has no chord is ignored and the capture goes on waiting.
    if (!chord) return false;
    capture_chord(panel, *chord);
    return true;
  }
  if (scancode == sc::ESCAPE) {
    close_panel(panel);
    return true;
  }
  editor::TextField* field = panel.focused();
  if (field == nullptr) return false;
  (void)editor::text_field_handle_key(*field, scancode, key.modifiers, app.editor.active_clipboard());
  // The field that had focus handles the key first, then Tab swaps between name (0) and
  // description (1). `focused_field` is known to be set because `field` is not null.
  if (scancode == sc::TAB) panel.focused_field = *panel.focused_field == 0 ? 1 : 0;
  return true;
}

// A failure is only logged. The callers store the new size before building, so later apply steps
// see no difference and do not try again until the size changes.
void rebuild_atlas(App& app, const AtlasRebuild& rebuild, std::uint8_t slot, float size, std::string_view name) {
  if (!app.renderer) return;
  if (Status built = rebuild(*app.renderer, slot, size); !built) {
    io::log_warning(LogScope::settings, "updateAtlas {} failed: {}", name, error_name(built.error()));
  }
}

void apply_fonts(App& app, const SettingsPanel& panel, const AtlasRebuild& rebuild) {
  const auto code_size = static_cast<float>(panel.font_size);
  // The apply step runs after every handled change, keystrokes included, so an atlas is rebuilt
  // only when its size really differs.
  if (code_size != app.font_size) {
    app.font_size = code_size;
    rebuild_atlas(app, rebuild, render::SLOT_CODE, code_size, "code");
    if (app.renderer && app.renderer->atlases[render::SLOT_CODE]) {
      const render::GlyphAtlas& code = *app.renderer->atlases[render::SLOT_CODE];
      // Line height and character advance are taken from the new atlas. The editor's layout was
      // made with the old ones, so it is marked stale.
      app.code_line_height = code.line_height;
      app.editor.char_advance = code.cell_advance;
      app.editor.layout.mark_stale();
    }
  }
  const auto ui_size = static_cast<float>(panel.ui_font_size);
  if (ui_size != app.ui_font_size) {
    app.ui_font_size = ui_size;
    rebuild_atlas(app, rebuild, render::SLOT_UI, ui_size, "ui");
    // The title and small slots keep their ratio to the interface size: 15 gives 32 and 11, and 20
    // gives 43 and 15 after rounding.
    rebuild_atlas(app, rebuild, render::SLOT_UI_LARGE, std::round(ui_size * 32 / 15), "ui_title");
    rebuild_atlas(app, rebuild, render::SLOT_UI_SMALL, std::round(ui_size * 11 / 15), "ui_small");
  }
}

void apply_vim_mode(App& app, bool on) {
  config::LiveSettings& live = config::live_settings();
  // Without this return, each unrelated change would switch the editor's mode again and log it.
  if (live.vim_mode_enabled == on) return;
  live.vim_mode_enabled = on;
  io::log_info(LogScope::settings, "vim mode {}", on ? "on" : "off");
  editor::editor_set_vim_mode(app.editor, on);
  if (!on && app.editor.buffer) app.editor.buffer->primary().clear_anchor();
}

void apply_widths(App& app, const SettingsPanel& panel) {
  const auto sidebar = static_cast<std::int32_t>(panel.sidebar_width);
  // Widths are stored as whole points. The record may hold a fraction, because it can be filled
  // from a panel's frame on screen: 255.6 is stored as 255.
  const float story = std::trunc(panel.story_width);
  const bool changed = sidebar != app.sidebar_width || story != app.story_panel_width;
  app.sidebar_width = sidebar;
  app.story_panel_width = story;
  if (changed) place_panel_frames(app, app.window_width, app.window_height);
}

void apply_bindings(const SettingsPanel& panel) {
  config::HotkeyTable& live = config::live_hotkeys();
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    // The whole table is rewritten, so an action whose override was removed by a reset goes back
    // to its default chord.
    live[i].chord = effective_binding(panel, config::action_from_index(i));
  }
  config::live_helper_visibility() = panel.helper_hidden;
}

// project.json from the two fields, with two-space indentation.
void write_project_description(App& app, const SettingsPanel& panel) {
  io::Json json = io::Json::object();
  json["name"] = panel.name.text;
  json["description"] = panel.description.text;
  const std::string path = app.project_root + "/.brackle/project.json";
  // The file tree's title follows only a successful write, and an empty name leaves the title as
  // it was.
  if (!io::write_file_atomic(*app.io, path, io::dump_json(json), LogScope::project)) return;
  if (!panel.name.text.empty()) app.file_tree.title = panel.name.text;
}

}  // namespace

Status rebuild_embedded_atlas(render::Renderer& renderer, std::uint8_t slot, float size) {
  if (slot == render::SLOT_CODE) return render::create_code_atlas(renderer, size);
  // All slots but the code slot share this chain of fonts; slot and size are all that tells them
  // apart.
  const std::span<const unsigned char> chain[] = {assets::barlow_medium_latin(), assets::barlow_medium_latin_ext(),
                                                  assets::jetbrains_mono_regular()};
  return render::atlas_create(renderer, slot, chain, size);
}

bool handle_settings_panel_event(App& app, const platform::InputEvent& event) {
  SettingsPanel& panel = app.settings_panel;
  if (!panel.open) return false;
  bool changed = false;
  switch (event.kind) {
    case platform::EVENT_MOUSE_MOTION: motion(app, event.payload.motion.x, event.payload.motion.y); break;
    case platform::EVENT_MOUSE_BUTTON_DOWN: changed = press(app, event.payload.button.x, event.payload.button.y); break;
    case platform::EVENT_MOUSE_BUTTON_UP:
      if (editor::TextField* field = panel.focused()) text_field_release(*field);
      break;
    case platform::EVENT_MOUSE_WHEEL: {
      const SettingsOrigin o = origin_of(app);
      const platform::MouseWheelEvent& wheel = event.payload.wheel;
      const bool content = wheel.mouse_x >= o.x + SETTINGS_CATEGORY_WIDTH && wheel.mouse_x <= o.x + SETTINGS_WIDTH &&
                           wheel.mouse_y >= o.y && wheel.mouse_y <= o.y + SETTINGS_HEIGHT;
      // The wheel scrolls only over the content column; over the category list or outside the
      // panel the event is still consumed.
      if (content) {
        // One wheel step is 3 rows of 36, so 108 points, and a positive `wheel.y` scrolls back up.
        // The result is held between 0 and the category's limit: on Editor, one step down from 0
        // stops at 16.
        panel.scroll = std::min(std::max(panel.scroll + wheel.y * -36 * 3, 0.0f), settings_scroll_limit(panel));
      }
      break;
    }
    case platform::EVENT_TEXT_INPUT:
      if (editor::TextField* field = panel.focused()) {
        std::string text;
        for (char c : event.payload.text.text) {
          // Line breaks are dropped, which keeps name and description on one line.
          if (c != '\r' && c != '\n') text.push_back(c);
        }
        (void)editor::text_field_delete_selection(*field);
        // The selection was deleted just before, so typed text replaces it.
        editor::text_field_insert_text(*field, text);
        changed = true;
      }
      break;
    case platform::EVENT_KEY_DOWN: changed = key_down(app, event.payload.key); break;
    default: break;
  }
  // Runs after the event has changed the record, a closing included; the event that closes the
  // page is still reported as the page's own.
  if (changed) apply_settings_page(app);
  return true;
}

void apply_settings_page(App& app, const AtlasRebuild& rebuild) {
  SettingsPanel& panel = app.settings_panel;
  config::ThemeRegistry& themes = config::theme_registry();
  // An empty registry has no theme to apply, and an unchanged index skips the reload and the new
  // placing of the panels.
  if (panel.theme_index != themes.current_index() && themes.count() > 0) {
    const config::Theme& theme = themes.apply_theme(panel.theme_index);
    if (app.renderer) app.renderer->clear_color = theme[config::ThemeColor::defaults_bg];
    place_panel_frames(app, app.window_width, app.window_height);
    io::log_info(LogScope::settings, "theme -> {}", theme.name);
  }
  apply_fonts(app, panel, rebuild);

  config::LiveSettings& live = config::live_settings();
  live.tab_width = panel.tab_width;
  // The renderer keeps its own copy of the tab width, so both must be set together.
  if (app.renderer) app.renderer->tab_width = panel.tab_width;
  live.diagnostic_peek_auto_show = panel.peek_mode;
  live.format_on_save = panel.format_on_save;
  live.stamp_ids_on_save = panel.stamp_ids_on_save;
  live.skip_collapsed_ids = panel.skip_collapsed_ids;
  live.highlight_cursor_line = panel.highlight_line;
  live.highlight_cursor_line_number = panel.highlight_line_number;
  live.shortcut_helper_enabled = panel.shortcut_helper;
  // The analysis is told only when the switch changes. The live flag is updated even when there is
  // no project analysis to tell.
  if (live.spell_check_enabled != panel.spell_check) {
    live.spell_check_enabled = panel.spell_check;
    if (analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis()) {
      analysis->set_spell_check_enabled(panel.spell_check);
    }
  }
  apply_vim_mode(app, panel.vim_mode);
  app.editor.minimap = panel.minimap;
  if (app.editor.sticky_scroll != panel.sticky_scroll) {
    app.editor.sticky_scroll = panel.sticky_scroll;
    app.workbench.editor_pane.foldable_request = true;
  }
  apply_widths(app, panel);
  apply_bindings(panel);

  // While the page is open the changes stay in memory; the files are written only by the apply
  // step that follows closing.
  if (panel.open) return;
  if (!app.project_root.empty()) write_project_description(app, panel);
  save_app_settings(app);
}

}  // namespace bh::app
