#pragma once
// The State panel's top bar as data and the clicks on the whole panel. The frame keeps
// one `state_bar_layout` record and one `state_rows_layout` record (state_rows.h) that the
// drawing, the clicks, the hover and the content height all read, so what is drawn is
// what is hit. All spans include their left and top edges and exclude their right and
// bottom ones.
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
#include <string_view>
#include <vector>

#include "geometry/geometry.h"
#include "runner/goto_request.h"
#include "runner/panel_text.h"
#include "runner/state_edit.h"
#include "runner/state_panel.h"
#include "runner/state_rows.h"

namespace bh::runner {

struct Span {
  float left = 0;
  float right = 0;
  bool holds(float value) const noexcept { return left <= value && value < right; }
  bool empty() const noexcept { return !(right > left); }
};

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

StateBarLayout state_bar_layout(const StatePanel& panel, geometry::Rect rect, const geometry::MeasureText& measure);

// A left click in the panel on the bar and the rows laid out as `bar` and `rows`. The
// picker acts first (while open it takes every click), then the bar's controls, then the
// rows below the bar. A click on the search field places its caret by `field_measure`,
// the widths in the field's own font.
void state_panel_click(StatePanel& panel, float x, float y, const StateBarLayout& bar, const StateRowsLayout& rows,
                       const geometry::MeasureText& field_measure);
// Mouse motion: the open picker's entry under the pointer.
void state_panel_hover(StatePanel& panel, float x, float y, const StateBarLayout& bar);

// The shown row under the pointer and the part of its value column there, for the
// drawing's hover; none over the bar, while the picker is open, or off every value.
struct StateRowHover {
  std::uint64_t row = 0;  // into `rows`
  StateRowPart part = StateRowPart::none;
};
std::optional<StateRowHover> state_row_hover(const StatePanel& panel, float x, float y, const StateRowsLayout& rows);

// The texts the panel shows in place of rows, none while it shows rows. Without a loaded
// save: "Pick a save above to inspect globals." over a second line, "Open a project to
// view saves." without a project, "No saves in .brackle/saves/ yet." without saves, else
// empty. A loaded save without globals: "No globals found in project." alone.
struct StatePlaceholder {
  std::string_view first;
  std::optional<std::string_view> second;
};
std::optional<StatePlaceholder> state_panel_placeholder(const StatePanel& panel) noexcept;

}  // namespace bh::runner
