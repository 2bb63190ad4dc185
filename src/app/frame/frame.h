#pragma once
// The workbench's frame: `build_frame` draws the whole window from the App, layer by
// layer, as `update_derived_state` left it, and presents it.

#include "app/app.h"
#include "io/result.h"

namespace bh::app {

// One frame. A failure met while drawing (kept by the renderer, looked at when the frame
// ends) abandons the frame (nothing is presented) and is returned; the main loop logs it
// and tries again with the next frame.
Status build_frame(App& app);

// The last frame presented again with the caret's blink alone drawn anew, where it stood:
// for a tick in which nothing but the blink moved, the same picture build_frame would
// draw, without laying out and drawing the window again. False when the last frame
// cannot be repeated (build_frame then).
Result<bool> repeat_blink_frame(App& app);

}  // namespace bh::app
