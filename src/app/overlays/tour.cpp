/*
 * Steps through a fixed table of cards and works out where each one goes. For a step, the target
 * area comes from the laid-out bars, the card is placed from the target, and the buttons are
 * placed from the card, so tour_layout computes them in that order. The drawing and tour_button_at
 * can then share one result. TourState holds the step, and a change of step clears the hovered
 * button, whose box belonged to the previous card.
 */
#include "app/overlays/tour.h"

#include <algorithm>
#include <cmath>

#include "app/overlays/palette.h"
#include "config/actions.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::app {

namespace {

using Target = TourTarget;
using Place = TourPlacement;

// The index of "Menus and Commands" in STEPS, counted from 0; it has to follow that row if the
// table is reordered.
constexpr std::size_t MENUS_STEP = 5;
constexpr std::size_t LAST_STEP = TOUR_STEP_COUNT - 1;
constexpr float CARD_MARGIN = 8.0f;
constexpr float CARD_GAP = 16.0f;
constexpr float CARD_PADDING = 24.0f;
constexpr float BUTTON_GAP = 12.0f;

// The rows are in the order the tour shows them. Too many rows fail to compile, but a missing one
// would silently become an empty step at the end, so TOUR_STEP_COUNT has to change along with the
// table.
constexpr std::array<TourStep, TOUR_STEP_COUNT> STEPS{{
    {"Welcome to Brackenhall",
     "Your workspace for writing interactive narratives in vesk. Let's walk through the main areas of the interface.",
     Target::none, Place::centred},
    {"The Editor",
     "Write your vesk scripts here. Files open as tabs along the top. The editor supports syntax highlighting, "
     "autocomplete, and multi-cursor editing.",
     Target::editor_area, Place::centred},
    {"Navigation",
     "Quick access to your project. Files shows the project tree, Actors and Locations browse narrative elements, "
     "and Search finds text across all files. Click any icon to toggle its panel.",
     Target::left_activity_bar, Place::right},
    {"Story Tools",
     "Tools for testing and inspecting your narrative: interactive playback, test runner, state inspector, flow "
     "graph visualization, and locale management.",
     Target::right_activity_bar, Place::left},
    {"Interactive Playback",
     "Click the Play icon to run your script in real time, showing dialogue and letting you make choices -- as a "
     "reader would experience them.",
     Target::story_button, Place::left},
    {"Menus and Commands",
     "File, Edit, and Help menus live here. Use the Command Palette for quick access to any action by name.",
     Target::menu_bar, Place::below},
    {"Writing Vesk",
     "Vesk uses a clean syntax for dialogue, choices, and branching logic. Open Help > Vesk Syntax for a complete "
     "reference, or start typing in the editor for autocomplete suggestions.",
     Target::help_menu_title, Place::below},
    {"Keyboard Shortcuts",
     "Hold Ctrl (or other modifiers) to see available shortcuts in a floating helper. Vim keybindings are also "
     "supported -- configure them in Settings or a .bracklevimrc file.",
     Target::none, Place::centred},
    {"Settings", "Click the gear icon to customize your theme, font size, keybindings, and editor behavior.",
     Target::settings_gear, Place::right},
    {"You're Ready!",
     "Create a new project or open an existing one to start writing. You can revisit this tour anytime from Help > "
     "Take a Tour.",
     Target::none, Place::centred},
}};

// Returns 0 without a renderer or a UI atlas, so the card can still be laid out, only lower.
float ui_line_height(render::Renderer* renderer) noexcept {
  const render::GlyphAtlas* atlas = renderer ? renderer->atlases[render::SLOT_UI].get() : nullptr;
  return atlas ? atlas->line_height : 0.0f;
}

float label_width(render::Renderer* renderer, std::string_view label) {
  return renderer ? render::measure_text(*renderer, render::SLOT_UI, label) : 0.0f;
}

// Between `low` and `high`; the low bound wins when the window is too small for both, and
// a value that is not a number takes the high bound.
float clamp_low_wins(float value, float low, float high) noexcept {
  // Comparisons with NaN are false, so without this line std::min would pass it on and std::max
  // would then return the low bound.
  if (std::isnan(value)) value = high;
  return std::max(low, std::min(value, high));
}

}  // namespace

