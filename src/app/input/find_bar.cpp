// The find bar's pointer rules.

#include "app/input/find_bar.h"

#include "app/input/editor_pointer.h"

#include "app/app.h"
#include "app/frame/panel_layout.h"
#include "ui/chrome.h"
#include "ui/text_layout.h"

namespace bh::app {
namespace {

// The press code of each control, by its id.
constexpr std::uint16_t CONTROL_CODES[ui::FIND_BAR_CONTROL_COUNT] = {
    FIND_PREVIOUS, FIND_NEXT, FIND_CLOSE, FIND_REPLACE, FIND_REPLACE_ALL, FIND_MATCH_CASE, FIND_WHOLE_WORD};

// The bar's row under y: 0 the find row, 1 the replace row (while shown).
std::optional<int> row_at(const editor::FindState& find, float y, const ui::FindBarLayout& bar) noexcept {
  // Each row takes its top edge and leaves its bottom edge to the next, so no y belongs to both.
  if (!find.open || y < bar.y) return std::nullopt;
  if (y < bar.y + ui::FIND_ROW_HEIGHT) return 0;
  if (bar.replace_row && y < bar.y + 2 * ui::FIND_ROW_HEIGHT) return 1;
  return std::nullopt;
}

// The id of the control under a point of the shown bar.
std::optional<std::uint8_t> control_at(const editor::FindState& find, const ui::FindBarLayout& bar, float x,
                                       float y) noexcept {
  if (!find.open) return std::nullopt;
  for (std::uint8_t id = 0; id < ui::FIND_BAR_CONTROL_COUNT; ++id) {
    if (bar.controls[id].rect.contains(x, y)) return id;
  }
  return std::nullopt;
}

// Gives a reference into `find`, so what the caller changes is the state's own field.
editor::TextField& focused_field(editor::FindState& find) noexcept {
  return find.focused_field == editor::FindField::replacement ? find.replacement : find.needle;
}

}  // namespace

// A hit test with side effects: away from the controls it moves the focus and the caret before it
// returns the field's code.
std::optional<std::uint16_t> find_bar_hit(editor::FindState& find, float x, float y, const ui::FindBarLayout& bar,
                                          const geometry::MeasureText& measure, bool shift) {
  const std::optional<int> row = row_at(find, y, bar);
  if (!row || x < bar.x || x >= bar.x + bar.width) return std::nullopt;
  // Controls are tested before the fields, so pressing a button or toggle leaves the focus and
  // both carets where they were.
  if (const std::optional<std::uint8_t> control = control_at(find, bar, x, y)) return CONTROL_CODES[*control];
  const bool replace = *row == 1;
  editor::TextField& field = replace ? find.replacement : find.needle;
  find.focus = true;
  find.focused_field = replace ? editor::FindField::replacement : editor::FindField::needle;
  // Beside the field the row only focuses it; on the field the caret follows the press.
  const geometry::Rect& box = bar.fields[replace ? 1 : 0];
  (void)text_field_click(field, x, y, box.x, box.y, box.width, box.height, measure, shift);
  return replace ? FIND_REPLACE_FIELD : FIND_FIELD;
}

std::optional<std::uint8_t> find_bar_hover(const editor::FindState& find, float x, float y,
                                           const ui::FindBarLayout& bar) {
  return control_at(find, bar, x, y);
}

std::optional<TooltipTarget> find_bar_tooltip(const editor::FindState& find, const ui::FindBarLayout& bar) {
  // The hovered id is checked against the control count because it indexes both the controls and
  // the titles below.
  if (!find.open || !find.hovered_button || *find.hovered_button >= ui::FIND_BAR_CONTROL_COUNT) return std::nullopt;
  const ui::FindBarControl& control = bar.controls[*find.hovered_button];
  const geometry::Rect& r = control.rect;
  // A control without width has no place on the bar to hang a tooltip from.
  if (r.width <= 0) return std::nullopt;
  // The tooltip opens below the bar: under a top-row control it would otherwise cover
  // the Replace buttons of the row beneath.
  const float reach = bar.replace_row && control.row == 0 ? ui::FIND_ROW_HEIGHT : 0;
  // With the replace row shown, a control of row 0 reports a rectangle one row height taller; a
  // control of row 1 keeps its own height.
  return TooltipTarget{ui::FIND_BAR_TITLES[*find.hovered_button], r.x, r.y, r.width, r.height + reach};
}

void find_field_place_caret(editor::FindState& find, float x, const ui::FindBarLayout& bar,
                            const geometry::MeasureText& measure) {
  // The box is picked by the same test as in `focused_field`, so the caret is measured against the
  // field it moves in.
  const geometry::Rect& box = bar.fields[find.focused_field == editor::FindField::replacement ? 1 : 0];
  text_field_drag(focused_field(find), x, box.x, measure);
}

// Both fields are released, whichever has the focus, so no drag outlives the button.
void find_fields_release(editor::FindState& find) noexcept {
  text_field_release(find.needle);
  text_field_release(find.replacement);
}

void run_find_bar_code(const EditorPointer& at, std::uint16_t code) {
  editor::EditorView& view = at.pane.editor;
  editor::FindState& find = view.find;
  editor::TextBuffer* buffer = view.buffer;
  // Without a buffer no code has any effect, closing included.
  if (buffer == nullptr) return;
  const std::uint64_t count = find.matches.size();
  switch (code) {
    case FIND_PREVIOUS:
      // With no matches there is nothing to step to, and the steps below would wrap below zero
      // here or divide by zero for the next match.
      if (count == 0) return;
      // Steps back with a wrap: of 5 matches, 0 goes to 4 and 3 goes to 2. Replacing 0 by the
      // count first keeps the unsigned value from going below zero.
      find.current = (find.current == 0 ? count : find.current) - 1;
      editor::select_current_match(find, *buffer, view.layout);
      return;
    case FIND_NEXT:
      if (count == 0) return;
      // Steps forward with a wrap: of 5 matches, 4 goes to 0.
      find.current = (find.current + 1) % count;
      editor::select_current_match(find, *buffer, view.layout);
      return;
    case FIND_CLOSE:
      // The texts of both fields and the two match options are kept; the matches, the focus and a
      // running drag go. Once `open` is false, the hit, hover and tooltip functions above find
      // nothing.
      find.open = false;
      find.matches.clear();
      find.current = 0;
      find.focus = false;
      find.needle.dragging = find.replacement.dragging = false;
      return;
    case FIND_REPLACE:
      editor::replace_current_match(find, *buffer, view.layout);
      // Runs after the replacement, so the view is brought to the caret as the edit left it.
      reveal_caret(at.pane, at.workbench.editor_pane, at.editor_frame, at.renderer);
      return;
    case FIND_REPLACE_ALL: (void)editor::replace_all_matches(find, *buffer); return;
    case FIND_MATCH_CASE:
      find.case_sensitive = !find.case_sensitive;
      // The matches were found under the old option, so they are searched again before anything
      // steps through them.
      editor::refresh_matches(find, *buffer);
      return;
    case FIND_WHOLE_WORD:
      find.whole_word = !find.whole_word;
      editor::refresh_matches(find, *buffer);
      return;
    // The two field codes end here: `find_bar_hit` has already moved the focus and the caret.
    default: return;
  }
}

}  // namespace bh::app
