#pragma once
// The Story panel under the pointer: its toolbar buttons and choices, their hover, and
// the toolbar's tooltips.

#include <optional>

#include "app/input/chrome_hit.h"
#include "runner/story_toolbar.h"
#include "ui/story_toolbar_layout.h"

#include <optional>

#include "app/input/right_view_pointer.h"
#include "runner/goto_request.h"

namespace bh::app {

struct App;
struct PanelChrome;
struct RunnerPanels;

// The view's share of the right-hand panel's table.
std::optional<runner::GotoRequest> press_story_view(App& app, float x, float y);
void hover_story_view(const RightViewPointer& at, float x, float y);

// The label of the hovered toolbar button, over the button (a disabled one is never
// hovered); none while the panel shows another view or is closed.
std::optional<TooltipTarget> story_toolbar_tooltip(const RunnerPanels& panels, const PanelChrome& chrome,
                                                   const ui::StoryToolbarLayout& toolbar);

}  // namespace bh::app
