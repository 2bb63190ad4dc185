// The overlays the user opens: menu bar, the popups, command palette, modal dialog and
// the guided tour, drawn from their records with the geometry their hit tests share.

#include "app/frame/overlays.h"

#include <algorithm>
#include <string>

#include "app/overlays/menus.h"
#include "app/overlays/modal_geometry.h"
#include "app/overlays/palette.h"
#include "app/overlays/popup_stack.h"
#include "app/overlays/tour.h"
#include "ui/popups.h"
#include "ui/text_layout.h"
#include "ui/widgets.h"

namespace bh::app {
namespace {

using config::ThemeColor;

constexpr std::uint8_t UI = render::SLOT_UI;
// Shared by draw_dim and by the tour, which lays it down in pieces around its target instead of
// over the whole window.
constexpr render::Color DIM{0, 0, 0, 0.6f};

// The layers of a menu list: the bar's dropdown sits below the context menu's.
struct MenuLayers {
  // Depths, where a larger value lies on top. The hovered row's highlight also uses `outline`, so
  // that value has to stay above `panel` for the highlight to show.
  float shadow, panel, outline, separator;
};
// The highest value here, 1.6, stays below the context menu's lowest, 1.98, so when both lists are
// drawn no part of one falls between the parts of the other.
constexpr MenuLayers DROPDOWN_LAYERS{1.48f, 1.5f, 1.55f, 1.6f};
constexpr MenuLayers CONTEXT_LAYERS{1.98f, 2.0f, 2.05f, 2.1f};

// The panel's rectangle comes laid out, but the rows are stacked here with a running `top`:
// MENU_SEPARATOR_HEIGHT for a separator, the line height plus 4 for an item. With a line height of
// 16, the row after two items and a separator starts 40 + MENU_SEPARATOR_HEIGHT below the first.
// Whatever computes `r` or finds the row under the pointer has to use the same steps.
void draw_menu_list(const ui::DrawContext& ctx, std::span<const MenuItem> items, std::optional<std::size_t> hovered,
                      const geometry::Rect& r, const MenuLayers& layers) {
  // The shadow reaches 8 past each side and 6 above, but 10 below (16 more height, less the 6 it
  // was moved up), so it seems to fall downwards.
  ui::soft_shadow(ctx, r.x - 8, r.y - 6, r.width + 16, r.height + 16, 6, 8, layers.shadow,
                         render::Color{0, 0, 0, 0.15f});
  ui::fill_rounded(ctx, r.x, r.y, r.width, r.height, 6, layers.panel, ctx.color(ThemeColor::controls_bg));
  ui::outline_rounded(ctx, r.x, r.y, r.width, r.height, 6, layers.outline,
                             ctx.color(ThemeColor::controls_border));
  const float l1 = ctx.line_height(UI);
  const render::Color fg = ctx.color(ThemeColor::controls_fg);
  float top = r.y + MENU_ITEM_TOP;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    // A separator keeps its index in `items`, so `hovered` counts separators too. The row is
    // finished before the hover check and so is never highlighted.
    if (item.separator) {
      ui::fill_rect(ctx, r.x + 8, top + 4, r.width - 16, 1, layers.separator,
                           ctx.color(ThemeColor::menu_bar_separator));
      top += MENU_SEPARATOR_HEIGHT;
      continue;
    }
    // An empty optional equals no index, so without a hovered item nothing is highlighted.
    if (hovered == i) {
      ui::fill_rounded(ctx, r.x + 2, top, r.width - 4, l1 + 4, 4, layers.outline,
                              ctx.color(ThemeColor::controls_bg_hover));
    }
    ui::draw_text_run(ctx, UI, item.label, r.x + 16, top + 2, fg);
    if (!item.shortcut.empty()) {
      // The shortcut ends 16 inside the right edge, so its width has to be measured to find where
      // it starts.
      const float width = ui::text_width(ctx, UI, item.shortcut);
      ui::draw_text_run(ctx, UI, item.shortcut, r.x + r.width - 16 - width, top + 2, ui::with_alpha(fg, 0.6f));
    }
    // The same height as the highlight above, so the highlights of neighbouring rows would touch
    // without overlapping.
    top += l1 + 4;
  }
}

// Lies at 2.0, below the palette's own parts, which start at 2.05. Call it only for an open
// overlay, since it covers the whole window.
void draw_dim(const ui::DrawContext& ctx) {
  return ui::fill_rect(ctx, 0, 0, ctx.window_width, ctx.window_height, 2.0f, DIM);
}

// The colours fill the style by position, so their order has to follow the fields of
// ui::TextFieldStyle. The palette's query and the prompt's field share it, which keeps them
// looking alike.
ui::TextFieldStyle overlay_field_style(const ui::DrawContext& ctx) {
  return {ctx.color(ThemeColor::menu_bar_bg), ctx.color(ThemeColor::menu_bar_text),
          ctx.color(ThemeColor::menu_bar_border), ctx.color(ThemeColor::syntax_function, 0.4f)};
}

// Half of the space left over goes on each side: a text 100 wide in a box 400 wide starts 150 in.
// A text wider than the box makes the offset negative and sticks out on both sides, 50 each for a
// text of 500, so a caller whose text may be long checks the width first.
void draw_centred(const ui::DrawContext& ctx, std::string_view text, const geometry::Rect& box, float y,
                    render::Color color) {
  return ui::draw_text_run(ctx, UI, text, box.x + (box.width - ui::text_width(ctx, UI, text)) / 2, y, color);
}

void draw_dialog_button_row(const ui::DrawContext& ctx, const ModalDialog& dialog, const ui::DialogLayout& layout) {
  // Buttons and boxes are paired by index, and the loop ends with the shorter list, so a button
  // without a laid-out box is not drawn.
  for (std::size_t i = 0; i < dialog.buttons.size() && i < layout.buttons.size(); ++i) {
    const ButtonCode code = dialog.buttons[i];
    const geometry::Rect& box = layout.buttons[i];
    ui::ButtonSpec spec{ui::dialog_button_label(code), {}, 2.2f, ui::dialog_button_style(code),
                        dialog.hovered_button == code ? ui::ButtonState::hovered : ui::ButtonState::normal};
    ui::draw_button(ctx, box.x, box.y, box.width, box.height, spec);
  }
}

// Each line in its laid-out box, where the pointer finds the links.
void draw_about(const ui::DrawContext& ctx, const ModalDialog& dialog, const ui::DialogLayout& layout) {
  for (std::size_t i = 0; i < dialog.about_lines.size() && i < layout.lines.size(); ++i) {
    const AboutLine& line = dialog.about_lines[i];
    // A spacer draws nothing but still takes an index in layout.lines, so it is skipped here
    // rather than left out of the pairing.
    if (line.kind == AboutLine::Kind::spacer) continue;
    render::Color color = ctx.color(ThemeColor::menu_bar_text, line.emphasis ? 1.0f : 0.8f);
    // The link colour replaces the text colour whole, so `emphasis` makes no difference on a link.
    if (line.kind == AboutLine::Kind::link) color = ctx.color(ThemeColor::syntax_function);
    ui::draw_text_run(ctx, UI, line.text, layout.lines[i].x, layout.lines[i].y, color);
  }
}

void draw_row_list(const ui::DrawContext& ctx, const ModalDialog& dialog, const ui::DialogLayout& layout) {
  const geometry::Rect& box = layout.box;
  const float l1 = ctx.line_height(UI);
  const render::Color text = ctx.color(ThemeColor::menu_bar_text);
  // The message above starts at box.y + 32 and is one line high, which puts this rule 8 below it.
  ui::fill_rect(ctx, box.x + 16, box.y + l1 + 40, box.width - 32, 1, 2.15f,
                       ctx.color(ThemeColor::menu_bar_border));
  for (std::size_t i = 0; i < dialog.rows.size() && i < layout.rows.size(); ++i) {
    const DialogRow& row = dialog.rows[i];
    const geometry::Rect& cell = layout.rows[i];
    const float top = cell.y;
    if (dialog.hovered_row == i) {
      ui::fill_rect(ctx, cell.x, top, cell.width, cell.height, 2.15f, ui::with_alpha(text, 0.2f));
    }
    ui::draw_text_run(ctx, UI, row.label, box.x + 16, top + 4, text);
    if (!row.value.empty()) {
      // The value is right-aligned to the same padding of 16 that the label has on the left.
      ui::draw_text_run(ctx, UI, row.value, box.x + box.width - 16 - ui::text_width(ctx, UI, row.value),
                               top + 4, ui::with_alpha(text, 0.6f));
    }
  }
  return draw_dialog_button_row(ctx, dialog, layout);
}

// The rows and the preview are cut at the dialog's right padding: a long file name or
// line never runs past the box.
void draw_location_list(const ui::DrawContext& ctx, const project::LocationList& list, const ModalDialog& dialog,
                          const ui::DialogLayout& layout) {
  const geometry::Rect& box = layout.box;
  const float l1 = ctx.line_height(UI);
  const render::Color text = ctx.color(ThemeColor::menu_bar_text);
  const render::Color accent = ctx.color(ThemeColor::controls_accent, 0.2f);
  const render::Color border = ctx.color(ThemeColor::menu_bar_border);
  const float left = box.x + 16, right = box.x + box.width - 16;
  ui::fill_rect(ctx, left, box.y + l1 + 40, right - left, 1, 2.15f, border);
  const float first = layout.rows_top;
  // The list shows a window onto dialog.rows: cell k holds row start + k. With first_row 5 and 8
  // cells, rows 5 to 12 are shown, or fewer when the rows run out.
  const std::size_t start = layout.first_row;
  const std::size_t shown = layout.rows.size();
  // At most one row is marked. The row under the pointer wins, and the selected one gets its mark
  // back when the pointer leaves the rows.
  const std::optional<std::size_t> marked =
      dialog.hovered_row ? std::optional<std::size_t>(*dialog.hovered_row) : list.selected;
  for (std::size_t k = 0; k < shown && start + k < dialog.rows.size(); ++k) {
    const geometry::Rect& cell = layout.rows[k];
    if (marked == start + k) ui::fill_rounded(ctx, cell.x, cell.y, cell.width, cell.height, 4, 2.15f, accent);
    ui::draw_clipped_text(ctx, dialog.rows[start + k].label, left, cell.y + 4, right - left, text);
  }
  // Placed by the number of cells, not by their rectangles, so it relies on each cell being the
  // line height plus 8 high. With a line height of 16 and 5 cells it stands 5 * 24 + 8 = 128 below
  // rows_top.
  const float divider = first + static_cast<float>(shown) * (l1 + 8) + 8;
  ui::fill_rect(ctx, left, divider, right - left, 1, 2.15f, border);
  const project::LocationPreview& preview = list.preview;
  const float em = ctx.em(UI);
  // Leaves room for the number column: four places and a space.
  const float line_x = left + 5 * em;
  for (std::size_t j = 0; j < preview.count && j < preview.lines.size(); ++j) {
    const float top = divider + 8 + static_cast<float>(j) * (l1 + 4);
    const bool target = j == preview.highlight;
    if (target) ui::fill_rounded(ctx, box.x + 4, top, box.width - 8, l1 + 4, 4, 2.15f, accent);
    // first_line counts from zero and the shown numbers from one: with first_line 41, the first
    // preview line reads "  42 ". Padding to four places keeps shorter numbers right-aligned.
    std::string number = std::to_string(preview.first_line + j + 1);
    if (number.size() < 4) number.insert(0, 4 - number.size(), ' ');
    number += ' ';
    ui::draw_text_run(ctx, UI, number, left, top, ui::with_alpha(text, 0.6f));
    // An empty line has its number, and its highlight if it is the target, but no text to draw.
    if (preview.lines[j].empty()) continue;
    ui::draw_clipped_text(ctx, preview.lines[j], line_x, top, right - line_x,
                                 target ? text : ui::with_alpha(text, 0.6f));
  }
}

}  // namespace

