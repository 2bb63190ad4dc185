#pragma once
// The guided tour: ten steps, each a card with a title, a text and the buttons "Back",
// "Next" (or "Finish" on the last step) and "Skip", placed beside the area of the window
// it explains. The event handler steps and ends it (overlay_input.h); the frame draws the
// card with the geometry below, and the hit tests read the same functions. The areas are
// taken from the bars as the frame laid them out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/geometry.h"
#include "ui/workbench_state.h"

namespace bh::render {
struct Renderer;
}

namespace bh::app {

enum class TourButton : std::uint8_t { back = 0, next = 1, skip = 2 };

// The area a step points at (0 none) and where its card goes relative to it.
enum class TourTarget : std::uint8_t {
  none = 0,
  editor_area = 1,
  left_activity_bar = 2,
  right_activity_bar = 3,
  story_button = 4,
  menu_bar = 5,
  help_menu_title = 6,
  settings_gear = 7,
};
enum class TourPlacement : std::uint8_t { centred = 0, right = 1, left = 2, below = 3, above = 4 };

struct TourStep {
  std::string_view title;
  std::string_view text;
  TourTarget target = TourTarget::none;
  TourPlacement placement = TourPlacement::centred;
};

inline constexpr std::size_t TOUR_STEP_COUNT = 10;
const std::array<TourStep, TOUR_STEP_COUNT>& tour_steps() noexcept;
// The text a step shows: the table's, except that the step on menus and commands names
// the palette's live key binding (or none when it is unbound).
std::string tour_step_text(std::size_t step);

inline constexpr float TOUR_CARD_WIDTH = 400.0f;
inline constexpr float TOUR_BUTTON_HEIGHT = 28.0f;

// The spotlight's target area, read from the views' layouts; empty for none.
geometry::Rect tour_target_rect(TourTarget target, const ui::ViewLayouts& layouts) noexcept;

// The card of a step: the card width wide, as high as its title, its wrapped text and its
// button row with their paddings, placed beside its target by the step's placement and
// kept a small margin inside the window.
geometry::Rect tour_card_rect(render::Renderer* renderer, std::size_t step, const ui::ViewLayouts& layouts,
                              float window_width, float window_height);

struct TourButtonBox {
  TourButton button = TourButton::next;
  std::string_view label;
  geometry::Rect rect;
};
// The step's buttons, right to left from the card's padding inside its right edge, on the
// row above its bottom padding: "Skip" (not on the last step), "Next" or "Finish", "Back"
// (not on the first step). Each is as wide as its label and a margin on both sides.
struct TourButtons {
  std::array<TourButtonBox, 3> boxes{};
  std::size_t count = 0;
};
TourButtons tour_buttons(render::Renderer* renderer, std::size_t step, const geometry::Rect& card);

// A step's spotlight, card and buttons as the frame lays them out once (lay_out_views)
// for the drawing and the pointer.
struct TourLayout {
  geometry::Rect target;  // empty for a step without one
  geometry::Rect card;
  TourButtons buttons;
};
TourLayout tour_layout(render::Renderer* renderer, std::size_t step, const ui::ViewLayouts& layouts,
                       float window_width, float window_height);

// The button under a point, or none.
std::optional<TourButton> tour_button_at(const TourLayout& layout, float x, float y) noexcept;

struct TourState {
  bool active = false;
  std::uint8_t step = 0;  // 0 to 9
  std::optional<TourButton> hovered;
  TourLayout layout;  // while active, as the last layout left it
};

// Starts the tour at its first step, nothing hovered.
void start_tour(TourState& tour) noexcept;
void end_tour(TourState& tour) noexcept;
// Next ends the tour on the last step; Back stays on the first.
void tour_next(TourState& tour) noexcept;
void tour_back(TourState& tour) noexcept;

}  // namespace bh::app
