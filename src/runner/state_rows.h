#pragma once
// The State panel's rows: one per story variable and per visit counter of the project,
// each with the value object the loaded save holds for it, and which of them the kind
// filter and the name search show.
//
// In a save every value is an object with one member naming its kind ({"number": 2.5},
// {"visit": 3}); variables are stored under their name, the visit counter of a bough,
// fork or choice under the line ID written on it, or, when it has none, under its dotted
// path (a made-up ID changes with every parse, so nothing could find the counter again).
// A counter without a written ID and without a name of its own (an unnamed choice or
// fork) has no lasting member and so no row.
//
// Rows come in this order: variables, then counters, each group sorted by name byte for
// byte. Members the rows do not show stay in the document untouched.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/panel_header.h"
#include "runner/goto_request.h"
#include "runner/state_panel.h"

namespace bh::runner {

// The kind of a value object (none when there is no value).
SaveValueKind save_value_kind(const SaveTree& tree, std::optional<std::uint32_t> value) noexcept;

// Rebuilds the rows from the symbol index and the document. A row being edited stays the
// one edited when a row with its key is still there; otherwise the edit ends.
void rebuild_state_rows(StatePanel& panel);

// The kind filter and the case-insensitive name search, for the drawing and the clicks.
bool state_row_matches_filter(const StatePanel& panel, const StateRow& row) noexcept;
// The name the kind filter shows for a filter position.
std::string_view state_kind_filter_name(std::uint8_t filter) noexcept;
// Kinds whose contents a click shows below the row.
bool is_expandable(SaveValueKind kind) noexcept;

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
};

struct StateRowsLayout {
  float body_top = 0;                // rows above it are hidden under the bar
  float top = 0;                     // where the first row (or the placeholder) stands, scrolled
  std::optional<float> heading_top;  // of "Visits"
  std::vector<PlacedStateRow> rows;  // the shown rows, top to bottom
  float value_column = 0;            // left edge of the value boxes
  float bottom = 0;                  // below the last row (for the scroll range)
};

StateRowsLayout state_rows_layout(const StatePanel& panel, geometry::Rect rect, float body_top, float scroll,
                                  float line_height);

}  // namespace bh::runner
