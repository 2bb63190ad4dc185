#pragma once
// The catalogue of small drawing operations the frame and the panels compose the window
// from: buttons, text, icon and toggle buttons, switches, selectors, steppers, value
// boxes, text fields, badges, elided text, the dialog frame, the flow graph's group boxes,
// line segments and cubic curves; and the layout records of the dialogs, menus and the
// palette, which the frame keeps for their drawing and hit tests.
//
// Each widget is a plain function: it is given its rectangle, its texts and its visual
// state (hovered, pressed, active, disabled, focused) and pushes quads and text; a
// renderer failure stays on the renderer for the frame to find. Widgets keep no state and do no hit-testing: the event
// handler tests the same rectangles, as the frame laid them out, to find what is under the
// pointer and keeps the hover and press states that the next frame passes back in. Texts
// are drawn in the interface font (slot 1) unless said otherwise; without that atlas a
// widget draws its quads only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "editor/text_field.h"
#include "geometry/geometry.h"
#include "ui/draw_context.h"

namespace bh::ui {

enum class ButtonStyle : std::uint8_t { primary = 0, secondary = 1, plain = 2, danger = 3 };
enum class ButtonState : std::uint8_t { normal = 0, hovered = 1, pressed = 2, disabled = 3 };

struct ButtonSpec {
  std::string_view label;
  std::string_view hint;  // right-aligned in the button, for example a shortcut; may be empty
  float layer = 0;        // the background's; the outline goes 0.01 above, the icon 0.02
  ButtonStyle style = ButtonStyle::primary;
  ButtonState state = ButtonState::normal;
  std::uint8_t icon = 0;
  bool has_icon = false;
  bool left_aligned = false;
};

// The buttons of modal dialogs, by their stored number.
enum class DialogButton : std::uint8_t {
  yes = 0,
  no = 1,
  ok = 2,
  cancel = 3,
  new_project = 4,
  open_project = 5,
  save = 6,
  close_without_saving = 7,
  reload_from_disk = 8,
  save_to_disk = 9,
  download = 10,
  skip_this_version = 11,
  remind_me_later = 12,
};
inline constexpr std::uint8_t DIALOG_BUTTON_COUNT = 13;
std::string_view dialog_button_label(DialogButton button) noexcept;
ButtonStyle dialog_button_style(DialogButton button) noexcept;

struct TextFieldStyle {
  render::Color background;
  render::Color text;
  render::Color border;
  render::Color selection;
};

struct SwitchSpec {
  float layer = 0;
  bool on = false;
  bool hovered = false;
  bool disabled = false;
};

enum class SelectorArrow : std::uint8_t { none = 0, left = 1, right = 2 };

struct SelectorSpec {
  std::string_view value;
  float middle_width = 0;
  float layer = 0;
  SelectorArrow hovered_arrow = SelectorArrow::none;
  bool disabled = false;
};

void draw_button(const DrawContext& ctx, float x, float y, float width, float height, const ButtonSpec& spec);
// A dialog as the frame lays it out: its box, its buttons in order, the prompt's text
// field and the top of a list's first row.
struct DialogLayout {
  geometry::Rect box;
  std::vector<geometry::Rect> buttons;
  geometry::Rect field;
  float rows_top = 0;
  // The rows a press picks: the row list's rows, or the location list's shown rows, the
  // first of them holding entry `first_row`.
  std::vector<geometry::Rect> rows;
  std::size_t first_row = 0;
  std::vector<geometry::Rect> lines;  // the about dialog's lines, each its text's box
};

// The menu bar's title boxes, the open dropdown and the open context menu as the frame
// lays them out (an empty rectangle for a menu that is closed).
struct MenuLayout {
  std::vector<geometry::Rect> titles;
  geometry::Rect dropdown;
  geometry::Rect context_menu;
};

// The command palette as the frame lays it out: its box, the query field and the rows on
// screen (at most eight), the first of them showing result `first_row`. A row spans the
// box's width.
inline constexpr std::size_t PALETTE_VISIBLE_ROWS = 8;
struct PaletteLayout {
  geometry::Rect box;
  geometry::Rect field;
  std::array<geometry::Rect, PALETTE_VISIBLE_ROWS> rows{};
  std::size_t row_count = 0;
  std::size_t first_row = 0;
};
// The find bar's and search view's small buttons; `hovered` holds the id under the pointer.
void draw_text_button(const DrawContext& ctx, std::string_view label, float x, float y, float width,
                        std::uint8_t id, std::optional<std::uint8_t> hovered);
void draw_icon_button(const DrawContext& ctx, std::uint8_t icon, float x, float y, float width, std::uint8_t id,
                        std::optional<std::uint8_t> hovered);
void draw_toggle_button(const DrawContext& ctx, std::string_view label, float x, float y, float width,
                          std::uint8_t id, std::optional<std::uint8_t> hovered, bool active);
void draw_find_toggle(const DrawContext& ctx, std::string_view label, float x, float y, bool hovered, bool active);
// 40 x 22.
void draw_switch(const DrawContext& ctx, float x, float y, const SwitchSpec& spec);
// "<" value ">": 56 + the middle width wide, 26 high.
void draw_selector(const DrawContext& ctx, float x, float y, const SelectorSpec& spec);
// 180 x 28.
void draw_value_box(const DrawContext& ctx, float x, float y, std::string_view text, bool hovered, bool editable);
// The field's text in its own font slot, its selection and (when focused) its caret,
// which does not blink. A text wider than the field is elided with "..." while the field
// is neither focused nor selected, and otherwise cut at the field's edges.
void draw_text_field(const DrawContext& ctx, const editor::TextField& field, float x, float y, float width,
                       float height, bool focused, const TextFieldStyle& style);
// A round badge with one character on the lower right corner of a 20 x 20 icon at (x, y).
void draw_digit_badge(const DrawContext& ctx, float x, float y, char character);

// The text whole when it fits `max_width`, else its longest fitting start followed by
// "..."; nothing when not even "..." fits.
void draw_elided_text(const DrawContext& ctx, std::string_view text, float x, float y, float max_width,
                        render::Color color);
// The same, but nothing at all when `max_width` is not positive.
void draw_clipped_text(const DrawContext& ctx, std::string_view text, float x, float y, float max_width,
                         render::Color color);
// Like draw_elided_text with the caller's width for the ellipsis; the start grows one
// character at a time and an empty start is not drawn.
void draw_elided_text_utf8(const DrawContext& ctx, std::string_view text, float x, float y, float max_width,
                             float ellipsis_width, render::Color color);

// The modal dialog's shadow, body and border.
void draw_dialog_frame(const DrawContext& ctx, float x, float y, float width, float height);

// The rectangles of the flow graph's nodes, one entry per node.
struct NodeBoxes {
  std::span<const float> x;
  std::span<const float> y;
  std::span<const float> width;
  std::span<const float> height;
};
struct GroupBoxColors {
  render::Color fill;
  render::Color outline;
  render::Color title;
  render::Color file_title;
};
inline constexpr std::uint8_t FILE_NODE_KIND = 5;
// The group box of node `index` (a file box when `kind` is 5).
void draw_group_box(const DrawContext& ctx, std::optional<std::size_t> hovered, std::optional<std::size_t> selected,
                      std::size_t index, std::string_view title, std::uint8_t kind, const NodeBoxes& boxes,
                      const GroupBoxColors& colors, bool draw_title);

// A bar `thickness` wide centred on the segment; nothing for a segment shorter than 0.001.
void draw_segment(const DrawContext& ctx, float x0, float y0, float x1, float y1, float thickness, float layer,
                    render::Color color);
// A cubic Bezier curve of 20 straight pieces, 1.5 points thick.
void draw_curve(const DrawContext& ctx, geometry::Point p0, geometry::Point p1, geometry::Point p2,
                  geometry::Point p3, render::Color color);
// The same curve in 40 pieces, dashed 5 on, 4 off along its length (a piece is never split).
void draw_dashed_curve(const DrawContext& ctx, geometry::Point p0, geometry::Point p1, geometry::Point p2,
                         geometry::Point p3, render::Color color);

}  // namespace bh::ui
