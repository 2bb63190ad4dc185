/*
 * Turns a window size into the three panel frames and serves their rectangles, line heights and
 * text measures to drawing and hit-testing. On a resize update_panel_layout settles the size,
 * place_panel_frames stores the frames and that size in the chrome, and reveal_caret then scrolls
 * the editor frame. The order matters, since the rectangle functions, laid_out_size and
 * measuring_context read back what the placing stored.
 */
#include "app/frame/panel_layout.h"

#include <algorithm>
#include <cmath>

#include "app/workspace/project_panels.h"
#include "config/theme.h"
#include "render/atlas.h"
#include "render/renderer.h"
#include "ui/editor_pane.h"
#include "ui/text_layout.h"

namespace bh::app {
namespace {

// A negative extent becomes 0 while the corner stays put, so a width of -12 is stored as 0 and
// tests such as `width > 0` read the panel as hidden.
geometry::Rect non_negative(const geometry::Rect& r) noexcept {
  return {r.x, r.y, std::max(0.0f, r.width), std::max(0.0f, r.height)};
}

// The sidebar and the right-hand panel are drawn with a one-point border; the editor area
// meets them without one.
constexpr std::int32_t SIDE_PANEL_BORDER = 1;

}  // namespace

void place_panel_frames(PanelChrome& chrome, ProjectState& project, editor::AnimationTimers* timers, float width, float height) {
  using config::ThemeColor;
  const config::Theme& theme = config::current_theme();
  const bool project_open = !project.project_root.empty();
  // While a panel slides open or shut, its width follows the slide.
  const auto shown_width = [&](std::int32_t full, bool open, const std::optional<std::uint32_t>& slide) {
    // Comes before the slide and the open flag, so without a project both side panels get width 0
    // while their flags keep their values.
    if (!project_open) return 0;
    // A running slide outranks the open flag: a full width of 300 at openness 0.25 gives 75,
    // whichever way the flag stands. With no openness to report, the flag alone picks full width
    // or 0.
    if (const std::optional<float> openness = panel_openness(timers, slide)) {
      return static_cast<std::int32_t>(std::round(static_cast<float>(full) * *openness));
    }
    return open ? full : 0;
  };
  const std::int32_t sidebar = shown_width(chrome.sidebar_width, chrome.sidebar_open, chrome.sidebar_slide_timer);
  const std::int32_t right = shown_width(static_cast<std::int32_t>(chrome.story_panel_width), chrome.story_panel_open,
                                         chrome.story_panel_slide_timer);
  const ui::PanelLayout layout =
      ui::panel_layout(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), sidebar, right);
  const auto place = [](PanelFrame& frame, config::Color background, config::Color border, const geometry::Rect& rect,
                        std::int32_t border_width) {
    frame.background = background;
    frame.border = border;
    frame.rect = non_negative(rect);
    frame.border_width = border_width;
  };
  place(chrome.sidebar_frame, theme[ThemeColor::panel_bg], theme[ThemeColor::panel_border], layout.sidebar,
        SIDE_PANEL_BORDER);
  // The border width of 0 is what keeps panel_rect and panel_inner_rect equal for the editor area;
  // the colour is set all the same.
  place(chrome.editor_frame, theme[ThemeColor::editor_bg], theme[ThemeColor::panel_border], layout.editor, 0);
  place(chrome.right_panel_frame, theme[ThemeColor::panel_bg], theme[ThemeColor::panel_border], layout.right_panel,
        SIDE_PANEL_BORDER);
  // Stored in the same call as the frames, so whatever is measured later uses the size these
  // rectangles were placed for.
  chrome.window_width = width;
  chrome.window_height = height;
}

LaidOutSize laid_out_size(const PanelChrome& chrome) noexcept {
  // One bad dimension discards both: 800 by 0 yields 1920 by 1080, not a mix of the two sizes.
  if (chrome.window_width <= 0 || chrome.window_height <= 0) return {};
  return {chrome.window_width, chrome.window_height};
}

void update_panel_layout(App& app, std::int32_t event_width, std::int32_t event_height) {
  std::int32_t width = event_width;
  std::int32_t height = event_height;
  if (app.renderer && app.renderer->window) {
    if (auto size = render::get_window_size(*app.renderer)) {
      width = size->width;
      height = size->height;
    }
  }
  if (width <= 0 || height <= 0) return;
  place_panel_frames(app.chrome, app.project, app.timers, static_cast<float>(width), static_cast<float>(height));
  // Has to follow the placing, because the caret's scroll is worked out from the editor frame's
  // new rectangle.
  reveal_caret(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.renderer.get());
}