void draw_menu_bar(const ui::DrawContext& ctx, const MenuBarState& bar, const ui::MenuLayout& layout) {
  // The titles are centred by the font's line height, so without the atlas the bar's background is
  // left out too.
  if (ctx.atlas(UI) == nullptr) return;
  const float W = ctx.window_width, l1 = ctx.line_height(UI);
  ui::fill_rect(ctx, 0, 0, W, MENU_BAR_HEIGHT, 0.9f, ctx.color(ThemeColor::menu_bar_bg));
  ui::fill_rect(ctx, 0, MENU_BAR_HEIGHT - 1, W, 1, 0.92f, ctx.color(ThemeColor::menu_bar_border));
  for (std::size_t i = 0; i < MENU_COUNT && i < layout.titles.size(); ++i) {
    const geometry::Rect& cell = layout.titles[i];
    if (bar.open_menu == i) {
      // One short of the bar's height, because the highlight has the same depth as the bottom
      // border and would otherwise share its pixels.
      ui::fill_rect(ctx, cell.x, 0, cell.width, MENU_BAR_HEIGHT - 1, 0.92f,
                           ctx.color(ThemeColor::menu_bar_hover_bg));
    }
    ui::draw_text_run(ctx, UI, MENU_TITLES[i], cell.x + 12, (MENU_BAR_HEIGHT - l1) / 2,
                             ctx.color(ThemeColor::menu_bar_text));
  }
}

