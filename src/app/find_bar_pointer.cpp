// The find bar's pointer rules.

#include "app/find_bar_pointer.h"

#include <array>

#include "app/app.h"
#include "app/panel_layout.h"
#include "ui/chrome.h"
#include "ui/text_layout.h"

namespace bh::app {
namespace {

// A control of the bar: its hover id, press code, tooltip, row (0 top, 1 replace) and
// x range.
struct Control {
  // Compared with the find state's hovered_button to pick the tooltip, while `code` is what a
  // press returns for run_find_bar_code.
  std::uint8_t id;
  std::uint16_t code;
  std::string_view tooltip;
  int row;
  float x;
  float width;
};

// Rebuilds the controls from the layout on each call, so hits, hovers and tooltips share the same
// ranges. With em 8 the square buttons are 24 wide, Replace is 7 * 8 + 16 = 72 and Replace All is
// 11 * 8 + 16 = 104.
std::array<Control, 7> controls(const ui::FindBarLayout& bar) {
  const float c3 = 3 * bar.em;
  return {{
      {0, FIND_PREVIOUS, "Previous Match", 0, bar.buttons_x, c3},
      {1, FIND_NEXT, "Next Match", 0, bar.buttons_x + c3, c3},
      {2, FIND_CLOSE, "Close", 0, bar.buttons_x + 2 * c3, c3},
      {3, FIND_REPLACE, "Replace", 1, bar.replace_x, 7 * bar.em + 16},
      {4, FIND_REPLACE_ALL, "Replace All", 1, bar.replace_all_x, 11 * bar.em + 16},
      {5, FIND_MATCH_CASE, "Match Case", 0, bar.toggles_x, c3},
      {6, FIND_WHOLE_WORD, "Match Whole Word", 0, bar.toggles_x + c3, c3},
  }};
}

// The bar's row under y: 0 the find row, 1 the replace row (while shown).
std::optional<int> row_at(const editor::FindState& find, float y, const ui::FindBarLayout& bar) noexcept {
  // A closed bar has no rows, so presses and hovers over its old place find nothing.
  if (!find.open || y < bar.y) return std::nullopt;
  if (y < bar.y + ui::FIND_ROW_HEIGHT) return 0;
  if (bar.replace_row && y < bar.y + 2 * ui::FIND_ROW_HEIGHT) return 1;
  return std::nullopt;
}

// A copy, not a pointer: the callers' control arrays are temporaries.
std::optional<Control> control_at(const std::array<Control, 7>& all, int row, float x) noexcept {
  for (const Control& control : all) {
    // The range includes its left edge and excludes its right one, so the shared edge of two
    // adjoining buttons belongs to the right-hand button alone.
    if (control.row == row && x >= control.x && x < control.x + control.width) return control;
  }
  return std::nullopt;
}

editor::TextField& focused_field(editor::FindState& find) noexcept {
  return find.focused_field == editor::FindField::replacement ? find.replacement : find.needle;
}

}  // namespace

// Does more than test the point: a press that misses the controls also moves the focus to that
// row's field and may place its caret. The result is empty only outside the bar, where the find
// state stays as it was.
std::optional<std::uint16_t> find_bar_hit(editor::FindState& find, float x, float y, const ui::FindBarLayout& bar,
                                          const geometry::MeasureText& measure, bool shift) {
  const std::optional<int> row = row_at(find, y, bar);
  if (!row || x < bar.x || x >= bar.x + bar.width) return std::nullopt;
  // Controls are tried before the field, so pressing a button or toggle leaves the focused field
  // and its caret alone.
  if (const std::optional<Control> control = control_at(controls(bar), *row, x)) return control->code;
  const bool replace = *row == 1;
  editor::TextField& field = replace ? find.replacement : find.needle;
  find.focus = true;
  find.focused_field = replace ? editor::FindField::replacement : editor::FindField::needle;
  // The field is four taller than a text line and centred in its row: a line height of 16 gives a
  // field of 20, with the rest of the row split evenly above and below.
  const float field_height = bar.line_height + 4;
  const float field_top =
      bar.y + static_cast<float>(*row) * ui::FIND_ROW_HEIGHT + (ui::FIND_ROW_HEIGHT - field_height) / 2;
  // Beside the field the row only focuses it; on the field the caret follows the press.
  (void)text_field_click(field, x, y, bar.x + 8, field_top, bar.field_width, field_height, measure, shift);
  // The field codes name the press for the caller; run_find_bar_code has no case for them and does
  // nothing.
  return replace ? FIND_REPLACE_FIELD : FIND_FIELD;
}

std::optional<std::uint8_t> find_bar_hover(const editor::FindState& find, float x, float y,
                                           const ui::FindBarLayout& bar) {
  const std::optional<int> row = row_at(find, y, bar);
  if (!row) return std::nullopt;
  const std::optional<Control> control = control_at(controls(bar), *row, x);
  if (!control) return std::nullopt;
  return control->id;
}

// Works from the stored hover id rather than a pointer position, and returns the control's own x
// range and row top as the anchor.
std::optional<TooltipTarget> find_bar_tooltip(const editor::FindState& find, const ui::FindBarLayout& bar) {
  if (!find.open || !find.hovered_button) return std::nullopt;
  for (const Control& control : controls(bar)) {
    if (control.id != *find.hovered_button) continue;
    const float top = bar.y + static_cast<float>(control.row) * ui::FIND_ROW_HEIGHT;
    // The tooltip opens below the bar: under a top-row control it would otherwise cover
    // the Replace buttons of the row beneath.
    const int rows_below = bar.replace_row && control.row == 0 ? 2 : 1;
    return TooltipTarget{control.tooltip, control.x, top, control.width,
                         static_cast<float>(rows_below) * ui::FIND_ROW_HEIGHT};
  }
  return std::nullopt;
}

// Takes no y, so a drag goes on following x when the pointer leaves the row. The text's left edge,
// bar.x + 8, must stay the same as in find_bar_hit, or the caret would jump between press and
// drag.
void find_field_place_caret(editor::FindState& find, float x, const ui::FindBarLayout& bar,
                            const geometry::MeasureText& measure) {
  text_field_drag(focused_field(find), x, bar.x + 8, measure);
}

// Releases both fields, so the caller need not know in which one the press began.
void find_fields_release(editor::FindState& find) noexcept {
  text_field_release(find.needle);
  text_field_release(find.replacement);
}

void run_find_bar_code(App& app, std::uint16_t code) {
  editor::FindState& find = app.editor_pane.editor.find;
  editor::TextBuffer* buffer = app.editor_pane.editor.buffer;
  if (buffer == nullptr) return;
  const std::uint64_t count = find.matches.size();
  switch (code) {
    case FIND_PREVIOUS:
      if (count == 0) return;
      // Wraps backwards without taking 1 from an unsigned 0: with 5 matches, current 0 becomes 5 -
      // 1 = 4 and current 3 becomes 2.
      find.current = (find.current == 0 ? count : find.current) - 1;
      editor::select_current_match(find, *buffer, app.editor_pane.editor.layout);
      return;
    case FIND_NEXT:
      if (count == 0) return;
      // Wraps forwards, from 4 to 0 with 5 matches; the check for no matches above also keeps this
      // from dividing by zero.
      find.current = (find.current + 1) % count;
      editor::select_current_match(find, *buffer, app.editor_pane.editor.layout);
      return;
    case FIND_CLOSE:
      find.open = false;
      find.matches.clear();
      find.current = 0;
      find.focus = false;
      // Ends a drag still under way in either field, so that it does not outlive the closed bar.
      find.needle.dragging = find.replacement.dragging = false;
      return;
    case FIND_REPLACE:
      editor::replace_current_match(find, *buffer, app.editor_pane.editor.layout);
      reveal_caret(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.renderer.get());
      return;
    case FIND_REPLACE_ALL: (void)editor::replace_all_matches(find, *buffer); return;
    case FIND_MATCH_CASE:
      find.case_sensitive = !find.case_sensitive;
      // The stored matches were found under the old setting, so they are searched again at once.
      editor::refresh_matches(find, *buffer);
      return;
    case FIND_WHOLE_WORD:
      find.whole_word = !find.whole_word;
      editor::refresh_matches(find, *buffer);
      return;
    default: return;
  }
}

}  // namespace bh::app
