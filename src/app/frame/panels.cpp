// The right activity bar and the right-hand panel's frame: clip, view dispatch, the
// views' content heights and the shared scrollbar.

#include "app/frame/panels.h"

#include "app/frame/panel_layout.h"
#include "app/frame/right_views.h"
#include "render/renderer.h"
#include "ui/chrome.h"
#include "ui/right_panel.h"

namespace bh::app {

RightPanelRecords right_panel_records(App& app) {
  RightPanelRecords records;
  records.story = app.runner.story.get();
  records.test = app.runner.test_panel.get();
  records.state = app.runner.state_panel.get();
  records.flow_graph = &app.runner.flow_panel;
  records.locale = &app.runner.locale_status;
  return records;
}

bool story_view_shown(const App& app) noexcept {
  return app.project.is_open() && app.chrome.right_panel_frame.rect.width > 0 &&
         app.chrome.right_panel_view == project::RightPanelView::story;
}

void follow_story_scroll(App& app) {
  ui::StoryScroll& scroll = app.workbench.story_scroll;
  scroll.redraw = {};
  if (!app.runner.story || !app.renderer) return;
  const PanelFrame& panel = app.chrome.right_panel_frame;
  ui::StoryPanelPlace place = ui::StoryPanelPlace::hidden;
  if (story_view_shown(app)) {
    place = app.chrome.story_panel_slide_timer ? ui::StoryPanelPlace::sliding : ui::StoryPanelPlace::open;
    // The transcript wraps at the width it is shown at, sliding or not; the target is
    // read at the width this frame shows it at.
    const float wrap = ui::story_wrap_width(panel_inner_rect(panel));
    const bool fonts = app.renderer->atlases[render::SLOT_UI] && app.renderer->atlases[render::SLOT_CODE];
    if (fonts && wrap > 0) app.workbench.layouts.story.wrap = wrap;
  }
  ui::DrawContext ctx = measuring_context(app.chrome, *app.renderer, app.timers);
  ctx.next_frame = &scroll.redraw;
  float& offset = right_view_scroll(app.chrome, project::RightPanelView::story);
  const float before = offset;
  ui::story_auto_scroll(ctx, *app.runner.story, scroll, offset, panel.rect.height, app.workbench.layouts.story.wrap,
                        place, &app.workbench.transcript);
  // A step the tick took is shown by a frame, as each one the drawing took was.
  if (place == ui::StoryPanelPlace::open && offset != before) app.frame.frame_requested = true;
}

void draw_right_side(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records) {
  PanelFrame& panel = app.chrome.right_panel_frame;
  const bool shown = app.project.is_open() && panel.rect.width > 0;
  ui::RightActivityBarState bar;
  bar.project_open = app.project.is_open();
  bar.panel_shown = shown;
  bar.view = app.chrome.right_panel_view;
  bar.hover = app.workbench.activity_hover;
  bar.ctrl_held = app.overlays.shortcut_helper.ctrl_held;
  bar.alt_held = app.overlays.shortcut_helper.alt_held;
  ui::draw_right_activity_bar(ctx, bar, app.workbench.layouts.right_bar);
  const geometry::Rect content = panel_inner_rect(panel);
  // The frames the story's scroll asked for when the tick moved it.
  if (const std::optional<std::int64_t> due = app.workbench.story_scroll.redraw.due_ms) ctx.redraw_at(*due);
  if (!shown) return;
  const float scroll = shown_view_scroll(app.chrome);
  render::set_clip(ctx.renderer, ui::clip_rect(content.x, content.y - 1, content.width, content.height));
  const auto body = [&]() {
    const float height = right_view(app.chrome.right_panel_view).draw(ctx, app, records, content, scroll);
    panel.top_inset = right_view_body_top(app) - panel.rect.y;
    ui::draw_panel_scrollbar(ctx, {panel.rect.x, panel.rect.y, panel.rect.width, panel.rect.height,
                                          panel.top_inset, scroll, height, panel.thumb_hot});
  };
  body();
  render::set_clip(ctx.renderer, std::nullopt);
}

}  // namespace bh::app
