// The settings page's record: opening it from the live state, the controls' effects, the
// chord capture with its conflict check, the scroll limits, the hit tests that repeat the
// drawing's geometry (settings_layout.h) and the project description written on close.

#include "ui/settings_page.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "io/file_util.h"
#include "project/project_info.h"
#include "project/project_paths.h"
#include "project/state_files.h"
#include "ui/settings_layout.h"

namespace bh::ui {
namespace {

using config::AppAction;

constexpr SettingsCategory WITH_PROJECT[] = {SettingsCategory::project, SettingsCategory::appearance,
                                             SettingsCategory::editor, SettingsCategory::hotkeys};

// A width snaps to the grid of 10 before it steps.
float step_down(float width, float low) { return std::max(low, std::ceil(width / 10) * 10 - 10); }
float step_up(float width, float high) { return std::min(high, std::floor(width / 10) * 10 + 10); }

// One step down while above `low`, or up while below `high`; false at the bound.
bool step(std::uint8_t& value, int delta, std::uint8_t low, std::uint8_t high) {
  if (delta < 0 ? value <= low : value >= high) return false;
  value = static_cast<std::uint8_t>(value + delta);
  return true;
}

bool toggle(bool& flag) {
  flag = !flag;
  return true;
}

bool inside(float x, float y, float left, float top, float width, float height) {
  return x >= left && x < left + width && y >= top && y < top + height;
}

}  // namespace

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
  panel.read_name.reset();
  panel.read_description.reset();
  panel.name_field = {};
  panel.description_field = {};
  if (source.project_root) {
    Result<std::string> text = project::read_state_file(io, project::brackle_path(*source.project_root, "project.json"));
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
  panel.font_size = static_cast<std::uint8_t>(std::clamp(source.font_size, 0.0f, 255.0f));
  panel.ui_font_size = static_cast<std::uint8_t>(std::clamp(source.ui_font_size, 0.0f, 255.0f));
  panel.tab_width = live.tab_width;
  panel.peek_mode = live.diagnostic_peek_auto_show;
  panel.format_on_save = live.format_on_save;
  panel.stamp_ids_on_save = live.stamp_ids_on_save;
  panel.vim_mode = live.vim_mode_enabled;
  panel.skip_collapsed_ids = live.skip_collapsed_ids;
  panel.highlight_cursor_line = live.highlight_cursor_line;
  panel.highlight_line_number = live.highlight_cursor_line_number;
  panel.shortcut_helper = live.shortcut_helper_enabled;
  panel.spell_check = live.spell_check_enabled;
  panel.minimap = source.minimap;
  panel.sticky_scroll = source.sticky_scroll;
  panel.sidebar_width = source.sidebar_open ? source.sidebar_width : source.sidebar_reopen_width;
  const bool right_open = source.right_panel_open && source.right_panel_width > 0;
  panel.story_view_width = right_open ? source.right_panel_width : source.right_panel_reopen_width;
  const config::HotkeyTable& defaults = config::default_hotkeys();
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    const bool differs = hotkeys[i].chord != defaults[i].chord;
    panel.pending[i] = differs ? PendingBinding{hotkeys[i].chord, true} : PendingBinding{};
  }
  panel.helper_hidden = source.helper != nullptr ? *source.helper : config::live_helper_visibility();
}

