#pragma once
// The window's frame under the pointer: the two activity strips, the tab strip's drags,
// the splitters beside the side panels, the panels' scrollbars and the minimap's thumb,
// the tooltips of the strips, and the pointer's shape. The numbers are the frame's own
// (ui/window_bars.h, ui/chrome.h, ui/text_layout.h); the strips' codes share one range
// with the find bar's, the operation that gives a code tells them apart.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "app/pointer_state.h"
#include "geometry/geometry.h"
#include "project/tab_strip.h"
#include "project/tabs.h"
#include "ui/popups.h"
#include "runner/goto_request.h"
#include "ui/welcome.h"
#include "ui/window_bars.h"

namespace bh::app {

struct App;

// The strips' hit codes: the left bar's item ids from 256.
inline constexpr std::uint16_t STRIP_FILES = 256;
inline constexpr std::uint16_t STRIP_ACTORS = 257;
inline constexpr std::uint16_t STRIP_LOCATIONS = 258;
inline constexpr std::uint16_t STRIP_SEARCH = 259;
inline constexpr std::uint16_t STRIP_SETTINGS = 263;

// The left strip's item under a point, or 0; the view of the right strip's icon under it.
// Each reads the strip as the frame laid it out.
std::uint16_t left_strip_hit(const ui::ActivityBarLayout& strip, float x, float y) noexcept;
std::optional<project::RightPanelView> right_strip_hit(const ui::ActivityBarLayout& strip, float x, float y) noexcept;

// A tooltip's text and the rectangle of the item it belongs to.
struct TooltipTarget {
  std::string_view text;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};
std::optional<TooltipTarget> left_strip_tooltip(const ui::ActivityBarLayout& strip, float x, float y) noexcept;
std::optional<TooltipTarget> right_strip_tooltip(const ui::ActivityBarLayout& strip, float x, float y) noexcept;

// Asks for the tooltip: a new text waits from `now_ms`; the same text while it waits
// keeps its first request time; a shown one takes the new text at once; one fading out
// fades back in from where it was.
void set_tooltip_target(ui::Tooltip& tooltip, TooltipRequest& request, editor::AnimationTimers* timers,
                        const TooltipTarget& target, ui::TooltipPlacement side, std::int64_t now_ms);
// The pointer left every item with a tooltip: the tooltip goes away.
void clear_tooltip_target(TooltipRequest& request) noexcept;

// The tab whose close circle (near the tab's right edge, in the middle of the strip)
// holds the point.
std::optional<std::size_t> tab_close_hit(const project::TabList& tabs, float x, float y, float left, float top,
                                         const geometry::MeasureText& measure);

// A pressed tab starts to drag once the pointer is further than the threshold from the
// press horizontally; while it drags, the drop position is the first tab whose middle lies
// right of x, or the last tab.
inline constexpr float TAB_DRAG_THRESHOLD = 5;
void tab_drag_move(ui::TabStripState& state, const project::TabList& tabs, float x, float left,
                   const geometry::MeasureText& measure);
// The button went up: a dragged tab moves to its drop position, which is returned for
// the caller to make it the active tab; the press and the drag are forgotten either way.
std::optional<std::size_t> tab_drag_end(ui::TabStripState& state, project::TabList& tabs);

// The splitter within the grab distance of x (truncated), none while a side panel slides.
inline constexpr float SPLITTER_GRAB = 5;
inline constexpr float SIDE_PANEL_MIN_WIDTH = 100;
inline constexpr float SIDE_PANEL_MAX_WIDTH = 600;
std::optional<Splitter> splitter_hit(const App& app, float x);
// A held splitter follows the pointer: the panel's width within its limits, the editor
// taking the rest; the width is remembered as the panel's width.
void splitter_drag_move(App& app);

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

// The welcome screen's start button, recent card or card's remove button under a point
// of the editor area while no project is open.
ui::WelcomeHover welcome_hit(App& app, float x, float y);

// The height of the right-hand panel's view content, as its drawing reports it; 0 for a
// view whose record the App does not hold. Its views' content rectangle.
float right_panel_content_height(App& app);
geometry::Rect right_panel_rect(const App& app) noexcept;

// The shape for where the pointer is: the resize arrows on a splitter, the I-beam over
// text, the hand over a gutter marker, a fold placeholder, a sticky header or a welcome
// item, the arrow anywhere else.
PointerCursor mouse_cursor_shape(const App& app);
// Sets the shape on the window when it differs from the one shown.
void update_mouse_cursor(App& app);
void set_pointer_cursor(App& app, PointerCursor shape);

}  // namespace bh::app
