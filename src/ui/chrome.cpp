#include "ui/chrome.h"

#include <cmath>
#include <fmt/format.h>

#include "render/icons.h"
#include "ui/widgets.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;

// The find bar's control ids, as the event handler stores the hovered one.
constexpr std::uint8_t PREVIOUS_ID = 0, NEXT_ID = 1, CLOSE_ID = 2, REPLACE_ID = 3, REPLACE_ALL_ID = 4;
constexpr std::uint8_t CASE_ID = 5, WORD_ID = 6;

}  // namespace

Status draw_panel_scrollbar(const DrawContext& ctx, const ScrollbarSpec& s) {
  const float visible = s.height - s.top_inset;
  if (!(visible < s.content_height)) return {};
  const float thumb = std::round(std::max(20.0f, visible / s.content_height * visible));
  const float top =
      std::round(s.y + s.top_inset + (visible - thumb) * s.scroll / std::max(1.0f, s.content_height - visible));
  return fill_rounded(ctx, s.x + s.width - 8, top, 6, thumb, 3, 2.0f,
                      ctx.color(ThemeColor::panel_scrollbar_thumb, s.thumb_hot ? 0.7f : 0.5f));
}

FindBarLayout find_bar_layout(float x, float y, float width, float em, float line_height, bool replace_row) noexcept {
  FindBarLayout layout{.x = x, .y = y, .width = width, .em = em, .line_height = line_height, .replace_row = replace_row};
  layout.replace_all_x = x + width - (11 * em + 16) - 8;
  layout.replace_x = layout.replace_all_x - (7 * em + 16) - 8;
  layout.field_width = width - 23 * em - 32;
  if (replace_row) layout.field_width = std::min(layout.field_width, layout.replace_x - (x + 8) - 8);
  layout.toggles_x = x + 8 + layout.field_width + 8;
  layout.count_x = layout.toggles_x + 6 * em;
  layout.buttons_x = layout.count_x + 8 * em;
  return layout;
}

Status draw_find_bar(const DrawContext& ctx, const editor::FindState& find, const FindBarLayout& layout,
                     FindBarPart part) {
  if (!find.open || ctx.atlas(UI) == nullptr) return {};
  const float x = layout.x, y = layout.y, width = layout.width;
  const float em = layout.em;
  const float lh = layout.line_height;
  const render::Color text = ctx.color(ThemeColor::find_bar_text);
  const auto hovered = find.hovered_button;
  const float row = y + FIND_ROW_HEIGHT;
  const bool all = part == FindBarPart::all;

  if (all || part == FindBarPart::rows_and_texts) {
    BH_TRY(fill_rect(ctx, x, y, width, FIND_ROW_HEIGHT, 1.5f, ctx.color(ThemeColor::find_bar_bg)));
    BH_TRY(draw_toggle_button(ctx, "Aa", layout.toggles_x, y, 3 * em, CASE_ID, hovered, find.case_sensitive));
    BH_TRY(draw_toggle_button(ctx, "W", layout.toggles_x + 3 * em, y, 3 * em, WORD_ID, hovered, find.whole_word));
    std::string count;
    if (!find.matches.empty()) {
      count = fmt::format("{}/{}", find.current + 1, find.matches.size());
    } else if (!find.needle.text.empty()) {
      count = "0/0";
    }
    if (!count.empty()) {
      const float count_x = layout.count_x + (8 * em - text_width(ctx, UI, count)) / 2;
      BH_TRY(draw_text_run(ctx, UI, count, count_x, y + (FIND_ROW_HEIGHT - lh) / 2, with_alpha(text, 0.8f)));
    }
    const render::Color border = ctx.color(ThemeColor::panel_border);
    if (layout.replace_row) {
      BH_TRY(fill_rect(ctx, x, row, width, FIND_ROW_HEIGHT, 1.5f, ctx.color(ThemeColor::find_bar_bg)));
      BH_TRY(fill_rect(ctx, x, y + 55, width, 1, 1.6f, border));
      BH_TRY(draw_text_button(ctx, "Replace", layout.replace_x, row, 7 * em + 16, REPLACE_ID, hovered));
      BH_TRY(draw_text_button(ctx, "Replace All", layout.replace_all_x, row, 11 * em + 16, REPLACE_ALL_ID, hovered));
    } else {
      BH_TRY(fill_rect(ctx, x, y + 27, width, 1, 1.6f, border));
    }
  }
  if (all || part == FindBarPart::icons) {
    BH_TRY(draw_icon_button(ctx, render::icon_chevron_up, layout.buttons_x, y, 3 * em, PREVIOUS_ID, hovered));
    BH_TRY(draw_icon_button(ctx, render::icon_chevron_down, layout.buttons_x + 3 * em, y, 3 * em, NEXT_ID, hovered));
    BH_TRY(draw_icon_button(ctx, render::icon_close, layout.buttons_x + 6 * em, y, 3 * em, CLOSE_ID, hovered));
  }
  if (all || part == FindBarPart::fields) {
    const TextFieldStyle style{ctx.color(ThemeColor::find_bar_input_bg), text, ctx.color(ThemeColor::panel_border),
                               with_alpha(text, 0.4f)};
    const bool needle_focused = find.focus && find.focused_field == editor::FindField::needle;
    BH_TRY(draw_text_field(ctx, find.needle, x + 8, y + (FIND_ROW_HEIGHT - (lh + 4)) / 2, layout.field_width, lh + 4,
                           needle_focused, style));
    if (layout.replace_row) {
      const bool replacement_focused = find.focus && find.focused_field == editor::FindField::replacement;
      BH_TRY(draw_text_field(ctx, find.replacement, x + 8, row + (FIND_ROW_HEIGHT - (lh + 4)) / 2, layout.field_width,
                             lh + 4, replacement_focused, style));
    }
  }
  return {};
}

Status draw_status_bar(const DrawContext& ctx, const std::optional<StatusProgress>& shown) {
  const float w = ctx.window_width, h = ctx.window_height;
  const float top = h - STATUS_BAR_HEIGHT;
  BH_TRY(fill_rect(ctx, 0, top, w, STATUS_BAR_HEIGHT, 0.95f, ctx.color(ThemeColor::editor_status_bar_bg)));
  BH_TRY(fill_rect(ctx, 0, top, w, 1, 0.96f, ctx.color(ThemeColor::panel_border)));
  constexpr std::uint8_t SMALL = render::SLOT_UI_SMALL;
  if (!shown || ctx.atlas(SMALL) == nullptr) return {};
  const StatusProgress& progress = *shown;
  const std::string text = fmt::format("{}: {}/{}", progress.activity, progress.done, progress.total);
  const render::Color color = ctx.color(ThemeColor::editor_status_bar_text);
  BH_TRY(draw_text_run(ctx, SMALL, text, w - 96 - text_width(ctx, SMALL, text),
                       top + (STATUS_BAR_HEIGHT - ctx.line_height(SMALL)) / 2, color));
  BH_TRY(fill_rounded(ctx, w - 88, h - 15, 80, 6, 3, 0.97f, with_alpha(color, 0.2f)));
  if (progress.total == 0) return {};
  const float fill = 80.0f * static_cast<float>(std::min(progress.done, progress.total)) /
                     static_cast<float>(progress.total);
  return fill_rounded(ctx, w - 88, h - 15, fill, 6, 3, 0.98f, with_alpha(color, 0.8f));
}

}  // namespace bh::ui
