// The stand-in workbench: until the full interface draws the window, each frame clears to
// the current theme's background, draws the shown buffer in the editor area (the code
// font in the theme's editor colours, with the blinking primary caret) and the status
// line (vim mode and caret position on the left, theme name on the right). Only the lines
// and characters that fit the editor area are drawn, so the cost of a frame does not grow
// with the document.

#include "app/frame.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/panel_layout.h"
#include "app/services.h"
#include "config/theme.h"
#include "editor/vim_state.h"
#include "io/utf8.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::app {
namespace {

using config::ThemeColor;

constexpr float CARET_WIDTH = 2.0f;

render::ClipRect clip_of(const Rect& rect) noexcept {
  return {static_cast<std::int32_t>(std::floor(rect.x)), static_cast<std::int32_t>(std::floor(rect.y)),
          static_cast<std::int32_t>(std::ceil(rect.width)), static_cast<std::int32_t>(std::ceil(rect.height))};
}

// The start of a line that can be seen in `cells` cells: every character takes at least
// one cell, so nothing past that many characters can show.
std::string_view visible_prefix(std::string_view line, std::size_t cells) noexcept {
  std::size_t end = 0;
  for (std::size_t count = 0; count < cells && end < line.size(); ++count) end = io::utf8_next(line, end);
  return line.substr(0, end);
}

Status draw_editor_text(App& app, render::Renderer& renderer, const config::Theme& theme) {
  const Rect area = editor_text_rect(app);
  const editor::TextBuffer* buffer = app.editor.buffer;
  const render::GlyphAtlas* atlas = renderer.atlases[render::SLOT_CODE].get();
  if (!buffer || !atlas || area.width <= 0 || area.height <= 0) return {};

  const float line_height = code_line_height(app);
  const auto rows = static_cast<std::uint64_t>(std::ceil(area.height / line_height));
  const auto cells = atlas->cell_advance > 0 ? static_cast<std::size_t>(std::ceil(area.width / atlas->cell_advance)) + 1
                                             : std::string_view::npos;
  const std::uint64_t first = std::min<std::uint64_t>(app.editor_first_line, buffer->line_count());
  const std::uint64_t end = std::min<std::uint64_t>(buffer->line_count(), first + rows);
  const render::Color text_color = theme[ThemeColor::editor_text];

  render::set_clip(renderer, clip_of(area));
  for (std::uint64_t line = first; line < end; ++line) {
    const float y = area.y + static_cast<float>(line - first) * line_height;
    BH_TRY(render::draw_text(renderer, render::SLOT_CODE, visible_prefix(buffer->line_text(line), cells), area.x, y,
                             text_color));
  }

  // The primary caret, faded by its blink; a caret scrolled out of view is not drawn.
  const editor::Cursor& caret = buffer->primary();
  const float blink = app.editor.timers && app.editor.caret_blink_timer
                          ? editor::animation_value(*app.editor.timers, *app.editor.caret_blink_timer).value_or(1.0f)
                          : 1.0f;
  if (blink > 0 && caret.line >= first && caret.line < end) {
    const std::string_view text = buffer->line_text(caret.line);
    const std::string_view before = text.substr(0, std::min<std::size_t>(caret.column, text.size()));
    const float x = area.x + render::measure_text(renderer, render::SLOT_CODE, before);
    render::Color color = theme[ThemeColor::editor_cursor];
    color.a *= std::min(blink, 1.0f);
    const float y = area.y + static_cast<float>(caret.line - first) * line_height;
    BH_TRY(render::draw_rect(renderer, x, y, CARET_WIDTH, line_height, 0, 0, color));
  }
  render::set_clip(renderer, std::nullopt);
  return {};
}

Status draw_status_frame(App& app, render::Renderer& renderer, const config::Theme& theme) {
  const float width = app.window_width;
  const float status_top = app.window_height - STATUS_LINE_HEIGHT;
  const Rect& editor_area = app.editor_frame.rect;
  BH_TRY(render::draw_rect(renderer, editor_area.x, editor_area.y, editor_area.width, editor_area.height, 0, 0,
                           app.editor_frame.background));
  BH_TRY(draw_editor_text(app, renderer, theme));
  BH_TRY(render::draw_rect(renderer, 0, status_top, width, STATUS_LINE_HEIGHT, 0, 0,
                           theme[ThemeColor::editor_status_bar_bg]));

  const render::Color text_color = theme[ThemeColor::editor_status_bar_text];
  const render::GlyphAtlas* atlas = renderer.atlases[render::SLOT_UI].get();
  const float line_height = atlas ? atlas->line_height : 0.0f;
  const float text_y = status_top + (STATUS_LINE_HEIGHT - line_height) / 2.0f;
  constexpr float MARGIN = 12.0f;

  if (app.editor.buffer) {
    BH_TRY(render::draw_text(renderer, render::SLOT_UI, status_line_text(app), MARGIN, text_y, text_color));
  }
  const std::string_view theme_name = theme.name;
  const float name_width = render::measure_text(renderer, render::SLOT_UI, theme_name);
  return render::draw_text(renderer, render::SLOT_UI, theme_name, width - MARGIN - name_width, text_y, text_color);
}

class StatusLineWorkbench final : public Workbench {
 public:
  Status build_frame(App& app) override {
    render::Renderer& renderer = *app.renderer;
    const config::Theme& theme = config::current_theme();
    renderer.clear_color = theme[ThemeColor::defaults_bg];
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

std::string status_line_text(const App& app) {
  const editor::TextBuffer* buffer = app.editor.buffer;
  if (!buffer) return {};
  const editor::Cursor& caret = buffer->primary();
  const std::uint64_t line = std::min<std::uint64_t>(caret.line, buffer->line_count() - 1);
  const std::string_view text = buffer->line_text(line);
  const std::size_t column = io::utf8_count(text.substr(0, std::min<std::size_t>(caret.column, text.size())));
  std::string out;
  if (app.editor.vim_enabled()) {
    const editor::VimState& vim = app.editor.vim;
    std::string_view label = editor::vim_mode_label(vim.mode);
    // The prompt modes have no label: their line is what the user is typing.
    if (label.empty()) {
      out += vim.mode == editor::VimMode::search ? "/" : ":";
      out += vim.command_line;
    } else {
      out += label;
    }
    out += "  ";
  }
  fmt::format_to(std::back_inserter(out), "Ln {}, Col {}", line + 1, column + 1);
  return out;
}

std::unique_ptr<Workbench> make_status_line_workbench() { return std::make_unique<StatusLineWorkbench>(); }

}  // namespace bh::app
