#pragma once
// The welcome screen the editor area shows while no project is open: the product name, a
// line of description, three start buttons and the recent projects as cards with name,
// description, path and how long ago each was opened. The event handler hit-tests the
// same layout and records what the pointer is over.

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

struct WelcomeCard {
  float y = 0;
  float height = 0;
};

// Where everything of the screen lies for an editor area's inner rectangle and scroll.
struct WelcomeLayout {
  float content_width = 0;
  float x = 0;  // the content's left edge
  float title_y = 0;
  float subtitle_y = 0;
  float start_y = 0;
  float button_x = 0;
  float button_width = 0;
  float button_y[3] = {};  // "New Project", "Open Project...", "Take a Tour"; 32 high
  float recent_y = 0;
  float first_card_y = 0;
  std::vector<WelcomeCard> cards;
  // The cards that reach into the inner rectangle, [first_visible, end_visible): only
  // these are drawn and hit-tested, so a list of any length costs a frame what the rows
  // on screen cost.
  std::size_t first_visible = 0;
  std::size_t end_visible = 0;

  // The remove button of card k (while it is hovered): 20 x 20.
  float remove_x() const noexcept { return x + content_width - 32; }
  float remove_y(std::size_t card) const noexcept { return cards[card].y + 10; }
};

WelcomeLayout welcome_layout(const DrawContext& ctx, std::span<const project::RecentProject> recents,
                             const geometry::Rect& inner, float scroll);

// The height of the screen's content, for the editor area's scrollbar.
float welcome_content_height(const DrawContext& ctx, std::span<const project::RecentProject> recents);

// Nothing without the interface font or its large size.
Status draw_welcome_screen(const DrawContext& ctx, std::span<const project::RecentProject> recents,
                           WelcomeHover hover, const geometry::Rect& inner, float scroll);

}  // namespace bh::ui
