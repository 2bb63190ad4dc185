// The table of the right-hand panel's views.

#include "app/frame/right_views.h"

#include <cstddef>
#include <iterator>

#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/input/flow_panel.h"
#include "app/input/locale_panel.h"
#include "app/frame/panel_layout.h"
#include "app/input/state_panel.h"
#include "app/input/story_panel.h"
#include "app/input/test_panel.h"
#include "render/renderer.h"
#include "app/commands/story.h"
#include "ui/right_panel.h"

namespace bh::app {
namespace {

using project::RightPanelView;

// A view drawn from its record, or its header alone while the App holds no record; its
// content height for the scrollbar.
template <typename Record, typename Draw, typename Height>
float draw_record(const ui::DrawContext& ctx, const geometry::Rect& content, Record* record, Draw draw,
                          Height height) {
  // The record is tested before either callable runs, so both may take it by reference without a
  // check of their own.
  if (record == nullptr) {
    ui::draw_panel_header(ctx, content);
    return 0.0f;
  }
  // The callable's own result is dropped; the height comes from the second callable, asked about
  // the same record after the drawing.
  draw(*record);
  return height(*record);
}

// The Story view reads its scroll from the transcript the frame laid out.
float draw_story(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records,
                         const geometry::Rect& content, float) {
  // Drawing and measuring share this cache and the same wrap width, so the height given to the
  // scrollbar belongs to the lines on screen.
  ui::TranscriptCache& cache = app.workbench.transcript;
  const ui::ViewLayouts& layouts = app.workbench.layouts;
  return draw_record(
      ctx, content, records.story,
      [&](const runner::StoryView& view) {
        return ui::draw_story_view(ctx, view, layouts.story_toolbar, layouts.story, content, cache);
      },
      [&](const runner::StoryView& view) { return ui::story_transcript_height(ctx, view, layouts.story.wrap, &cache); });
}
float story_height(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records) {
  // Same wrap width and cache as in draw_story; measuring at another width would give a height
  // that doesn't match the transcript shown.
  return records.story ? ui::story_transcript_height(ctx, *records.story, app.workbench.layouts.story.wrap,
                                                     &app.workbench.transcript)
                       : 0;
}
void story_key(RunnerPanels& runner, editor::Clipboard&, FrameStats&, std::uint32_t scancode,
               const config::KeyModifiers&) {
  // The story's keys depend on the scancode alone; the other parameters are there to fit the
  // table's key column.
  story_view_key(runner, scancode);
}

// The Test view reads its scroll from the control row the frame laid out.
float draw_test(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records,
                        const geometry::Rect& content, float) {
  return draw_record(
      ctx, content, records.test,
      [&](const runner::TestPanel& panel) {
        return ui::draw_test_view(ctx, panel, app.workbench.test_view, app.workbench.layouts.test_view, content);
      },
      [&](const runner::TestPanel& panel) { return ui::test_view_height(ctx, panel, app.workbench.layouts.test_view); });
}
float test_height(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records) {
  return records.test ? ui::test_view_height(ctx, *records.test, app.workbench.layouts.test_view) : 0;
}

// The State and Locale views read their scroll from the layouts the frame made.
float draw_state(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records,
                         const geometry::Rect& content, float) {
  const ui::ViewLayouts& layouts = app.workbench.layouts;
  return draw_record(
      ctx, content, records.state,
      [&](const runner::StatePanel& panel) {
        return ui::draw_state_view(ctx, panel, app.workbench.state_view, layouts.state_bar, layouts.state_rows,
                                   content);
      },
      [&](const runner::StatePanel& panel) { return ui::state_view_height(ctx, panel, layouts.state_rows, content); });
}
float state_height(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records) {
  if (records.state == nullptr) return 0;
  // right_panel_rect is the same inner rectangle that draw_right_side passes to the drawing as its
  // content, so both heights are measured against one area.
  return ui::state_view_height(ctx, *records.state, app.workbench.layouts.state_rows, right_panel_rect(app.chrome));
}

// The graph's boxes were laid out at the view's scroll with the frame's layouts.
float draw_flow_graph(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records,
                              const geometry::Rect& content, float) {
  // Does without draw_record because the graph's drawing function returns the content height
  // itself, and no second measuring call is needed.
  if (records.flow_graph == nullptr) {
    ui::draw_panel_header(ctx, content);
    return 0.0f;
  }
  return ui::draw_flow_graph_view(ctx, *records.flow_graph, app.workbench.layouts.flow_scope,
                                  app.workbench.layouts.flow_graph, content);
}
float flow_graph_height(const ui::DrawContext&, App&, const RightPanelRecords& records) {
  // Two separate cases: right_panel_records points at the runner's panel itself, so there the
  // record is set even while the panel has no graph to measure.
  if (records.flow_graph == nullptr || records.flow_graph->graph == nullptr) return 0;
  // The height depends on the zoom, so a value kept from before a zoom step no longer fits the
  // graph.
  return ui::flow_graph_content_height(*records.flow_graph->graph, records.flow_graph->zoom);
}

float draw_locale(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records,
                          const geometry::Rect& content, float) {
  // The height was settled when the frame laid the view out; drawing and locale_height both read
  // it from here, so the layout has to be made before either is asked.
  const ui::LocaleViewLayout& layout = app.workbench.layouts.locale;
  return draw_record(
      ctx, content, records.locale,
      [&](const localization::LocaleStatus& status) {
        return ui::draw_locale_view(ctx, status, app.workbench.locale_buttons, layout, content);
      },
      [&](const localization::LocaleStatus&) { return layout.height; });
}
float locale_height(const ui::DrawContext&, App& app, const RightPanelRecords& records) {
  return records.locale ? app.workbench.layouts.locale.height : 0;
}

// In the order of the views' numbers, as the activity bar lists them.
constexpr RightView RIGHT_VIEWS[] = {
    {RightPanelView::story, draw_story, story_height, press_story_view, hover_story_view, story_key, nullptr,
     nullptr},
    {RightPanelView::test_view, draw_test, test_height, press_test_view, hover_test_view, test_panel_key,
     test_panel_text, nullptr},
    {RightPanelView::state, draw_state, state_height, press_state_view, hover_state_view, state_panel_key,
     state_panel_text, nullptr},
    {RightPanelView::flow_graph, draw_flow_graph, flow_graph_height, press_flow_graph_view, hover_flow_graph_view,
     nullptr, nullptr, zoom_flow_graph_view},
    {RightPanelView::locale, draw_locale, locale_height, press_locale_view, hover_locale_view, nullptr, nullptr,
     nullptr},
};
// A view added to the table or to the activity bar alone stops the build here. Equal sizes also
// keep the loop below inside both arrays.
static_assert(std::size(RIGHT_VIEWS) == std::size(ui::RIGHT_ACTIVITY_ITEMS));

// Proves at compile time that row k holds the view numbered k and that activity item k names the
// same view. Swapping the first two rows would put the view numbered 1 at k = 0 and return false.
// right_view relies on this, as it indexes by the view's number instead of searching.
constexpr bool rows_in_view_order() {
  for (std::size_t k = 0; k < std::size(RIGHT_VIEWS); ++k) {
    if (static_cast<std::size_t>(RIGHT_VIEWS[k].view) != k) return false;
    if (ui::RIGHT_ACTIVITY_ITEMS[k].view != RIGHT_VIEWS[k].view) return false;
  }
  return true;
}
static_assert(rows_in_view_order());

}  // namespace

const RightView& right_view(RightPanelView view) noexcept {
  const auto index = static_cast<std::size_t>(view);
  // A number outside the table, such as 5 with its five rows, gets row 0, the story, so the
  // reference returned is valid for any value.
  return RIGHT_VIEWS[index < std::size(RIGHT_VIEWS) ? index : 0];
}

float& right_view_scroll(PanelChrome& chrome, RightPanelView view) noexcept {
  // Subtracting the table's start turns the row back into its index: the state view's row gives 2.
  // Going through right_view means an out-of-range view shares the story's slot instead of
  // indexing past the array, which needs a slot for each row.
  return chrome.right_view_scrolls[&right_view(view) - RIGHT_VIEWS];
}

float right_view_scroll(const PanelChrome& chrome, RightPanelView view) noexcept {
  return chrome.right_view_scrolls[&right_view(view) - RIGHT_VIEWS];
}

// Returns the stored slot itself, so writing to it scrolls the shown view and leaves the other
// views' positions alone.
float& shown_view_scroll(PanelChrome& chrome) noexcept { return right_view_scroll(chrome, chrome.right_panel_view); }

float shown_view_scroll(const PanelChrome& chrome) noexcept { return right_view_scroll(chrome, chrome.right_panel_view); }

// The result is in window coordinates, not relative to the panel; draw_right_side subtracts the
// panel's y from it to get the scrollbar's top inset.
float right_view_body_top(const App& app) noexcept {
  const ui::ViewLayouts& layouts = app.workbench.layouts;
  switch (app.chrome.right_panel_view) {
    case RightPanelView::state:
      // Without a record the state view draws its header alone, so it breaks out to the plain
      // header height below.
      if (app.runner.state_panel) return layouts.state_bar.bottom;
      break;
    case RightPanelView::flow_graph: return layouts.flow_scope.bottom;
    // The remaining views are listed rather than caught by a default, so a compiler that warns
    // about unhandled enumerators can point out a new one.
    case RightPanelView::story:
    case RightPanelView::test_view:
    case RightPanelView::locale: break;
  }
  return static_cast<float>(right_panel_rect(app.chrome).y) + ui::PANEL_HEADER_HEIGHT;
}

geometry::Rect right_panel_rect(const PanelChrome& chrome) noexcept {
  return panel_inner_rect(chrome.right_panel_frame);
}

float right_panel_content_height(App& app) {
  if (!app.renderer) return 0;
  // No drawing is under way here, so a measuring context supplies the atlases and the window size
  // that the height functions need.
  const ui::DrawContext ctx = measuring_context(app.chrome, *app.renderer, app.timers);
  return right_view(app.chrome.right_panel_view).content_height(ctx, app, right_panel_records(app));
}

void open_panel_request(App& app, const runner::GotoRequest& request) {
  // Both tests guard the caret: the file may fail to open, or the editor may be left without a
  // text buffer, and then no caret is moved.
  if (!open_path_in_tab(app, request.file) || !app.editor_pane.editor.buffer) return;
  place_caret(app, request.line > 0 ? request.line - 1 : 0, 0);
  app.editor_pane.centre_caret_requested = true;
}

}  // namespace bh::app
