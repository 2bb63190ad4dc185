#pragma once
// The welcome screen under the pointer, while no project is open: its start buttons, the
// recent projects' cards and their remove buttons, as the frame laid them out.

#include "ui/welcome.h"

namespace bh::app {

struct App;

// A press: a start button runs its command, a card opens its project, a remove button
// takes the card off the list.
void welcome_press(App& app, float x, float y);
// The hovered button or card, for the drawing and the pointer's shape.
void welcome_hover(App& app, float x, float y);

}  // namespace bh::app
