#pragma once
// The right-hand panel's views as one table: a row per view holds how it draws, how tall
// its content is, and how it answers a press, pointer motion, a key, typed text and a
// Ctrl+wheel turn. The activity bar's icon and tooltip sit in the row of the same index
// of `ui::RIGHT_ACTIVITY_ITEMS`.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/frame/panels.h"
#include "app/input/right_view_pointer.h"
#include "config/keys.h"
#include "editor/clipboard.h"
#include "geometry/geometry.h"
#include "io/result.h"
#include "project/workspace_file.h"
#include "runner/goto_request.h"
#include "ui/draw_context.h"

namespace bh::app {

struct App;
struct FrameStats;
struct PanelChrome;
struct RunnerPanels;

struct RightView {
  project::RightPanelView view;
  // Draws the view in the content rectangle and returns its content height; a view whose
  // record the App does not hold draws the header alone.
  float (*draw)(const ui::DrawContext& ctx, ui::WorkbenchState& workbench, const RightPanelRecords& records,
                const geometry::Rect& content, float scroll);
  // The content height the drawing reports, for the scrollbar; 0 without the record.
  float (*content_height)(const ui::DrawContext& ctx, ui::WorkbenchState& workbench, const PanelChrome& chrome,
                          const RightPanelRecords& records);
  // A press returns the place in a file it asks to open, if any.
  std::optional<runner::GotoRequest> (*press)(App& app, float x, float y);
  void (*hover)(const RightViewPointer& at, float x, float y);
  // Null for a view that takes no keys, no text or no wheel zoom. A key may start what
  // a frame must show, and the fields' keys reach the editor's clipboard.
  void (*key)(RunnerPanels& runner, FrameStats& frame, editor::Clipboard& clipboard, std::uint32_t scancode,
              const config::KeyModifiers& modifiers);
  void (*text)(RunnerPanels& runner, std::string_view text);
  void (*wheel_zoom)(App& app, float amount);
};

// The row of a view.
const RightView& right_view(project::RightPanelView view) noexcept;

// A view's own scroll, and the shown view's.
float& right_view_scroll(PanelChrome& chrome, project::RightPanelView view) noexcept;
float right_view_scroll(const PanelChrome& chrome, project::RightPanelView view) noexcept;
float& shown_view_scroll(PanelChrome& chrome) noexcept;
float shown_view_scroll(const PanelChrome& chrome) noexcept;

// The views' content rectangle: the panel's inner rectangle.
geometry::Rect right_panel_rect(const PanelChrome& chrome) noexcept;
// Where the shown view's scrolled content shows from: below its header and the toolbar
// rows it has there, as the frame laid them out.
float right_view_body_top(const ui::ViewLayouts& layouts, const PanelChrome& chrome, const RunnerPanels& runner) noexcept;
// The height of the shown view's content, as its drawing reports it; 0 for a view whose
// record the App does not hold, and without a renderer.
float right_panel_content_height(PanelChrome& chrome, ui::WorkbenchState& workbench, RunnerPanels& runner,
                                 render::Renderer* renderer, editor::AnimationTimers* timers);
// Opens a file a view asked for with the caret at the start of its line (from 1; 0 is the
// first line), centred.
void open_panel_request(const DocumentContext& ctx, const runner::GotoRequest& request);

}  // namespace bh::app
