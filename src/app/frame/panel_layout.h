#pragma once
// Where the panel areas sit in the window: the sidebar and the right-hand panel (each
// only while a project is open and the panel is open) and the editor area between them,
// between the two activity bars, below the menu bar and above the status bar.

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/app.h"
#include "geometry/geometry.h"
#include "ui/draw_context.h"

namespace bh::app {

// The window size the interface lays itself out with while the platform cannot tell it.
inline constexpr float FALLBACK_WINDOW_WIDTH = 1920;
inline constexpr float FALLBACK_WINDOW_HEIGHT = 1080;

// Places the three panel frames for a window of this size in points, in the current
// theme's colours, and remembers the size for the frame. Scroll states stay.
void place_panel_frames(PanelChrome& chrome, ProjectState& project, editor::AnimationTimers* timers, float width, float height);

// The window's size in points as the workbench is laid out: the size placed last (from the
// window's events), or the fallback size while none is. A frame draws everything at this
// one size, and the pointer finds everything where that frame drew it: the window itself
// may report a size its events have not brought yet (one just asked for, or read by
// another call into the platform), which the panels were not placed for.
struct LaidOutSize {
  float width = FALLBACK_WINDOW_WIDTH;
  float height = FALLBACK_WINDOW_HEIGHT;
};
LaidOutSize laid_out_size(const PanelChrome& chrome) noexcept;

// The window changed size. The renderer's window is asked for its size in points; without
// a window (or when the platform cannot say) the event's own width and height are used.
// Sizes of 0 or less leave the layout as it is.
void update_panel_layout(App& app, std::int32_t event_width, std::int32_t event_height);

// A panel's rectangle in whole points, each edge truncated toward zero (a sliding panel's
// frame lies between them).
geometry::Rect panel_rect(const PanelFrame& panel) noexcept;

// The editor's text rectangle: the editor area below the tab strip and the find bar.
geometry::Rect editor_text_rect(const PanelFrame& editor_frame, const editor::EditorView& view) noexcept;

// A panel's inner rectangle: its rectangle less its border on every side.
geometry::Rect panel_inner_rect(const PanelFrame& panel) noexcept;

// The code font's line height, or 14 points while the code atlas is missing.
float code_line_height(const EditorPane& pane) noexcept;
// The interface font's line height, likewise.
float interface_line_height(const render::Renderer* renderer) noexcept;
// A context for the interface's measuring and layout functions outside drawing: the
// renderer's atlases, the current theme, the window size. Needs a renderer.
ui::DrawContext measuring_context(PanelChrome& chrome, render::Renderer& renderer, editor::AnimationTimers* timers);
// The width of a text in the interface font (0 without a renderer).
std::function<float(std::string_view)> interface_measure(render::Renderer* renderer);
// The width of a text in the font a field is drawn in, which is what a click on the field
// must measure (0 without a renderer).
std::function<float(std::string_view)> field_measure(render::Renderer* renderer, const editor::TextField& field);

// Scrolls the editor area so that the primary caret's display row is in view.
void reveal_caret(EditorPane& pane, ui::EditorPaneState& pane_state, PanelFrame& editor_frame,
                  const render::Renderer* renderer);

}  // namespace bh::app
