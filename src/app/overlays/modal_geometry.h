#pragma once
// Where the parts of a modal dialog lie. `dialog_layout` gathers them into the record the
// frame keeps, which the drawing and the event handler's hit tests both read, so a click
// lands where the drawing is.
// Window points; every text in the interface font (atlas slot 1), whose line height is
// lh. Without that font every box is empty and nothing is hit.
//
//   message   w x (lh + 112), centred; buttons at top + lh + 52
//   prompt    w x (lh + 156), centred; field (300 x 28) at (left + 32, top + lh + 44);
//             buttons at top + lh + 88
//             w: 364, or the button row's or the message's width + 64 when wider, at
//             most the window's width less 32
//   row list  max(widest text + 64, 350) x (lh + 16 + rows (lh + 8) + 64, + 40 with
//             buttons), centred; rows lh + 8 high from top + lh + 48; buttons 12 below
//   location  450 x (6 (lh + 4) + c (lh + 8) + 93) with c = min(entries, 10), centred;
//             rows lh + 8 high from top + lh + 48
//   about     widest line + 64 x lines (lh + 4) + 60, centred; line i at top + 32 +
//             i (lh + 4)
//
// A button row is centred in its box: each button its label's width + 28 wide and 28
// high, 12 apart.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/overlays/modal.h"
#include "geometry/geometry.h"
#include "ui/widgets.h"

namespace bh::render {
struct Renderer;
}

namespace bh::app {

inline constexpr float DIALOG_BUTTON_HEIGHT = 28.0f;
inline constexpr float DIALOG_BUTTON_GAP = 12.0f;
// A message box keeps its message and its buttons this far inside its sides.
inline constexpr float DIALOG_TEXT_INSET = 32.0f;
inline constexpr std::size_t LOCATION_LIST_VISIBLE_ROWS = 10;

// The interface font's line height; 0 without it.
float dialog_line_height(render::Renderer* renderer) noexcept;

// The dialog's box for its style, centred in the window.
geometry::Rect dialog_box(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                          float window_height);
// The row list's box (the frame draws it with this too).
geometry::Rect dialog_button_layout(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                               float window_height);
// The top of the button row; none for the styles without buttons.
std::optional<float> dialog_button_row_top(const ModalDialog& dialog, render::Renderer* renderer,
                                           float window_width, float window_height);
// Button i's box in the row, for i below the button count.
geometry::Rect dialog_button_box(const ModalDialog& dialog, render::Renderer* renderer, std::size_t button,
                            float window_width, float window_height);
// The dialog's box, buttons, field, list rows and about lines together, as the frame
// keeps them for the drawing and the pointer.
ui::DialogLayout dialog_layout(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                               float window_height);
// The button under a point of a laid out dialog, the first in order that holds it.
std::optional<ButtonCode> dialog_buttons_hit(const ModalDialog& dialog, const ui::DialogLayout& layout, float x,
                                             float y) noexcept;

// The prompt's text field.
geometry::Rect prompt_field_box(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                           float window_height);
// The field's text starts this far inside its left edge.
inline constexpr float PROMPT_TEXT_INSET = 4.0f;

// The top of the row list's first row.
float row_list_rows_top(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                        float window_height);

// The top of the location list's first row. The list's rows are its entries' labels.
float location_list_rows_top(const ModalDialog& dialog, render::Renderer* renderer, float window_width,
                             float window_height);

// The entry under a point among a list's laid-out rows: the row list's row, or the
// location list's first visible entry + the row, for the rows shown.
std::optional<std::size_t> dialog_row_at(const ui::DialogLayout& layout, float x, float y) noexcept;

// An information line's text box (centred in the dialog, lh high), and the link line
// under a point among the laid-out lines.
geometry::Rect about_line_box(const ModalDialog& dialog, render::Renderer* renderer, std::size_t line,
                         float window_width, float window_height);
std::optional<std::size_t> about_link_at(const ModalDialog& dialog, const ui::DialogLayout& layout, float x,
                                         float y) noexcept;

}  // namespace bh::app
