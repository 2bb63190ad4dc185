#pragma once
// Text measuring as the runner's panels need it for their hit tests: the application
// hands in the width of a text in the interface font, and the panels place carets and
// buttons by the same widths the drawing uses.

#include <cstddef>
#include <functional>
#include <string_view>

#include "editor/text_field.h"
#include "geometry/geometry.h"

namespace bh::runner {

// The caret position for a click `local` pixels into a field's text: before the first
// character whose middle lies right of the click; 0 for a click at or left of the text's
// start, the end for a click past its last character.
std::size_t caret_at(std::string_view text, float local, const geometry::MeasureText& measure);
// The same for a field as it was last drawn: `local` counts from where its text starts when
// it is not scrolled, and the field's scroll is added back, so that a click on a scrolled
// field lands on the character under the pointer.
std::size_t text_field_caret_at(const editor::TextField& field, float local, const geometry::MeasureText& measure);

}  // namespace bh::runner
