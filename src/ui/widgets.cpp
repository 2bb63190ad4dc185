/*
 * Draws the interface's buttons, toggles, fields, frames and connecting curves directly from the
 * values passed in, taking colours from the theme. Callers work out hover, focus and selection
 * themselves and pass them on each call. The widgets break down into fills, outlines, icons and
 * text runs from the drawing context, except that the curves become rotated quads pushed straight
 * to the renderer. Within a widget, growing layer numbers put borders, icons and carets above the
 * fill. Between calls only a text field's scroll is kept, and the renderer's clip is changed just
 * for the time a long field is drawn.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "io/utf8.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;
constexpr std::string_view ELLIPSIS = "...";

// An empty `background` means that no fill is drawn and whatever lies beneath shows through.
struct ButtonColors {
  std::optional<render::Color> background;
  render::Color text;
};

// Disabled is settled first and looks the same in every style. Primary and danger have one shared
// look for hovered and pressed, while secondary and plain tell the two apart and differ from each
// other only in the normal state, where plain has no background.
ButtonColors button_colors(const DrawContext& ctx, ButtonStyle style, ButtonState state) {
  if (state == ButtonState::disabled) {
    return {ctx.color(ThemeColor::controls_bg_disabled), ctx.color(ThemeColor::controls_fg_disabled)};
  }
  const bool normal = state == ButtonState::normal;
  switch (style) {
    case ButtonStyle::primary:
      return {normal ? ctx.color(ThemeColor::controls_accent) : ctx.color(ThemeColor::controls_accent, 0.8f),
              ctx.color(ThemeColor::controls_accent_fg)};
    case ButtonStyle::danger:
      return {normal ? ctx.color(ThemeColor::diagnostics_error_underline)
                     : ctx.color(ThemeColor::diagnostics_error_underline, 0.8f),
              ctx.color(ThemeColor::controls_accent_fg)};
    case ButtonStyle::secondary:
    case ButtonStyle::plain: {
      const render::Color fg = ctx.color(ThemeColor::controls_fg);
      if (state == ButtonState::hovered) return {ctx.color(ThemeColor::controls_bg_hover), fg};
      if (state == ButtonState::pressed) return {ctx.color(ThemeColor::controls_bg_active), fg};
      if (style == ButtonStyle::plain) return {std::nullopt, fg};
      return {ctx.color(ThemeColor::controls_bg), fg};
    }
  }
  // Reached only by a style value outside the four cases, which is then shown as plain text.
  return {std::nullopt, ctx.color(ThemeColor::controls_fg)};
}

bool id_hovered(std::uint8_t id, std::optional<std::uint8_t> hovered, std::uint8_t mask) {
  // Only the bits in `mask` are compared: with 0x07 the ids 0x0A and 0x02 both come down to 2 and
  // match. Ids used side by side must therefore differ in those bits. No hovered id matches
  // nothing.
  return hovered && (*hovered & mask) == (id & mask);
}

// A text centred in a span of `width` points from `x`.
float centred(const DrawContext& ctx, std::string_view text, float x, float width) {
  // A text wider than the span sticks out equally on both sides: 40 wide in a span of 28 starts 6
  // left of `x`. Nothing is cut here.
  return x + (width - text_width(ctx, UI, text)) / 2;
}

// The longest start of `text` (whole characters) whose width fits `room`, by binary
// search over byte counts; a count inside a character means the start before it.
std::size_t fitting_prefix(const DrawContext& ctx, std::uint8_t slot, std::string_view text, float room) {
  // The answer stays within [lo, hi]. Zero bytes are taken to fit without being measured, and the
  // search relies on a longer prefix not being narrower than a shorter one.
  std::size_t lo = 0, hi = text.size();
  while (lo < hi) {
    // Rounding up is what ends the loop: with lo = 0 and hi = 1 rounding down would try 0 again
    // and again, leaving `lo` where it was.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (text_width(ctx, slot, text.substr(0, io::utf8_floor(text, mid))) <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  // `lo` may have stopped inside a character. If a two-byte character comes first and does not
  // fit, count 1 is measured as the empty prefix and accepted, and the floor brings it back to 0.
  return io::utf8_floor(text, lo);
}

// Has three outcomes: the whole text when it fits, a prefix followed by the dots when it does not,
// and nothing when the dots alone would fill the width. If no character fits beside the dots, the
// prefix is empty and the dots stand at `x`.
void draw_elided(const DrawContext& ctx, std::string_view text, float x, float y, float max_width,
                   render::Color color, std::uint8_t slot = UI) {
  if (text_width(ctx, slot, text) <= max_width) return draw_text_run(ctx, slot, text, x, y, color);
  const float room = max_width - text_width(ctx, slot, ELLIPSIS);
  // Written as a negation so that a room that is not a number also ends here.
  if (!(room > 0)) return;
  const std::string_view prefix = text.substr(0, fitting_prefix(ctx, slot, text, room));
  draw_text_run(ctx, slot, prefix, x, y, color);
  return draw_text_run(ctx, slot, ELLIPSIS, x + text_width(ctx, slot, prefix), y, color);
}

geometry::Point bezier(geometry::Point p0, geometry::Point p1, geometry::Point p2, geometry::Point p3, float s) {
  const float u = 1 - s;
  const float a = u * u * u, b = 3 * u * u * s, c = 3 * u * s * s, d = s * s * s;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

constexpr float CURVE_THICKNESS = 1.5f;
// Lies between the fill (0.08) and the outline (0.12) of `draw_group_box`, so curves pass over a
// box's area but under its border.
constexpr float CURVE_LAYER = 0.1f;

}  // namespace

std::string_view dialog_button_label(DialogButton button) noexcept {
  static constexpr std::string_view LABELS[DIALOG_BUTTON_COUNT] = {
      "Yes",  "No", "OK", "Cancel", "New Project", "Open Project", "Save", "Close Without Saving", "Reload from Disk",
      "Save to Disk", "Download", "Skip This Version", "Remind Me Later"};
  // Only the low four bits choose the label, so 0x12 gives the same label as 0x02. The table must
  // keep the order of the enum's values, and an index past its end gives an empty label.
  const auto index = static_cast<std::size_t>(button) & 0x0F;
  return index < DIALOG_BUTTON_COUNT ? LABELS[index] : std::string_view{};
}

ButtonStyle dialog_button_style(DialogButton button) noexcept {
  switch (button) {
    case DialogButton::no:
    case DialogButton::cancel:
    case DialogButton::reload_from_disk:
    case DialogButton::skip_this_version:
    case DialogButton::remind_me_later: return ButtonStyle::secondary;
    case DialogButton::close_without_saving: return ButtonStyle::danger;
    // A button not listed above becomes primary, so a new one that should stand back has to be
    // added to the secondary cases.
    default: return ButtonStyle::primary;
  }
}

void draw_button(const DrawContext& ctx, float x, float y, float w, float h, const ButtonSpec& spec) {
  const ButtonColors colors = button_colors(ctx, spec.style, spec.state);
  if (colors.background) fill_rounded(ctx, x, y, w, h, 4, spec.layer, *colors.background);
  // Only an enabled secondary button has a border, one step above its fill.
  if (spec.style == ButtonStyle::secondary && spec.state != ButtonState::disabled) {
    const ThemeColor border =
        spec.state == ButtonState::hovered ? ThemeColor::controls_border_hover : ThemeColor::controls_border;
    outline_rounded(ctx, x, y, w, h, 4, spec.layer + 0.01f, ctx.color(border));
  }
  const float label_width = text_width(ctx, UI, spec.label);
  float label_x = x + 14;
  // Icon and label are centred as one group, the 22 being the icon's 16 and a gap of 6. In a width
  // of 100 a label of 40 makes a group of 62, which puts the icon at 19 and the label at 41. A
  // hint needs the right end, so with one the label always starts at the left padding of 14.
  if (spec.hint.empty() && !spec.left_aligned) label_x = x + (w - (spec.has_icon ? label_width + 22 : label_width)) / 2;
  if (spec.has_icon) {
    draw_icon(ctx, spec.icon, label_x, y + (h - 16) / 2, 16, 16, spec.layer + 0.02f, colors.text);
    label_x += 22;
  }
  const float text_y = y + (h - ctx.line_height(UI)) / 2;
  draw_text_run(ctx, UI, spec.label, label_x, text_y, colors.text);
  if (spec.hint.empty()) return;
  // The hint ends 14 before the right edge. Label and hint are neither measured against each other
  // nor cut, so the caller must give a width that holds both.
  const float hint_x = x + w - 14 - text_width(ctx, UI, spec.hint);
  return draw_text_run(ctx, UI, spec.hint, hint_x, text_y, with_alpha(colors.text, 0.6f));
}

// The button fills a row 28 high. The hover fill is 24 high, leaving 2 free above and below, and
// the label is centred in the whole row.
void draw_text_button(const DrawContext& ctx, std::string_view label, float x, float y, float w, std::uint8_t id,
                        std::optional<std::uint8_t> hovered) {
  if (id_hovered(id, hovered, 0x07)) {
    fill_rect(ctx, x, y + 2, w, 24, 1.6f, ctx.color(ThemeColor::find_bar_button_hover_bg));
  }
  return draw_text_run(ctx, UI, label, centred(ctx, label, x, w), y + (28 - ctx.line_height(UI)) / 2,
                       ctx.color(ThemeColor::find_bar_button_text));
}

void draw_icon_button(const DrawContext& ctx, std::uint8_t icon, float x, float y, float w, std::uint8_t id,
                        std::optional<std::uint8_t> hovered) {
  if (id_hovered(id, hovered, 0x07)) {
    fill_rect(ctx, x, y + 2, w, 24, 1.6f, ctx.color(ThemeColor::find_bar_button_hover_bg));
  }
  // The icon takes half the button's width, at most 14: a width of 28 gives 14, a width of 20
  // gives 10.
  const float side = std::min(w, 28.0f) / 2;
  return draw_icon(ctx, icon, x + (w - side) / 2, y + (28 - side) / 2, side, side, 1.7f,
                   ctx.color(ThemeColor::find_bar_button_text));
}

void draw_toggle_button(const DrawContext& ctx, std::string_view label, float x, float y, float w,
                          std::uint8_t id, std::optional<std::uint8_t> hovered, bool active) {
  const render::Color text = ctx.color(ThemeColor::find_bar_button_text);
  const render::Color background = ctx.color(ThemeColor::find_bar_button_hover_bg);
  // Active is tested before hover and uses the same background, so hovering a toggle that is on
  // changes nothing. Off, the label is dimmed to 0.6, hovered or not.
  if (active) {
    fill_rect(ctx, x, y + 2, w, 24, 1.6f, background);
    outline_rect(ctx, x, y + 2, w, 24, 1.65f, 1.65f, with_alpha(text, 0.4f));
  } else if (id_hovered(id, hovered, 0x07)) {
    fill_rect(ctx, x, y + 2, w, 24, 1.6f, background);
  }
  return draw_text_run(ctx, UI, label, centred(ctx, label, x, w), y + (28 - ctx.line_height(UI)) / 2,
                       active ? text : with_alpha(text, 0.6f));
}

// Differs from `draw_toggle_button` in its fixed width of 28, a row of 24 with a fill of 20, and
// in taking the hover as a plain flag instead of comparing ids.
void draw_find_toggle(const DrawContext& ctx, std::string_view label, float x, float y, bool hovered, bool active) {
  const render::Color text = ctx.color(ThemeColor::find_bar_button_text);
  const render::Color background = ctx.color(ThemeColor::find_bar_button_hover_bg);
  if (active) {
    fill_rect(ctx, x, y + 2, 28, 20, 1.6f, background);
    outline_rect(ctx, x, y + 2, 28, 20, 1.65f, 1, with_alpha(text, 0.4f));
  } else if (hovered) {
    fill_rect(ctx, x, y + 2, 28, 20, 1.6f, background);
  }
  return draw_text_run(ctx, UI, label, centred(ctx, label, x, 28), y + (24 - ctx.line_height(UI)) / 2,
                       active ? text : with_alpha(text, 0.6f));
}

void draw_switch(const DrawContext& ctx, float x, float y, const SwitchSpec& spec) {
  render::Color track;
  render::Color knob;
  // Disabled replaces only the colours. The knob's place below still depends on `on`, so a
  // disabled switch shows its value.
  if (spec.disabled) {
    track = ctx.color(ThemeColor::controls_bg_disabled);
    knob = ctx.color(ThemeColor::controls_fg_disabled);
  } else if (spec.on) {
    track = spec.hovered ? ctx.color(ThemeColor::controls_accent, 0.8f) : ctx.color(ThemeColor::controls_accent);
    knob = ctx.color(ThemeColor::controls_accent_fg);
  } else {
    track = ctx.color(spec.hovered ? ThemeColor::controls_bg_hover : ThemeColor::controls_bg);
    knob = ctx.color(ThemeColor::controls_fg);
  }
  fill_rounded(ctx, x, y, 40, 22, 11, spec.layer, track);
  // The knob keeps 3 from the track's edge on each side: on, it covers 21 to 37 of 40; off, 3 to
  // 19. The radii are half the heights, which makes the knob a circle and rounds the track's ends
  // fully.
  return fill_rounded(ctx, spec.on ? x + 21 : x + 3, y + 3, 16, 16, 8, spec.layer + 0.01f, knob);
}

void draw_selector(const DrawContext& ctx, float x, float y, const SelectorSpec& spec) {
  // The control is an arrow cell of 28, the value and another arrow cell. A middle width of 100
  // makes it 156 wide with the right arrow's cell starting at 128, and a hit test has to use the
  // same cells.
  const float m = spec.middle_width;
  fill_rounded(ctx, x, y, 56 + m, 26, 4, spec.layer, ctx.color(ThemeColor::controls_bg));
  if (!spec.disabled && spec.hovered_arrow != SelectorArrow::none) {
    const float cell_x = spec.hovered_arrow == SelectorArrow::left ? x : x + 28 + m;
    fill_rounded(ctx, cell_x, y, 28, 26, 4, spec.layer + 0.01f, ctx.color(ThemeColor::controls_bg_hover));
  }
  const render::Color fg = ctx.color(spec.disabled ? ThemeColor::controls_fg_disabled : ThemeColor::controls_fg);
  const float text_y = y + (26 - ctx.line_height(UI)) / 2;
  draw_text_run(ctx, UI, "<", centred(ctx, "<", x, 28), text_y, fg);
  draw_text_run(ctx, UI, spec.value, centred(ctx, spec.value, x + 28, m), text_y, fg);
  return draw_text_run(ctx, UI, ">", centred(ctx, ">", x + 28 + m, 28), text_y, fg);
}

void draw_value_box(const DrawContext& ctx, float x, float y, std::string_view text, bool hovered, bool editable) {
  ThemeColor background = ThemeColor::controls_bg_disabled;
  // Hover shows only on an editable box; a read-only one keeps the disabled fill and text colour
  // whatever the pointer does.
  if (editable) background = hovered ? ThemeColor::controls_bg_hover : ThemeColor::controls_bg;
  fill_rounded(ctx, x, y, 180, 28, 4, 1.0f, ctx.color(background));
  const ThemeColor border = editable && hovered ? ThemeColor::controls_border_hover : ThemeColor::controls_border;
  outline_rounded(ctx, x, y, 180, 28, 4, 1.01f, ctx.color(border));
  const ThemeColor fg = editable ? ThemeColor::controls_fg : ThemeColor::controls_fg_disabled;
  // The 164 is the box's 180 less 8 of padding on both sides.
  return draw_clipped_text(ctx, text, x + 8, y + (28 - ctx.line_height(UI)) / 2, 164, ctx.color(fg));
}

void draw_text_field(const DrawContext& ctx, const editor::TextField& field, float x, float y, float w, float h,
                       bool focused, const TextFieldStyle& style) {
  fill_rect(ctx, x, y, w, h, 1.6f, style.background);
  outline_rect(ctx, x, y, w, h, 1.65f, 1, style.border);
  const std::uint8_t slot = field.font_slot;
  // The box is already drawn at this point, so without the font an empty field remains visible and
  // its scroll is left as it was.
  if (ctx.atlas(slot) == nullptr) return;
  const std::string_view text = field.text;
  // Offsets are clamped to the text and moved back to a character's start, so a caret or selection
  // end left over from a longer text is measured at the end instead of reading past it.
  const auto width_to = [&](std::size_t offset) {
    return text_width(ctx, slot, text.substr(0, io::utf8_floor(text, std::min(offset, text.size()))));
  };
  const float text_y = y + (h - ctx.line_height(slot)) / 2;
  const float full_width = text_width(ctx, slot, text);
  const bool fits = full_width <= w - 8;
  // A text longer than the field stays inside it: elided while nobody edits it, cut at
  // the field's edges while the caret or a selection shows where editing happens, and
  // scrolled while focused so that the caret stays in view.
  const float caret_x = focused ? width_to(field.caret) : 0;
  // The scroll is written back to the field although it comes in as const, because the next frame
  // continues from this value. Losing the focus resets it to 0, which shows the text from its
  // start again. The 8 is a padding of 4 on either side.
  field.scroll = focused ? editor::text_field_scroll(field.scroll, caret_x, full_width, w - 8) : 0;
  if (!fits && !focused && !field.has_selection()) {
    return draw_elided(ctx, text, x + 4, text_y, w - 8, style.text, slot);
  }
  // With x = 0, a scroll of 30 and a caret 130 into the text, the text starts at -26 and the caret
  // is drawn at 104. Selection, text and caret all use this one origin and so move together.
  const float left = x + 4 - field.scroll;
  // Kept as a lambda so that its early return for an unfocused field cannot skip restoring the
  // clip below.
  const auto inside = [&]() {
    if (field.has_selection()) {
      const float from = left + width_to(field.selection_start());
      const float to = left + width_to(field.selection_end());
      fill_rect(ctx, from, y + 2, to - from, h - 4, 1.65f, style.selection);
    }
    draw_text_run(ctx, slot, text, left, text_y, style.text);
    if (!focused) return;
    return fill_rect(ctx, left + caret_x, y + 2, 1, h - 4, 1.7f, style.text);
  };
  if (fits) return inside();
  const std::optional<render::ClipRect> outer = ctx.renderer.clip;
  // Intersecting with the outer clip keeps a field in a clipped panel from drawing outside that
  // panel. The inset of 1 spares the field's own border.
  render::set_clip(ctx.renderer, clip_within(outer, clip_rect(x + 1, y + 1, w - 2, h - 2)));
  inside();
  // Without this, everything drawn afterwards would still be cut to the field.
  render::set_clip(ctx.renderer, outer);
}

void draw_digit_badge(const DrawContext& ctx, float x, float y, char character) {
  fill_rounded(ctx, x + 15, y + 15, 14, 14, 7, 2.0f, ctx.color(ThemeColor::controls_accent));
  // The view points at the parameter itself and is valid only until this function returns. It
  // holds a single byte, so the character has to be one that UTF-8 encodes in one byte.
  const std::string_view text(&character, 1);
  const std::uint8_t small = render::SLOT_UI_SMALL;
  const float tx = x + 15 + (14 - text_width(ctx, small, text)) / 2;
  const float ty = y + 15 + (14 - ctx.line_height(small)) / 2;
  return draw_text_run(ctx, small, text, tx, ty, ctx.color(ThemeColor::controls_accent_fg));
}

void draw_elided_text(const DrawContext& ctx, std::string_view text, float x, float y, float max_width,
                        render::Color color) {
  return draw_elided(ctx, text, x, y, max_width, color);
}

void draw_clipped_text(const DrawContext& ctx, std::string_view text, float x, float y, float max_width,
                         render::Color color) {
  // Apart from this test the result is that of `draw_elided_text`: a long text is shortened with
  // dots and no clip rectangle is set.
  if (!(max_width > 0)) return;
  return draw_elided(ctx, text, x, y, max_width, color);
}

void draw_elided_text_utf8(const DrawContext& ctx, std::string_view text, float x, float y, float max_width,
                             float ellipsis_width, render::Color color) {
  if (text_width(ctx, UI, text) <= max_width) return draw_text_run(ctx, UI, text, x, y, color);
  // `ellipsis_width` must be the width of the dots in the interface font, since only the room is
  // computed from it. A smaller value would let the dots run past `max_width`.
  const float room = max_width - ellipsis_width;
  if (!(room > 0)) return;
  std::size_t length = 0;
  // Grows the prefix by whole characters and stops at the first that does not fit, so `length`
  // always lies on a character boundary. Each step measures the prefix from its start, which makes
  // this slower on long texts than the binary search of `fitting_prefix`.
  while (length < text.size()) {
    const std::size_t next = io::utf8_next(text, length);
    if (text_width(ctx, UI, text.substr(0, next)) > room) break;
    length = next;
  }
  const std::string_view prefix = text.substr(0, length);
  if (!prefix.empty()) draw_text_run(ctx, UI, prefix, x, y, color);
  return draw_text_run(ctx, UI, ELLIPSIS, x + text_width(ctx, UI, prefix), y, color);
}

void draw_dialog_frame(const DrawContext& ctx, float x, float y, float w, float h) {
  // The shadow reaches 16 past the left and right edges, 12 above and 20 below, so it appears
  // shifted down by 4.
  soft_shadow(ctx, x - 16, y - 12, w + 32, h + 32, 10, 16, 2.05f, render::Color{0, 0, 0, 0.2f});
  fill_rounded(ctx, x, y, w, h, 10, 2.1f, ctx.color(ThemeColor::menu_bar_bg));
  return outline_rounded(ctx, x, y, w, h, 10, 2.15f, ctx.color(ThemeColor::menu_bar_border));
}

void draw_group_box(const DrawContext& ctx, std::optional<std::size_t> hovered, std::optional<std::size_t> selected,
                      std::size_t index, std::string_view title, std::uint8_t kind, const NodeBoxes& boxes,
                      const GroupBoxColors& colors, bool draw_title) {
  // The four arrays are checked one by one because the index has to be valid in each of them; a
  // box without a complete rectangle is not drawn.
  if (index >= boxes.x.size() || index >= boxes.y.size() || index >= boxes.width.size() ||
      index >= boxes.height.size()) {
    return;
  }
  const float x = boxes.x[index], y = boxes.y[index], w = boxes.width[index], h = boxes.height[index];
  const bool is_file = kind == FILE_NODE_KIND;
  const bool is_hovered = hovered == index;
  const bool is_selected = selected == index;
  fill_rounded(ctx, x, y, w, h, 10, 0.08f, colors.fill);
  render::Color outline = colors.outline;
  // Selected wins over hovered and hovered over the file look, so one outline colour is left. An
  // empty `hovered` or `selected` equals no index.
  if (is_selected) {
    outline = ctx.color(ThemeColor::controls_accent);
  } else if (is_hovered) {
    outline = ctx.color(ThemeColor::controls_border_hover);
  } else if (is_file) {
    outline = ctx.color(ThemeColor::controls_border, 0.6f);
  }
  // Files always have the thick stroke, so hovering or selecting one shows only in the colour,
  // while other boxes also go from 1 to 2.
  const float stroke = is_hovered || is_selected || is_file ? 2.0f : 1.0f;
  outline_rounded(ctx, x, y, w, h, 10, 0.12f, outline, stroke);
  if (!draw_title) return;
  return draw_text_run(ctx, UI, title, x + 16, y + 8, is_file ? colors.file_title : colors.title);
}

void draw_segment(const DrawContext& ctx, float x0, float y0, float x1, float y1, float thickness, float layer,
                    render::Color color) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  // So short a piece has no dependable direction and would not be seen.
  if (length < 0.001f) return;
  const float angle = std::atan2(dy, dx);
  render::QuadInstance quad;
  // The quad turns about its starting corner, so that corner is moved half the thickness sideways
  // to bring the middle line onto the two points. At thickness 1.5 a segment to the right starts
  // 0.75 above `y0`, and one straight down starts 0.75 right of `x0`.
  quad.position[0] = x0 + std::sin(angle) * thickness / 2;
  quad.position[1] = y0 - std::cos(angle) * thickness / 2;
  quad.position[2] = layer;
  quad.rotation = angle;
  quad.scale[0] = length;
  quad.scale[1] = thickness;
  quad.mode_data = render::mode_data(render::QuadMode::solid);
  quad.color = color;
  return render::push_quad(ctx.renderer, {}, {}, quad);
}

void draw_curve(const DrawContext& ctx, geometry::Point p0, geometry::Point p1, geometry::Point p2, geometry::Point p3, render::Color color) {
  constexpr int PIECES = 20;
  geometry::Point from = p0;
  for (int k = 1; k <= PIECES; ++k) {
    // Dividing the counter instead of adding up a step makes the last parameter exactly 1, so the
    // curve ends on `p3`. Each piece starts where the one before ended.
    const geometry::Point to = bezier(p0, p1, p2, p3, static_cast<float>(k) / PIECES);
    draw_segment(ctx, from.x, from.y, to.x, to.y, CURVE_THICKNESS, CURVE_LAYER, color);
    from = to;
  }
}

// Walks the curve in 40 short pieces and draws or skips each as a whole, so dashes of 5 and gaps
// of 4 are met only to within a piece. With pieces 2 long, three are drawn, the sum of 6 leaves 1
// over, and two more pieces bring it to 5 and end the gap.
void draw_dashed_curve(const DrawContext& ctx, geometry::Point p0, geometry::Point p1, geometry::Point p2, geometry::Point p3, render::Color color) {
  constexpr int PIECES = 40;
  constexpr float ON = 5, OFF = 4;
  bool on = true;
  float sum = 0;
  geometry::Point from = p0;
  for (int k = 1; k <= PIECES; ++k) {
    const geometry::Point to = bezier(p0, p1, p2, p3, static_cast<float>(k) / PIECES);
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    if (on && length > 0.001f) {
      draw_segment(ctx, from.x, from.y, to.x, to.y, CURVE_THICKNESS, CURVE_LAYER, color);
    }
    sum += length;
    // One piece may cross several dashes and gaps, hence a loop: 12 from the start of a dash uses
    // up 5 and 4 and leaves 3 of the next dash. Carrying the rest over keeps the pattern from
    // drifting along the curve.
    while (sum >= (on ? ON : OFF)) {
      sum -= on ? ON : OFF;
      on = !on;
    }
    from = to;
  }
}

}  // namespace bh::ui
