/*
 * Places the Story panel's toolbar buttons in a `StoryToolbarLayout` and answers hit tests from
 * that record. The layout walks a fixed order from the right edge leftwards, keeping the shown
 * kinds in placement order and their corners in slots indexed by kind. Clicks and motions look up
 * the button and the choice under the point separately, then hand both to the runner, which
 * decides what they do.
 */
#include "ui/story_toolbar_layout.h"

namespace bh::ui {

using runner::StoryToolbarButton;
using runner::StoryView;

namespace {

// Includes the button's own size because positions are left edges: the first button ends 4 short
// of the panel's right edge.
constexpr float RIGHT_INSET = STORY_TOOLBAR_BUTTON_SIZE + 4.0f;
constexpr float BUTTON_STEP = STORY_TOOLBAR_BUTTON_SIZE + 2.0f;

// Placement order from the right edge leftwards.
constexpr std::array<StoryToolbarButton, runner::STORY_TOOLBAR_BUTTON_COUNT> PLACEMENT_ORDER = {
    StoryToolbarButton::restart, StoryToolbarButton::save_as,      StoryToolbarButton::save,
    StoryToolbarButton::load,    StoryToolbarButton::fast_forward, StoryToolbarButton::rewind,
};

// Indexes `positions` by the enumerator's value, whereas `kinds` is indexed by placement order;
// the two must not be mixed.
std::size_t slot(StoryToolbarButton button) noexcept { return static_cast<std::size_t>(button); }

}  // namespace

StoryToolbarLayout story_toolbar_layout(const StoryView& view, geometry::Rect rect) noexcept {
  StoryToolbarLayout layout;
  layout.top = rect.y;
  layout.left = rect.x + rect.width;
  float x = rect.x + rect.width - RIGHT_INSET;
  for (StoryToolbarButton kind : PLACEMENT_ORDER) {
    // Skipped before `x` moves, so a hidden button leaves no gap in the row.
    if (!story_toolbar_shown(view, kind)) continue;
    // A panel too narrow for the whole row leaves out the buttons that would stand past
    // its left edge.
    if (x < rect.x) break;
    layout.kinds[layout.count++] = kind;
    layout.positions[slot(kind)] = geometry::Point{x, layout.top};
    layout.left = x;
    // With a panel at x = 0 and 100 wide, corners fall at 60 and 22; the next would be −16, so the
    // row stops at two buttons and `left` stays 22.
    x -= BUTTON_STEP;
  }
  return layout;
}

StoryToolbarHit story_toolbar_hit(const StoryToolbarLayout& toolbar, std::uint64_t kind) noexcept {
  for (std::size_t i = 0; i < toolbar.count; ++i) {
    const StoryToolbarButton button = toolbar.kinds[i];
    // Compared as integers among the shown buttons, so an out-of-range `kind` matches nothing and
    // never indexes `positions`.
    if (slot(button) != kind) continue;
    const geometry::Point corner = toolbar.positions[slot(button)];
    return StoryToolbarHit{story_toolbar_label(button),
                           {corner.x, corner.y, STORY_TOOLBAR_BUTTON_SIZE, STORY_TOOLBAR_BUTTON_SIZE}, true};
  }
  return {};
}

std::optional<StoryToolbarButton> story_toolbar_button_at(const StoryToolbarLayout& layout, float x, float y) noexcept {
  for (std::size_t i = 0; i < layout.count; ++i) {
    const StoryToolbarButton kind = layout.kinds[i];
    const geometry::Point corner = layout.positions[slot(kind)];
    if (geometry::Rect{corner.x, corner.y, STORY_TOOLBAR_BUTTON_SIZE, STORY_TOOLBAR_BUTTON_SIZE}.contains(x, y)) {
      return kind;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> choice_at(std::span<const ChoiceButton> choices, float x, float y) noexcept {
  // Where rectangles overlap, the earliest in the span wins.
  for (const ChoiceButton& button : choices) {
    if (button.rect.contains(x, y)) return button.choice;
  }
  return std::nullopt;
}

void story_view_click(StoryView& view, float x, float y, const StoryToolbarLayout& toolbar,
                      std::span<const ChoiceButton> choices) {
  runner::story_view_click(view, story_toolbar_button_at(toolbar, x, y), choice_at(choices, x, y));
}

void story_view_hover(StoryView& view, float x, float y, const StoryToolbarLayout& toolbar,
                      std::span<const ChoiceButton> choices) noexcept {
  runner::story_view_hover(view, story_toolbar_button_at(toolbar, x, y), choice_at(choices, x, y));
}

}  // namespace bh::ui