// The stack gives only the order. Whether a popup draws is decided by its own record, so an entry
// whose menu is closed is passed over; each `break` leaves the switch, and the loop goes on to the
// next popup. `hover` is null when there is no project analysis.
void draw_popups(const ui::DrawContext& ctx, const Overlays& overlays, const ui::MenuLayout& layout,
                 const editor::DiagnosticPeek& peek, const analysis::HoverInfo* hover, bool dimmed) {
  const MenuBarState& bar = overlays.menu_bar;
  const ContextMenu& menu = overlays.context_menu;
  for (const Popup popup : overlays.popups.bottom_up()) {
    switch (popup) {
      case Popup::dropdown:
        // The order of the tests matters: the optional is checked before it is read, and the index
        // is in range before menu_items gets it.
        if (ctx.atlas(UI) == nullptr || !bar.open_menu || *bar.open_menu >= MENU_COUNT) break;
        draw_menu_list(ctx, menu_items(*bar.open_menu), bar.hovered_item, layout.dropdown,
                              DROPDOWN_LAYERS);
        break;
      case Popup::context_menu:
        if (ctx.atlas(UI) == nullptr || !menu.open) break;
        draw_menu_list(ctx, menu.items, menu.hovered_item, layout.context_menu,
                              CONTEXT_LAYERS);
        break;
      case Popup::diagnostic_peek:
        if (!dimmed) ui::draw_diagnostic_peek(ctx, peek);
        break;
      case Popup::hover:
        if (!dimmed && hover != nullptr) ui::draw_hover_popup(ctx, *hover);
        break;
    }
  }
}

