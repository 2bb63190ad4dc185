// The Locale view: the localization state of the active story file, the file's three
// commands and the project's three, and the last command's result.

#include <string>

#include "ui/right_panel.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;

std::string_view base_name(std::string_view path) {
  // Both separators are accepted, so "acts\one/two.vesk" gives "two.vesk". A path without a
  // separator comes back whole, and one ending in a separator gives an empty name. The result is a
  // view into the argument and must not outlive it.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Calls `line` for every non-empty line of the detail text.
template <typename Line>
void for_each_detail_line(std::string_view detail, Line&& line) {
  // For "a\n\nb\n" the callback runs twice, for "a" and "b": the blank line is skipped, and the
  // final newline leaves nothing to read. The layout counts lines with this same function, so the
  // measured height matches what is drawn.
  while (!detail.empty()) {
    const std::size_t end = detail.find('\n');
    const std::string_view text = detail.substr(0, end);
    if (!text.empty()) line(text);
    if (end == std::string_view::npos) break;
    detail.remove_prefix(end + 1);
  }
}

// Everything below the header, scrolled: the counts, the buttons under their dividers,
// the last command's status and its detail.
void draw_locale_body(const DrawContext& ctx, const localization::LocaleStatus& status,
                        const LocaleButtonStates& states, const LocaleViewLayout& layout,
                        const geometry::Rect& content) {
  const float l1 = ctx.line_height(UI);
  const float x = content.x + 16, usable = static_cast<float>(content.width - 32);
  const render::Color text = ctx.color(ThemeColor::editor_text);
  const render::Color warn = ctx.color(ThemeColor::syntax_string);
  const render::Color dim = ctx.color(ThemeColor::editor_text, 0.6f);
  float y = layout.info_top;
  // Without a file the layout stops before it sets the dividers and the later positions, so the
  // drawing has to return here too.
  if (status.path.empty()) {
    draw_text_run(ctx, UI, "Open a .vesk file to view", x, y, dim);
    return draw_text_run(ctx, UI, "localization info.", x, y + l1 + 4, dim);
  }
  draw_text_run(ctx, UI, "Localizable lines: " + std::to_string(status.line_count), x, y, text);
  y += l1 + 8;
  draw_text_run(ctx, UI, "Missing @IDs: " + std::to_string(status.unstamped_count), x, y,
                       status.unstamped_count == 0 ? text : warn);
  y += l1 + 8;
  std::string_view csv = "CSV: Not found";
  render::Color csv_color = dim;
  // The stale flag matters only once the CSV exists; otherwise the dim "Not found" text stands and
  // no row count follows.
  if (status.csv_exists) {
    csv = status.csv_stale ? "CSV: Out of date" : "CSV: Up to date";
    csv_color = status.csv_stale ? warn : text;
  }
  draw_text_run(ctx, UI, csv, x, y, csv_color);
  if (status.csv_exists) {
    // The count is a separate run, so it can stay dim beside a coloured state; it starts where the
    // measured state text ends.
    draw_text_run(ctx, UI, " (" + std::to_string(status.csv_row_count) + " rows)",
                         x + text_width(ctx, UI, csv), y, dim);
  }
  const render::Color border = ctx.color(ThemeColor::panel_border);
  fill_rect(ctx, x, layout.file_divider, usable, 1, 1.0f, border);
  fill_rect(ctx, x, layout.project_divider, usable, 1, 1.0f, border);
  draw_text_run(ctx, UI, "Project", x, layout.project_divider + 12, ctx.color(ThemeColor::syntax_keyword));
  for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
    const LocalePanelButton& button = layout.buttons[i];
    const geometry::Rect& box = button.rect;
    // Buttons and `states` run in parallel by index. A button that is not live is drawn disabled
    // whatever its state says, and the first two carry the primary style.
    const ButtonSpec spec{button.label, {}, 1.0f, i < 2 ? ButtonStyle::primary : ButtonStyle::secondary,
                          button.live ? states[i] : ButtonState::disabled};
    const auto draw = [&] { return draw_button(ctx, box.x, box.y, box.width, box.height, spec); };
    // A button narrowed to the panel keeps its label inside it.
    const bool narrowed = text_width(ctx, UI, button.label) + 28 > box.width;
    if (narrowed) {
      draw_within(ctx, box, draw);
    } else {
      draw();
    }
  }
  if (!status.status.empty()) {
    fill_rect(ctx, x, layout.status_top, usable, 1, 1.0f, border);
    draw_text_run(ctx, UI, status.status, x, layout.status_top + 12,
                         status.status_is_problem ? warn : ctx.color(ThemeColor::syntax_keyword));
  }
  y = layout.detail_top;
  for_each_detail_line(status.detail, [&](std::string_view line) {
    draw_text_run(ctx, UI, line, x, y, warn);
    y += l1;
  });
}

}  // namespace

