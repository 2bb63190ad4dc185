/*
 * Turns the running program's state into a fresh `Settings` record and passes it to
 * `write_settings_json`. `build_settings_for_save` takes its input from its arguments;
 * `save_settings` feeds it the process-wide live values and returns the writer's status to the
 * caller.
 */
#include "config/settings_save.h"

#include <cmath>

#include "config/settings_table.h"
#include "io/config_home.h"

namespace bh::config {
namespace {

// A live font size as the file stores it: truncated toward zero to a whole byte.
std::uint8_t whole_font_size(float size) noexcept {
  // Written as a negation so that NaN, which fails every comparison, also gives 0. With the check
  // for 255 it keeps the cast within a byte's range; 14.9 is stored as 14.
  if (!(size > 0.0f)) return 0;
  if (size >= 255.0f) return 255;
  return static_cast<std::uint8_t>(std::trunc(size));
}

}  // namespace

Settings build_settings_for_save(const SaveSources& sources, const LiveSettings& live, const HotkeyTable& hotkeys,
                                 const HelperFlags& helper) {
  Settings s;
  WindowSize window = sources.window_size.value_or(WindowSize{1920, 1080});
  s.window_width = window.width;
  s.window_height = window.height;
  s.theme_name = std::string(sources.theme_name);
  s.sidebar_width = static_cast<float>(sources.sidebar_open ? sources.sidebar_width : sources.sidebar_reopen_width);
  s.font_size = whole_font_size(sources.font_size);
  s.ui_font_size = whole_font_size(sources.ui_font_size);
  s.minimap_enabled = sources.minimap_enabled;
  s.sticky_scroll_enabled = sources.sticky_scroll_enabled;
  // Fills the rows that have a live member; the assignments above cover the eight that have none.
  copy_from_live_settings(live, s);
  s.hotkey_overrides = collect_hotkey_overrides(hotkeys);
  s.helper_visibility_overrides = collect_helper_overrides(helper);
  return s;
}

Status save_settings(io::Io& io, const std::optional<std::string>& config_dir, const SaveSources& sources) {
  Settings settings = build_settings_for_save(sources, live_settings(), live_hotkeys(), live_helper_visibility());
  return write_settings_json(io, config_dir, settings);
}

Status save_settings(io::Io& io, const SaveSources& sources) { return save_settings(io, io::config_dir(), sources); }

}  // namespace bh::config