// `results` holds indices, into `files` in file mode and into `entries` otherwise, so a row goes
// from cell k to a position in the results and from there to the record. The dimming, the box and
// the field are drawn even without the atlas; the rows need it.
void draw_command_palette(const ui::DrawContext& ctx, const PaletteState& palette, const ui::PaletteLayout& layout) {
  if (!palette.open) return;
  draw_dim(ctx);
  const geometry::Rect& box = layout.box;
  const float x = box.x;
  ui::soft_shadow(ctx, x - 16, box.y - 12, box.width + 32, box.height + 32, 10, 16, 2.05f,
                         render::Color{0, 0, 0, 0.2f});
  ui::fill_rounded(ctx, x, box.y, box.width, box.height, 10, 2.1f, ctx.color(ThemeColor::menu_bar_bg));
  ui::outline_rounded(ctx, x, box.y, box.width, box.height, 10, 2.15f, ctx.color(ThemeColor::menu_bar_border));
  const geometry::Rect& field = layout.field;
  ui::draw_text_field(ctx, palette.query, field.x, field.y, field.width, field.height,
                             ctx.keys == ui::KeyHolder::palette_query,
                             overlay_field_style(ctx));
  if (ctx.atlas(UI) == nullptr) return;
  const float l1 = ctx.line_height(UI);
  const render::Color text = ctx.color(ThemeColor::menu_bar_text);
  const float ellipsis = ui::text_width(ctx, UI, "...");
  // A row's texts stand 12 inside the box, the shortcut right-aligned there.
  const float text_x = x + 12, text_right = x + box.width - 12, room = text_right - text_x;
  for (std::size_t k = 0; k < layout.row_count; ++k) {
    const std::size_t position = layout.first_row + k;
    // The layout may have more cells than results are left, and the remaining ones stay blank.
    if (position >= palette.results.size()) break;
    const std::size_t index = palette.results[position];
    const geometry::Rect& row = layout.rows[k];
    const float text_y = row.y + (row.height - l1) / 2;
    // `selected` is a position in the results, not an index into the records: with first_row 2 and
    // selected 3, the second cell is highlighted.
    if (position == palette.selected) {
      ui::fill_rounded(ctx, row.x + 6, row.y, row.width - 12, row.height, 4, 2.12f,
                              ctx.color(ThemeColor::syntax_function, 0.2f));
    }
    if (!palette.file_mode) {
      // An index past the end of the records leaves its cell without text instead of reading out
      // of bounds.
      if (index >= palette.entries.size()) continue;
      const PaletteEntry& entry = palette.entries[index];
      ui::draw_text_run(ctx, UI, entry.label, text_x, text_y, text);
      if (!entry.shortcut.empty()) {
        ui::draw_text_run(ctx, UI, entry.shortcut, text_right - ui::text_width(ctx, UI, entry.shortcut), text_y,
                                 ui::with_alpha(text, 0.6f));
      }
      continue;
    }
    if (index >= palette.files.size()) continue;
    const QuickOpenFile& file = palette.files[index];
    ui::draw_elided_text_utf8(ctx, file.name, text_x, text_y, room, ellipsis, text);
    if (file.folder.empty()) continue;
    // The name may be cut to `room`, so the folder starts after the smaller of the two widths,
    // plus a gap of 12. With room 400, a name 100 wide leaves 288 for the folder, while a name 500
    // wide leaves -12.
    const float path_x = text_x + std::min(ui::text_width(ctx, UI, file.name), room) + 12;
    // Where not even the ellipsis would fit, the folder is left out.
    if (text_right - path_x > ellipsis) {
      ui::draw_elided_text_utf8(ctx, file.folder, path_x, text_y, text_right - path_x, ellipsis,
                                       ui::with_alpha(text, 0.4f));
    }
  }
}

