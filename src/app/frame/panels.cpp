// The right activity bar and the right-hand panel's frame: clip, view dispatch, the
// views' content heights and the shared scrollbar.

#include "app/frame/panels.h"

#include "app/frame/panel_layout.h"
#include "app/frame/right_views.h"
#include "render/renderer.h"
#include "ui/chrome.h"
#include "ui/right_panel.h"

namespace bh::app {

RightPanelRecords right_panel_records(RunnerPanels& runner) {
  RightPanelRecords records;
  records.story = runner.story.get();
  records.test = runner.test_panel.get();
  records.state = runner.state_panel.get();
  records.flow_graph = &runner.flow_panel;
  records.locale = &runner.locale_status;
  return records;
}

bool story_view_shown(const ProjectState& project, const PanelChrome& chrome) noexcept {
  return project.is_open() && chrome.right_panel_frame.rect.width > 0 &&
         chrome.right_panel_view == project::RightPanelView::story;
}

bool follow_story_scroll(ui::WorkbenchState& workbench, PanelChrome& chrome, const ProjectState& project,
                         runner::StoryView* story, render::Renderer* renderer, editor::AnimationTimers* timers) {
  ui::StoryScroll& scroll = workbench.story_scroll;
  scroll.redraw = {};
  if (!story || !renderer) return false;
  const PanelFrame& panel = chrome.right_panel_frame;
  ui::StoryPanelPlace place = ui::StoryPanelPlace::hidden;
  if (story_view_shown(project, chrome)) {
    place = chrome.story_panel_slide_timer ? ui::StoryPanelPlace::sliding : ui::StoryPanelPlace::open;
    // The transcript wraps at the width it is shown at, sliding or not; the target is
    // read at the width this frame shows it at.
    const float wrap = ui::story_wrap_width(panel_inner_rect(panel));
    const bool fonts = renderer->atlases[render::SLOT_UI] && renderer->atlases[render::SLOT_CODE];
    if (fonts && wrap > 0) workbench.layouts.story.wrap = wrap;
  }
  ui::DrawContext ctx = measuring_context(chrome, *renderer, timers);
  ctx.next_frame = &scroll.redraw;
  float& offset = right_view_scroll(chrome, project::RightPanelView::story);
  const float before = offset;
  ui::story_auto_scroll(ctx, *story, scroll, offset, panel.rect.height, workbench.layouts.story.wrap, place,
                        &workbench.transcript);
  // A step the tick took is shown by a frame, as each one the drawing took was.
  return place == ui::StoryPanelPlace::open && offset != before;
}

void draw_right_side(const ui::DrawContext& ctx, PanelChrome& chrome, const ProjectState& project,
                     ui::WorkbenchState& workbench, const ShortcutHelper& helper, const RunnerPanels& runner,
                     const RightPanelRecords& records) {
  PanelFrame& panel = chrome.right_panel_frame;
  const bool shown = project.is_open() && panel.rect.width > 0;
  ui::RightActivityBarState bar;
  bar.project_open = project.is_open();
  bar.panel_shown = shown;
  bar.view = chrome.right_panel_view;
  bar.hover = workbench.activity_hover;
  bar.ctrl_held = helper.ctrl_held;
  bar.alt_held = helper.alt_held;
  ui::draw_right_activity_bar(ctx, bar, workbench.layouts.right_bar);
  const geometry::Rect content = panel_inner_rect(panel);
  // The frames the story's scroll asked for when the tick moved it.
  if (const std::optional<std::int64_t> due = workbench.story_scroll.redraw.due_ms) ctx.redraw_at(*due);
  if (!shown) return;
  const float scroll = shown_view_scroll(chrome);
  render::set_clip(ctx.renderer, ui::clip_rect(content.x, content.y - 1, content.width, content.height));
  const float height = right_view(chrome.right_panel_view).draw(ctx, workbench, records, content, scroll);
  panel.top_inset = right_view_body_top(workbench.layouts, chrome, runner) - panel.rect.y;
  ui::draw_panel_scrollbar(ctx, {panel.rect.x, panel.rect.y, panel.rect.width, panel.rect.height, panel.top_inset,
                                 scroll, height, panel.thumb_hot});
  render::set_clip(ctx.renderer, std::nullopt);
}

}  // namespace bh::app