LocaleViewLayout locale_view_layout(const DrawContext& ctx, const localization::LocaleStatus& status,
                                    const geometry::Rect& content, float scroll) {
  LocaleViewLayout layout;
  layout.body_top = content.y + PANEL_HEADER_HEIGHT;
  // Without the font's atlas no text can be measured. The layout then has no buttons, and
  // draw_locale_view returns early on the same condition.
  if (ctx.atlas(UI) == nullptr) return layout;
  const float l1 = ctx.line_height(UI);
  const geometry::FontMeasure font{l1, [&ctx](std::string_view label) { return text_width(ctx, UI, label); }};
  layout.buttons = locale_panel_buttons(status, font, content, scroll);
  // The panel's top, moved by the scroll like the positions below. Measuring the height from it
  // cancels the scroll, so the result does not change while scrolling.
  const float content_top = content.y - scroll;
  layout.info_top = layout.body_top + 16 - scroll;
  if (status.path.empty()) {
    layout.height = 2 * l1 + 88;
    return layout;
  }
  // Three text lines with gaps of 8 and then 16 of space, matching the steps of the drawing: with
  // a line height of 16 the divider is 80 below the first line's top.
  layout.file_divider = layout.info_top + 2 * (l1 + 8) + l1 + 16;
  // The third and the sixth button are the last of the file's and of the project's group, so this
  // needs at least six buttons.
  layout.project_divider = layout.buttons[2].rect.y + 44;
  layout.status_top = layout.buttons[5].rect.y + 44;
  layout.detail_top = layout.status_top + (status.status.empty() ? 0 : 12 + l1) + 4;
  float height = layout.status_top - content_top;
  if (!status.status.empty()) height += l1 + 13;
  if (!status.detail.empty()) {
    height += 4;
    for_each_detail_line(status.detail, [&](std::string_view) { height += l1; });
  }
  layout.height = height + 16;
  return layout;
}

std::optional<localization::PanelCommand> locale_view_hit(const LocaleViewLayout& layout, float x, float y) noexcept {
  // Buttons scrolled up under the header are hidden there, so a press on the header must not reach
  // them.
  if (y < layout.body_top) return std::nullopt;
  return locale_panel_hit(layout.buttons, x, y);
}

void draw_locale_view(const DrawContext& ctx, const localization::LocaleStatus& status,
                        const LocaleButtonStates& states, const LocaleViewLayout& layout,
                        const geometry::Rect& content) {
  // The body has a margin of 16 on either side; at a width of 32 or less no room is left between
  // them.
  if (ctx.atlas(UI) == nullptr || content.width - 32 <= 0) return;
  const float l1 = ctx.line_height(UI);
  draw_panel_header(ctx, content);
  // The header uses the unscrolled content, so the file name stays put while the body moves
  // beneath it.
  draw_text_run(ctx, UI, status.path.empty() ? "No file open" : base_name(status.path), content.x + 16,
                       content.y + (PANEL_HEADER_HEIGHT - l1) / 2, ctx.color(ThemeColor::editor_text));
  // What scrolls is hidden under the header.
  return draw_within(ctx, content_below(content, layout.body_top),
                     [&] { return draw_locale_body(ctx, status, states, layout, content); });
}

}  // namespace bh::ui
