#pragma once
// Changing values in the State panel's save: numbers, texts and visit counts are typed
// into an inline field, booleans ticked, collections and instances expanded; a counter
// row opens its definition. Every change edits the panel's document and marks it dirty;
// "Save" writes it (state_panel.h). Only the kinds "bool", "number", "string" and
// "visit" are ever written; other values stay as the save holds them.
//
// A typed number must be finite and within the range of the story's numbers (32-bit
// floats): anything else would become an infinity in the story, so it is refused as
// "Not a number: " like text that is no number at all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/keys.h"
#include "editor/clipboard.h"
#include "runner/state_panel.h"

namespace bh::runner {

// The text a number value object shows and starts an edit with: its "number" member,
// "0" when there is none or it is not a finite number.
std::string number_field_text(const SaveTree& tree, std::optional<std::uint32_t> value);

// Stores {kind: value} under the row's key, replacing what the root had there.
void set_save_value(StatePanel& panel, StateRow& row, std::string_view kind, SaveNode value);
void set_state_bool(StatePanel& panel, StateRow& row, bool value);
// Starts typing a new value into a number, text or counter row.
void begin_state_edit(StatePanel& panel, std::uint64_t index);

// A key while the State panel has the keyboard focus: Escape closes an open save picker,
// or else ends an edit unchanged; Return or keypad Enter commits it, other keys edit the
// field (the edit field while editing, else the focused search field). True when the
// panel used the key.
bool commit_state_edit(StatePanel& panel, std::uint32_t scancode, const config::KeyModifiers& modifiers,
                       editor::Clipboard& clipboard);
// Typed text while the State panel has the keyboard focus, into the same field.
void state_panel_text_input(StatePanel& panel, std::string_view text);

// The part of a row's value a press is on: its value box, its switch, or one of its enum
// arrows (where each stands is the interface's).
enum class StateRowPart : std::uint8_t { none, value, toggle, previous, next };
// Whether the row's value is a switch: a bool, or an unset row declared as one.
bool shows_switch(const StateRow& row) noexcept;

// A press on the name of a shown row: a counter whose definition is known asks for it to
// be opened (`goto_request`). False when the row is no such counter.
bool open_counter_definition(StatePanel& panel, std::uint64_t index);
// A press on `part` of a shown row's value: types into a number, text or counter, ticks a
// switch, expands or folds a collection or instance, or tells that enums cannot be
// edited yet.
void press_state_row(StatePanel& panel, std::uint64_t index, StateRowPart part);

void show_enum_notice(StatePanel& panel);

}  // namespace bh::runner
