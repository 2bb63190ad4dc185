// A single-line field's caret under the pointer.

#include "app/input/text_field.h"

#include "runner/panel_text.h"

namespace bh::app {

bool text_field_click(editor::TextField& field, float x, float y, float field_x, float field_y, float field_width,
                      float field_height, const geometry::MeasureText& measure, bool extend) {
  // The right and bottom edges lie outside: a field at x 10 and 100 wide takes 10 but not 110. A
  // miss leaves caret, anchor and drag as they were.
  if (x < field_x || x >= field_x + field_width || y < field_y || y >= field_y + field_height) return false;
  text_field_press(field, x, field_x, measure, extend);
  return true;
}

void text_field_press(editor::TextField& field, float x, float field_x, const geometry::MeasureText& measure,
                      bool extend) {
  // Read before the next line overwrites it, since an extending press without an anchor selects
  // from here.
  const std::size_t old_caret = field.caret;
  field.caret = runner::text_field_caret_at(field, x - field_x - 4, measure);
  if (!extend) {
    // Caret and anchor start equal; a drag moves only the caret, so the span between them becomes
    // the selection.
    field.anchor = field.caret;
  } else if (!field.anchor) {
    field.anchor = old_caret;
  }
  field.dragging = true;
}

void text_field_drag(editor::TextField& field, float x, float field_x, const geometry::MeasureText& measure) {
  if (!field.dragging) return;
  field.caret = runner::text_field_caret_at(field, x - field_x - 4, measure);
}

void text_field_release(editor::TextField& field) noexcept {
  field.dragging = false;
  if (field.anchor && *field.anchor == field.caret) field.anchor.reset();
}

}  // namespace bh::app