const std::array<TourStep, TOUR_STEP_COUNT>& tour_steps() noexcept { return STEPS; }

std::string tour_step_text(std::size_t step) {
  if (step >= TOUR_STEP_COUNT) return {};
  if (step != MENUS_STEP) return std::string(STEPS[step].text);
  // The binding is read on every call, so a changed key shows the next time the text is asked for.
  // With a chord text of X the sentence reads "Use the Command Palette (X) for quick access". The
  // same wording stands in STEPS, and the two have to be edited together.
  const config::HotkeyBinding& binding =
      config::live_hotkeys()[config::action_index(config::AppAction::command_palette)];
  const std::string chord = palette_shortcut(binding);
  std::string text = "File, Edit, and Help menus live here. Use the Command Palette";
  if (!chord.empty()) text += " (" + chord + ")";
  text += " for quick access to any action by name.";
  return text;
}

geometry::Rect tour_target_rect(TourTarget target, const ui::ViewLayouts& layouts) noexcept {
  const geometry::Rect& left = layouts.left_bar.bar;
  const geometry::Rect& right = layouts.right_bar.bar;
  // The story button and the gear are spotlit a little beyond their icon squares.
  const auto around = [](const geometry::Rect& icon) {
    // Four points more on each side: a square 32 wide at x 100 becomes 40 wide at x 96.
    return geometry::Rect{icon.x - 4, icon.y - 4, icon.width + 8, icon.height + 8};
  };
  switch (target) {
    case Target::none: return {};
    // What lies between the two bars: with the left bar 48 wide at x 0 and the right bar at x 952,
    // it starts at 48 and is 904 wide.
    case Target::editor_area: return {left.x + left.width, left.y, right.x - left.x - left.width, left.height};
    case Target::left_activity_bar: return left;
    case Target::right_activity_bar: return right;
    case Target::story_button: return around(layouts.right_bar.icons[0]);
    case Target::menu_bar: return {0, 0, right.x + right.width, ui::MENU_BAR_HEIGHT};
    // Fixed numbers, not read from the layouts; they have to be changed by hand if the menu titles
    // move.
    case Target::help_menu_title: return {112, 0, 60, ui::MENU_BAR_HEIGHT};
    case Target::settings_gear: return around(layouts.left_bar.icons[ui::LEFT_ACTIVITY_SETTINGS]);
  }
  return {};
}

geometry::Rect tour_card_rect(render::Renderer* renderer, std::size_t step, const ui::ViewLayouts& layouts, float w,
                              float h) {
  if (step >= TOUR_STEP_COUNT) return {};
  const TourStep& entry = STEPS[step];
  const float lh = ui_line_height(renderer);
  const std::uint32_t rows = renderer ? render::measure_multiline_text(*renderer, tour_step_text(step)) : 1;
  // From the top: title line, padding and gap, the text rows with 4 points between them, a gap,
  // the button row and the bottom padding. A line height of 16 and 3 rows give 16 + 24 + 8 + 60 +
  // 12 + 28 + 24 = 172. The last two terms must agree with tour_buttons, which measures the row up
  // from the card's bottom edge.
  const float height = lh + 24 + 8 + static_cast<float>(rows) * (lh + 4) + 12 + TOUR_BUTTON_HEIGHT + 24;
  const geometry::Rect target = tour_target_rect(entry.target, layouts);

  // The middle of the window is the starting point, and it stands for a step without a target or
  // with centred placement; the editor step is thus centred in the window, not in the editor area.
  float x = (w - TOUR_CARD_WIDTH) / 2;
  float y = (h - height) / 2;
  if (entry.target != Target::none) {
    switch (entry.placement) {
      case Place::centred: break;
      case Place::right:
        x = target.x + target.width + CARD_GAP;
        y = target.y + (target.height - height) / 2;
        break;
      case Place::left:
        x = target.x - TOUR_CARD_WIDTH - CARD_GAP;
        y = target.y + (target.height - height) / 2;
        break;
      case Place::below:
        x = target.x + (target.width - TOUR_CARD_WIDTH) / 2;
        y = target.y + target.height + CARD_GAP;
        break;
      case Place::above:
        x = target.x + (target.width - TOUR_CARD_WIDTH) / 2;
        y = target.y - height - CARD_GAP;
        break;
    }
  }
  // The help title shows why this is needed: centred under x 112 to 172, the card would start at
  // 112 + (60 - 400) / 2 = -58, and is moved to 8. In a window 380 wide the high bound is -28, and
  // the low bound of 8 wins.
  x = clamp_low_wins(x, CARD_MARGIN, w - TOUR_CARD_WIDTH - CARD_MARGIN);
  y = clamp_low_wins(y, CARD_MARGIN, h - height - CARD_MARGIN);
  return {x, y, TOUR_CARD_WIDTH, height};
}

