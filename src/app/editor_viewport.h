#pragma once
// The editor pane's viewport as the commands see it. Jumps that land on a line centre it.

namespace bh::app {

struct App;

// Scrolls so that the caret's row stands in the middle of the text area.
void centre_caret(App& app);

}  // namespace bh::app
