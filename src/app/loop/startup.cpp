// Start-up, in the order the rest of the program relies on: the platform's video, the I/O
// interface, the log and its banner, the crash handler, the animation timers, then the
// settings and themes, the window with its renderer and glyph atlases, the editor's
// scratch buffer and caret, the live settings, text input and the pointer cursors. Each
// step that can fail leaves through one failure path, which closes the log and ends the
// platform; `app_main` then returns the step's error (exit code 1).

#include "app/loop/startup.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "app/loop/main_loop.h"
#include "app/frame/panel_layout.h"
#include "app/commands/story.h"
#include "config/settings.h"
#include "config/user_themes.h"
#include "config/vim_keymap.h"
#include "editor/animation_timers.h"
#include "editor/editor_view.h"
#include "io/crash.h"
#include "io/file_util.h"
#include "io/heap_policy.h"
#include "io/log.h"
#include "io/thread.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/atlas.h"
#include "ui/window_bars.h"

namespace bh::app {
namespace {

using io::LogScope;

// What the start-up worker prepares; read once it is joined.
struct StartupSheets {
  std::optional<Result<render::IconSheet>> icons;
  render::PreparedAtlases atlases;
};

std::uint32_t capped_window_side(std::string_view key, std::uint32_t value) {
  if (value <= MAX_WINDOW_SIDE) return value;
  io::log_warning(LogScope::settings, "settings.json {} {} out of range ..{}; using {}", key, value, MAX_WINDOW_SIDE,
                  MAX_WINDOW_SIDE);
  return MAX_WINDOW_SIDE;
}

void create_pointer_cursors(std::array<platform::Cursor, POINTER_CURSOR_COUNT>& cursors) {
  constexpr platform::SystemCursor SHAPES[POINTER_CURSOR_COUNT] = {
      platform::SystemCursor::default_arrow, platform::SystemCursor::text, platform::SystemCursor::ew_resize,
      platform::SystemCursor::pointer};
  for (std::size_t i = 0; i < POINTER_CURSOR_COUNT; ++i) {
    auto cursor = platform::create_system_cursor(SHAPES[i]);
    if (cursor) {
      cursors[i] = *cursor;
      continue;
    }
    // A missing pointer shape is cosmetic: report it and go on with the default arrow.
    render::log_sdl_error(platform::last_error());
  }
}

}  // namespace

std::size_t select_startup_theme(config::ThemeRegistry& registry, std::vector<config::Theme> user_themes,
                                 std::string_view theme_name) {
  if (!user_themes.empty()) registry.build_theme_list(std::move(user_themes));
  return registry.select_theme_by_name(theme_name);
}

AtlasSizes atlas_sizes(float ui_font_size, float font_size) noexcept {
  return {font_size, ui_font_size, std::round(ui_font_size * 32.0f / 15.0f), std::round(ui_font_size * 11.0f / 15.0f)};
}

Status create_startup_atlases(render::Renderer& renderer, float ui_font_size, float font_size) {
  // The interface atlases come first: slot 1 at the interface size, slots 2 and 3 at the
  // sizes atlas_sizes gives, which create_ui_atlases computes the same way.
  BH_TRY(render::create_ui_atlases(renderer, ui_font_size));
  return render::create_code_atlas(renderer, font_size);
}

void apply_live_settings(const config::Settings& settings, editor::EditorView& editor, io::Io& io) {
  config::apply_startup_settings(settings);
  editor.minimap = settings.minimap_enabled;
  editor.sticky_scroll = settings.sticky_scroll_enabled;
  editor.io = &io;
  // Vim mode on reads the key-mapping file; off, the view types as INSERT and the file is
  // not read (switching vim mode on later loads it).
  editor::editor_set_vim_mode(editor, config::live_settings().vim_mode_enabled);
}

StartupWindow fit_startup_window(std::uint32_t width, std::uint32_t height,
                                 const std::optional<platform::ScreenRect>& display) {
  StartupWindow window{capped_window_side("window_width", width), capped_window_side("window_height", height), {}};
  if (!display) return window;
  const platform::ScreenRect placed = platform::fit_window(
      {static_cast<std::int32_t>(window.width), static_cast<std::int32_t>(window.height)}, *display);
  const auto placed_width = static_cast<std::uint32_t>(placed.width);
  const auto placed_height = static_cast<std::uint32_t>(placed.height);
  if (placed_width != window.width || placed_height != window.height) {
    io::log_info(LogScope::app, "window {}x{} does not fit the display's {}x{}; opening at {}x{}", window.width,
                 window.height, display->width, display->height, placed_width, placed_height);
  }
  window.width = placed_width;
  window.height = placed_height;
  window.position = platform::ScreenPoint{placed.x, placed.y};
  return window;
}

void fit_window_to_frame(App& app) {
  if (!app.window_fit || !app.renderer || !app.renderer->window) return;
  platform::Window& window = *app.renderer->window;
  const platform::WindowBorders borders = window.borders();
  if (borders == platform::WindowBorders{}) return;
  const App::WindowFit fit = *std::exchange(app.window_fit, std::nullopt);
  const platform::ScreenRect placed = platform::fit_window(fit.requested, fit.display, borders);
  io::log_info(LogScope::app, "window framed by {}+{} x {}+{} points: placed at {},{} at {}x{}", borders.left,
               borders.right, borders.top, borders.bottom, placed.x, placed.y, placed.width, placed.height);
  window.place(placed, borders);
}

bool update_check_due(bool enabled, std::int64_t last_check_unix, std::int64_t now_unix) noexcept {
  if (!enabled) return false;
  if (last_check_unix == 0) return true;
  // Wide arithmetic: a hostile last-check value from the file must not overflow.
  const __int128 age = static_cast<__int128>(now_unix) - static_cast<__int128>(last_check_unix);
  return age >= UPDATE_CHECK_INTERVAL_S;
}

bool run_update_gate(config::LiveSettings& live, UpdateChecker& checker, io::Io& io, std::int64_t now_unix) {
  if (!update_check_due(live.update_check_enabled, live.update_last_check_unix, now_unix)) return false;
  live.update_last_check_unix = now_unix;
  checker.start_update_check(io);
  return true;
}

Status app_main(const StartupHooks& hooks) {
  const std::uint64_t started_ns = platform::ticks_ns();

  // The GL driver loads on a worker while the display is reached and the steps below run;
  // the window, which needs it, comes after them.
  if (!platform::video_init(platform::GlDriverLoad::ahead_on_worker)) {
    render::log_sdl_error(platform::last_error());
    platform::video_quit();
    return fail(Error::SdlError);
  }

  io::Io& io = io::system_io();
  io::open_log(io);
  io::install_crash_handler();
  editor::AnimationTimers timers;
  io::log_info(LogScope::app, "init starting");
  io::log_info(LogScope::app, "video driver={}", platform::video_driver());

  config::Settings settings = config::load_settings(io);
  const std::size_t theme_index =
      select_startup_theme(config::theme_registry(), config::load_user_themes(io), settings.theme_name);

  // The textures' CPU half is made on a worker while the window opens: the fonts, their
  // warm glyphs and the icons need no GPU until they are uploaded. The window draws one
  // pixel per point on the displays the program meets; atlases prepared for that scale
  // are made again when the window reports another.
  StartupSheets sheets;
  const auto prepare_sheets = [&sheets, ui_size = settings.ui_font_size, code_size = settings.font_size] {
    sheets.icons = render::prepare_icon_sheet();
    sheets.atlases = render::prepare_startup_atlases(ui_size, code_size, 1.0f);
  };
  Result<io::Thread> sheet_worker = io::spawn_thread(prepare_sheets);
  if (!sheet_worker) prepare_sheets();
  const auto wait_for_sheets = [&sheet_worker] {
    if (sheet_worker && sheet_worker->joinable()) sheet_worker->join();
  };

  App app;
  // Everything made so far goes before the platform ends: the renderer's GPU objects and
  // the window cannot outlive the video subsystem.
  auto fail_startup = [&](Error error) -> Status {
    wait_for_sheets();
    config::deinit_settings(settings);
    editor::detach_document(app.editor_pane.editor);
    app.docs.scratch_buffer.reset();
    app.renderer.reset();
    timers = {};
    io::close_log();
    platform::video_quit();
    return fail(error);
  };

  Result<platform::ScreenRect> display = platform::usable_display_area();
  const StartupWindow window =
      fit_startup_window(settings.window_width, settings.window_height,
                         display ? std::optional<platform::ScreenRect>(*display) : std::nullopt);
  const std::uint32_t window_width = window.width;
  const std::uint32_t window_height = window.height;
  auto renderer = hooks.force_renderer_failure ? Result<std::unique_ptr<render::Renderer>>(fail(Error::SdlError))
                                               : render::renderer_init(window_width, window_height, window.position, [&] {
                                                   wait_for_sheets();
                                                   return std::move(*sheets.icons);
                                                 });
  if (!renderer) {
    io::log_error(LogScope::app, "renderer init failed: {}", error_name(renderer.error()));
    return fail_startup(renderer.error());
  }
  app.renderer = std::move(renderer).value();
  if (app.renderer->window) {
    app.renderer->window->set_minimum_size({ui::MIN_WINDOW_WIDTH, ui::MIN_WINDOW_HEIGHT});
    if (display) {
      app.window_fit = App::WindowFit{{static_cast<std::int32_t>(window.width), static_cast<std::int32_t>(window.height)},
                                      *display};
      fit_window_to_frame(app);
    }
  }

  wait_for_sheets();
  if (Status atlases = render::install_startup_atlases(*app.renderer, std::move(sheets.atlases), settings.ui_font_size,
                                                       settings.font_size);
      !atlases) {
    return fail_startup(atlases.error());
  }

  app.docs.scratch_buffer = std::make_unique<editor::TextBuffer>();
  editor::attach_document(app.editor_pane.editor, *app.docs.scratch_buffer);

  auto caret_timer = editor::create_caret_blink_timer(timers);
  if (!caret_timer) return fail_startup(caret_timer.error());
  app.editor_pane.editor.timers = &timers;
  app.editor_pane.editor.caret_blink_timer = *caret_timer;
  const render::GlyphAtlas& code_atlas = *app.renderer->atlases[render::SLOT_CODE];
  app.editor_pane.code_line_height = code_atlas.line_height;
  app.editor_pane.editor.char_advance = code_atlas.cell_advance;
  app.editor_pane.editor.clipboard = &app.editor_pane.clipboard;
  // The keyword completions need no seeding here: the completion module offers the
  // language's keywords itself.

  apply_live_settings(settings, app.editor_pane.editor, io);
  app.renderer->tab_width = config::live_settings().tab_width;

  if (!platform::start_text_input()) {
    render::log_sdl_error(platform::last_error());
    return fail_startup(Error::SdlError);
  }
  create_pointer_cursors(app.input.cursors);

  float width = static_cast<float>(window_width);
  float height = static_cast<float>(window_height);
  if (auto size = render::get_window_size(*app.renderer)) {
    width = static_cast<float>(size->width);
    height = static_cast<float>(size->height);
  }
  place_panel_frames(app.chrome, app.project, app.timers, width, height);
  app.appearance.theme_index = theme_index;
  app.io = &io;
  app.timers = &timers;
  app.services = make_default_services();
  make_story_panels(app.runner, *app.io);
  app.chrome.sidebar_width = static_cast<std::int32_t>(settings.sidebar_width);
  app.appearance.ui_font_size = settings.ui_font_size;
  app.appearance.font_size = settings.font_size;
  app.frame.started_ns = started_ns;
  app.running = true;
  check_config_folder(app.state_notices, app.editor_pane, app.frame);
  if (hooks.assembled) hooks.assembled(app);
  config::deinit_settings(settings);

  // The pipelines' programs were compiled on the device's worker while the rest of
  // start-up went on; a compile that failed there fails start-up as the renderer would.
  if (Status pipelines = render::complete_pipelines(*app.renderer); !pipelines) {
    io::log_error(LogScope::app, "renderer init failed: {}", error_name(pipelines.error()));
    return fail_startup(pipelines.error());
  }

  io::log_info(LogScope::app, "init complete");

  const std::int64_t now_unix = io::floor_div(io.clock_now(io::Clock::real), 1'000'000'000);
  (void)run_update_gate(config::live_settings(), *app.services.updates, io, now_unix);

  Status result;
  // A lost display ends the program inside the windowing library, in the middle of the
  // loop; the handler writes what the shutdown would have.
  platform::set_display_lost_handler([&app] { save_for_a_lost_display(app); });
  if (app.running) result = run_main_loop(app);
  platform::set_display_lost_handler({});
  shutdown_app(app);

  timers = {};
  io::close_log();
  platform::video_quit();
  return result;
}

int run_program(const StartupHooks& hooks) {
  io::return_large_blocks_to_system();
  const Status result = app_main(hooks);
  if (result) return 0;
  io::log_error_exit(result.error());
  return 1;
}

}  // namespace bh::app