TourButtons tour_buttons(render::Renderer* renderer, std::size_t step, const geometry::Rect& card) {
  TourButtons buttons;
  const float top = card.y + card.height - CARD_PADDING - TOUR_BUTTON_HEIGHT;
  float right = card.x + card.width - CARD_PADDING;
  // Places a box against the current right edge, then moves that edge left past the box and the
  // gap. With the edge at 476 and a label 30 wide, the box is 58 wide and spans 418 to 476, and
  // the next one ends at 406.
  const auto add = [&](TourButton button, std::string_view label) {
    const float width = label_width(renderer, label) + 28;
    buttons.boxes[buttons.count++] = {button, label, {right - width, top, width, TOUR_BUTTON_HEIGHT}};
    right -= width + BUTTON_GAP;
  };
  // A step adds two or three boxes, which the array of three can hold. The first and last steps
  // leave one out, so a box's index does not tell which button it is; its button field does.
  if (step != LAST_STEP) add(TourButton::skip, "Skip");
  add(TourButton::next, step == LAST_STEP ? "Finish" : "Next");
  if (step != 0) add(TourButton::back, "Back");
  return buttons;
}

TourLayout tour_layout(render::Renderer* renderer, std::size_t step, const ui::ViewLayouts& layouts, float w,
                       float h) {
  if (step >= TOUR_STEP_COUNT) return {};
  TourLayout layout;
  layout.target = tour_target_rect(STEPS[step].target, layouts);
  layout.card = tour_card_rect(renderer, step, layouts, w, h);
  layout.buttons = tour_buttons(renderer, step, layout.card);
  return layout;
}

std::optional<TourButton> tour_button_at(const TourLayout& layout, float x, float y) noexcept {
  const TourButtons& buttons = layout.buttons;
  // Stops at count because a box past it still holds the default value, which names the Next
  // button.
  for (std::size_t i = 0; i < buttons.count; ++i) {
    if (buttons.boxes[i].rect.contains(x, y)) return buttons.boxes[i].button;
  }
  return std::nullopt;
}

// Replaces the whole state, so a layout left by an earlier run is dropped too.
void start_tour(TourState& tour) noexcept { tour = TourState{true, 0, std::nullopt, {}}; }

// The step and the layout keep their last values; only active tells whether they mean anything.
void end_tour(TourState& tour) noexcept {
  tour.active = false;
  tour.hovered.reset();
}

void tour_next(TourState& tour) noexcept {
  // Tests with >= so that a step past the table also ends the tour instead of counting on.
  if (tour.step >= LAST_STEP) {
    end_tour(tour);
    return;
  }
  ++tour.step;
  tour.hovered.reset();
}

void tour_back(TourState& tour) noexcept {
  if (tour.step == 0) return;
  --tour.step;
  tour.hovered.reset();
}

}  // namespace bh::app
