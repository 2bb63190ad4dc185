#pragma once
// The user's settings: the `Settings` record that mirrors settings.json key for key, its
// reader and writer, the configuration folder, and `LiveSettings`, the process-wide values
// the running program reads.
//
// A `Settings` record exists only while settings travel between the file and the running
// program: start-up loads one and spreads it over the live state; saving builds a fresh one
// from the live state and writes it. Settings never stop the program: whatever goes wrong
// while reading, a complete record of defaults stands in, and a failed write is logged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/actions.h"
#include "io/io.h"
#include "io/result.h"

namespace bh::config {

// When the diagnostic peek opens by itself; written in the file as its name.
enum class DiagnosticPeekMode : std::uint8_t {
  off = 0,             // never
  error_only = 1,      // for an error under the caret
  warn_and_error = 2,  // for a warning or an error under the caret
};
std::string_view diagnostic_peek_mode_name(DiagnosticPeekMode mode) noexcept;

// The member initialisers are the defaults; the table of settings (settings_table.h) says
// which key of the file each member is, and in what order the file lists them.
struct Settings {
  std::uint32_t window_width = 1920;
  std::uint32_t window_height = 1080;
  std::string theme_name = "Nord";
  float sidebar_width = 250.0f;
  std::uint8_t font_size = 14;
  std::uint8_t ui_font_size = 15;
  std::uint8_t tab_width = 4;
  bool minimap_enabled = true;
  bool sticky_scroll_enabled = true;
  DiagnosticPeekMode diagnostic_peek_auto_show = DiagnosticPeekMode::error_only;
  bool format_on_save = true;
  bool stamp_ids_on_save = false;
  bool vim_mode_enabled = false;
  bool skip_collapsed_ids = false;
  bool highlight_cursor_line = false;
  bool highlight_cursor_line_number = false;
  bool shortcut_helper_enabled = false;
  bool spell_check_enabled = true;
  bool update_check_enabled = true;
  std::string update_skipped_version;  // empty: none
  std::int64_t update_last_check_unix = 0;  // seconds since 1970; 0: never
  std::vector<HotkeyOverride> hotkey_overrides;
  std::vector<HelperVisibilityOverride> helper_visibility_overrides;

  friend bool operator==(const Settings&, const Settings&) = default;
};

const Settings& default_settings() noexcept;

// Reads settings.json text by the typed-reading rules: one JSON object; unknown keys
// skipped; a repeated key DuplicateField; null or a wrong kind UnexpectedToken; integers
// from numbers or numeric strings when whole and in range (Overflow, InvalidNumber,
// InvalidCharacter otherwise); the peek mode by name or number (InvalidEnumTag); a
// missing `action` or `hidden` MissingField; an empty text UnexpectedEndOfInput. Values are
// taken as they are; `load_settings` clamps them.
Result<Settings> parse_settings_json(std::string_view text);

// The exact file text: two-space indentation, ": " after keys, no line break at the end;
// the two override lists only when not empty.
std::string format_settings_json(const Settings& settings);

// Clamps the numbers that have a range (settings_table.h), logging a warning for each key
// it changes.
void clamp_settings(Settings& settings);

// Reads `<config_dir>/settings.json`; defaults when there is no folder or file (silently),
// or when it cannot be read or parsed (a warning in scope settings). Never fails.
Settings load_settings(io::Io& io, const std::optional<std::string>& config_dir);
// The same in the configuration folder of the environment.
Settings load_settings(io::Io& io);

// Creates the configuration folder (and missing parents) when it is missing; logs in
// scope project when there is no configuration home or the folder cannot be made.
void ensure_config_dir(io::Io& io, const std::optional<std::string>& config_dir);
void ensure_config_dir(io::Io& io);

// Writes settings.json atomically (temporary file, fsync, rename); a failure is logged,
// leaves the old file in place and is returned (FileNotFound with no configuration home).
Status write_settings_json(io::Io& io, const std::optional<std::string>& config_dir, const Settings& settings);
Status write_settings_json(io::Io& io, const Settings& settings);

// Frees what a record owns and sets it back to the defaults.
void deinit_settings(Settings& settings);

// The settings several subsystems read while the program runs (main thread only), with
// the defaults of `Settings`.
struct LiveSettings {
  std::string update_skipped_version;
  std::int64_t update_last_check_unix = 0;
  std::uint8_t tab_width = 4;  // 2..8: cells per tab in editing, measuring and drawing
  DiagnosticPeekMode diagnostic_peek_auto_show = DiagnosticPeekMode::error_only;
  bool format_on_save = true;
  bool stamp_ids_on_save = false;
  bool vim_mode_enabled = false;
  bool skip_collapsed_ids = false;
  bool highlight_cursor_line = false;
  bool highlight_cursor_line_number = false;
  bool shortcut_helper_enabled = false;
  bool spell_check_enabled = true;
  bool update_check_enabled = true;

  friend bool operator==(const LiveSettings&, const LiveSettings&) = default;
};

LiveSettings& live_settings() noexcept;

// Start-up's copy of a loaded record into the live values: every row of the table that
// has a live member (settings_table.h).
void copy_into_live_settings(const Settings& settings, LiveSettings& live);

// Everything start-up spreads from a loaded record into the process-wide state of this
// library: the live settings, then the hotkey and helper overrides on the live tables.
// (Window size, theme, widths, font sizes, minimap and sticky scroll are the caller's.)
void apply_startup_settings(const Settings& settings);

}  // namespace bh::config
