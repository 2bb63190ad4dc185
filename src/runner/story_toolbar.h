#pragma once
// The Story panel's controls as data: the toolbar row of square buttons above the
// transcript (which exist, where they stand, which are enabled) and what a click, a
// hover or a number key does to the toolbar and the choice buttons. The frame lays the row
// out once for the view's state and keeps it; the panel drawing, the click routing and the
// tooltip read that one record, so what is drawn is what is hit.
//
// The buttons stand in a row from the right edge leftwards, a small gap apart: Restart,
// then Save As, Save and Load while they are shown, then Fast-Forward and Rewind; those
// a narrow panel has no room for are left out, from the left end of the row.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "geometry/geometry.h"
#include "runner/goto_request.h"
#include "runner/story_view.h"

namespace bh::runner {

enum class StoryToolbarButton : std::uint8_t {
  restart = 0,
  save_as = 1,
  save = 2,
  load = 3,
  fast_forward = 4,
  rewind = 5,
};
inline constexpr std::size_t STORY_TOOLBAR_BUTTON_COUNT = 6;
inline constexpr float STORY_TOOLBAR_BUTTON_SIZE = 36.0f;

// The tooltip of each button, indexed by kind.
std::string_view story_toolbar_label(StoryToolbarButton button) noexcept;

struct StoryToolbarLayout {
  std::uint64_t count = 0;  // buttons shown: 3, 5 or 6
  std::array<StoryToolbarButton, STORY_TOOLBAR_BUTTON_COUNT> kinds{};  // first `count`, rightmost first
  std::array<geometry::Point, STORY_TOOLBAR_BUTTON_COUNT> positions{};  // top-left corner by kind; hidden kinds 0
  float top = 0;
  float left = 0;  // the leftmost button's left edge (the panel's right edge without one)
};

struct StoryToolbarHit {
  std::string_view label;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool present = false;
};

bool story_toolbar_shown(const StoryView& view, StoryToolbarButton button) noexcept;
bool story_toolbar_enabled(const StoryView& view, StoryToolbarButton button) noexcept;

StoryToolbarLayout story_toolbar_layout(const StoryView& view, geometry::Rect rect) noexcept;
// The label and rectangle of button `kind` in the row; not present when the kind is above
// 5 or the button is not shown.
StoryToolbarHit story_toolbar_hit(const StoryToolbarLayout& toolbar, std::uint64_t kind) noexcept;

// A left click inside the Story panel, whose toolbar row is laid out for the view's state:
// a toolbar button acts (a disabled one swallows the click), otherwise a choice button
// takes its choice.
void story_view_click(StoryView& view, float x, float y, const StoryToolbarLayout& toolbar);
// Mouse motion over the Story panel: sets `hovered_button` (enabled buttons only) or else
// `hovered_choice`.
void story_view_hover(StoryView& view, float x, float y, const StoryToolbarLayout& toolbar) noexcept;
// A number key 1 to 9 while the story waits: takes choice digit − 1 when the last entry
// offers that many choices. True when a choice was taken.
bool story_view_choice_key(StoryView& view, std::uint32_t digit);

}  // namespace bh::runner
