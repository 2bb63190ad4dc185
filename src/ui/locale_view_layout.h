#pragma once
// The locale panel's buttons: where they stand, which can be pressed, and the hit test of
// a click. The frame draws the panel with the same geometry (labels, positions, disabled
// buttons), the event handler runs the command of the button hit.
//
// Under the panel's header, a margin and three information lines of the interface font's
// line height + 8, the file buttons follow ("Stamp IDs", "Export CSV" or "Re-export CSV",
// "Generate .veskl") one row step apart; then, after a separator and the "Project"
// heading, the project buttons ("Stamp All", "Export All", "Generate All"). Every button
// is as wide as its label and its padding, and never wider than the panel less a margin on
// either side.

#include <array>
#include <optional>
#include <string_view>

#include "geometry/geometry.h"
#include "localization/locale_panel.h"
#include "localization/locale_status.h"

namespace bh::ui {

struct LocalePanelButton {
  localization::PanelCommand command = localization::PanelCommand::stamp_ids;
  std::string_view label;
  geometry::Rect rect;
  bool live = false;  // a button that is not live is drawn disabled and cannot be hit
};

// The six buttons in drawing and hit-test order, which is the order of their commands.
using LocalePanelButtons = std::array<LocalePanelButton, 6>;

// The buttons for a panel scrolled by `scroll` pixels. File buttons are live only while
// their action makes sense: Stamp IDs while a line lacks an ID, Export CSV once every line
// has one, Generate once the CSV exists. Without a story file in the status or without a
// loaded font no button is live, since none is drawn.
LocalePanelButtons locale_panel_buttons(const localization::LocaleStatus& status, const geometry::FontMeasure& font,
                                        geometry::Rect panel, float scroll);

// The command of the live button under (x, y), or none.
std::optional<localization::PanelCommand> locale_panel_hit(const LocalePanelButtons& buttons, float x,
                                                           float y) noexcept;

}  // namespace bh::ui
