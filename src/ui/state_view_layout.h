#pragma once
// Where the State panel's bar and rows stand, and the clicks and hover over them. The frame
// keeps one `StateBarLayout` and one `StateRowsLayout` that the drawing, the clicks, the
// hover, the content height and the test driver all read, so what is drawn is what is
// hit. Every hit test is `geometry::Rect::contains`: left and top edges in, right and
// bottom edges out.
//
// The bar, in the panel content rectangle (x, y, width), its rows 36 apart from y + 4:
// - the save picker's button from x + 12 to x + 172 (narrower when the panel is), y + 4
//   to y + 32; while open, its list box spans the same width below it from y + 34, a
//   separator's height taller than its entries: "+ New save..." and "+ Copy current"
//   (from y + 38), a separator, then one entry per save;
// - with r = x + width − 12 and b = the larger of 60 and the width of "Revert" + 28: "Save"
//   from r − b to r and "Revert" from r − 2b − 8 to r − b − 8; both act only while the
//   document has unsaved edits;
// - with k = r − 2b − 192: the kind filter's arrows from k to k + 28 and from k + 148 to
//   k + 176, 26 tall, with the filter's name in the 120 pixels between them; the name
//   search field from x + 180, as wide as the larger of 60 and k − 8 − (x + 180).
// That is the bar of a panel wide enough for it. In a narrower one the controls give way
// instead of overlapping: Save and Revert, then the kind filter, then the search field,
// each go to the start of a row of their own below when they have no room beside what
// stands before them, and a control wider than a whole row is left out (its span is
// empty, so it takes no click). The rows below the bar start under its last row.

#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/geometry.h"
#include "runner/state_edit.h"
#include "runner/state_panel.h"

namespace bh::ui {

// One side of a control: from `left` (in) to `right` (out), across or down.
struct Span {
  float left = 0;
  float right = 0;
  bool empty() const noexcept { return !(right > left); }
};
// The rectangle across `x` and down `y`.
inline geometry::Rect span_rect(Span x, Span y) noexcept {
  return {x.left, y.left, x.right - x.left, y.right - y.left};
}

// One entry of the open picker's list.
struct PickerEntry {
  enum class Kind : std::uint8_t { new_save, copy_current, separator, save };
  Kind kind = Kind::save;
  std::uint64_t save = 0;  // for `save`: the position in `save_paths`
  Span rows;               // its vertical span
};

struct StateBarLayout {
  Span bar_rows;         // the first row, y + 4 to y + 32: the picker button
  Span picker;           // the picker button and its list, horizontally
  Span picker_list_rows; // the open list box
  std::vector<PickerEntry> entries;  // while the picker is open
  Span buttons_rows;     // the row of Save and Revert
  Span save_button;
  Span revert_button;
  Span search_rows;
  Span search_field;
  Span filter_rows;      // 26 tall from the top of its row
  Span filter_previous;
  Span filter_next;
  float bottom = 0;      // below the bar's last row: y + 36 for a bar of one row
};

StateBarLayout state_bar_layout(const runner::StatePanel& panel, geometry::Rect rect,
                                const geometry::MeasureText& measure);

// Where the shown rows stand, in the panel content rectangle scrolled by `scroll`: from
// STATE_ROWS_MARGIN below `body_top` (the bottom of the panel's bar, above which scrolled
// rows are hidden), less the scroll. The "Visits" heading (the interface font's line
// height + 12 tall) stands before the first shown counter row, so a filter that shows no
// counter shows no heading. An expanded row of an expandable kind is followed by one more
// line, the line height + 4. The value column (STATE_VALUE_COLUMN_WIDTH wide) ends a
// margin short of the panel's right edge.
inline constexpr float STATE_ROWS_MARGIN = 12.0f;
inline constexpr float STATE_ROW_HEIGHT = 30.0f;
inline constexpr float STATE_VALUE_COLUMN_WIDTH = 180.0f;

struct PlacedStateRow {
  std::uint64_t index = 0;  // into `rows`
  float top = 0;
  bool expanded = false;  // the line below it shows its contents
  float bottom = 0;       // below the row and its contents' line
};

struct StateRowsLayout {
  float body_top = 0;                // rows above it are hidden under the bar
  float top = 0;                     // where the first row (or the placeholder) stands, scrolled
  std::optional<float> heading_top;  // of "Visits"
  std::vector<PlacedStateRow> rows;  // the shown rows, top to bottom
  float value_column = 0;            // left edge of the value boxes
  float bottom = 0;                  // below the last row (for the scroll range)
};

StateRowsLayout state_rows_layout(const runner::StatePanel& panel, geometry::Rect rect, float body_top, float scroll,
                                  float line_height);

// A row's value column, from its left edge and the row's top: the value box (also where
// the edit field stands and where a read-only text ends: the whole 180-wide column, 28
// high, 1 below the top), the switch (40 x 22 at the column's right end, 4 below the top)
// and the enum arrows (28 x 26 at either end, 1 below the top). The drawing places the
// value's controls on these and the hit test below tests them.
struct StateValueRects {
  geometry::Rect box;
  geometry::Rect toggle;
  geometry::Rect previous;
  geometry::Rect next;
};
StateValueRects state_value_rects(float value_column, float top) noexcept;

// The part of a row's value column under a point, by how the row's value is drawn: its
// switch (a bool, or an unset row declared as one), its enum arrows, or else its value
// box, each as `state_value_rects` places it. The click and the hover test the same
// rectangles.
runner::StateRowPart state_row_part(const runner::StateRow& row, float x, float y, float value_column,
                                    float top) noexcept;

// A left click in the panel on the bar and the rows laid out as `bar` and `rows`. The
// picker acts first (while open it takes every click), then the bar's controls, then the
// rows below the bar: a counter's name opens its definition, its value column acts on
// the value. A click on the search field places its caret by `field_measure`, the widths
// in the field's own font.
void state_panel_click(runner::StatePanel& panel, float x, float y, const StateBarLayout& bar,
                       const StateRowsLayout& rows, const geometry::MeasureText& field_measure);
// Mouse motion: the open picker's entry under the pointer.
void state_panel_hover(runner::StatePanel& panel, float x, float y, const StateBarLayout& bar);

// The shown row under the pointer and the part of its value column there, for the
// drawing's hover; none over the bar, while the picker is open, or off every value.
struct StateRowHover {
  std::uint64_t row = 0;  // into `rows`
  runner::StateRowPart part = runner::StateRowPart::none;
};
std::optional<StateRowHover> state_row_hover(const runner::StatePanel& panel, float x, float y,
                                             const StateRowsLayout& rows);

}  // namespace bh::ui
