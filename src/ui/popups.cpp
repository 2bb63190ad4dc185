/*
 * Sizes, places and paints three floating boxes from records their callers own, keeping no state
 * between calls. Each box is measured from its text, placed beside its anchor and pushed back
 * inside the window, then drawn with every colour's alpha scaled by the fade. For the peek and the
 * hover popup a separate function computes the rectangle and the drawing starts from its result,
 * so the painted box and the one offered to other callers agree. Padding and row steps appear once
 * in the measuring and once in the drawing, and the two must change together.
 */
#include "ui/popups.h"

#include <algorithm>

namespace bh::ui {
namespace {

constexpr float MIN_FADE = 0.01f;

// The maximum is taken last, so an oversized box starts at 0: 400 wide in a window of 300, x = 50
// becomes -100 and then 0.
geometry::Rect clamped(geometry::Rect rect, float window_width, float window_height) noexcept {
  rect.x = std::max(0.0f, std::min(rect.x, window_width - rect.width));
  rect.y = std::max(0.0f, std::min(rect.y, window_height - rect.height));
  return rect;
}

// Any value other than 1 or 2 takes the info colour.
ThemeColor severity_color(std::uint8_t severity) noexcept {
  switch (severity) {
    case 2: return ThemeColor::diagnostics_error_underline;
    case 1: return ThemeColor::diagnostics_warning_underline;
    default: return ThemeColor::diagnostics_info_underline;
  }
}

// A peek line: its prefix and text, or the text alone when together they pass the
// 255 bytes a peek line holds (nothing for an empty text).
std::string peek_line(std::string_view prefix, std::string_view text) {
  constexpr std::size_t MAX_PEEK_LINE = 255;
  if (text.empty()) return {};
  // Only the prefix is given up, the text is never cut: with the 6 bytes of "help: ", a text of
  // 249 bytes keeps it and one of 250 loses it.
  if (prefix.size() + text.size() > MAX_PEEK_LINE) return std::string(text);
  return std::string(prefix) + std::string(text);
}

// Normal lines in the code font, headings and secondary lines in the interface font.
std::uint8_t hover_line_slot(const analysis::HoverLine& line) noexcept {
  // Measuring and drawing both choose the font here; a different choice in one of them would make
  // rows overflow the box or overlap.
  return line.style == analysis::HoverStyle::normal ? render::SLOT_CODE : render::SLOT_UI;
}

}  // namespace

geometry::Rect place_below_or_above(float anchor_x, float anchor_y, float line_height, float width, float height,
                                    float window_width, float window_height) noexcept {
  geometry::Rect rect{anchor_x, anchor_y + line_height + 6, width, height};
  // With anchor_y 560, a line of 20, a height of 100 and a window of 600, the box would span 586
  // to 686, so it moves up to 560 - 100 - 6 = 454. If it does not fit above either, the clamp
  // moves it down to 0 and it may cover the anchor line.
  if (rect.y + height > window_height) rect.y = anchor_y - height - 6;
  return clamped(rect, window_width, window_height);
}

geometry::Rect place_tooltip(const Tooltip& t, float w, float h, float window_width, float window_height) noexcept {
  geometry::Rect rect{0, 0, w, h};
  // The side is never switched for lack of room; the clamp only shifts the box, possibly over its
  // anchor. Centring: an anchor at 100, 40 wide, with a tooltip of 60 gives x = 100 + 20 - 30 =
  // 90.
  switch (t.placement) {
    case TooltipPlacement::below:
      rect.x = t.anchor_x + t.anchor_width / 2 - w / 2;
      rect.y = t.anchor_y + t.anchor_height + 6;
      break;
    case TooltipPlacement::above:
      rect.x = t.anchor_x + t.anchor_width / 2 - w / 2;
      rect.y = t.anchor_y - h - 6;
      break;
    case TooltipPlacement::right:
      rect.x = t.anchor_x + t.anchor_width + 6;
      rect.y = t.anchor_y + t.anchor_height / 2 - h / 2;
      break;
    case TooltipPlacement::left:
      rect.x = t.anchor_x - w - 6;
      rect.y = t.anchor_y + t.anchor_height / 2 - h / 2;
      break;
  }
  return clamped(rect, window_width, window_height);
}

std::optional<geometry::Rect> diagnostic_peek_rect(const DrawContext& ctx, const editor::DiagnosticPeek& peek) {
  constexpr std::uint8_t UI = render::SLOT_UI;
  if ((peek.state & 2) == 0 || ctx.atlas(UI) == nullptr || (peek.help.empty() && peek.note.empty())) {
    return std::nullopt;
  }
  const std::string help = peek_line("help: ", peek.help);
  const std::string note = peek_line("note: ", peek.note);
  const float lh = ctx.line_height(UI);
  // Counts the rows, 1 or 2; both texts empty was turned away above, so the gap term below is
  // never negative.
  const float n = (help.empty() ? 0.0f : 1.0f) + (note.empty() ? 0.0f : 1.0f);
  const float width = std::max(text_width(ctx, UI, help), text_width(ctx, UI, note)) + 20;
  // 8 above the text, 6 below it and 2 between rows: with a line height of 20, two rows take 40 +
  // 14 + 2 = 56 and one takes 34.
  const float height = n * lh + 14 + 2 * (n - 1);
  return place_below_or_above(peek.anchor_x, peek.anchor_y, peek.line_height, width, height, ctx.window_width,
                              ctx.window_height);
}

void draw_diagnostic_peek(const DrawContext& ctx, const editor::DiagnosticPeek& peek) {
  constexpr std::uint8_t UI = render::SLOT_UI;
  const std::optional<geometry::Rect> placed = diagnostic_peek_rect(ctx, peek);
  if (!placed) return;
  // The fade is checked only here, so the rectangle function still reports a box that has become
  // too faint to draw.
  const float a = ctx.fade(peek.fade_timer);
  if (a <= MIN_FADE) return;
  const std::string help = peek_line("help: ", peek.help);
  const std::string note = peek_line("note: ", peek.note);
  const float lh = ctx.line_height(UI);
  const geometry::Rect& r = *placed;
  fill_rect(ctx, r.x, r.y, r.width, r.height, 2.5f, ctx.color(ThemeColor::menu_bar_bg, 0.97f * a));
  outline_rect(ctx, r.x, r.y, r.width, r.height, 2.55f, 1, ctx.color(ThemeColor::menu_bar_border, a));
  fill_rect(ctx, r.x, r.y, r.width, 2, 2.55f, ctx.color(severity_color(peek.severity), a));
  float y = r.y + 8;
  // y moves on only past a help line, so a note alone takes the first row.
  if (!help.empty()) {
    draw_text_run(ctx, UI, help, r.x + 10, y, ctx.color(ThemeColor::menu_bar_text, a));
    y += lh + 2;
  }
  return draw_text_run(ctx, UI, note, r.x + 10, y, ctx.color(ThemeColor::menu_bar_text, 0.7f * a));
}

std::optional<geometry::Rect> hover_popup_rect(const DrawContext& ctx, const analysis::HoverInfo& hover) {
  const bool showing = hover.state == analysis::HoverState::shown || hover.state == analysis::HoverState::fading_out;
  const std::span<const analysis::HoverLine> lines = hover.lines;
  // Both fonts are required whatever the lines' styles, since a popup may mix them.
  if (!showing || lines.empty() || ctx.atlas(render::SLOT_CODE) == nullptr || ctx.atlas(render::SLOT_UI) == nullptr) {
    return std::nullopt;
  }
  // The 16 is 8 above the first line and 8 below the last. Lines of 18 and 16 give 16 + 18 + 16 +
  // 2 = 52.
  float widest = 0, height = 16;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    widest = std::max(widest, text_width(ctx, hover_line_slot(lines[i]), lines[i].text));
    height += ctx.line_height(hover_line_slot(lines[i])) + (i > 0 ? 2 : 0);
  }
  return place_below_or_above(hover.box.x, hover.box.y, hover.box.height, widest + 24, height, ctx.window_width,
                              ctx.window_height);
}

