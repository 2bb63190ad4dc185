#pragma once
// Where the Story panel's toolbar buttons stand: a row of square buttons above the
// transcript, laid out once a frame for the view's state and kept; the panel drawing, the
// click routing and the tooltip read that one record, so what is drawn is what is hit.
//
// The buttons stand in a row from the right edge leftwards, a small gap apart: Restart,
// then Save As, Save and Load while they are shown, then Fast-Forward and Rewind; those
// a narrow panel has no room for are left out, from the left end of the row.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "geometry/geometry.h"
#include "runner/story_toolbar.h"
#include "runner/story_view.h"

namespace bh::ui {

inline constexpr float STORY_TOOLBAR_BUTTON_SIZE = 36.0f;

struct StoryToolbarLayout {
  std::uint64_t count = 0;  // buttons shown: 3, 5 or 6
  std::array<runner::StoryToolbarButton, runner::STORY_TOOLBAR_BUTTON_COUNT> kinds{};  // first `count`, rightmost first
  std::array<geometry::Point, runner::STORY_TOOLBAR_BUTTON_COUNT> positions{};  // top-left corner by kind; hidden kinds 0
  float top = 0;
  float left = 0;  // the leftmost button's left edge (the panel's right edge without one)
};

struct StoryToolbarHit {
  std::string_view label;
  geometry::Rect rect;
  bool present = false;
};

StoryToolbarLayout story_toolbar_layout(const runner::StoryView& view, geometry::Rect rect) noexcept;
// The label and rectangle of button `kind` in the row; not present when the kind is above
// 5 or the button is not shown.
StoryToolbarHit story_toolbar_hit(const StoryToolbarLayout& toolbar, std::uint64_t kind) noexcept;
// The shown button under the point, or none.
std::optional<runner::StoryToolbarButton> story_toolbar_button_at(const StoryToolbarLayout& toolbar, float x,
                                                                  float y) noexcept;

// One choice button of the transcript as the frame laid it out: only its part below the
// view's header, the rest being hidden under it.
struct ChoiceButton {
  std::uint64_t choice = 0;
  geometry::Rect rect;
};
// The choice of the button under the point, or none.
std::optional<std::uint64_t> choice_at(std::span<const ChoiceButton> choices, float x, float y) noexcept;

// A click and a motion in the Story panel over the row and the choice buttons as laid out
// (runner::story_view_click and story_view_hover with the button under the point).
void story_view_click(runner::StoryView& view, float x, float y, const StoryToolbarLayout& toolbar,
                      std::span<const ChoiceButton> choices);
void story_view_hover(runner::StoryView& view, float x, float y, const StoryToolbarLayout& toolbar,
                      std::span<const ChoiceButton> choices) noexcept;

}  // namespace bh::ui
