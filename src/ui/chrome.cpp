/*
 * Draws panel scrollbars, the find bar and the status bar from the values handed in and keeps
 * nothing between calls. The find bar takes two steps: find_bar_layout turns a position, a width
 * and font measures into rectangles stored by control id, and draw_find_bar paints at those
 * rectangles without placing a control itself. Whether the second row appears is read from the
 * layout, not from the find state, so the layout has to be rebuilt when that changes.
 */
#include "ui/chrome.h"

#include <cmath>
#include <tuple>
#include <utility>
#include <fmt/format.h>

#include "render/icons.h"
#include "ui/widgets.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;

}  // namespace

void draw_panel_scrollbar(const DrawContext& ctx, const ScrollbarSpec& s) {
  const float visible = s.height - s.top_inset;
  // Written as a negation so that a NaN height also ends here instead of reaching the divisions
  // below.
  if (!(visible < s.content_height)) return;
  // The thumb takes the share of the track that the view takes of the content, but at least 20
  // points so that it can still be grabbed. A track of 400 over content of 1600 gives a thumb of
  // 100.
  const float thumb = std::round(std::max(20.0f, visible / s.content_height * visible));
  // The scroll range is mapped onto the track left over by the thumb. With those numbers, scroll
  // 1200 of 1200 puts the thumb 300 down, flush with the end. The divisor is at least 1, so
  // content only a fraction taller than the view does not blow up the quotient. The scroll is not
  // clamped here, so the caller must pass one within range.
  const float top =
      std::round(s.y + s.top_inset + (visible - thumb) * s.scroll / std::max(1.0f, s.content_height - visible));
  return fill_rounded(ctx, s.x + s.width - 8, top, 6, thumb, 3, 2.0f,
                      ctx.color(ThemeColor::panel_scrollbar_thumb, s.thumb_hot ? 0.7f : 0.5f));
}

// Works from both ends: the replace buttons are placed from the right edge, the field takes what
// is left, and the toggles, count and buttons follow the field. With width 800 and em 7 the field
// is 607 wide, the toggles start at x + 623, the count at x + 665 and the buttons at x + 721,
// which leaves 16 points at the right.
FindBarLayout find_bar_layout(float x, float y, float width, float em, float line_height, bool replace_row) noexcept {
  FindBarLayout layout{.x = x, .y = y, .width = width, .em = em, .line_height = line_height, .replace_row = replace_row};
  const float replace_all_x = x + width - (11 * em + 16) - 8;
  const float replace_x = replace_all_x - (7 * em + 16) - 8;
  float field_width = width - 23 * em - 32;
  // Both fields share one width, so it must also end 8 points before the Replace button. This is
  // the tighter limit only when em is below 6.4; at em 7 it allows 610 against 607.
  if (replace_row) field_width = std::min(field_width, replace_x - (x + 8) - 8);
  const float toggles_x = x + 8 + field_width + 8;
  layout.count_x = toggles_x + 6 * em;
  const float buttons_x = layout.count_x + 8 * em;
  const float c3 = 3 * em, row = y + FIND_ROW_HEIGHT;
  const auto on_row = [&](std::uint8_t r, float left, float w) {
    return FindBarControl{r, {left, r == 0 ? y : row, w, FIND_ROW_HEIGHT}};
  };
  layout.controls[FIND_PREVIOUS_ID] = on_row(0, buttons_x, c3);
  layout.controls[FIND_NEXT_ID] = on_row(0, buttons_x + c3, c3);
  layout.controls[FIND_CLOSE_ID] = on_row(0, buttons_x + 2 * c3, c3);
  layout.controls[FIND_CASE_ID] = on_row(0, toggles_x, c3);
  layout.controls[FIND_WORD_ID] = on_row(0, toggles_x + c3, c3);
  // A field is one line and 4 high, in the middle of its row.
  const float field_height = line_height + 4, inset = (FIND_ROW_HEIGHT - field_height) / 2;
  layout.fields[0] = {x + 8, y + inset, field_width, field_height};
  if (replace_row) {
    layout.controls[FIND_REPLACE_ID] = on_row(1, replace_x, 7 * em + 16);
    layout.controls[FIND_REPLACE_ALL_ID] = on_row(1, replace_all_x, 11 * em + 16);
    layout.fields[1] = {x + 8, row + inset, field_width, field_height};
  } else {
    // The default row is 0, so without this the hidden controls would claim to belong to the find
    // row.
    layout.controls[FIND_REPLACE_ID].row = layout.controls[FIND_REPLACE_ALL_ID].row = 1;
  }
  return layout;
}

