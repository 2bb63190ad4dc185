#pragma once
// The per-frame tick: everything that moves with time or arrives from elsewhere, in a
// fixed order, once per frame on the main thread before the frame is built. Each step
// looks only at what the steps before it left. The shown document's derived state is
// brought up to date before the first step reads it (an event may have edited the text)
// and again after the last, for the frame.
//
//   1  animation timers (the first tick only notes the time)
//   2  the frame time for the commands and the frame
//   3  the tooltip and the hover popup
//   4  the panel slides, 5 the panel layout
//   6  up to ten Test panel runs, 7 the Test panel's target following the caret
//   8  the welcome screen's recent projects while no project is open
//   9  the story toolbar's save, save-as and load requests
//   10 a word accepted in the spelling popup
//   11 the folder chosen in the open-folder dialog
//   12 the symbol index handed over by the worker
//   13 the answer to the open dialog
//   14 the one pending command
//   15 the update check's result
//   16 (the editor's top inset is computed where it is read)
//   17 a request to centre the caret
//   18 the diagnostic peek, 19 the caret's rest that opens it
//   20 the project rescan every 2,000 ms, with the files it found changed
//   21 the file tree's check against the disk every 3,000 ms
//   22 the shortcut helper's vim prefix listing

#include <cstdint>

namespace bh::app {

struct App;

void app_tick(App& app, std::int64_t now_ms);

}  // namespace bh::app
