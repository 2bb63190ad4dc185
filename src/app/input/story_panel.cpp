// The Story panel's share of the pointer.

#include "app/input/story_panel.h"

#include "app/app.h"
#include "app/frame/right_views.h"
#include "runner/story_toolbar.h"
#include "ui/story_toolbar_layout.h"

namespace bh::app {

// Passes presses and motion to the story together with the toolbar and choices as they were laid
// out, and does nothing when there is no story. A press acts on the story itself and so never
// returns a place to open. The tooltip relies on the button the story holds as hovered.
std::optional<runner::GotoRequest> press_story_view(App& app, float x, float y) {
  const ui::ViewLayouts& layouts = app.workbench.layouts;
  if (app.runner.story) ui::story_view_click(*app.runner.story, x, y, layouts.story_toolbar, layouts.story.choices);
  return std::nullopt;
}

void hover_story_view(const RightViewPointer& at, float x, float y) {
  const ui::ViewLayouts& layouts = at.workbench.layouts;
  if (at.runner.story) ui::story_view_hover(*at.runner.story, x, y, layouts.story_toolbar, layouts.story.choices);
}

std::optional<TooltipTarget> story_toolbar_tooltip(const RunnerPanels& panels, const PanelChrome& chrome,
                                                   const ui::StoryToolbarLayout& toolbar) {
  // The hovered button is kept by the story and not by the panel, so it alone doesn't prove that
  // the toolbar is on screen.
  if (!panels.story || chrome.right_panel_view != project::RightPanelView::story ||
      chrome.right_panel_frame.rect.width <= 0) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> button = panels.story->hovered_button;
  if (!button) return std::nullopt;
  const ui::StoryToolbarHit hit = ui::story_toolbar_hit(toolbar, *button);
  // The stored button is looked up in the current toolbar, which may no longer hold it.
  if (!hit.present) return std::nullopt;
  return TooltipTarget{hit.label, hit.rect.x, hit.rect.y, hit.rect.width, hit.rect.height};
}

}  // namespace bh::app
