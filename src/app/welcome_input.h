#pragma once
// The welcome screen under the pointer, while no project is open: its start buttons, the
// recent projects' cards and their remove buttons.

#include "editor/animation_timers.h"
#include "render/renderer.h"
#include "ui/welcome.h"

namespace bh::app {

struct App;
struct PanelChrome;
struct ProjectState;

// The start button, recent card or card's remove button under a point of the editor
// area (nothing without a renderer).
ui::WelcomeHover welcome_hit(PanelChrome& chrome, const ProjectState& project, render::Renderer* renderer,
                             editor::AnimationTimers* timers, float x, float y);
// The screen's height, which the editor area scrolls (0 without a renderer).
float welcome_content_height(PanelChrome& chrome, const ProjectState& project, render::Renderer* renderer,
                             editor::AnimationTimers* timers);

// A press: a start button runs its command, a card opens its project, a remove button
// takes the card off the list.
void welcome_press(App& app, float x, float y);
// The hovered button or card, for the drawing and the pointer's shape.
void welcome_hover(App& app, float x, float y);

}  // namespace bh::app
