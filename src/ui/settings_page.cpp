// The settings page's record: opening it from the live state, the controls' effects, the
// chord capture with its conflict check, the scroll limits, the hit tests on the layout the
// frame drew from (settings_layout.h) and the project description written on close.

#include "ui/settings_page.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "io/file_util.h"
#include "project/project_info.h"
#include "project/project_paths.h"
#include "project/state_files.h"
#include "ui/settings_layout.h"
#include "ui/settings_rows.h"

namespace bh::ui {
namespace {

using config::AppAction;

// Keeps the settings page's working copy and applies every change to it first. Opening fills the
// record from the live state and the project file; a press is then resolved against the layout,
// and the control it yields is applied to the record. The changed settings, the shortcut table and
// the project's name and description leave through separate functions, each of which reads the
// record. Shortcut presses depend on order: settings_select_hit must mark the action before
// apply_settings_control can start a capture or flip a helper, and only a running capture lets
// capture_settings_chord bind a key.
constexpr SettingsCategory WITH_PROJECT[] = {SettingsCategory::project, SettingsCategory::appearance,
                                             SettingsCategory::editor, SettingsCategory::hotkeys};

// A width snaps to the grid of 10 before it steps.
float step_down(float width, float low) { return std::max(low, std::ceil(width / 10) * 10 - 10); }
// From 247 a step up gives 250 and a step down 240; from 250 they give 260 and 240. The bound is
// applied last, so it wins even when it is not a multiple of 10.
float step_up(float width, float high) { return std::min(high, std::floor(width / 10) * 10 + 10); }

// One step of a row's setting, down (`direction` -1) or up (+1): a whole number by one
// within its range, false at the bound; a width to the next multiple of 10 within its
// range; a peek mode round its three modes; a switch flips whichever the direction.
bool step_setting(config::Settings& values, const config::SettingRow& row, int direction) {
  return std::visit(
      [&](auto member) {
        auto& value = values.*member;
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, bool>) {
          value = !value;
          return true;
        } else if constexpr (std::is_same_v<T, config::DiagnosticPeekMode>) {
          constexpr int MODES = 3;
          // Adding the count first keeps the sum from going negative, as the remainder of -1 would
          // be -1. From 0 a step down gives (0 + 3 - 1) % 3 = 2. This relies on the modes being
          // numbered 0 to 2.
          value = static_cast<T>((static_cast<int>(value) + MODES + direction) % MODES);
          return true;
        } else if constexpr (std::is_same_v<T, float>) {
          if (!row.range) return false;
          const auto low = static_cast<float>(row.range->low), high = static_cast<float>(row.range->high);
          // Unlike a whole number, a width reports true even when it already stands at its bound
          // and does not change.
          value = direction < 0 ? step_down(value, low) : step_up(value, high);
          return true;
        } else if constexpr (std::is_same_v<T, std::uint8_t>) {
          if (!row.range) return false;
          // Tested before the step, so the value does not leave its range and a 0 at a lower bound
          // of 0 cannot wrap to 255.
          if (direction < 0 ? value <= row.range->low : value >= row.range->high) return false;
          value = static_cast<T>(value + direction);
          return true;
        } else {
          return false;  // no row of the page shows such a setting
        }
      },
      row.member);
}

}  // namespace

