#pragma once
// What a mouse press in the editor pane does to the text, once the application has mapped
// the point to a text position (it owns the pane's geometry and the code font): placing,
// extending or adding a caret, opening a fold by its placeholder, and the gutter's fold
// markers, run markers and whole-line selection. Keeping the geometry out lets these rules
// be tested without a font or a window.

#include <cstdint>
#include <optional>

#include "editor/cursor.h"

namespace bh::editor {

class EditorView;

// A press in the text area at `hit` (Shift held: `extend`, Ctrl held: `add`). When the hit
// line starts a fold and the press lies on the fold's placeholder, the fold opens and the
// result is true; otherwise the caret is placed, extended or added and the result is false.
// A plain press leaves an empty selection at the caret from which a drag extends, and sets
// the view's drag flag; `editor_mouse_release` ends it.
bool click_place_cursor(EditorView& view, TextPosition hit, bool on_fold_placeholder, bool extend, bool add);

// The mouse button went up: the drag ends, and a click that did not drag leaves no empty
// selection behind.
void editor_mouse_release(EditorView& view);

// A press in the gutter on `line`, `x` points right of the gutter's start (the gutter is
// `cell_advance` wide cells; see `gutter_cells`). The last cell toggles the fold of a
// foldable range starting on the line (result true). The left half on a line holding a
// `bough` keyword leaves a run request in the view: a test request with Alt, a play
// request without. Anywhere else the line is selected.
bool gutter_click(EditorView& view, std::uint64_t line, float x, float cell_advance, bool alt);

}  // namespace bh::editor
