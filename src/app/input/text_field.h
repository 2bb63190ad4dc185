#pragma once
// A single-line field under the pointer: a click places the caret (or extends the
// selection with Shift), a drag with the button held moves the caret after the pointer,
// and the release ends the drag. The Search view, the find bar, the settings page and the
// Test and State panels share these rules.

#include "editor/text_field.h"
#include "geometry/geometry.h"

namespace bh::app {

// A click on a single-line field whose text starts 4 points right of `field_x`: nothing
// outside the field's rectangle; else the caret goes before the first character whose
// middle lies right of the point, and the field starts a drag. With `extend` the anchor
// stays (or becomes the old caret); without, it moves to the new caret.
bool text_field_click(editor::TextField& field, float x, float y, float field_x, float field_y, float field_width,
                      float field_height, const geometry::MeasureText& measure, bool extend);
// The same for a press its caller has already found on the field.
void text_field_press(editor::TextField& field, float x, float field_x, const geometry::MeasureText& measure,
                      bool extend);
// While a field drags, the caret follows the pointer.
void text_field_drag(editor::TextField& field, float x, float field_x, const geometry::MeasureText& measure);
// The button went up: the drag ends and an empty selection goes.
void text_field_release(editor::TextField& field) noexcept;

}  // namespace bh::app
