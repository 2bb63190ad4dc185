#pragma once
// The settings the page shows, one row each in the order a category lists them, over the
// rows of the table of settings. The layout draws and hit-tests them, the controls step
// or switch them within the row's range, and the apply step copies them into the live
// values: all from this table. A switch is a row of a truth value; every other row is a
// stepper with "-", a value box and "+".
//
// The theme selector and the StoryView width are the page's own rows (the theme is
// stored by name, the width in the workspace); the layout places them around these.

#include <optional>
#include <string_view>

#include "config/settings_table.h"
#include "ui/settings_page.h"

namespace bh::ui {

struct SettingsPageRow {
  SettingsCategory category = SettingsCategory::editor;
  std::string_view label;
  const config::SettingRow* setting = nullptr;
  SettingsControl control = SettingsControl::minimap;  // a switch, or a stepper's "-"
  std::optional<SettingsControl> plus = std::nullopt;  // a stepper's "+"
  float box_width = 56;                                // a stepper's value box
};

inline constexpr SettingsPageRow SETTINGS_PAGE_ROWS[] = {
    {SettingsCategory::appearance, "Font Size", &config::setting_row("ui_font_size"), SettingsControl::ui_font_smaller,
     SettingsControl::ui_font_larger},
    {SettingsCategory::appearance, "Sidebar Width", &config::setting_row("sidebar_width"),
     SettingsControl::sidebar_narrower, SettingsControl::sidebar_wider},
    {SettingsCategory::editor, "Font Size", &config::setting_row("font_size"), SettingsControl::font_smaller,
     SettingsControl::font_larger},
    {SettingsCategory::editor, "Tab Width", &config::setting_row("tab_width"), SettingsControl::tab_narrower,
     SettingsControl::tab_wider},
    {SettingsCategory::editor, "Minimap", &config::setting_row("minimap_enabled"), SettingsControl::minimap},
    {SettingsCategory::editor, "Sticky Scroll", &config::setting_row("sticky_scroll_enabled"),
     SettingsControl::sticky_scroll},
    {SettingsCategory::editor, "Format On Save", &config::setting_row("format_on_save"),
     SettingsControl::format_on_save},
    {SettingsCategory::editor, "Stamp Ids On Save", &config::setting_row("stamp_ids_on_save"),
     SettingsControl::stamp_ids_on_save},
    {SettingsCategory::editor, "Vim Mode", &config::setting_row("vim_mode_enabled"), SettingsControl::vim_mode},
    {SettingsCategory::editor, "Skip Collapsed IDs", &config::setting_row("skip_collapsed_ids"),
     SettingsControl::skip_collapsed_ids},
    {SettingsCategory::editor, "Highlight Cursor Line", &config::setting_row("highlight_cursor_line"),
     SettingsControl::highlight_cursor_line},
    {SettingsCategory::editor, "Highlight Line Number", &config::setting_row("highlight_cursor_line_number"),
     SettingsControl::highlight_line_number},
    {SettingsCategory::editor, "Spell Check", &config::setting_row("spell_check_enabled"),
     SettingsControl::spell_check},
    {SettingsCategory::editor, "Auto-show Hints", &config::setting_row("diagnostic_peek_auto_show"),
     SettingsControl::peek_previous, SettingsControl::peek_next, 72},
    {SettingsCategory::hotkeys, "Shortcut Helper", &config::setting_row("shortcut_helper_enabled"),
     SettingsControl::shortcut_helper},
};

}  // namespace bh::ui
