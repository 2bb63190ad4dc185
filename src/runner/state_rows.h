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

}  // namespace bh::runner