// Every field left from an earlier opening is reset or refilled here. Live settings, shortcuts and
// helper visibility come from the source when it supplies them, and otherwise from the running
// application.
void open_settings_panel(SettingsPanel& panel, io::Io& io, const SettingsSource& source) {
  const config::LiveSettings& live = source.live != nullptr ? *source.live : config::live_settings();
  const config::HotkeyTable& hotkeys = source.hotkeys != nullptr ? *source.hotkeys : config::live_hotkeys();
  panel.open = true;
  panel.has_project = source.project_root.has_value();
  panel.category = panel.has_project ? SettingsCategory::project : SettingsCategory::appearance;
  panel.hover.reset();
  panel.hovered_category.reset();
  panel.field_focus.reset();
  panel.scroll = 0;
  panel.capture.reset();
  panel.selected.reset();
  panel.conflict.reset();
  panel.conflict_text = {};
  // Empty means not known, which differs from a known empty text. While either one is empty,
  // write_settings_project_info refuses to write.
  panel.read_name.reset();
  panel.read_description.reset();
  panel.name_field = {};
  panel.description_field = {};
  if (source.project_root) {
    Result<std::string> text = project::read_state_file(io, project::brackle_path(*source.project_root, "project.json"));
    // A failed read is passed on as a failed parse, so the single test below covers both. Only a
    // missing file then counts as empty; a file that does not parse stays unknown.
    Result<project::ProjectInfo> info = text ? project::parse_project_json(*text) : Result<project::ProjectInfo>(fail(text.error()));
    if (info) {
      panel.read_name = info->name;
      panel.read_description = info->description;
      panel.name_field.set_text(info->name);
      panel.description_field.set_text(info->description);
    } else if (!text && text.error() == Error::FileNotFound) {
      // A project without the file has an empty name and description; a file that
      // exists but could not be read stays unknown, so it is never overwritten.
      panel.read_name.emplace();
      panel.read_description.emplace();
    }
  }
  panel.theme_index = source.theme_index;
  panel.values = config::Settings{};
  // Only the settings the page has rows for are taken from the live ones. The rest keep their
  // defaults and are not copied back either, since settings_page_into_live walks the same table.
  for (const SettingsPageRow& row : SETTINGS_PAGE_ROWS) {
    config::copy_setting_from_live(*row.setting, live, panel.values);
  }
  // The lines from here to the sidebar width must follow the copy above, because they replace what
  // it brought with the source's values. The clamp keeps the float within what a byte can hold
  // before the cast, which drops the fraction: 13.7 becomes 13.
  panel.values.font_size = static_cast<std::uint8_t>(std::clamp(source.font_size, 0.0f, 255.0f));
  panel.values.ui_font_size = static_cast<std::uint8_t>(std::clamp(source.ui_font_size, 0.0f, 255.0f));
  panel.values.minimap_enabled = source.minimap;
  panel.values.sticky_scroll_enabled = source.sticky_scroll;
  // A closed sidebar shows the width it will reopen with; the right panel below is treated the
  // same way, and also when its width is 0.
  panel.values.sidebar_width = source.sidebar_open ? source.sidebar_width : source.sidebar_reopen_width;
  const bool right_open = source.right_panel_open && source.right_panel_width > 0;
  panel.story_view_width = right_open ? source.right_panel_width : source.right_panel_reopen_width;
  const config::HotkeyTable& defaults = config::default_hotkeys();
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    // Only a chord that differs from the default is stored as an override; the others follow the
    // default table through effective_binding.
    const bool differs = hotkeys[i].chord != defaults[i].chord;
    panel.pending[i] = differs ? PendingBinding{hotkeys[i].chord, true} : PendingBinding{};
  }
  panel.helper_hidden = source.helper != nullptr ? *source.helper : config::live_helper_visibility();
}

std::span<const SettingsCategory> settings_categories(const SettingsPanel& panel) noexcept {
  // The span views a constant array, so it stays valid after the call. Without a project the first
  // entry is skipped and the order of the rest is kept.
  return panel.has_project ? std::span<const SettingsCategory>(WITH_PROJECT)
                           : std::span<const SettingsCategory>(WITH_PROJECT).subspan(1);
}

std::string_view settings_category_label(SettingsCategory category) noexcept {
  switch (category) {
    case SettingsCategory::project: return "Project";
    case SettingsCategory::appearance: return "Appearance";
    case SettingsCategory::editor: return "Editor";
    case SettingsCategory::hotkeys: return "Hotkeys";
  }
  return {};
}

std::optional<SettingsCategory> settings_list_row_hit(const SettingsLayout& layout, geometry::Point point) noexcept {
  for (const SettingsLayout::CategoryRow& row : layout.categories) {
    if (row.rect.contains(point.x, point.y)) return row.category;
  }
  return std::nullopt;
}

std::optional<SettingsHit> settings_panel_hit(const SettingsLayout& layout, geometry::Point point) noexcept {
  // Targets at the column's edge may reach beyond it, so the point itself must lie inside the
  // visible column.
  if (!layout.content.contains(point.x, point.y)) return std::nullopt;
  for (const SettingsLayout::Target& target : layout.targets) {
    if (target.rect.contains(point.x, point.y)) return SettingsHit{target.control, target.action};
  }
  return std::nullopt;
}

std::optional<SettingsControl> settings_select_hit(const SettingsLayout& layout, SettingsPanel& panel,
                                                   geometry::Point point) {
  // Cleared before the test, so a miss or a press on a control without an action leaves nothing
  // selected. Only the hotkey rows' targets carry an action.
  panel.selected.reset();
  const std::optional<SettingsHit> hit = settings_panel_hit(layout, point);
  if (!hit) return std::nullopt;
  if (hit->action) panel.selected = hit->action;
  return hit->control;
}

bool apply_settings_control(SettingsPanel& panel, SettingsControl control, std::size_t theme_count) {
  for (const SettingsPageRow& row : SETTINGS_PAGE_ROWS) {
    if (control == row.control) return step_setting(panel.values, *row.setting, -1);
    // An empty plus equals no control, so a row with a single control is always caught by the line
    // above. A switch ignores the direction it gets there.
    if (control == row.plus) return step_setting(panel.values, *row.setting, 1);
  }
  using C = SettingsControl;
  switch (control) {
    case C::theme_previous:
      if (theme_count == 0) return false;
      // Wraps from the first theme to the last and also brings a stale index back into range: with
      // 5 themes, 0 and 9 both give 4, and 3 gives 2.
      panel.theme_index = panel.theme_index == 0 || panel.theme_index > theme_count ? theme_count - 1
                                                                                    : panel.theme_index - 1;
      return true;
    case C::theme_next:
      if (theme_count == 0) return false;
      // The check for an empty list above also prevents a remainder by zero here.
      panel.theme_index = (panel.theme_index + 1) % theme_count;
      return true;
    case C::story_narrower: panel.story_view_width = step_down(panel.story_view_width, 200); return true;
    case C::story_wider: panel.story_view_width = step_up(panel.story_view_width, 1000); return true;
    case C::hotkey_row:
      if (!panel.selected) return false;
      panel.capture = panel.selected;
      panel.conflict.reset();
      return true;
    case C::helper_switch:
      if (!panel.selected) return false;
      panel.helper_hidden[config::action_index(*panel.selected)] ^= 1;
      return true;
    case C::reset_all:
      // Empty entries mean no override, so every action falls back to its default chord. Nothing
      // outside the record changes here.
      panel.pending.fill(PendingBinding{});
      panel.helper_hidden = config::default_helper_visibility();
      panel.capture.reset();
      panel.conflict.reset();
      return true;
    default: return false;  // a row's control, taken above
  }
}

