#pragma once
// The per-frame tick: everything that moves with time or arrives from elsewhere, in a
// fixed order, once per frame on the main thread before the frame is built. Each step
// looks only at what the steps before it left. The shown document's derived state is
// brought up to date before the first step reads it (an event may have edited the text)
// and again after the last, for the frame. In order:
//
//   - the animation timers (the first tick only notes the time), then the frame time for
//     the commands and the frame;
//   - the tooltip and the hover popup; the panel slides, then the panel layout;
//   - up to ten Test panel runs, then the Test panel's target following the caret;
//   - the welcome screen's recent projects while no project is open;
//   - the story toolbar's save, save-as and load requests;
//   - a word accepted in the spelling popup;
//   - the folder chosen in the open-folder dialog, which may open a project;
//   - the symbol index handed over by the worker, then the flow graph its worker built,
//     then what the search under way in the Search view found since;
//   - the answer to the open dialog, then the pending commands in the order given;
//   - the update check's result and the offer it makes;
//   - a request to centre the caret;
//   - the diagnostic peek, then the caret's rest that opens it;
//   - the rename whose closed files are being rewritten, which ends once they are;
//   - the files the project rescan (every 2,000 ms) found changed, then the next rescan;
//   - the file tree's check against the disk every 3,000 ms;
//   - the shortcut helper's vim prefix listing.
//
// The editor's top inset is not a step: it is computed where it is read.

#include <cstdint>

namespace bh::app {

struct App;

void app_tick(App& app, std::int64_t now_ms);

}  // namespace bh::app
