#pragma once
// The window's frame under the pointer: the splitters beside the side panels, the panels'
// scrollbars, the tooltip that the views' hit tests ask for, and the pointer's shape.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "app/input/pointer_state.h"
#include "geometry/geometry.h"
#include "ui/popups.h"
#include "ui/workbench_state.h"

namespace bh::app {

struct App;

// A tooltip's text and the rectangle of the item it belongs to.
struct TooltipTarget {
  std::string_view text;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// Asks for the tooltip: a new text waits from `now_ms`; the same text while it waits
// keeps its first request time; a shown one takes the new text at once; one fading out
// fades back in from where it was.
void set_tooltip_target(ui::Tooltip& tooltip, TooltipRequest& request, editor::AnimationTimers* timers,
                        const TooltipTarget& target, ui::TooltipPlacement side, std::int64_t now_ms);
// The pointer left every item with a tooltip: the tooltip goes away.
void clear_tooltip_target(TooltipRequest& request) noexcept;

// The splitter within the grab distance of x (truncated), none while a side panel slides.
inline constexpr float SPLITTER_GRAB = 5;
inline constexpr float SIDE_PANEL_MIN_WIDTH = 100;
inline constexpr float SIDE_PANEL_MAX_WIDTH = 600;
std::optional<Splitter> splitter_hit(const PanelChrome& chrome, float x);
// A held splitter follows the pointer: the panel's width within its limits, the editor
// taking the rest; the width is remembered as the panel's width.
void splitter_drag_move(PanelChrome& chrome, ProjectState& project, editor::AnimationTimers* timers,
                        const PointerState& pointer);

// A panel's scrollbar: the track below the panel's header, the content it scrolls.
struct ScrollTrack {
  float top = 0;     // the view's top plus its header
  float length = 0;  // the view's height less its header
  float content = 0;
};
struct ScrollThumb {
  float start = 0;
  float length = 0;
};
// The thumb as long as the share of the content the track shows (never shorter than a
// minimum a pointer can grab), where the scroll puts it.
ScrollThumb scrollbar_thumb(const ScrollTrack& track, float scroll) noexcept;
// A press on the bar: none when the content fits (no bar). Otherwise the grab offset
// within the thumb, and the new scroll for a press beside the thumb (it centres there).
struct ScrollbarPress {
  float grab = 0;
  std::optional<float> scroll;
};
std::optional<ScrollbarPress> scrollbar_press(const ScrollTrack& track, float scroll, float y) noexcept;
// The scroll that puts the thumb's grab point under y, within 0 .. content - track.
float scrollbar_drag_scroll(const ScrollTrack& track, float grab, float y) noexcept;

// The shape for where the pointer is: the resize arrows on a splitter, the I-beam over
// text, the hand over a gutter marker, a fold placeholder, a sticky header or a welcome
// item, the arrow anywhere else.
PointerCursor mouse_cursor_shape(const App& app);
// Sets the shape on the window when it differs from the one shown.
void update_mouse_cursor(App& app);
void set_pointer_cursor(InputState& input, PointerCursor shape);

}  // namespace bh::app
