/*
 * Measures a dialog's text in the interface font and turns the sizes into window rectangles, from
 * the outer box inwards. The box is computed first from the dialog's style, and the button row,
 * field, list rows and text lines are offsets from its top left corner. dialog_layout runs all of
 * these and stores the results in one record; the hit tests then search that record and measure
 * nothing themselves. The offsets and the box heights are separate sums over the same parts, so a
 * change to one spacing has to be made in both.
 */
#include "app/overlays/modal_geometry.h"

#include <algorithm>

#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::app {

namespace {

constexpr float MESSAGE_WIDTH = 364.0f;
constexpr float ROW_LIST_MIN_WIDTH = 350.0f;
constexpr float LOCATION_LIST_WIDTH = 450.0f;
// With DIALOG_TEXT_INSET on both sides this fills the narrowest prompt box exactly: 300 + 2 * 32 =
// 364.
constexpr float PROMPT_FIELD_WIDTH = 300.0f;
constexpr float PROMPT_FIELD_HEIGHT = 28.0f;
// Rows and buttons of a list span from this far inside the box's edges.
constexpr float ROW_INSET = 4.0f;

// Guards every use of the atlas: the renderer itself may be null, and so may its interface font
// slot.
bool has_font(render::Renderer* renderer) noexcept {
  return renderer != nullptr && renderer->atlases[render::SLOT_UI] != nullptr;
}

// A box larger than the window gets a negative origin and overhangs evenly on both sides: 364 wide
// in a window of 300 starts at -32.
geometry::Rect centred(float width, float height, float window_width, float window_height) noexcept {
  return {(window_width - width) / 2, (window_height - height) / 2, width, height};
}

float button_width(render::Renderer* renderer, ButtonCode code) {
  return render::measure_ui_text(renderer, button_label(code)) + 28.0f;
}

float button_row_width(const ModalDialog& dialog, render::Renderer* renderer) {
  // Besides giving an empty row no width, this keeps size() - 1 below from wrapping round, since
  // the size is unsigned.
  if (dialog.buttons.empty()) return 0;
  float width = DIALOG_BUTTON_GAP * static_cast<float>(dialog.buttons.size() - 1);
  for (ButtonCode code : dialog.buttons) width += button_width(renderer, code);
  return width;
}

// A message or prompt box is 364 wide, and wider when its button row or its message
// needs it (Download, Skip This Version and Remind Me Later do not fit in 364), with
// 32 on either side, up to the window's width less 16 on either side; a message still
// wider is cut short where it is drawn.
float message_box_width(const ModalDialog& dialog, render::Renderer* renderer, float window_width) {
  const float needed = std::max(button_row_width(dialog, renderer), render::measure_ui_text(renderer, dialog.message)) +
                       2 * DIALOG_TEXT_INSET;
  // The lower bound is applied last, so it wins over the window's limit. A needed width of 500
  // gives 448 in a window 480 wide, but 364 in one 300 wide, where the limit would be 268.
  return std::max(MESSAGE_WIDTH, std::min(needed, window_width - 32));
}

}  // namespace

float dialog_line_height(render::Renderer* renderer) noexcept {
  return has_font(renderer) ? renderer->atlases[render::SLOT_UI]->line_height : 0.0f;
}

geometry::Rect dialog_button_layout(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                               float window_height) {
  if (!has_font(renderer)) return {};
  const float lh = dialog_line_height(renderer);
  float widest = render::measure_ui_text(renderer, dialog.message);
  for (const DialogRow& row : dialog.rows) {
    float width = render::measure_ui_text(renderer, row.label);
    // The 20 keeps a label and its right-aligned value apart. A label of 180 with a value of 90
    // counts as 290, which makes the box 354 wide, just over the minimum.
    if (!row.value.empty()) width += render::measure_ui_text(renderer, row.value) + 20.0f;
    widest = std::max(widest, width);
  }
  const float width = std::max(widest + 64.0f, ROW_LIST_MIN_WIDTH);
  // With lh 16, three rows and buttons this is 20 + 12 + 72 + 64 + 40 = 208. The rows start at 64
  // and end at 136, the buttons run from 148 to 176, and 32 remains below them.
  float height = (lh + 4) + 12 + (lh + 8) * static_cast<float>(dialog.rows.size()) + 64;
  if (!dialog.buttons.empty()) height += 40;
  return centred(width, height, window_width, window_height);
}