std::span<const SettingsCategory> settings_categories(const SettingsPanel& panel) noexcept {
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

std::optional<SettingsCategory> settings_list_row_hit(const SettingsPanel& panel, float x, float y, float left,
                                                      float top) noexcept {
  const std::span<const SettingsCategory> categories = settings_categories(panel);
  if (x < left || x >= left + SETTINGS_LIST_WIDTH || y < top + SETTINGS_LIST_TOP) return std::nullopt;
  const auto row = static_cast<std::size_t>((y - top - SETTINGS_LIST_TOP) / SETTINGS_LIST_ROW);
  if (row >= categories.size()) return std::nullopt;
  return categories[row];
}

std::optional<SettingsHit> settings_panel_hit(const DrawContext& ctx, const SettingsPanel& panel, float x, float y,
                                              float left, float top) {
  if (!inside(x, y, left + SETTINGS_LIST_WIDTH, top + SETTINGS_CONTENT_TOP, SETTINGS_WIDTH - SETTINGS_LIST_WIDTH,
              SETTINGS_CONTENT_HEIGHT)) {
    return std::nullopt;
  }
  const SettingsLayout layout = settings_layout(ctx, panel, left, top);
  for (const SettingsLayout::Target& target : layout.targets) {
    if (inside(x, y, target.x, target.y, target.width, target.height)) return SettingsHit{target.control, target.action};
  }
  return std::nullopt;
}

std::optional<SettingsControl> settings_select_hit(const DrawContext& ctx, SettingsPanel& panel, float x, float y,
                                                   float left, float top) {
  panel.selected.reset();
  const std::optional<SettingsHit> hit = settings_panel_hit(ctx, panel, x, y, left, top);
  if (!hit) return std::nullopt;
  if (hit->action) panel.selected = hit->action;
  return hit->control;
}

bool apply_settings_control(SettingsPanel& panel, SettingsControl control, std::size_t theme_count) {
  using C = SettingsControl;
  using Mode = config::DiagnosticPeekMode;
  switch (control) {
    case C::theme_previous:
      if (theme_count == 0) return false;
      panel.theme_index = panel.theme_index == 0 || panel.theme_index > theme_count ? theme_count - 1
                                                                                    : panel.theme_index - 1;
      return true;
    case C::theme_next:
      if (theme_count == 0) return false;
      panel.theme_index = (panel.theme_index + 1) % theme_count;
      return true;
    case C::font_smaller: return step(panel.font_size, -1, config::MIN_FONT_SIZE, config::MAX_FONT_SIZE);
    case C::font_larger: return step(panel.font_size, 1, config::MIN_FONT_SIZE, config::MAX_FONT_SIZE);
    case C::tab_narrower: return step(panel.tab_width, -1, config::MIN_TAB_WIDTH, config::MAX_TAB_WIDTH);
    case C::tab_wider: return step(panel.tab_width, 1, config::MIN_TAB_WIDTH, config::MAX_TAB_WIDTH);
    case C::sidebar_narrower: panel.sidebar_width = step_down(panel.sidebar_width, 100); return true;
    case C::sidebar_wider: panel.sidebar_width = step_up(panel.sidebar_width, 600); return true;
    case C::story_narrower: panel.story_view_width = step_down(panel.story_view_width, 200); return true;
    case C::story_wider: panel.story_view_width = step_up(panel.story_view_width, 1000); return true;
    case C::ui_font_smaller: return step(panel.ui_font_size, -1, config::MIN_UI_FONT_SIZE, config::MAX_UI_FONT_SIZE);
    case C::ui_font_larger: return step(panel.ui_font_size, 1, config::MIN_UI_FONT_SIZE, config::MAX_UI_FONT_SIZE);
    case C::minimap: return toggle(panel.minimap);
    case C::sticky_scroll: return toggle(panel.sticky_scroll);
    case C::format_on_save: return toggle(panel.format_on_save);
    case C::stamp_ids_on_save: return toggle(panel.stamp_ids_on_save);
    case C::peek_previous:
      panel.peek_mode = panel.peek_mode == Mode::off          ? Mode::warn_and_error
                        : panel.peek_mode == Mode::error_only ? Mode::off
                                                              : Mode::error_only;
      return true;
    case C::peek_next:
      panel.peek_mode = panel.peek_mode == Mode::off          ? Mode::error_only
                        : panel.peek_mode == Mode::error_only ? Mode::warn_and_error
                                                              : Mode::off;
      return true;
    case C::vim_mode: return toggle(panel.vim_mode);
    case C::skip_collapsed_ids: return toggle(panel.skip_collapsed_ids);
    case C::highlight_cursor_line: return toggle(panel.highlight_cursor_line);
    case C::highlight_line_number: return toggle(panel.highlight_line_number);
    case C::shortcut_helper: return toggle(panel.shortcut_helper);
    case C::spell_check: return toggle(panel.spell_check);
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
      panel.pending.fill(PendingBinding{});
      panel.helper_hidden = config::default_helper_visibility();
      panel.capture.reset();
      panel.conflict.reset();
      return true;
  }
  return false;
}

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
  if (chord.key == 0) return CaptureOutcome::ignored;
  const AppAction captured = *panel.capture;
  panel.capture.reset();
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    const AppAction other = config::action_from_index(i);
    if (other == captured) continue;
    const config::KeyChord held = effective_binding(panel, other);
    if (held.unbound() || held != chord) continue;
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
    case SettingsCategory::hotkeys: return panel.conflict ? 2113 : 2077;
    default: return 0;
  }
}

void settings_wheel(SettingsPanel& panel, float notches) noexcept {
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
  if (name == *panel.read_name && description == *panel.read_description) return false;
  const std::string path = project::brackle_path(project_root, "project.json");
  // The members the page does not show stay as the file has them; the file was valid
  // when the page opened, and one that went bad meanwhile is left alone.
  Result<std::string> text = project::read_state_file(io, path);
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  if (text) {
    document = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (!document.is_object()) return false;
  } else if (text.error() != Error::FileNotFound) {
    return false;
  }
  document["name"] = name;
  document["description"] = description;
  if (!io::write_file_within(io, project_root, path,
                             document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                             io::LogScope::project)) {
    return false;
  }
  panel.read_name = name;
  panel.read_description = description;
  return true;
}

}  // namespace bh::ui
