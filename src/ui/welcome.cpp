/*
 * Lays out, hit-tests and draws a scrolling column of a title, three buttons and a list of cards.
 * The layout step must come first: it fills a `WelcomeLayout` with positions that already have the
 * scroll taken off, and the hit test and the drawing only read it. Drawing also takes the list of
 * recent projects, which has to be the one the layout was made from, since cards and projects are
 * matched by index. The hit test's result is what the drawing takes as its hover.
 */
#include "ui/welcome.h"

#include <algorithm>

#include "render/icons.h"
#include "ui/relative_time.h"
#include "ui/widgets.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;
constexpr std::uint8_t LARGE = render::SLOT_UI_LARGE;

// Two text rows and 28 of padding, plus one more row and 4 when there is a description. With a
// line height of 16 that is 60 or 80; the floor of 56 counts only for a line height under 14
// without a description.
float card_height(float l1, const project::RecentProject& recent) {
  const float description = recent.description.empty() ? 0 : l1 + 4;
  return std::max(56.0f, 2 * l1 + 28 + description);
}

}  // namespace

void lay_out_welcome(WelcomeLayout& layout, const DrawContext& ctx, std::span<const project::RecentProject> recents,
                     const geometry::Rect& inner, float scroll) {
  // Without the fonts the measures stand in for them, so the scroll extent still holds.
  const float l1 = ctx.atlas(UI) != nullptr ? ctx.line_height(UI) : 16;
  const float l2 = ctx.atlas(LARGE) != nullptr ? ctx.line_height(LARGE) : 32;
  const auto w = inner.width;
  // The column is centred with at least 48 free on either side: an inner width of 1000 gives 640
  // starting 180 in, a width of 600 gives 504 starting 48 in.
  layout.content_width = std::min(w - 96, 640.0f);
  layout.x = inner.x + (w - layout.content_width) / 2;
  const float origin = inner.y - scroll;
  layout.title_y = origin + 48;
  layout.subtitle_y = layout.title_y + l2 + 8;
  layout.start_y = layout.subtitle_y + l1 + 40;
  float button_y = layout.start_y + 12 + l1;
  for (geometry::Rect& button : layout.buttons) {
    // `draw_button` insets a left-aligned icon by 14, so starting the box 14 further left puts the
    // icons exactly on the content's left edge, under the headings.
    button = {layout.x - 14, button_y, layout.content_width + 28, 32};
    button_y += 36;
  }
  // The last button is 32 high, so the heading starts 28 below it.
  layout.recent_y = layout.buttons[2].y + 60;
  layout.first_card_y = layout.recent_y + 12 + l1;
  float y = layout.first_card_y;
  const float top = inner.y, bottom = top + inner.height;
  layout.cards.clear();
  layout.first_visible = layout.end_visible = 0;
  // Cards follow each other downwards, so the last card wholly above the rectangle sets
  // `first_visible` and the last one starting above its bottom edge sets `end_visible`. Every card
  // is stored, also those out of view, to keep the indices equal to those of `recents`.
  for (const project::RecentProject& recent : recents) {
    const float height = card_height(l1, recent);
    if (y + height <= top) layout.first_visible = layout.cards.size() + 1;
    if (y < bottom) layout.end_visible = layout.cards.size() + 1;
    layout.cards.push_back({layout.x, y, layout.content_width, height});
    y += height + 8;
  }
  // Keeps the range empty rather than inverted, which a rectangle of negative height could
  // otherwise cause.
  layout.end_visible = std::max(layout.end_visible, layout.first_visible);
  // Below the cards (or the line that says there are none) the screen keeps a margin.
  layout.content_height = (recents.empty() ? layout.first_card_y + l1 + 48 : y + 40) - origin;
}

WelcomeHover welcome_hit(const WelcomeLayout& layout, float x, float y) noexcept {
  for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
    // The cast relies on the three start targets having the values 1 to 3 in the order of the
    // buttons.
    if (layout.buttons[i].contains(x, y)) return {static_cast<WelcomeTarget>(i + 1), 0};
  }
  for (std::size_t i = layout.first_visible; i < layout.end_visible && i < layout.cards.size(); ++i) {
    if (!layout.cards[i].contains(x, y)) continue;
    // The remove button lies inside its card, so it is looked for only once the card is hit, and
    // it wins over the card.
    const bool remove = layout.remove_button(i).contains(x, y);
    return {remove ? WelcomeTarget::card_remove : WelcomeTarget::card, i};
  }
  return {};
}

