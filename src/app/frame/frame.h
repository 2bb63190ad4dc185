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

}  // namespace bh::app