geometry::Rect dialog_box(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                          float window_height) {
  if (!has_font(renderer)) return {};
  const float lh = dialog_line_height(renderer);
  // Each style returns from its own case; a style added without one would fall through to the
  // empty box at the end.
  switch (dialog.style) {
    case ModalStyle::message:
      return centred(message_box_width(dialog, renderer, window_width), lh + 112, window_width, window_height);
    case ModalStyle::prompt:
      return centred(message_box_width(dialog, renderer, window_width), lh + 156, window_width, window_height);
    case ModalStyle::row_list: return dialog_button_layout(dialog, renderer, window_width, window_height);
    case ModalStyle::location_list: {
      // The box grows with the entries only up to the visible limit; further entries are reached
      // through first_visible and leave the height alone.
      const auto rows = static_cast<float>(std::min(dialog.rows.size(), LOCATION_LIST_VISIBLE_ROWS));
      return centred(LOCATION_LIST_WIDTH, 6 * (lh + 4) + rows * (lh + 8) + 93, window_width, window_height);
    }
    case ModalStyle::about: {
      float widest = 0;
      for (const AboutLine& line : dialog.about_lines) widest = std::max(widest, render::measure_ui_text(renderer, line.text));
      const auto lines = static_cast<float>(dialog.about_lines.size());
      // The 60 is 32 above the first line and 32 below the last, less the 4 of line spacing that
      // the last line does not need.
      return centred(widest + 64, lines * (lh + 4) + 60, window_width, window_height);
    }
  }
  return {};
}

std::optional<float> dialog_button_row_top(const ModalDialog& dialog, render::Renderer* renderer,
                                           float window_width, float window_height) {
  if (!has_font(renderer)) return std::nullopt;
  const float lh = dialog_line_height(renderer);
  const geometry::Rect box = dialog_box(dialog, renderer, window_width, window_height);
  switch (dialog.style) {
    case ModalStyle::message: return box.y + 32 + (lh + 4) + 16;
    // The terms run down the box: top inset, label line, gap, field height, gap. The 28 stands for
    // PROMPT_FIELD_HEIGHT and the first part matches the y in prompt_field_box, so these must
    // change together.
    case ModalStyle::prompt: return box.y + 32 + (lh + 4) + 8 + 28 + 16;
    case ModalStyle::row_list:
      return box.y + 32 + (lh + 4) + 4 + 8 + (lh + 8) * static_cast<float>(dialog.rows.size()) + 12;
    case ModalStyle::about:
    case ModalStyle::location_list: return std::nullopt;
  }
  return std::nullopt;
}

geometry::Rect dialog_button_box(const ModalDialog& dialog, render::Renderer* renderer, std::size_t button,
                            float window_width, float window_height) {
  const std::optional<float> top = dialog_button_row_top(dialog, renderer, window_width, window_height);
  // A missing top covers both a missing font and a style without buttons, so neither needs a check
  // of its own here.
  if (!top || button >= dialog.buttons.size()) return {};
  const geometry::Rect box = dialog_box(dialog, renderer, window_width, window_height);
  float left = box.x + (box.width - button_row_width(dialog, renderer)) / 2;
  // Widths differ per label, so the left edge is the sum of the buttons before it. Widths 80, 60
  // and 100 make a row of 264; in a box of 364 it starts at 50 and the third button at 50 + 92 +
  // 72 = 214.
  for (std::size_t i = 0; i < button; ++i) left += button_width(renderer, dialog.buttons[i]) + DIALOG_BUTTON_GAP;
  return {left, *top, button_width(renderer, dialog.buttons[button]), DIALOG_BUTTON_HEIGHT};
}

