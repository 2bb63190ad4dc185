#pragma once
// What the stand-in frame shows, for the frame itself and for the test hook's state dump.

#include <string>

#include "app/app.h"

namespace bh::app {

// The left-hand status-line text: the vim mode (in vim mode) and "Ln L, Col C" of the
// primary caret, both counted from 1, the column in characters.
std::string status_line_text(const App& app);

}  // namespace bh::app
