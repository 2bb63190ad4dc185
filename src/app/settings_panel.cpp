// The Settings page's record: filling it, its hit tests and the controls' effects.

#include "app/settings_panel.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "config/theme.h"
#include "project/project_info.h"

namespace bh::app {
namespace {

using Control = SettingsControl;

constexpr float CONTROL_X = 384;  // from the panel's left: content x + 180
constexpr float BUTTON_WIDTH = 28;
constexpr float BUTTON_HEIGHT = 26;
constexpr float BUTTON_GAP = 4;
constexpr float SWITCH_WIDTH = 40;
constexpr float SWITCH_HEIGHT = 22;
constexpr float VALUE_BOX = 56;
constexpr float PEEK_BOX = 72;
// Used both for the row of column heads and for the head of each hotkey section.
constexpr float SECTION_HEAD = 27;

// A row of a category: a stepper (its "-" control, "+" is the next code) with its value
// box's width, or a switch.
struct ControlRow {
  Control control;
  bool stepper;
  float box;  // 0 for the theme row, whose box is as wide as the widest theme name
};

// A row's index gives its top edge in the hit test, so moving or inserting a row shifts the hit
// areas of those after it.
constexpr ControlRow APPEARANCE_ROWS[] = {
    {Control::theme_previous, true, 0},
    {Control::ui_font_smaller, true, VALUE_BOX},
    {Control::sidebar_narrower, true, VALUE_BOX},
    {Control::story_narrower, true, VALUE_BOX},
};
// The number of rows here also determines the Editor limit in `settings_scroll_limit`.
constexpr ControlRow EDITOR_ROWS[] = {
    {Control::font_smaller, true, VALUE_BOX},
    {Control::tab_narrower, true, VALUE_BOX},
    {Control::minimap, false, 0},
    {Control::sticky_scroll, false, 0},
    {Control::format_on_save, false, 0},
    {Control::stamp_ids_on_save, false, 0},
    {Control::vim_mode, false, 0},
    {Control::skip_collapsed_ids, false, 0},
    {Control::highlight_line, false, 0},
    {Control::highlight_line_number, false, 0},
    {Control::spell_check, false, 0},
    {Control::peek_previous, true, PEEK_BOX},
};

// The far edge is excluded, so two areas that touch never both claim a point.
bool within(float v, float from, float length) noexcept { return v >= from && v < from + length; }

// Relies on each "+" code directly following its "-" code in SettingsControl, as with
// `font_smaller` 2 and `font_larger` 3. Inserting a value between such a pair would make the "+"
// button do something else.
Control next_control(Control control) noexcept { return static_cast<Control>(static_cast<std::uint8_t>(control) + 1); }

// The widest theme name plus 16, at least 100.
float theme_box_width(const SettingsMeasure& measure) {
  float widest = 0;
  // All names are measured, not just the current one, so the "+" button keeps its place while the
  // user steps through the themes.
  for (const config::Theme& theme : config::theme_registry().list()) widest = std::max(widest, measure(theme.name));
  return std::max(100.0f, widest + 16);
}

std::optional<Control> row_control_hit(const ControlRow& row, float x, float y, float row_top, float left,
                                       const SettingsMeasure& measure) {
  const float cx = left + CONTROL_X;
  if (!row.stepper) {
    if (within(x, cx, SWITCH_WIDTH) && within(y, row_top + 7, SWITCH_HEIGHT)) return row.control;
    return std::nullopt;
  }
  // Both buttons share one vertical band, 5 to 31 below the row's top; a miss here saves measuring
  // the theme names.
  if (!within(y, row_top + 5, BUTTON_HEIGHT)) return std::nullopt;
  if (within(x, cx, BUTTON_WIDTH)) return row.control;
  const float box = row.box > 0 ? row.box : theme_box_width(measure);
  // With a value box of 56, "-" covers 384 to 412 from the panel's left and "+" starts at 384 + 28
  // + 4 + 56 + 4 = 476 and ends at 504. The gaps and the value box itself hit nothing.
  if (within(x, cx + BUTTON_WIDTH + BUTTON_GAP + box + BUTTON_GAP, BUTTON_WIDTH)) return next_control(row.control);
  return std::nullopt;
}

// Width steps snap to the grid of 10 first: 255 goes to 250 with "-" and to 260 with "+".
float step_down(float width, float minimum) noexcept { return std::max(minimum, std::ceil(width / 10) * 10 - 10); }
// On a multiple of 10 both functions move a full step: 250 goes to 240 or 260. Each holds only its
// own limit, so 600 stays at 600 with "+" when the maximum is 600.
float step_up(float width, float maximum) noexcept { return std::min(maximum, std::floor(width / 10) * 10 + 10); }

void copy_field(editor::TextField& field, std::string_view text) {
  // Starting from a new TextField drops any state left from the last time the page was open. The
  // caret then goes to the end of the text, and slot 1 is an interface font.
  field = editor::TextField{};
  field.text.assign(text);
  field.caret = field.text.size();
  field.font_slot = 1;
}

}  // namespace

config::KeyChord effective_binding(const SettingsPanel& panel, config::AppAction action) noexcept {
  const auto index = static_cast<std::size_t>(action);
  // An override wins even when its chord is unbound, so an action can be left without a key
  // although its default has one.
  if (panel.bindings[index].overridden) return panel.bindings[index].chord;
  return config::default_hotkeys()[index].chord;
}

void open_settings_panel(App& app) {
  SettingsPanel& panel = app.settings_panel;
  const config::LiveSettings& live = config::live_settings();
  panel.open = true;
  panel.has_project = !app.project_root.empty();
  panel.category = panel.has_project ? SettingsCategory::project : SettingsCategory::appearance;
  // The record outlives the page, and closing clears only `open` and the focus. A capture,
  // conflict or scroll offset left from last time has to be cleared here.
  panel.hovered.reset();
  panel.hovered_category.reset();
  panel.focused_field.reset();
  panel.scroll = 0;
  panel.capture.reset();
  panel.selected.reset();
  panel.conflict.reset();
  panel.conflict_text = {};
  const project::ProjectInfo info =
      panel.has_project ? project::read_project_info(*app.io, app.project_root) : project::ProjectInfo{};
  copy_field(panel.name, info.name);
  copy_field(panel.description, info.description);
  // Starting from the current theme keeps the first apply step from applying the theme again.
  panel.theme_index = config::theme_registry().current_index();
  // The clamp comes before the narrowing because a float outside the range of the 8-bit type
  // cannot be converted to it. Fractions are cut off, so a live size of 14.5 becomes 14, and the
  // first apply step then sets that size.
  panel.font_size = static_cast<std::uint8_t>(std::clamp(app.font_size, 8.0f, 32.0f));
  panel.ui_font_size = static_cast<std::uint8_t>(std::clamp(app.ui_font_size, 10.0f, 24.0f));
  panel.tab_width = live.tab_width;
  panel.peek_mode = live.diagnostic_peek_auto_show;
  panel.format_on_save = live.format_on_save;
  panel.stamp_ids_on_save = live.stamp_ids_on_save;
  panel.vim_mode = live.vim_mode_enabled;
  panel.skip_collapsed_ids = live.skip_collapsed_ids;
  panel.highlight_line = live.highlight_cursor_line;
  panel.highlight_line_number = live.highlight_cursor_line_number;
  panel.shortcut_helper = live.shortcut_helper_enabled;
  panel.spell_check = live.spell_check_enabled;
  panel.minimap = app.editor.minimap;
  panel.sticky_scroll = app.editor.sticky_scroll;
  // A panel that is showing is measured by its frame on screen; a hidden one, or one with no width
  // yet, falls back to the stored width.
  const bool sidebar_shown = app.sidebar_open && app.sidebar_frame.rect.width > 0;
  panel.sidebar_width = sidebar_shown ? app.sidebar_frame.rect.width : static_cast<float>(app.sidebar_width);
  const bool right_shown = app.story_panel_open && app.right_panel_frame.rect.width > 0;
  panel.story_width = right_shown ? app.right_panel_frame.rect.width : app.story_panel_width;
  const config::HotkeyTable& defaults = config::default_hotkeys();
  const config::HotkeyTable& live_keys = config::live_hotkeys();
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    // Only rows that differ become overrides; the others stay empty and show the default table's
    // chord.
    const bool differs = live_keys[i].chord != defaults[i].chord;
    panel.bindings[i] = differs ? PendingBinding{live_keys[i].chord, true} : PendingBinding{};
  }
  panel.helper_hidden = config::live_helper_visibility();
}