void draw_hover_popup(const DrawContext& ctx, const analysis::HoverInfo& hover) {
  const std::optional<geometry::Rect> placed = hover_popup_rect(ctx, hover);
  if (!placed) return;
  const float a = ctx.fade(hover.fade_timer);
  if (a <= MIN_FADE) return;
  const geometry::Rect& r = *placed;
  // The shadow reaches 8 past each side, 6 above and 10 below, so it appears to fall downwards.
  soft_shadow(ctx, r.x - 8, r.y - 6, r.width + 16, r.height + 16, 6, 8, 2.48f,
                     render::Color{0, 0, 0, 0.15f * a});
  fill_rounded(ctx, r.x, r.y, r.width, r.height, 6, 2.5f, ctx.color(ThemeColor::controls_bg, 0.97f * a));
  outline_rounded(ctx, r.x, r.y, r.width, r.height, 6, 2.55f, ctx.color(ThemeColor::controls_border, a));
  float y = r.y + 8;
  for (const analysis::HoverLine& line : hover.lines) {
    // Emphasis multiplies the fade, so the styles keep their relative strength throughout: a
    // heading at half fade has alpha 0.85 * 0.5 = 0.425.
    const float emphasis = line.style == analysis::HoverStyle::heading     ? 0.85f
                           : line.style == analysis::HoverStyle::secondary ? 0.6f
                                                                             : 1.0f;
    const std::uint8_t slot = hover_line_slot(line);
    draw_text_run(ctx, slot, line.text, r.x + 12, y, ctx.color(ThemeColor::controls_fg, emphasis * a));
    y += ctx.line_height(slot) + 2;
  }
}

void draw_tooltip(const DrawContext& ctx, const Tooltip& tooltip) {
  constexpr std::uint8_t UI = render::SLOT_UI;
  if (!tooltip.shown() || ctx.atlas(UI) == nullptr) return;
  const float a = ctx.fade(tooltip.fade_timer);
  if (a <= MIN_FADE) return;
  // 8 on either side and 4 above and below, matching the offsets the text is drawn at.
  const float w = text_width(ctx, UI, tooltip.text) + 16;
  const float h = ctx.line_height(UI) + 8;
  const geometry::Rect r = place_tooltip(tooltip, w, h, ctx.window_width, ctx.window_height);
  soft_shadow(ctx, r.x - 4, r.y - 3, w + 8, h + 8, 4, 4, 2.48f, render::Color{0, 0, 0, 0.1f * a});
  fill_rounded(ctx, r.x, r.y, w, h, 4, 2.5f, ctx.color(ThemeColor::menu_bar_bg, 0.95f * a));
  outline_rounded(ctx, r.x, r.y, w, h, 4, 2.55f, ctx.color(ThemeColor::menu_bar_border, a));
  return draw_text_run(ctx, UI, tooltip.text, r.x + 8, r.y + 4, ctx.color(ThemeColor::menu_bar_text, a));
}

}  // namespace bh::ui
