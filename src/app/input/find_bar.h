#pragma once
// The editor's find bar under the pointer: its buttons, toggles and two fields as the frame
// laid them out for the drawing (ui::FindBarLayout), the press codes they give, the
// hovered control, its tooltip, and the fields' caret placement and drag.

#include <cstdint>
#include <optional>

#include "app/input/chrome_hit.h"
#include "app/input/text_field.h"
#include "editor/find.h"
#include "geometry/geometry.h"
#include "ui/chrome.h"

namespace bh::app {

struct EditorPointer;

// Press codes of the bar; they share their range with the activity strips' codes.
inline constexpr std::uint16_t FIND_PREVIOUS = 257;
inline constexpr std::uint16_t FIND_NEXT = 258;
inline constexpr std::uint16_t FIND_CLOSE = 259;
inline constexpr std::uint16_t FIND_FIELD = 260;
inline constexpr std::uint16_t FIND_REPLACE_FIELD = 261;
inline constexpr std::uint16_t FIND_REPLACE = 262;
inline constexpr std::uint16_t FIND_REPLACE_ALL = 263;
inline constexpr std::uint16_t FIND_MATCH_CASE = 264;
inline constexpr std::uint16_t FIND_WHOLE_WORD = 265;

// The code of the control under a point of the shown bar. A press on a field's row away
// from the buttons focuses that field and places its caret (extending with Shift).
std::optional<std::uint16_t> find_bar_hit(editor::FindState& find, float x, float y, const ui::FindBarLayout& bar,
                                          const geometry::MeasureText& measure, bool shift);
// The hovered control by its id (ui::FIND_PREVIOUS_ID ...); the fields are none.
std::optional<std::uint8_t> find_bar_hover(const editor::FindState& find, float x, float y,
                                           const ui::FindBarLayout& bar);
// The hovered control's tooltip with the control's 28-high rectangle, reaching down over
// the replace row for a top-row control while that row shows, so the tooltip (placed
// below it) never covers the Replace buttons.
std::optional<TooltipTarget> find_bar_tooltip(const editor::FindState& find, const ui::FindBarLayout& bar);
// While a field drags, its caret follows the pointer.
void find_field_place_caret(editor::FindState& find, float x, const ui::FindBarLayout& bar,
                            const geometry::MeasureText& measure);
// The button went up: neither field drags, and an empty selection goes.
void find_fields_release(editor::FindState& find) noexcept;

// What a press code does to the shown document (the caret kept in view after a replace).
void run_find_bar_code(const EditorPointer& at, std::uint16_t code);

}  // namespace bh::app
