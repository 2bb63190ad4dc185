#pragma once
// The Settings page's editing record and its geometry: a centred 700 x 500 panel with a
// 180-point category column on the left (Project while a project is open, Appearance,
// Editor, Hotkeys) and the category's controls on the right. The page edits this record,
// filled from the live state when it opens; settings_input.h applies it back.
//
// Layout, from the panel's top-left corner (x0, y0): category rows 32 high from y0 + 56;
// the content column from x0 + 180, its text at x0 + 204, its rows 36 apart from
// y0 + 60 - scroll with their controls from x0 + 384: a stepper is a 28 x 26 "-" button,
// a value box and a 28 x 26 "+" button 4 apart, 5 below the row top; a switch is 40 x 22,
// 7 below the row top.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "config/actions.h"
#include "config/fixed_text.h"
#include "config/keys.h"
#include "config/settings.h"
#include "editor/text_field.h"

namespace bh::app {

struct App;

inline constexpr float SETTINGS_WIDTH = 700;
inline constexpr float SETTINGS_HEIGHT = 500;
inline constexpr float SETTINGS_CATEGORY_WIDTH = 180;
inline constexpr float SETTINGS_ROW = 36;
inline constexpr float SETTINGS_CATEGORY_ROW = 32;
// The line under a hotkey row that shows why a captured chord was refused.
inline constexpr float SETTINGS_CONFLICT_LINE = 36;

enum class SettingsCategory : std::uint8_t { project = 0, appearance = 1, editor = 2, hotkeys = 3 };

// What a control asks `apply_settings_control` to do.
enum class SettingsControl : std::uint8_t {
  theme_previous = 0,
  theme_next = 1,
  font_smaller = 2,
  font_larger = 3,
  tab_narrower = 4,
  tab_wider = 5,
  sidebar_narrower = 6,
  sidebar_wider = 7,
  story_narrower = 8,
  story_wider = 9,
  ui_font_smaller = 10,
  ui_font_larger = 11,
  minimap = 12,
  sticky_scroll = 13,
  format_on_save = 14,
  stamp_ids_on_save = 15,
  peek_previous = 16,
  peek_next = 17,
  vim_mode = 18,
  skip_collapsed_ids = 19,
  highlight_line = 20,
  highlight_line_number = 21,
  shortcut_helper = 22,
  spell_check = 23,
  capture_hotkey = 24,
  toggle_helper = 25,
  reset_hotkeys = 26,
};

// A row's binding as the page edits it: the chord the user gave it, and whether it
// replaces the default.
struct PendingBinding {
  config::KeyChord chord;
  bool overridden = false;
};

struct SettingsPanel {
  std::size_t theme_index = 0;
  editor::TextField name;
  editor::TextField description;
  float story_width = 600;
  float scroll = 0;
  float sidebar_width = 250;
  std::uint8_t font_size = 14;
  std::uint8_t ui_font_size = 15;
  std::uint8_t tab_width = 4;
  bool minimap = true;
  bool sticky_scroll = true;
  bool format_on_save = true;
  bool stamp_ids_on_save = false;
  bool vim_mode = false;
  bool skip_collapsed_ids = false;
  bool highlight_line = false;
  bool highlight_line_number = false;
  bool shortcut_helper = false;
  bool spell_check = true;
  config::DiagnosticPeekMode peek_mode = config::DiagnosticPeekMode::error_only;
  bool open = false;
  std::optional<SettingsControl> hovered;
  std::optional<std::uint8_t> focused_field;  // 0 the name, 1 the description
  std::optional<SettingsCategory> hovered_category;
  std::array<PendingBinding, config::APP_ACTION_COUNT> bindings{};
  config::HelperFlags helper_hidden{};
  std::optional<config::AppAction> capture;
  std::optional<config::AppAction> selected;  // the hotkey row under the pointer or last clicked
  std::optional<config::AppAction> conflict;  // the row that shows `conflict_text`
  config::FixedText<80> conflict_text;
  SettingsCategory category = SettingsCategory::appearance;
  bool has_project = false;

  editor::TextField* focused() noexcept {
    if (!focused_field) return nullptr;
    return *focused_field == 0 ? &name : &description;
  }
};

// The binding a row shows and is compared by: its pending chord when overridden, else the
// default table's.
config::KeyChord effective_binding(const SettingsPanel& panel, config::AppAction action) noexcept;

// Fills the record from the live state and shows the page: the project's name and
// description when a project is open (then the page starts on Project, else on
// Appearance), the sizes, switches and widths, and as pending bindings the live rows
// that differ from the defaults.
void open_settings_panel(App& app);

// The panel's top-left corner in a window of this size.
struct SettingsOrigin {
  float x = 0;
  float y = 0;
};
SettingsOrigin settings_origin(float window_width, float window_height) noexcept;

// The category row under the pointer in the left column.
std::optional<SettingsCategory> settings_list_row_hit(const SettingsPanel& panel, float x, float y,
                                                      SettingsOrigin origin) noexcept;

using SettingsMeasure = std::function<float(std::string_view)>;
// The control under the pointer in the content column; a hotkey row's chord text or
// helper switch also becomes the selected row.
std::optional<SettingsControl> settings_panel_hit(SettingsPanel& panel, float x, float y, SettingsOrigin origin,
                                                  const SettingsMeasure& measure);

// The control's effect on the record; the controls stop at their ranges.
void apply_settings_control(SettingsPanel& panel, SettingsControl control, std::size_t theme_count);

// How far the content of the shown category scrolls.
float settings_scroll_limit(const SettingsPanel& panel) noexcept;

// Where the Project category's two fields lie (both 280 x 28) for a content scrolled by
// `scroll`: the name field, then the description 96 lower.
inline constexpr float SETTINGS_FIELD_WIDTH = 280;
inline constexpr float SETTINGS_FIELD_HEIGHT = 28;
float settings_field_top(SettingsOrigin origin, float scroll, std::uint8_t field) noexcept;
inline float settings_field_left(SettingsOrigin origin) noexcept { return origin.x + SETTINGS_CATEGORY_WIDTH + 24; }

}  // namespace bh::app