// Draws what the styles share (dimming, frame, message), then hands over to the style's own
// function. `locations` is read only for the location list.
void draw_modal_dialog(const ui::DrawContext& ctx, const ModalDialog& dialog, const ui::DialogLayout& layout,
                       const project::LocationList& locations) {
  if (!dialog.open) return;
  draw_dim(ctx);
  if (ctx.atlas(UI) == nullptr) return;
  const geometry::Rect& box = layout.box;
  ui::draw_dialog_frame(ctx, box.x, box.y, box.width, box.height);
  const render::Color text = ctx.color(ThemeColor::menu_bar_text);
  if (dialog.style == ModalStyle::message || dialog.style == ModalStyle::prompt) {
    // A message wider than the box can grow to stays inside it, cut short.
    const float room = box.width - 2 * DIALOG_TEXT_INSET;
    // Only the message and prompt styles measure their text first; the two list styles centre
    // theirs as it is.
    if (ui::text_width(ctx, UI, dialog.message) > room) {
      ui::draw_elided_text_utf8(ctx, dialog.message, box.x + DIALOG_TEXT_INSET, box.y + 32, room,
                                       ui::text_width(ctx, UI, "..."), text);
    } else {
      draw_centred(ctx, dialog.message, box, box.y + 32, text);
    }
  } else if (dialog.style != ModalStyle::about) {
    draw_centred(ctx, dialog.message, box, box.y + 32, text);
  }
  switch (dialog.style) {
    case ModalStyle::about: return draw_about(ctx, dialog, layout);
    case ModalStyle::message: return draw_dialog_button_row(ctx, dialog, layout);
    case ModalStyle::prompt: {
      const geometry::Rect& field = layout.field;
      ui::draw_text_field(ctx, dialog.field, field.x, field.y, field.width, field.height,
                                 ctx.keys == ui::KeyHolder::dialog_field, overlay_field_style(ctx));
      return draw_dialog_button_row(ctx, dialog, layout);
    }
    case ModalStyle::row_list: return draw_row_list(ctx, dialog, layout);
    case ModalStyle::location_list: return draw_location_list(ctx, locations, dialog, layout);
  }
}

