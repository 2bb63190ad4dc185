#pragma once
// The table of settings: one row for each value settings.json holds, in the file's key
// order, with the record members it lives in. The reader, the writer, the clamping, the
// copies between `Settings` and `LiveSettings` and the settings page all walk this table,
// so a new setting is a member in the record(s) and a row here (and one on the page when
// the user may change it there).
//
// The two override lists are not rows: they are lists of small objects, written after
// the rows and only when not empty.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "config/settings.h"

namespace bh::config {

// A member of a record of settings, by its type; the type decides how the value is read,
// written and stepped.
template <typename Record>
using SettingMember = std::variant<std::uint32_t Record::*, std::uint8_t Record::*, std::int64_t Record::*,
                                   float Record::*, bool Record::*, std::string Record::*,
                                   DiagnosticPeekMode Record::*>;

// The values a number may take: the settings page steps within them, and a value read
// from the file outside them is clamped with a warning naming the key, so nothing
// downstream sees a tab width of 0.
struct SettingRange {
  double low = 0;
  double high = 0;
};

struct SettingRow {
  std::string_view key;
  SettingMember<Settings> member;
  std::optional<SettingRange> range = std::nullopt;
  // The live value the running program reads, when it has one.
  std::optional<SettingMember<LiveSettings>> live = std::nullopt;
};

// Key, stored member, range, live member.
inline constexpr SettingRow SETTING_ROWS[] = {
    {"window_width", &Settings::window_width, SettingRange{640, UINT32_MAX}},
    {"window_height", &Settings::window_height, SettingRange{400, UINT32_MAX}},
    {"theme_name", &Settings::theme_name},
    {"sidebar_width", &Settings::sidebar_width, SettingRange{100, 600}},
    {"font_size", &Settings::font_size, SettingRange{8, 32}},
    {"ui_font_size", &Settings::ui_font_size, SettingRange{10, 24}},
    {"tab_width", &Settings::tab_width, SettingRange{2, 8}, &LiveSettings::tab_width},
    {"minimap_enabled", &Settings::minimap_enabled},
    {"sticky_scroll_enabled", &Settings::sticky_scroll_enabled},
    {"diagnostic_peek_auto_show", &Settings::diagnostic_peek_auto_show, {}, &LiveSettings::diagnostic_peek_auto_show},
    {"format_on_save", &Settings::format_on_save, {}, &LiveSettings::format_on_save},
    {"stamp_ids_on_save", &Settings::stamp_ids_on_save, {}, &LiveSettings::stamp_ids_on_save},
    {"vim_mode_enabled", &Settings::vim_mode_enabled, {}, &LiveSettings::vim_mode_enabled},
    {"skip_collapsed_ids", &Settings::skip_collapsed_ids, {}, &LiveSettings::skip_collapsed_ids},
    {"highlight_cursor_line", &Settings::highlight_cursor_line, {}, &LiveSettings::highlight_cursor_line},
    {"highlight_cursor_line_number", &Settings::highlight_cursor_line_number, {},
     &LiveSettings::highlight_cursor_line_number},
    {"shortcut_helper_enabled", &Settings::shortcut_helper_enabled, {}, &LiveSettings::shortcut_helper_enabled},
    {"spell_check_enabled", &Settings::spell_check_enabled, {}, &LiveSettings::spell_check_enabled},
    {"update_check_enabled", &Settings::update_check_enabled, {}, &LiveSettings::update_check_enabled},
    {"update_skipped_version", &Settings::update_skipped_version, {}, &LiveSettings::update_skipped_version},
    {"update_last_check_unix", &Settings::update_last_check_unix, {}, &LiveSettings::update_last_check_unix},
};

// A live value has the type of the stored one, so the copies between the two records are
// plain assignments.
consteval bool live_members_match_their_rows() {
  for (const SettingRow& row : SETTING_ROWS) {
    if (row.live && row.live->index() != row.member.index()) return false;
  }
  return true;
}
static_assert(live_members_match_their_rows(), "a live member differs in type from its stored member");

// The row of a key, found while compiling; a key that names no row does not compile.
consteval const SettingRow& setting_row(std::string_view key) {
  for (const SettingRow& row : SETTING_ROWS) {
    if (row.key == key) return row;
  }
  throw "no setting of that key";
}

// The row of a key read from a file, or none.
const SettingRow* find_setting_row(std::string_view key) noexcept;

// One row's value copied from the stored record into the live one (a number clamped to
// its range, a peek mode that names no mode taken as off), and back again as it is.
void copy_setting_into_live(const SettingRow& row, const Settings& from, LiveSettings& to);
void copy_setting_from_live(const SettingRow& row, const LiveSettings& from, Settings& to);

// Every live row's value, from the live record into a stored one.
void copy_from_live_settings(const LiveSettings& live, Settings& settings);

}  // namespace bh::config