// A window smaller than the panel gives a negative origin: 600 wide gives x = -50, so the panel is
// cut off equally on both sides.
SettingsOrigin settings_origin(float window_width, float window_height) noexcept {
  return {(window_width - SETTINGS_WIDTH) / 2, (window_height - SETTINGS_HEIGHT) / 2};
}

std::optional<SettingsCategory> settings_list_row_hit(const SettingsPanel& panel, float x, float y,
                                                      SettingsOrigin origin) noexcept {
  if (x < origin.x || x >= origin.x + SETTINGS_CATEGORY_WIDTH) return std::nullopt;
  const float top = origin.y + 56;
  // Must come before the division: a negative row number cannot be converted to an unsigned index.
  if (y < top) return std::nullopt;
  // With the panel at y 290 the rows start at 346, so y 400 gives 54 / 32, cut to row 1.
  const auto row = static_cast<std::size_t>((y - top) / SETTINGS_CATEGORY_ROW);
  const std::size_t rows = panel.has_project ? 4 : 3;
  if (row >= rows) return std::nullopt;
  // Without a project the Project row is missing and the list starts at Appearance, so row 0 has
  // to become category 1.
  return static_cast<SettingsCategory>(panel.has_project ? row : row + 1);
}

std::optional<SettingsControl> settings_panel_hit(SettingsPanel& panel, float x, float y, SettingsOrigin origin,
                                                  const SettingsMeasure& measure) {
  const float content_left = origin.x + SETTINGS_CATEGORY_WIDTH;
  // The content column is drawn clipped to its 520 x 452 rectangle.
  if (!within(x, content_left, SETTINGS_WIDTH - SETTINGS_CATEGORY_WIDTH) || !within(y, origin.y + 24, 452)) {
    return std::nullopt;
  }
  // Scrolling moves the rows up, and the clip test above keeps rows that have left the rectangle
  // from being hit.
  const float first_row = origin.y + 60 - panel.scroll;
  const auto rows_hit = [&](std::span<const ControlRow> rows) -> std::optional<Control> {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const float top = first_row + SETTINGS_ROW * static_cast<float>(i);
      if (auto hit = row_control_hit(rows[i], x, y, top, origin.x, measure)) return hit;
    }
    return std::nullopt;
  };
  switch (panel.category) {
    // The Project page has text fields only, and `press` tests those itself.
    case SettingsCategory::project: return std::nullopt;
    case SettingsCategory::appearance: return rows_hit(APPEARANCE_ROWS);
    case SettingsCategory::editor: return rows_hit(EDITOR_ROWS);
    case SettingsCategory::hotkeys: break;
  }
  // The title line's reset button, right-aligned 24 inside the panel's right edge.
  const float title = origin.y + 24 - panel.scroll;
  // The button is as wide as its label plus 28. A label measuring 150 makes it 178 wide, from 498
  // to 676 counted from the panel's left.
  const float reset_width = measure("Reset All to Defaults") + 28;
  if (within(x, origin.x + SETTINGS_WIDTH - 24 - reset_width, reset_width) && within(y, title + 4, 28)) {
    return Control::reset_hotkeys;
  }
  if (auto hit = row_control_hit({Control::shortcut_helper, false, 0}, x, y, first_row, origin.x, measure)) {
    return hit;
  }
  const float chord_x = content_left + 24 + 180;
  const float switch_x = content_left + 24 + 332;
  // The column heads' row, then the sections 27 lower.
  float top = first_row + SETTINGS_ROW + SECTION_HEAD;
  // This walk adds up the heights row by row, because section heads and a conflict line make the
  // spacing uneven. With no scroll, the first action's row starts 60 + 36 + 27 + 27 = 150 below
  // the panel's top.
  for (const config::HotkeySection& section : config::hotkey_sections()) {
    top += SECTION_HEAD;
    for (const config::AppAction action : section.actions) {
      if (within(x, chord_x, 140) && within(y, top + 4, 28)) {
        // The control code alone does not say which action is meant, so the row is passed on
        // through `selected`.
        panel.selected = action;
        return Control::capture_hotkey;
      }
      // The rows' own helper switches can be hit only while the page's shortcut helper switch is
      // on.
      if (panel.shortcut_helper && within(x, switch_x, SWITCH_WIDTH) && within(y, top + 7, SWITCH_HEIGHT)) {
        panel.selected = action;
        return Control::toggle_helper;
      }
      top += SETTINGS_ROW;
      // The refused row has an extra line below it, which pushes all later rows down by 36.
      // Leaving it out would make their hit areas one row too high.
      if (panel.conflict == action) top += SETTINGS_CONFLICT_LINE;
    }
  }
  return std::nullopt;
}