void draw_tour(const ui::DrawContext& ctx, const TourState& tour) {
  // The step is checked before it indexes tour_steps(), so a step past the end draws nothing.
  if (!tour.active || tour.step >= TOUR_STEP_COUNT) return;
  const float W = ctx.window_width, H = ctx.window_height;
  const TourStep& step = tour_steps()[tour.step];
  const geometry::Rect& target = tour.layout.target;
  if (step.target == TourTarget::none) {
    ui::fill_rect(ctx, 0, 0, W, H, 2.6f, DIM);
  } else {
    // The hole is the target grown by 8 on each side.
    const float sx = target.x - 8, sy = target.y - 8, sw = target.width + 16, sh = target.height + 16;
    // Above, below, left and right of the hole. The side pieces are only as high as the hole, so
    // no two overlap and darken a strip twice. In a window of 1000 by 800, a target at (100, 100)
    // of 200 by 50 gives a hole at (92, 92) of 216 by 66; the lower piece starts at 158 and is 642
    // high, the right one starts at 308 and is 692 wide.
    const geometry::Rect covers[4] = {
        {0, 0, W, sy}, {0, sy + sh, W, H - sy - sh}, {0, sy, sx, sh}, {sx + sw, sy, W - sx - sw, sh}};
    for (const geometry::Rect& r : covers) {
      // A target near the window's edge pushes the hole past it, which gives that side's piece a
      // zero or negative size.
      if (r.width > 0 && r.height > 0) ui::fill_rect(ctx, r.x, r.y, r.width, r.height, 2.6f, DIM);
    }
    ui::outline_rounded(ctx, sx, sy, sw, sh, 6, 2.65f, ctx.color(ThemeColor::controls_accent), 2);
  }
  if (ctx.atlas(UI) == nullptr) return;
  const geometry::Rect& card = tour.layout.card;
  // The card's width is the constant, here and for the counter below, while its position and
  // height come from the layout, which therefore has to assume the same width.
  ui::soft_shadow(ctx, card.x - 16, card.y - 12, TOUR_CARD_WIDTH + 32, card.height + 32, 10, 16, 2.7f,
                         render::Color{0, 0, 0, 0.2f});
  ui::fill_rounded(ctx, card.x, card.y, TOUR_CARD_WIDTH, card.height, 10, 2.72f,
                          ctx.color(ThemeColor::menu_bar_bg));
  ui::outline_rounded(ctx, card.x, card.y, TOUR_CARD_WIDTH, card.height, 10, 2.74f,
                             ctx.color(ThemeColor::menu_bar_border));
  const float l1 = ctx.line_height(UI);
  const render::Color text = ctx.color(ThemeColor::menu_bar_text);
  ui::draw_text_run(ctx, UI, step.title, card.x + 24, card.y + 24, ctx.color(ThemeColor::controls_accent));
  const std::string counter = std::to_string(tour.step + 1) + " of " + std::to_string(TOUR_STEP_COUNT);
  ui::draw_text_run(ctx, UI, counter, card.x + TOUR_CARD_WIDTH - 24 - ui::text_width(ctx, UI, counter),
                           card.y + 24, ui::with_alpha(text, 0.4f));
  // Kept in a local because the rows are only start and end offsets into it, and the views drawn
  // below point at its characters.
  const std::string body = tour_step_text(tour.step);
  float y = card.y + 24 + l1 + 8;
  for (const ui::TextRow& row : ui::tour_text_rows(ctx.renderer, body)) {
    ui::draw_text_run(ctx, UI, std::string_view(body).substr(row.start, row.end - row.start), card.x + 24, y,
                             text);
    y += l1 + 4;
  }
  const TourButtons& buttons = tour.layout.buttons;
  for (std::size_t i = 0; i < buttons.count; ++i) {
    const TourButtonBox& button = buttons.boxes[i];
    // Any button other than next and back gets the plain style.
    const ui::ButtonStyle style = button.button == TourButton::next   ? ui::ButtonStyle::primary
                                  : button.button == TourButton::back ? ui::ButtonStyle::secondary
                                                                      : ui::ButtonStyle::plain;
    ui::ButtonSpec spec{button.label, {}, 2.78f, style,
                        tour.hovered == button.button ? ui::ButtonState::hovered : ui::ButtonState::normal};
    ui::draw_button(ctx, button.rect.x, button.rect.y, button.rect.width, button.rect.height, spec);
  }
}

}  // namespace bh::app