ui::DialogLayout dialog_layout(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                               float window_height) {
  ui::DialogLayout layout;
  layout.box = dialog_box(dialog, renderer, window_width, window_height);
  for (std::size_t i = 0; i < dialog.buttons.size(); ++i) {
    // Pushed in the dialog's button order, because dialog_buttons_hit uses one index for both
    // lists.
    layout.buttons.push_back(dialog_button_box(dialog, renderer, i, window_width, window_height));
  }
  layout.field = prompt_field_box(dialog, renderer, window_width, window_height);
  // A list's rows span the box less an inset on either side, one line and 8 high each;
  // without a font nothing is drawn, so no row or line can be hit.
  const float row_height = dialog_line_height(renderer) + 8;
  // Reads layout.box and layout.rows_top when it is called, so both must be set before the call.
  const auto add_rows = [&](std::size_t shown) {
    for (std::size_t i = 0; has_font(renderer) && i < shown; ++i) {
      layout.rows.push_back({layout.box.x + ROW_INSET, layout.rows_top + static_cast<float>(i) * row_height,
                             layout.box.width - 2 * ROW_INSET, row_height});
    }
  };
  if (dialog.style == ModalStyle::row_list) {
    layout.rows_top = row_list_rows_top(dialog, renderer, window_width, window_height);
    add_rows(dialog.rows.size());
  } else if (dialog.style == ModalStyle::location_list) {
    layout.rows_top = location_list_rows_top(dialog, renderer, window_width, window_height);
    // Also keeps the subtraction below from wrapping when the scroll position lies past the end;
    // the list then has no rows to hit. With 25 entries and first_visible 18, seven rows are laid
    // out.
    if (dialog.first_visible < dialog.rows.size()) {
      layout.first_row = dialog.first_visible;
      add_rows(std::min<std::size_t>(dialog.rows.size() - dialog.first_visible, LOCATION_LIST_VISIBLE_ROWS));
    }
  } else if (dialog.style == ModalStyle::about) {
    for (std::size_t i = 0; has_font(renderer) && i < dialog.about_lines.size(); ++i) {
      layout.lines.push_back(about_line_box(dialog, renderer, i, window_width, window_height));
    }
  }
  return layout;
}

std::optional<std::size_t> dialog_row_at(const ui::DialogLayout& layout, float x, float y) noexcept {
  for (std::size_t i = 0; i < layout.rows.size(); ++i) {
    // Turns the row on screen into an index into the dialog's rows: with first_row 18, the third
    // row shown is entry 20.
    if (layout.rows[i].contains(x, y)) return layout.first_row + i;
  }
  return std::nullopt;
}

std::optional<ButtonCode> dialog_buttons_hit(const ModalDialog& dialog, const ui::DialogLayout& layout, float x,
                                             float y) noexcept {
  // The layout is a record made by an earlier call, so both lengths bound the loop in case the
  // dialog's buttons have changed since.
  for (std::size_t i = 0; i < dialog.buttons.size() && i < layout.buttons.size(); ++i) {
    if (layout.buttons[i].contains(x, y)) return dialog.buttons[i];
  }
  return std::nullopt;
}

geometry::Rect prompt_field_box(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                           float window_height) {
  if (!has_font(renderer) || dialog.style != ModalStyle::prompt) return {};
  const float lh = dialog_line_height(renderer);
  const geometry::Rect box = dialog_box(dialog, renderer, window_width, window_height);
  // The field keeps its width and stays at the left inset when a long label or button row widens
  // the box.
  return {box.x + 32, box.y + 32 + (lh + 4) + 8, PROMPT_FIELD_WIDTH, PROMPT_FIELD_HEIGHT};
}

float row_list_rows_top(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                        float window_height) {
  const geometry::Rect box = dialog_button_layout(dialog, renderer, window_width, window_height);
  return box.y + 32 + dialog_line_height(renderer) + 16;
}

float location_list_rows_top(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                             float window_height) {
  const geometry::Rect box = dialog_box(dialog, renderer, window_width, window_height);
  return box.y + dialog_line_height(renderer) + 48;
}

geometry::Rect about_line_box(const ModalDialog& dialog, render::Renderer* renderer, std::size_t line,
                         float window_width, float window_height) {
  if (!has_font(renderer) || line >= dialog.about_lines.size()) return {};
  const float lh = dialog_line_height(renderer);
  const geometry::Rect box = dialog_box(dialog, renderer, window_width, window_height);
  const float width = render::measure_ui_text(renderer, dialog.about_lines[line].text);
  // Each line is centred by its own width, and the rectangle covers just the text, so a point
  // beside a short line misses it.
  return {box.x + (box.width - width) / 2, box.y + 32 + static_cast<float>(line) * (lh + 4), width, lh};
}

std::optional<std::size_t> about_link_at(const ModalDialog& dialog, const ui::DialogLayout& layout, float x,
                                         float y) noexcept {
  for (std::size_t i = 0; i < dialog.about_lines.size() && i < layout.lines.size(); ++i) {
    // Skipped lines still count in i, which keeps the index valid for both about_lines and
    // layout.lines; the caller gets the position among all lines, not among the links.
    if (dialog.about_lines[i].kind != AboutLine::Kind::link) continue;
    if (layout.lines[i].contains(x, y)) return i;
  }
  return std::nullopt;
}

}  // namespace bh::app