void apply_settings_control(SettingsPanel& panel, SettingsControl control, std::size_t theme_count) {
  const auto toggle = [](bool& flag) { flag = !flag; };
  switch (control) {
    case Control::theme_previous:
      // Wraps from the first theme to the last. The check for a count of 0 keeps `theme_count - 1`
      // from wrapping round and, in the next case, prevents a division by zero.
      if (theme_count > 0) panel.theme_index = panel.theme_index == 0 ? theme_count - 1 : panel.theme_index - 1;
      return;
    case Control::theme_next:
      if (theme_count > 0) panel.theme_index = (panel.theme_index + 1) % theme_count;
      return;
    // The step is taken first and then held to the limit: at 8, the 7 is raised back to 8.
    case Control::font_smaller: panel.font_size = std::max<std::uint8_t>(8, panel.font_size - 1); return;
    case Control::font_larger: panel.font_size = std::min<std::uint8_t>(32, panel.font_size + 1); return;
    case Control::tab_narrower: panel.tab_width = std::max<std::uint8_t>(2, panel.tab_width - 1); return;
    case Control::tab_wider: panel.tab_width = std::min<std::uint8_t>(8, panel.tab_width + 1); return;
    case Control::sidebar_narrower: panel.sidebar_width = step_down(panel.sidebar_width, 100); return;
    case Control::sidebar_wider: panel.sidebar_width = step_up(panel.sidebar_width, 600); return;
    case Control::story_narrower: panel.story_width = step_down(panel.story_width, 200); return;
    case Control::story_wider: panel.story_width = step_up(panel.story_width, 1000); return;
    case Control::ui_font_smaller: panel.ui_font_size = std::max<std::uint8_t>(10, panel.ui_font_size - 1); return;
    case Control::ui_font_larger: panel.ui_font_size = std::min<std::uint8_t>(24, panel.ui_font_size + 1); return;
    case Control::minimap: toggle(panel.minimap); return;
    case Control::sticky_scroll: toggle(panel.sticky_scroll); return;
    case Control::format_on_save: toggle(panel.format_on_save); return;
    case Control::stamp_ids_on_save: toggle(panel.stamp_ids_on_save); return;
    case Control::peek_previous:
      // Adding 2 modulo 3 is one step back without going negative: 0 becomes 2, 1 becomes 0 and 2
      // becomes 1. The 3 is the number of modes in the cycle.
      panel.peek_mode = static_cast<config::DiagnosticPeekMode>((static_cast<int>(panel.peek_mode) + 2) % 3);
      return;
    case Control::peek_next:
      panel.peek_mode = static_cast<config::DiagnosticPeekMode>((static_cast<int>(panel.peek_mode) + 1) % 3);
      return;
    case Control::vim_mode: toggle(panel.vim_mode); return;
    case Control::skip_collapsed_ids: toggle(panel.skip_collapsed_ids); return;
    case Control::highlight_line: toggle(panel.highlight_line); return;
    case Control::highlight_line_number: toggle(panel.highlight_line_number); return;
    case Control::shortcut_helper: toggle(panel.shortcut_helper); return;
    case Control::spell_check: toggle(panel.spell_check); return;
    case Control::capture_hotkey:
      // The hit test must have selected a row first; without one there is nothing to capture for.
      if (!panel.selected) return;
      panel.capture = panel.selected;
      // A new capture removes the old refusal, and with it the extra line under that row.
      panel.conflict.reset();
      panel.conflict_text = {};
      return;
    case Control::toggle_helper:
      if (panel.selected) {
        std::uint8_t& hidden = panel.helper_hidden[static_cast<std::size_t>(*panel.selected)];
        hidden = hidden != 0 ? 0 : 1;
      }
      return;
    case Control::reset_hotkeys:
      // With no overrides left, each action's effective binding is its default, which the apply
      // step then writes to the live table. The shortcut helper switch itself is not reset.
      panel.bindings.fill(PendingBinding{});
      panel.helper_hidden = config::default_helper_visibility();
      panel.capture.reset();
      panel.conflict.reset();
      panel.conflict_text = {};
      return;
  }
}

float settings_scroll_limit(const SettingsPanel& panel) noexcept {
  switch (panel.category) {
    case SettingsCategory::project:
    case SettingsCategory::appearance: return 0;
    // The twelve Editor rows end at 60 + 12 * 36 = 492, while the content rectangle ends at 24 +
    // 452 = 476, which leaves 16 to scroll.
    case SettingsCategory::editor: return 16;
    // The two values differ by the 36 of the conflict line. They are fixed numbers, not worked out
    // from the sections, so they need adjusting when hotkey rows or sections are added or removed.
    case SettingsCategory::hotkeys: return panel.conflict ? 2113 : 2077;
  }
  return 0;
}

float settings_field_top(SettingsOrigin origin, float scroll, std::uint8_t field) noexcept {
  // The name field lies 24 + 36 + 24 = 84 below the panel's top and the description at 180; any
  // index other than 0 counts as the description.
  return origin.y + 24 - scroll + 36 + 24 + (field == 0 ? 0.0f : 96.0f);
}

}  // namespace bh::app