void settings_page_into_live(const SettingsPanel& panel, config::LiveSettings& live) {
  for (const SettingsPageRow& row : SETTINGS_PAGE_ROWS) {
    config::copy_setting_into_live(*row.setting, panel.values, live);
  }
}

// An override wins even when its chord is unbound, so an action can be left without a shortcut
// although its default has one. The remainder keeps the index inside both arrays.
config::KeyChord effective_binding(const SettingsPanel& panel, AppAction action) noexcept {
  const std::size_t index = config::action_index(action) % config::APP_ACTION_COUNT;
  const PendingBinding& pending = panel.pending[index];
  return pending.overridden ? pending.chord : config::default_hotkeys()[index].chord;
}

CaptureOutcome capture_settings_chord(SettingsPanel& panel, const config::KeyChord& chord, bool escape) {
  if (!panel.capture) return CaptureOutcome::ignored;
  if (escape) {
    panel.capture.reset();
    return CaptureOutcome::cancelled;
  }
  // A chord without a key leaves the capture running, so the page goes on waiting for a full one.
  if (chord.key == 0) return CaptureOutcome::ignored;
  const AppAction captured = *panel.capture;
  // The capture ends here whether the chord is accepted or refused; after a refusal the row has to
  // be pressed again.
  panel.capture.reset();
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    const AppAction other = config::action_from_index(i);
    if (other == captured) continue;
    // The comparison uses the bindings as edited on the page, so a default chord whose action has
    // been moved elsewhere is free to take. Unbound actions never conflict.
    const config::KeyChord held = effective_binding(panel, other);
    if (held.unbound() || held != chord) continue;
    // The conflict is recorded on the row being edited, while its text is made from the action
    // that holds the chord. The old binding stays as it was.
    panel.conflict = captured;
    panel.conflict_text = config::format_binding_conflict(other);
    return CaptureOutcome::refused;
  }
  panel.pending[config::action_index(captured)] = PendingBinding{chord, true};
  panel.conflict.reset();
  return CaptureOutcome::bound;
}

float settings_scroll_limit(const SettingsPanel& panel) noexcept {
  switch (panel.category) {
    case SettingsCategory::editor: return 16;
    // These limits are fixed figures, not measured from the rows, so they need adjusting when rows
    // are added or resized. A shown conflict adds 36, the height of one row.
    case SettingsCategory::hotkeys: return panel.conflict ? 2113 : 2077;
    default: return 0;
  }
}

void settings_wheel(SettingsPanel& panel, float notches) noexcept {
  // Positive notches move the content back towards its top, and the result stays between 0 and the
  // category's limit.
  panel.scroll = std::clamp(panel.scroll - notches * SETTINGS_WHEEL_STEP, 0.0f, settings_scroll_limit(panel));
}

config::HotkeyTable settings_hotkey_table(const SettingsPanel& panel) noexcept {
  config::HotkeyTable table{};
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    table[i] = {effective_binding(panel, config::action_from_index(i)), config::action_from_index(i)};
  }
  return table;
}

bool write_settings_project_info(SettingsPanel& panel, io::Io& io, std::string_view project_root) {
  if (!panel.read_name || !panel.read_description) return false;
  const std::string& name = panel.name_field.text;
  const std::string& description = panel.description_field.text;
  // Unchanged texts are not written, so merely opening and closing the page leaves the file alone.
  if (name == *panel.read_name && description == *panel.read_description) return false;
  const std::string path = project::brackle_path(project_root, "project.json");
  // The members the page does not show stay as the file has them; the file was valid
  // when the page opened, and one that went bad meanwhile is left alone.
  Result<std::string> text = project::read_state_file(io, path);
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  if (text) {
    document = nlohmann::ordered_json::parse(*text, nullptr, false);
    // Parsing is told not to throw; text that is not valid JSON gives a value that is no object
    // and ends here, as does valid JSON of another kind.
    if (!document.is_object()) return false;
  } else if (text.error() != Error::FileNotFound) {
    return false;
  }
  document["name"] = name;
  document["description"] = description;
  // The replace handler substitutes invalid UTF-8 in the texts, where the default one would throw.
  if (!io::write_file_within(io, project_root, path,
                             document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                             io::LogScope::project)) {
    return false;
  }
  // Updated only after a successful write, so a failed one still counts as a change and the next
  // call tries again.
  panel.read_name = name;
  panel.read_description = description;
  return true;
}

}  // namespace bh::ui
