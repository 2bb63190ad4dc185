#pragma once
// The settings page: a centred 700 x 500 panel over the workbench in which the user edits
// the project's name and description, the appearance, the editor options and the hotkeys
// with their shortcut-helper visibility. It works on a private editing record filled from
// the live state when the page opens; the application copies the record back into the
// live state after every change (`SettingsPanel` holds everything the copy needs).
//
// Geometry (the panel's top-left at (x0, y0)): the title at (x0 + 24, y0 + 24); the
// categories in the left 180 points, one 32-point row each from y0 + 56; the content
// column clipped to (x0 + 180, y0 + 24, 520, 452), its section title at y0 + 24 and its
// rows 36 apart from y0 + 60, scrolled together. Row controls start at x0 + 384: steppers
// ("-" 28 x 26, a value box, "+" 28 x 26, 5 below the row top) and switches (40 x 22, 7
// below). Hotkey rows are hit over their chord text (x0 + 384 .. x0 + 524, a 28-point band
// 4 below the row top), helper switches over their 40 points at x0 + 536.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/actions.h"
#include "config/settings.h"
#include "config/theme.h"
#include "editor/text_field.h"
#include "io/io.h"
#include "io/result.h"
#include "geometry/geometry.h"
#include "ui/draw_context.h"

namespace bh::ui {

struct SettingsLayout;

inline constexpr float SETTINGS_WIDTH = 700;
inline constexpr float SETTINGS_HEIGHT = 500;
inline constexpr float SETTINGS_WHEEL_STEP = 108;

enum class SettingsCategory : std::uint8_t { project = 0, appearance = 1, editor = 2, hotkeys = 3 };

// What a click or a capture asks `apply_settings_control` to do, by its stored number.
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
  highlight_cursor_line = 20,
  highlight_line_number = 21,
  shortcut_helper = 22,
  spell_check = 23,
  hotkey_row = 24,
  helper_switch = 25,
  reset_all = 26,
};

struct PendingBinding {
  config::KeyChord chord;
  bool overridden = false;
};

struct SettingsPanel {
  // The settings the page's rows edit (settings_rows.h), in a stored record; the members
  // no row shows keep their defaults.
  config::Settings values;
  std::size_t theme_index = 0;
  editor::TextField name_field;
  editor::TextField description_field;
  float story_view_width = 600;
  float theme_box_width = 100;  // the widest theme name + 16, at least 100; set by every frame
  std::string theme_name;       // of the theme index, set by every frame
  float scroll = 0;
  std::optional<SettingsControl> hover;
  bool open = false;
  std::optional<std::uint8_t> field_focus;  // 0 name, 1 description
  std::optional<SettingsCategory> hovered_category;
  std::array<PendingBinding, config::APP_ACTION_COUNT> pending{};
  config::HelperFlags helper_hidden{};
  std::optional<config::AppAction> capture;
  std::optional<config::AppAction> selected;
  std::optional<config::AppAction> conflict;
  config::FixedText<80> conflict_text;
  SettingsCategory category = SettingsCategory::appearance;
  bool has_project = false;
  // The project's description as project.json held it when the page opened (empty when
  // the project has no such file); none when there was no project or the file could not
  // be read, and then closing writes nothing.
  std::optional<std::string> read_name;
  std::optional<std::string> read_description;
};

// The live state the page opens from.
struct SettingsSource {
  std::size_t theme_index = 0;
  float font_size = 14;
  float ui_font_size = 15;
  const config::LiveSettings* live = nullptr;
  bool minimap = true;
  bool sticky_scroll = true;
  bool sidebar_open = false;
  float sidebar_width = 250;
  float sidebar_reopen_width = 250;
  bool right_panel_open = false;
  float right_panel_width = 0;
  float right_panel_reopen_width = 600;
  const config::HotkeyTable* hotkeys = nullptr;
  const config::HelperFlags* helper = nullptr;
  // The open project's folder, none without a project.
  std::optional<std::string_view> project_root;
};

// Fills the record from the live state and shows the page: with a project the Project
// category, else Appearance; the project's name and description read from its
// project.json; every binding that differs from its default as an override.
void open_settings_panel(SettingsPanel& panel, io::Io& io, const SettingsSource& source);

// The top-left corner of the page in a window W x H.
inline float settings_left(float window_width) noexcept { return (window_width - SETTINGS_WIDTH) / 2; }
inline float settings_top(float window_height) noexcept { return (window_height - SETTINGS_HEIGHT) / 2; }

// The categories the list shows: four with a project, three without.
std::span<const SettingsCategory> settings_categories(const SettingsPanel& panel) noexcept;
std::string_view settings_category_label(SettingsCategory category) noexcept;
// The category row under a point of the left column, or none.
std::optional<SettingsCategory> settings_list_row_hit(const SettingsLayout& layout, geometry::Point point) noexcept;

struct SettingsHit {
  SettingsControl control = SettingsControl::theme_previous;
  std::optional<config::AppAction> action;  // for hotkey rows and helper switches
};
// The control under a point of the content column, or none, among the targets the page's
// layout placed (settings_layout.h).
std::optional<SettingsHit> settings_panel_hit(const SettingsLayout& layout, geometry::Point point) noexcept;
// The same, recording a hotkey row's or helper switch's action as the selected one.
std::optional<SettingsControl> settings_select_hit(const SettingsLayout& layout, SettingsPanel& panel,
                                                   geometry::Point point);

// The control's effect on the record; `theme_count` bounds the theme index. True when it
// changed anything.
bool apply_settings_control(SettingsPanel& panel, SettingsControl control, std::size_t theme_count);

// The page's rows that have a live value copied into `live`; the other live values (the
// update check's) are not the page's and stay as they are.
void settings_page_into_live(const SettingsPanel& panel, config::LiveSettings& live);

// The binding a hotkey row shows and the conflicts compare: the pending chord when
// overridden, else the default row.
config::KeyChord effective_binding(const SettingsPanel& panel, config::AppAction action) noexcept;

enum class CaptureOutcome : std::uint8_t { ignored, cancelled, refused, bound };
// A key pressed while a row captures its chord: Escape (`escape`) cancels, a chord that
// another action's effective binding holds is refused with "Already bound to <title>"
// under the row, any other chord becomes the row's binding. A chord without a key is
// ignored and the capture goes on.
CaptureOutcome capture_settings_chord(SettingsPanel& panel, const config::KeyChord& chord, bool escape);

// How far the content of the shown category can scroll.
float settings_scroll_limit(const SettingsPanel& panel) noexcept;
// Wheel notches over the content (positive scrolls up), 108 points each, within the limit.
void settings_wheel(SettingsPanel& panel, float notches) noexcept;

// The bindings and helper flags the page's record asks for, for the live tables.
config::HotkeyTable settings_hotkey_table(const SettingsPanel& panel) noexcept;

// Closing with a project: writes the name and description into the project's
// project.json, keeping its other members, but only when they changed and the file was
// read (or missing, and then it is made) when the page opened; a file that could not be
// read is never overwritten. True when it wrote.
bool write_settings_project_info(SettingsPanel& panel, io::Io& io, std::string_view project_root);

// The page over a dimmed window, as the frame laid it out (lay_out_settings_page).
void draw_settings_page(const DrawContext& ctx, const SettingsPanel& panel, const SettingsLayout& layout);

}  // namespace bh::ui
