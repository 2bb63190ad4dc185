// The Story panel's share of the pointer.

#include "app/input/story_panel.h"

#include "app/app.h"
#include "app/frame/right_views.h"
#include "runner/story_toolbar.h"

namespace bh::app {

void press_story_view(App& app, float x, float y) {
  if (app.runner.story) runner::story_view_click(*app.runner.story, x, y, app.workbench.layouts.story_toolbar);
}

void hover_story_view(App& app, float x, float y) {
  if (app.runner.story) runner::story_view_hover(*app.runner.story, x, y, app.workbench.layouts.story_toolbar);
}

std::optional<TooltipTarget> story_toolbar_tooltip(const RunnerPanels& panels, const PanelChrome& chrome,
                                                   const runner::StoryToolbarLayout& toolbar) {
  if (!panels.story || chrome.right_panel_view != project::RightPanelView::story ||
      chrome.right_panel_frame.rect.width <= 0) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> button = panels.story->hovered_button;
  if (!button) return std::nullopt;
  const runner::StoryToolbarHit hit = runner::story_toolbar_hit(toolbar, *button);
  if (!hit.present) return std::nullopt;
  return TooltipTarget{hit.label, hit.x, hit.y, hit.width, hit.height};
}

}  // namespace bh::app
