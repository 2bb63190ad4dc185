// The stand-in workbench: until the full interface draws the window, each frame clears to
// the current theme's background, fills the editor area with the editor background and
// draws the status line (caret position on the left, theme name on the right) in the
// theme's status colours. That is enough for the window to show that the program runs,
// follows the theme and presents frames; events are left to the core's own handling.

#include <fmt/format.h>

#include "app/app.h"
#include "app/services.h"
#include "config/theme.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::app {
namespace {

using config::ThemeColor;

render::Color to_render_color(const config::Color& color) noexcept { return {color.r, color.g, color.b, color.a}; }

// The window's size in points: what the platform says, else the frame's image at the
// renderer's scale.
Rect window_rect(const render::Renderer& renderer) {
  if (renderer.window) {
    auto size = render::get_window_size(renderer);
    if (size) return {0, 0, static_cast<float>(size->width), static_cast<float>(size->height)};
  }
  const float scale = renderer.display_scale > 0 ? renderer.display_scale : 1.0f;
  return {0, 0, static_cast<float>(renderer.swapchain.width) / scale,
          static_cast<float>(renderer.swapchain.height) / scale};
}

Status draw_status_frame(App& app, render::Renderer& renderer, const config::Theme& theme) {
  const Rect window = window_rect(renderer);
  const float status_top = window.height - STATUS_LINE_HEIGHT;
  BH_TRY(render::draw_rect(renderer, 0, 0, window.width, status_top, 0, 0, to_render_color(theme[ThemeColor::editor_bg])));
  BH_TRY(render::draw_rect(renderer, 0, status_top, window.width, STATUS_LINE_HEIGHT, 0, 0,
                           to_render_color(theme[ThemeColor::editor_status_bar_bg])));

  const render::Color text_color = to_render_color(theme[ThemeColor::editor_status_bar_text]);
  const render::GlyphAtlas* atlas = renderer.atlases[render::SLOT_UI].get();
  const float line_height = atlas ? atlas->line_height : 0.0f;
  const float text_y = status_top + (STATUS_LINE_HEIGHT - line_height) / 2.0f;
  constexpr float MARGIN = 12.0f;

  if (const editor::TextBuffer* buffer = app.editor.buffer) {
    const editor::Cursor& caret = buffer->primary();
    char text[64];
    const auto written = fmt::format_to_n(text, sizeof text, "Ln {}, Col {}", caret.line + 1, caret.column + 1);
    BH_TRY(render::draw_text(renderer, render::SLOT_UI, std::string_view(text, written.out - text), MARGIN, text_y,
                             text_color));
  }
  const std::string_view theme_name = theme.name;
  const float name_width = render::measure_text(renderer, render::SLOT_UI, theme_name);
  return render::draw_text(renderer, render::SLOT_UI, theme_name, window.width - MARGIN - name_width, text_y,
                           text_color);
}

class StatusLineWorkbench final : public Workbench {
 public:
  Status build_frame(App& app) override {
    render::Renderer& renderer = *app.renderer;
    const config::Theme& theme = config::current_theme();
    renderer.clear_color = to_render_color(theme[ThemeColor::defaults_bg]);
    BH_TRY(render::begin_frame(renderer));
    // The frame is ended even when drawing failed, so the next frame can begin.
    const Status drawn = draw_status_frame(app, renderer, theme);
    const Status presented = render::end_frame(renderer);
    BH_TRY(drawn);
    return presented;
  }

  void handle_event(App&, const platform::InputEvent&) override {}
};

}  // namespace

std::unique_ptr<Workbench> make_status_line_workbench() { return std::make_unique<StatusLineWorkbench>(); }

}  // namespace bh::app
