#pragma once
// Saving the settings: the live state turned back into a `Settings` record and written to
// settings.json. Bindings and shortcut-helper flags are stored as differences from the
// built-in defaults, so a file only ever names what the user changed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/actions.h"
#include "config/settings.h"
#include "io/io.h"

namespace bh::config {

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What saving reads from the application beyond the live settings and the live tables.
struct SaveSources {
  std::optional<WindowSize> window_size;  // none when the platform could not say: 1920 x 1080
  std::string_view theme_name;            // the name of the current theme
  bool sidebar_open = true;
  std::int32_t sidebar_width = 250;         // while open
  std::int32_t sidebar_reopen_width = 250;  // the width it reopens with, saved while closed
  float font_size = 14.0f;                  // live code font size
  float ui_font_size = 15.0f;               // live interface font size
  bool minimap_enabled = true;
  bool sticky_scroll_enabled = true;
};

// The record saving writes: the sources and live settings, and the override lists of
// every binding and helper flag that differs from its default, in action order.
Settings build_settings_for_save(const SaveSources& sources, const LiveSettings& live, const HotkeyTable& hotkeys,
                                 const HelperFlags& helper);

// Builds the record from the process-wide live settings and tables and writes it. The
// caller saves the workspace and the bookmarks afterwards.
Status save_settings(io::Io& io, const std::optional<std::string>& config_dir, const SaveSources& sources);
Status save_settings(io::Io& io, const SaveSources& sources);

}  // namespace bh::config
