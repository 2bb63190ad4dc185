#pragma once
// The three floating overlays the frame draws last: the diagnostic peek (the help and note
// of the diagnostic under the caret), the hover popup (lines about the word under the
// mouse) and the tooltip (a one-line label beside a rectangle of the interface). What
// they show and when is decided by their owners; each fades through an animation timer
// whose value scales its alpha, and is not drawn once that falls to 0.01.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/hover.h"
#include "editor/editor_view.h"
#include "ui/draw_context.h"

namespace bh::ui {

enum class TooltipPlacement : std::uint8_t { below = 0, above = 1, right = 2, left = 3 };

// The tooltip's record in the App, set by the tick and the event handler.
struct Tooltip {
  std::uint8_t state = 0;  // the high bit of two means shown
  std::string text;
  float anchor_x = 0;
  float anchor_y = 0;
  float anchor_width = 0;
  float anchor_height = 0;
  TooltipPlacement placement = TooltipPlacement::below;
  std::optional<std::uint32_t> fade_timer;

  bool shown() const noexcept { return (state & 2) != 0; }
};

// Below the anchor line, else above it when it would leave the window; then kept inside
// the window (the left and top edges winning).
geometry::Rect place_below_or_above(float anchor_x, float anchor_y, float line_height, float width, float height,
                                    float window_width, float window_height) noexcept;
// Beside the anchor rectangle on the placement's side, kept inside the window.
geometry::Rect place_tooltip(const Tooltip& tooltip, float width, float height, float window_width,
                             float window_height) noexcept;

// Where the peek and the hover popup stand while they are on screen (shown or fading
// out), as they are drawn and as the pointer finds them; none while they are not.
std::optional<geometry::Rect> diagnostic_peek_rect(const DrawContext& ctx, const editor::DiagnosticPeek& peek);
std::optional<geometry::Rect> hover_popup_rect(const DrawContext& ctx, const analysis::HoverInfo& hover);

void draw_diagnostic_peek(const DrawContext& ctx, const editor::DiagnosticPeek& peek);
// Below or above the hovered word while shown or fading out: normal lines in the code
// font, headings and secondary lines in the interface font at falling emphasis.
void draw_hover_popup(const DrawContext& ctx, const analysis::HoverInfo& hover);
void draw_tooltip(const DrawContext& ctx, const Tooltip& tooltip);

}  // namespace bh::ui
