#pragma once
// The workbench's frame: `build_frame` draws the whole window from the App, layer by
// layer, as `update_derived_state` left it, and presents it.

#include <string>

#include "app/app.h"
#include "io/result.h"

namespace bh::app {

// One frame. A drawing failure abandons the frame (nothing is presented) and is returned;
// the main loop logs it and tries again with the next frame.
Status build_frame(App& app);

// The vim mode (in vim mode) and "Ln L, Col C" of the primary caret, both counted from 1,
// the column in characters: the test hook's summary of the status line.
std::string status_line_text(const editor::EditorView& view);

}  // namespace bh::app