// Without the interface font nothing is drawn, not even the icons or backgrounds. Each part is
// tested on its own, so a caller that draws by part must ask for all three to get the whole bar.
void draw_find_bar(const DrawContext& ctx, const editor::FindState& find, const FindBarLayout& layout,
                     FindBarPart part) {
  if (!find.open || ctx.atlas(UI) == nullptr) return;
  const float x = layout.x, y = layout.y, width = layout.width;
  const float em = layout.em;
  const float lh = layout.line_height;
  const render::Color text = ctx.color(ThemeColor::find_bar_text);
  const auto hovered = find.hovered_button;
  const float row = y + FIND_ROW_HEIGHT;
  const bool all = part == FindBarPart::all;
  const auto rect = [&](std::uint8_t id) -> const geometry::Rect& { return layout.controls[id].rect; };

  if (all || part == FindBarPart::rows_and_texts) {
    fill_rect(ctx, x, y, width, FIND_ROW_HEIGHT, 1.5f, ctx.color(ThemeColor::find_bar_bg));
    for (const auto& [id, label, active] : {std::tuple{FIND_CASE_ID, "Aa", find.case_sensitive},
                                            std::tuple{FIND_WORD_ID, "W", find.whole_word}}) {
      draw_toggle_button(ctx, label, rect(id).x, rect(id).y, rect(id).width, id, hovered, active);
    }
    std::string count;
    // The current match is stored from 0 and shown from 1, so the first of 12 reads "1/12". "0/0"
    // appears only when there is a needle that matches nothing; an empty needle shows no count.
    if (!find.matches.empty()) {
      count = fmt::format("{}/{}", find.current + 1, find.matches.size());
    } else if (!find.needle.text.empty()) {
      count = "0/0";
    }
    if (!count.empty()) {
      const float count_x = layout.count_x + (8 * em - text_width(ctx, UI, count)) / 2;
      draw_text_run(ctx, UI, count, count_x, y + (FIND_ROW_HEIGHT - lh) / 2, with_alpha(text, 0.8f));
    }
    const render::Color border = ctx.color(ThemeColor::panel_border);
    if (layout.replace_row) {
      fill_rect(ctx, x, row, width, FIND_ROW_HEIGHT, 1.5f, ctx.color(ThemeColor::find_bar_bg));
      // The border sits at fixed offsets, 55 with two rows and 27 with one, so these numbers go
      // together with FIND_ROW_HEIGHT.
      fill_rect(ctx, x, y + 55, width, 1, 1.6f, border);
      for (const auto& [id, label] :
           {std::pair{FIND_REPLACE_ID, "Replace"}, std::pair{FIND_REPLACE_ALL_ID, "Replace All"}}) {
        draw_text_button(ctx, label, rect(id).x, rect(id).y, rect(id).width, id, hovered);
      }
    } else {
      fill_rect(ctx, x, y + 27, width, 1, 1.6f, border);
    }
  }
  if (all || part == FindBarPart::icons) {
    for (const auto& [id, icon] : {std::pair{FIND_PREVIOUS_ID, render::icon_chevron_up},
                                   std::pair{FIND_NEXT_ID, render::icon_chevron_down},
                                   std::pair{FIND_CLOSE_ID, render::icon_close}}) {
      draw_icon_button(ctx, icon, rect(id).x, rect(id).y, rect(id).width, id, hovered);
    }
  }
  if (all || part == FindBarPart::fields) {
    const TextFieldStyle style{ctx.color(ThemeColor::find_bar_input_bg), text, ctx.color(ThemeColor::panel_border),
                               with_alpha(text, 0.4f)};
    const geometry::Rect& needle = layout.fields[0];
    // The context names a single key holder, so at most one of the two fields is drawn as focused.
    const bool needle_focused = ctx.keys == KeyHolder::find_needle;
    draw_text_field(ctx, find.needle, needle.x, needle.y, needle.width, needle.height, needle_focused, style);
    if (layout.replace_row) {
      const geometry::Rect& replacement = layout.fields[1];
      const bool replacement_focused = ctx.keys == KeyHolder::find_replacement;
      draw_text_field(ctx, find.replacement, replacement.x, replacement.y, replacement.width,
                             replacement.height, replacement_focused, style);
    }
  }
}

void draw_status_bar(const DrawContext& ctx, const std::optional<StatusProgress>& shown) {
  const float w = ctx.window_width, h = ctx.window_height;
  const float top = h - STATUS_BAR_HEIGHT;
  fill_rect(ctx, 0, top, w, STATUS_BAR_HEIGHT, 0.95f, ctx.color(ThemeColor::editor_status_bar_bg));
  fill_rect(ctx, 0, top, w, 1, 0.96f, ctx.color(ThemeColor::panel_border));
  constexpr std::uint8_t SMALL = render::SLOT_UI_SMALL;
  // The empty bar is already drawn at this point, so it stays visible when no work is under way.
  if (!shown || ctx.atlas(SMALL) == nullptr) return;
  const StatusProgress& progress = *shown;
  const std::string text = fmt::format("{}: {}/{}", progress.activity, progress.done, progress.total);
  const render::Color color = ctx.color(ThemeColor::editor_status_bar_text);
  // The text is aligned by its right end, 8 points before the 80-point progress track, so it grows
  // to the left as the numbers get longer.
  draw_text_run(ctx, SMALL, text, w - 96 - text_width(ctx, SMALL, text),
                       top + (STATUS_BAR_HEIGHT - ctx.line_height(SMALL)) / 2, color);
  fill_rounded(ctx, w - 88, h - 15, 80, 6, 3, 0.97f, with_alpha(color, 0.2f));
  // Work whose total is still 0 keeps the empty track; going on would divide by zero.
  if (progress.total == 0) return;
  // The count is capped at the total so the fill cannot run past the track: 30 of 120 fills 20
  // points, and 130 of 120 fills 80.
  const float fill = 80.0f * static_cast<float>(std::min(progress.done, progress.total)) /
                     static_cast<float>(progress.total);
  return fill_rounded(ctx, w - 88, h - 15, fill, 6, 3, 0.98f, with_alpha(color, 0.8f));
}

}  // namespace bh::ui
