// The Locale view: the localization state of the active story file, the file's three
// commands and the project's three, and the last command's result.

#include <string>

#include "localization/locale_panel.h"
#include "ui/right_panel.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Calls `line` for every non-empty line of the detail text.
template <typename Line>
Status for_each_detail_line(std::string_view detail, Line&& line) {
  while (!detail.empty()) {
    const std::size_t end = detail.find('\n');
    const std::string_view text = detail.substr(0, end);
    if (!text.empty()) BH_TRY(line(text));
    if (end == std::string_view::npos) break;
    detail.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace

localization::LocalePanelButtons locale_view_layout(const DrawContext& ctx, const localization::LocaleStatus& status,
                                                    const geometry::Rect& content, float scroll) {
  if (ctx.atlas(UI) == nullptr) return {};
  const geometry::FontMeasure font{ctx.line_height(UI),
                                   [&ctx](std::string_view label) { return text_width(ctx, UI, label); }};
  return localization::locale_panel_buttons(status, font, content, scroll);
}

Status draw_locale_view(const DrawContext& ctx, const localization::LocaleStatus& status,
                        const LocaleButtonStates& states, const localization::LocalePanelButtons& buttons,
                        const geometry::Rect& content, float scroll) {
  if (ctx.atlas(UI) == nullptr || content.width - 32 <= 0) return {};
  const float l1 = ctx.line_height(UI);
  const float x = content.x + 16, usable = static_cast<float>(content.width - 32);
  const render::Color text = ctx.color(ThemeColor::editor_text);
  const render::Color warn = ctx.color(ThemeColor::syntax_string);
  const render::Color dim = ctx.color(ThemeColor::editor_text, 0.6f);
  BH_TRY(draw_panel_header(ctx, content));
  const bool has_file = !status.path.empty();
  BH_TRY(draw_text_run(ctx, UI, has_file ? base_name(status.path) : "No file open", x,
                       content.y + (PANEL_HEADER_HEIGHT - l1) / 2, text));
  float y = content.y + PANEL_HEADER_HEIGHT + 16 - scroll;
  if (!has_file) {
    BH_TRY(draw_text_run(ctx, UI, "Open a .vesk file to view", x, y, dim));
    return draw_text_run(ctx, UI, "localization info.", x, y + l1 + 4, dim);
  }
  BH_TRY(draw_text_run(ctx, UI, "Localizable lines: " + std::to_string(status.line_count), x, y, text));
  y += l1 + 8;
  BH_TRY(draw_text_run(ctx, UI, "Missing @IDs: " + std::to_string(status.unstamped_count), x, y,
                       status.unstamped_count == 0 ? text : warn));
  y += l1 + 8;
  std::string_view csv = "CSV: Not found";
  render::Color csv_color = dim;
  if (status.csv_exists) {
    csv = status.csv_stale ? "CSV: Out of date" : "CSV: Up to date";
    csv_color = status.csv_stale ? warn : text;
  }
  BH_TRY(draw_text_run(ctx, UI, csv, x, y, csv_color));
  if (status.csv_exists) {
    BH_TRY(draw_text_run(ctx, UI, " (" + std::to_string(status.csv_row_count) + " rows)",
                         x + text_width(ctx, UI, csv), y, dim));
  }
  const render::Color border = ctx.color(ThemeColor::panel_border);
  float divider = y + l1 + 16;
  BH_TRY(fill_rect(ctx, x, divider, usable, 1, 1.0f, border));

  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const localization::LocalePanelButton& button = buttons[i];
    if (i == 3) {
      divider = buttons[2].y + 44;
      BH_TRY(fill_rect(ctx, x, divider, usable, 1, 1.0f, border));
      BH_TRY(draw_text_run(ctx, UI, "Project", x, divider + 12, ctx.color(ThemeColor::syntax_keyword)));
    }
    ButtonSpec spec{button.label, {}, 1.0f, i < 2 ? ButtonStyle::primary : ButtonStyle::secondary,
                    button.live ? states[i] : ButtonState::disabled};
    BH_TRY(draw_button(ctx, button.x, button.y, button.width, button.height, spec));
  }
  y = buttons[5].y + 44;
  if (!status.status.empty()) {
    BH_TRY(fill_rect(ctx, x, y, usable, 1, 1.0f, border));
    BH_TRY(draw_text_run(ctx, UI, status.status, x, y + 12,
                         status.status_is_problem ? warn : ctx.color(ThemeColor::syntax_keyword)));
    y += 12 + l1;
  }
  y += 4;
  return for_each_detail_line(status.detail, [&](std::string_view line) -> Status {
    BH_TRY(draw_text_run(ctx, UI, line, x, y, warn));
    y += l1;
    return {};
  });
}

float locale_view_height(const DrawContext& ctx, const localization::LocaleStatus& status) {
  if (ctx.atlas(UI) == nullptr) return 0;
  const float l1 = ctx.line_height(UI);
  if (status.path.empty()) return 2 * l1 + 72 + 16;
  float height = 4 * l1 + 374;
  if (!status.status.empty()) height += l1 + 13;
  if (!status.detail.empty()) {
    height += 4;
    (void)for_each_detail_line(status.detail, [&](std::string_view) -> Status {
      height += l1;
      return {};
    });
  }
  return height + 16;
}

}  // namespace bh::ui
