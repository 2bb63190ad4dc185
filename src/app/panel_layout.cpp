/*
 * Turns a window size into the three panel frames and keeps the caret's line visible in the
 * editor. A resize places the frames first and reveals the caret after, because the number of
 * visible rows is read from the new editor frame. All of it works on fields of the shared App.
 */
#include "app/panel_layout.h"

#include <algorithm>
#include <cmath>

#include "config/theme.h"
#include "render/renderer.h"

namespace bh::app {

void place_panel_frames(App& app, float width, float height) {
  using config::ThemeColor;
  const config::Theme& theme = config::current_theme();
  // A window shorter than the top bar gets panels of zero height, not a negative one.
  const float panel_height = std::max(0.0f, height - TOP_BAR_HEIGHT);
  app.right_panel_frame = {theme[ThemeColor::panel_bg], theme[ThemeColor::panel_border],
                           {width - ACTIVITY_STRIP_WIDTH, TOP_BAR_HEIGHT, 0, panel_height}};
  app.editor_frame = {theme[ThemeColor::editor_bg], config::Color{0.31f, 0.31f, 0.31f, 1.0f},
                      {ACTIVITY_STRIP_WIDTH, TOP_BAR_HEIGHT, std::max(0.0f, width - 2 * ACTIVITY_STRIP_WIDTH),
                       panel_height}};
  app.sidebar_frame = {theme[ThemeColor::panel_bg], theme[ThemeColor::panel_border],
                       {ACTIVITY_STRIP_WIDTH, TOP_BAR_HEIGHT, 0, panel_height}};
  app.window_width = width;
  app.window_height = height;
}

void update_panel_layout(App& app, std::int32_t event_width, std::int32_t event_height) {
  std::int32_t width = event_width;
  std::int32_t height = event_height;
  if (app.renderer && app.renderer->window) {
    if (auto size = render::get_window_size(*app.renderer)) {
      width = size->width;
      height = size->height;
    }
  }
  if (width <= 0 || height <= 0) return;
  place_panel_frames(app, static_cast<float>(width), static_cast<float>(height));
  reveal_caret(app);
}

Rect editor_text_rect(const App& app) noexcept {
  Rect rect = app.editor_frame.rect;
  rect.height = std::max(0.0f, rect.height - STATUS_LINE_HEIGHT);
  return rect;
}

float code_line_height(const App& app) noexcept { return app.code_line_height > 0 ? app.code_line_height : 14.0f; }

void reveal_caret(App& app) {
  const editor::TextBuffer* buffer = app.editor.buffer;
  // Without lines, the subtraction below would wrap around to a huge number.
  if (!buffer || buffer->line_count() == 0) return;
  const std::uint64_t last_line = buffer->line_count() - 1;
  const std::uint64_t caret_line = std::min<std::uint64_t>(buffer->primary().line, last_line);
  // Only whole rows count, and at least one, so a tiny window still follows the caret.
  const auto rows = static_cast<std::uint64_t>(
      std::max(1.0f, std::floor(editor_text_rect(app).height / code_line_height(app))));
  std::uint64_t& first = app.editor_first_line;
  // The buffer may have become shorter since the last scroll, so the first row is brought back
  // inside it.
  first = std::min(first, last_line);
  if (caret_line < first) first = caret_line;
  if (caret_line >= first + rows) first = caret_line - rows + 1;
}

}  // namespace bh::app
