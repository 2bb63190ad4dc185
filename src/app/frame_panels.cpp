// The right activity bar and the right-hand panel's frame: clip, view dispatch, the
// views' content heights and the shared scrollbar.

#include "app/frame_panels.h"

#include "app/panel_layout.h"
#include "app/right_views.h"
#include "ui/chrome.h"
#include "ui/right_panel.h"

namespace bh::app {
namespace {

bool project_open(const App& app) noexcept { return !app.project.project_root.empty(); }

}  // namespace

// The story, test and state pointers are borrowed from the runner and can be null, so a view has
// to check them. The flow graph and locale addresses always point into the App, which must outlive
// the records.
RightPanelRecords right_panel_records(App& app) {
  RightPanelRecords records;
  records.story = app.runner.story.get();
  records.test = app.runner.test_panel.get();
  records.state = app.runner.state_panel.get();
  records.flow_graph = &app.runner.flow_panel;
  records.locale = &app.runner.locale_status;
  return records;
}

Status draw_right_side(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records) {
  PanelFrame& panel = app.chrome.right_panel_frame;
  const bool shown = project_open(app) && panel.rect.width > 0;
  ui::RightActivityBarState bar;
  bar.project_open = project_open(app);
  bar.panel_shown = shown;
  bar.view = app.chrome.right_panel_view;
  bar.hover = app.workbench.activity_hover;
  bar.ctrl_held = app.overlays.shortcut_helper.ctrl_held;
  bar.alt_held = app.overlays.shortcut_helper.alt_held;
  BH_TRY(ui::draw_right_activity_bar(ctx, bar, app.workbench.layouts.right_bar));
  // This comes before the early return below, so the story's scroll is still worked on while the
  // panel is hidden.
  if (app.chrome.right_panel_view == project::RightPanelView::story && records.story != nullptr) {
    ui::story_auto_scroll(ctx, *records.story, app.workbench.story_scroll, panel.scroll, panel.rect.height,
                          &app.workbench.transcript);
  }
  if (!shown) return {};
  const geometry::Rect outer = panel_rect(panel);
  const std::int32_t b = panel.border_width;
  // The border is taken off on both sides: a 300 wide panel with a border of 1 leaves 298 for
  // content.
  const geometry::Rect content{outer.x + b, outer.y + b, outer.width - 2 * b, outer.height - 2 * b};
  render::set_clip(ctx.renderer, ui::clip_rect(content.x, content.y - 1, content.width, content.height));
  // A lambda, so that a failure inside it leaves only the body and the clip is still reset below.
  const auto body = [&]() -> Status {
    const Result<float> height = right_view(app.chrome.right_panel_view).draw(ctx, app, records, content, panel.scroll);
    if (!height) return fail(height.error());
    // Set before the scrollbar call, which takes the inset from the frame record.
    panel.top_inset = static_cast<float>(b) + ui::PANEL_HEADER_HEIGHT;
    return ui::draw_panel_scrollbar(ctx, {panel.rect.x, panel.rect.y, panel.rect.width, panel.rect.height,
                                          panel.top_inset, panel.scroll, *height, panel.thumb_hot});
  };
  const Status drawn = body();
  // The clip is cleared, not restored, so a clip set by the caller would not survive this
  // function.
  render::set_clip(ctx.renderer, std::nullopt);
  return drawn;
}

}  // namespace bh::app
