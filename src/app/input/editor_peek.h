#pragma once
// The diagnostic peek under the pointer: resting on a diagnostic's text asks for the peek
// of its help and note, which the tick shows after the usual delay; leaving it lets the
// peek fade out, unless the peek shows the diagnostic under the caret, which stays until
// the caret moves.

#include <optional>

#include "editor/cursor.h"

namespace bh::app {

struct App;

// `position` is the text under the pointer, none when the pointer is not over text.
void editor_diagnostic_hover(App& app, std::optional<editor::TextPosition> position);

}  // namespace bh::app
