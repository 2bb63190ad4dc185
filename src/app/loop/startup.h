#pragma once
// The program: `app_main` brings the platform, the log, the settings and themes, the
// window and renderer, the glyph atlases and the editor up in a fixed order, assembles the
// `App`, runs the daily update gate and the main loop, and shuts everything down again.
// The steps that decide something are separate functions so they can be tested alone.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "config/settings.h"
#include "config/theme.h"
#include "io/io.h"
#include "io/result.h"
#include "platform/window.h"
#include "render/renderer.h"

namespace bh::app {

// What a run of the end-to-end tests changes about start-up. The shipped program starts
// with none; the test driver's program fills them in from its environment.
struct StartupHooks {
  // The renderer step fails with SdlError, as a machine without a usable GPU would.
  bool force_renderer_failure = false;
  // Called once the App is assembled, before the update gate and the main loop: it may put
  // its own workbench around the program's or give the App a script driver.
  std::function<void(App&)> assembled;
};

// Success after a normal shutdown; otherwise the error of the failed step or frame.
Status app_main(const StartupHooks& hooks = {});

// The process entry's work: runs `app_main` and turns a failure into the error-exit log
// line. Returns the exit code, 0 or 1.
int run_program(const StartupHooks& hooks = {});

// Puts the built-in themes and then the user themes into the registry's list and makes
// the first theme named `theme_name` (byte for byte) current. Returns the theme index: 0,
// with "Nord" current, when no theme has that name. A user theme named like a built-in one
// is never chosen: the built-in comes first.
std::size_t select_startup_theme(config::ThemeRegistry& registry, std::vector<config::Theme> user_themes,
                                 std::string_view theme_name);

// The pixel sizes of the four atlas slots for the two font sizes: slot 0 the code font at
// `font_size`; slots 1 to 3 the interface font at `ui_font_size`, at 32/15 of it and at
// 11/15 of it, rounded to whole pixels.
struct AtlasSizes {
  float code = 0;
  float ui = 0;
  float ui_large = 0;
  float ui_small = 0;
  friend bool operator==(const AtlasSizes&, const AtlasSizes&) = default;
};
AtlasSizes atlas_sizes(float ui_font_size, float font_size) noexcept;

// Creates the four atlases in start-up order (slots 1, 2, 3, then 0). The first failure
// is returned; the atlas step has logged it.
Status create_startup_atlases(render::Renderer& renderer, float ui_font_size, float font_size);

// Copies a loaded settings record into the live state: the live settings, the editor
// view's minimap, sticky scroll and I/O interface, its vim mode (the key-mapping file is
// read only when vim mode is on), and the hotkey and helper-visibility overrides on the
// live tables (a later override of the same action wins; unknown actions are skipped).
void apply_live_settings(const config::Settings& settings, editor::EditorView& editor, io::Io& io);

// The window start-up opens. A side larger than MAX_WINDOW_SIDE from settings.json (up to
// four billion passes the file's own checks) is cut with a warning, since it would ask the
// platform for an impossible window; then, when the display's usable area is known, the
// window is fitted into it (a side that does not fit shrinks, logged) and centred there.
inline constexpr std::uint32_t MAX_WINDOW_SIDE = 16384;
struct StartupWindow {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<platform::ScreenPoint> position;  // none: centred by the platform
};
StartupWindow fit_startup_window(std::uint32_t width, std::uint32_t height,
                                 const std::optional<platform::ScreenRect>& display);

// The fit once the window manager has framed the window: its title bar and edges are only
// known once the window is up (a slow manager tells later, with a window event), and the
// window is fitted again so that frame and content both stand in the display's usable
// area. `app.window_fit` holds what is still to fit; it is done once the frame is known.
void fit_window_to_frame(App& app);

// The daily update gate: a check is due when checks are enabled and the last one is 0
// (never) or at least 86,400 seconds before `now_unix`. A last check in the future is
// never due, so a clock set back does not check again and again.
inline constexpr std::int64_t UPDATE_CHECK_INTERVAL_S = 86'400;
bool update_check_due(bool enabled, std::int64_t last_check_unix, std::int64_t now_unix) noexcept;

// Runs the gate on the live settings: when due, records `now_unix` as the last check (it
// reaches settings.json at shutdown) and then starts the check. True when it started one.
bool run_update_gate(config::LiveSettings& live, UpdateChecker& checker, io::Io& io, std::int64_t now_unix);

}  // namespace bh::app
