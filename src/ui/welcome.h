#pragma once
// The welcome screen the editor area shows while no project is open: the product name, a
// line of description, three start buttons and the recent projects as cards with name,
// description, path and how long ago each was opened. The event handler hit-tests the
// layout the frame keeps and records what the pointer is over.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/geometry.h"
#include "project/recents.h"
#include "ui/draw_context.h"
#include "ui/text_layout.h"

namespace bh::ui {

enum class WelcomeTarget : std::uint8_t {
  none = 0,
  new_project = 1,
  open_project = 2,
  take_tour = 3,
  card = 4,         // a recent project's card
  card_remove = 5,  // the remove button of a card
};

struct WelcomeHover {
  WelcomeTarget target = WelcomeTarget::none;
  std::size_t card = 0;
};

// Where everything of the screen lies for an editor area's inner rectangle and scroll, as
// the frame lays it out: the drawing, the presses, the hover and the editor area's scroll
// extent all read it.
struct WelcomeLayout {
  float content_width = 0;
  float x = 0;  // the content's left edge
  float title_y = 0;
  float subtitle_y = 0;
  float start_y = 0;
  // "New Project", "Open Project...", "Take a Tour": 14 wider than the content on either
  // side, 32 high.
  std::array<geometry::Rect, 3> buttons{};
  float recent_y = 0;
  float first_card_y = 0;
  std::vector<geometry::Rect> cards;  // one per recent project, the content's width
  // The cards that reach into the inner rectangle, [first_visible, end_visible): only
  // these are drawn and hit-tested, so a list of any length costs a frame what the rows
  // on screen cost.
  std::size_t first_visible = 0;
  std::size_t end_visible = 0;
  float content_height = 0;  // the screen's, unscrolled

  // The remove button of a card (shown while the card is hovered): 20 x 20.
  geometry::Rect remove_button(std::size_t card) const noexcept {
    return {x + content_width - 32, cards[card].y + 10, 20, 20};
  }
};

// Lays the screen out in place (the cards' storage is kept from frame to frame).
void lay_out_welcome(WelcomeLayout& layout, const DrawContext& ctx, std::span<const project::RecentProject> recents,
                     const geometry::Rect& inner, float scroll);

// The start button, recent card or card's remove button under a point.
WelcomeHover welcome_hit(const WelcomeLayout& layout, float x, float y) noexcept;

// Nothing without the interface font or its large size.
void draw_welcome_screen(const DrawContext& ctx, std::span<const project::RecentProject> recents,
                           WelcomeHover hover, const WelcomeLayout& layout);

}  // namespace bh::ui