void draw_welcome_screen(const DrawContext& ctx, std::span<const project::RecentProject> recents,
                           WelcomeHover hover, const WelcomeLayout& layout) {
  if (ctx.atlas(UI) == nullptr || ctx.atlas(LARGE) == nullptr) return;
  const float l1 = ctx.line_height(UI);
  const float x = layout.x, cw = layout.content_width;
  const render::Color text = ctx.color(ThemeColor::editor_text);
  draw_text_run(ctx, LARGE, "Brackenhall", x, layout.title_y, ctx.color(ThemeColor::defaults_accent));
  draw_text_run(ctx, UI, "A text editor for the vesk narrative scripting language", x, layout.subtitle_y,
                       with_alpha(text, 0.6f));
  draw_text_run(ctx, UI, "Start", x, layout.start_y, with_alpha(text, 0.6f));

  struct StartButton {
    std::string_view label;
    std::uint8_t icon;
    WelcomeTarget target;
  };
  static constexpr StartButton BUTTONS[3] = {
      {"New Project", render::icon_new_file, WelcomeTarget::new_project},
      {"Open Project...", render::icon_folder_open, WelcomeTarget::open_project},
      {"Take a Tour", render::icon_route, WelcomeTarget::take_tour},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    ButtonSpec spec;
    spec.label = BUTTONS[i].label;
    spec.layer = 0.51f;
    spec.style = ButtonStyle::plain;
    spec.state = hover.target == BUTTONS[i].target ? ButtonState::hovered : ButtonState::normal;
    spec.icon = BUTTONS[i].icon;
    spec.has_icon = true;
    spec.left_aligned = true;
    const geometry::Rect& box = layout.buttons[i];
    draw_button(ctx, box.x, box.y, box.width, box.height, spec);
  }

  draw_text_run(ctx, UI, "Recent", x, layout.recent_y, with_alpha(text, 0.6f));
  if (recents.empty()) {
    return draw_text_run(ctx, UI, "No recent projects.", x, layout.first_card_y, with_alpha(text, 0.4f));
  }
  for (std::size_t k = layout.first_visible; k < layout.end_visible && k < recents.size(); ++k) {
    const project::RecentProject& recent = recents[k];
    const geometry::Rect& card = layout.cards[k];
    // Being over the remove button counts as hovering the card too; otherwise the button would
    // vanish as soon as the pointer reached it.
    const bool hovered =
        (hover.target == WelcomeTarget::card || hover.target == WelcomeTarget::card_remove) && hover.card == k;
    fill_rounded(ctx, x, card.y, cw, card.height, 6, 0.5f,
                        ctx.color(hovered ? ThemeColor::controls_bg_hover : ThemeColor::controls_bg));
    outline_rounded(ctx, x, card.y, cw, card.height, 6, 0.51f,
                           ctx.color(hovered ? ThemeColor::controls_border_hover : ThemeColor::controls_border));
    draw_text_run(ctx, UI, recent.name, x + 12, card.y + 12, text);
    if (recent.missing) {
      draw_text_run(ctx, UI, " (missing)", x + 12 + text_width(ctx, UI, recent.name), card.y + 12,
                           ctx.color(ThemeColor::diagnostics_warning_underline));
    }
    float y = card.y + 12 + l1;
    if (!recent.description.empty()) {
      draw_elided_text(ctx, recent.description, x + 12, y, cw - 24, with_alpha(text, 0.6f));
      y += l1;
    }
    const std::string when = relative_time_text(recent.last_opened, ctx.now_unix);
    // The text goes out of date by itself, so a redraw is requested for the moment it changes. The
    // factor 1000 converts to the finer time scale `redraw_at` takes.
    if (const auto changes = relative_time_changes_at(recent.last_opened, ctx.now_unix)) ctx.redraw_at(*changes * 1000);
    const float when_width = text_width(ctx, UI, when);
    draw_text_run(ctx, UI, when, x + cw - 12 - when_width, y, with_alpha(text, 0.6f));
    // The path gets what the right-aligned time leaves between the paddings of 12, less a gap of 8
    // if there is a time. When not even an ellipsis fits, `draw_elided_text` draws nothing.
    const float path_width = cw - 24 - when_width - (when.empty() ? 0 : 8);
    draw_elided_text(ctx, recent.path, x + 12, y, path_width, with_alpha(text, 0.4f));
    if (!hovered) continue;
    ButtonSpec remove;
    remove.layer = 0.52f;
    remove.style = ButtonStyle::plain;
    remove.state = hover.target == WelcomeTarget::card_remove ? ButtonState::hovered : ButtonState::normal;
    remove.icon = render::icon_close;
    remove.has_icon = true;
    const geometry::Rect box = layout.remove_button(k);
    draw_button(ctx, box.x, box.y, box.width, box.height, remove);
  }
}

}  // namespace bh::ui