// Position and size are cut separately: x 10.6 with width 99.7 becomes 10 and 99, so the right
// edge lands on 109 although the frame reaches 110.3.
geometry::Rect panel_rect(const PanelFrame& panel) noexcept {
  return {std::trunc(panel.rect.x), std::trunc(panel.rect.y), std::trunc(panel.rect.width),
          std::trunc(panel.rect.height)};
}

geometry::Rect editor_text_rect(const PanelFrame& editor_frame, const editor::EditorView& view) noexcept {
  const editor::FindState& find = view.find;
  return ui::editor_content_rect(panel_rect(editor_frame), editor_frame.border_width,
                                 ui::find_bar_height(find.open, find.replace_row));
}

geometry::Rect panel_inner_rect(const PanelFrame& panel) noexcept {
  const geometry::Rect outer = panel_rect(panel);
  const std::int32_t b = panel.border_width;
  // Nothing is clamped here: with a one-point border a width of 300 gives 298, and a closed
  // panel's 0 gives -2, so callers test the width before relying on it.
  return {outer.x + b, outer.y + b, outer.width - 2 * b, outer.height - 2 * b};
}

float code_line_height(const EditorPane& pane) noexcept {
  return pane.code_line_height > 0 ? pane.code_line_height : 14.0f;
}

float interface_line_height(const render::Renderer* renderer) noexcept {
  const render::GlyphAtlas* ui = renderer ? renderer->atlases[render::SLOT_UI].get() : nullptr;
  return ui != nullptr && ui->line_height > 0 ? ui->line_height : 14.0f;
}

ui::DrawContext measuring_context(PanelChrome& chrome, render::Renderer& renderer, editor::AnimationTimers* timers) {
  ui::DrawContext ctx{renderer, config::current_theme(), timers};
  // The stored size is taken as it is, without the fallback that laid_out_size applies.
  ctx.window_width = chrome.window_width;
  ctx.window_height = chrome.window_height;
  return ctx;
}

namespace {

std::function<float(std::string_view)> slot_measure(render::Renderer* renderer, std::uint8_t slot) {
  // The closure keeps the bare pointer and tests it at each call, so the renderer must outlive the
  // returned function.
  return [renderer, slot](std::string_view text) {
    return renderer != nullptr ? render::measure_text(*renderer, slot, text) : 0.0f;
  };
}

}  // namespace

std::function<float(std::string_view)> interface_measure(render::Renderer* renderer) {
  return slot_measure(renderer, render::SLOT_UI);
}

std::function<float(std::string_view)> field_measure(render::Renderer* renderer, const editor::TextField& field) {
  // The slot is read now; a function kept after the field changes its font goes on measuring in
  // the old one.
  return slot_measure(renderer, field.font_slot);
}

void reveal_caret(EditorPane& pane, ui::EditorPaneState& pane_state, PanelFrame& editor_frame,
                  const render::Renderer* renderer) {
  editor::EditorView& view = pane.editor;
  const editor::TextBuffer* buffer = view.buffer;
  if (!buffer || buffer->line_count() == 0) return;
  const editor::TextPosition caret = buffer->clamp(buffer->primary().caret());
  const render::GlyphAtlas* code = renderer ? renderer->atlases[render::SLOT_CODE].get() : nullptr;
  ui::PaneGeometry geometry;
  // Until a layout is built, the caret's line number stands in for its display row.
  std::uint64_t row = caret.line;
  // The layout is prepared first because the geometry and the caret's display row are both read
  // from it; stale rows would scroll to the wrong place.
  if (code != nullptr && view.layout.was_built()) {
    // The rows as the pane lays them out; an edit since the last frame has made them stale.
    ui::prepare_editor_layout(*code, view, pane_state, editor_text_rect(editor_frame, view));
    geometry =
        ui::editor_pane_geometry(*code, view, pane_state, editor_text_rect(editor_frame, view), editor_frame.scroll);
    row = ui::visual_row_of(view.layout, caret.line, caret.column);
  } else {
    geometry.rect = editor_text_rect(editor_frame, view);
    geometry.lh = code_line_height(pane);
    geometry.scroll = editor_frame.scroll;
  }
  editor_frame.scroll = ui::scroll_to_show_row(geometry, row);
}

}  // namespace bh::app
