/*
 * Turns the locale status, the font and the scrolled panel rectangle into finished button records,
 * then finds the command under a point from those same records. Row positions, widths and live
 * flags are settled once per build, so the hit test needs neither status nor font. The records
 * hold the scroll they were built with and must be rebuilt when it changes.
 */
#include "ui/locale_view_layout.h"

#include <algorithm>

#include "geometry/panel_header.h"

namespace bh::ui {

using localization::PanelCommand;

namespace {

constexpr float BUTTON_LEFT = 16;
constexpr float BUTTON_HEIGHT = 28;
constexpr float BUTTON_PADDING = 28;
constexpr float ROW_STEP = 40;

LocalePanelButton make_button(PanelCommand command, std::string_view label, bool live, float top,
                              const geometry::FontMeasure& font, geometry::Rect panel) {
  // Without a measuring function the label counts as 0 wide; such buttons are never live, because
  // `drawn` needs the same function.
  const float label_width = font.measure ? font.measure(label) : 0;
  // A 70 wide label gives 98, but in a panel 100 wide the limit is 100 - 32 = 68.
  const float width = std::min(label_width + BUTTON_PADDING, panel.width - 2 * BUTTON_LEFT);
  return LocalePanelButton{command, label, {panel.x + BUTTON_LEFT, top, width, BUTTON_HEIGHT}, live};
}

}  // namespace

LocalePanelButtons locale_panel_buttons(const localization::LocaleStatus& status, const geometry::FontMeasure& font,
                                        geometry::Rect panel, float scroll) {
  const bool drawn = !status.path.empty() && font.measure;
  const float h = font.line_height;
  // The header, a margin of 16, three information lines of h + 8, then 8 and 17 more.
  const float first_row = panel.y - scroll + 3 * h + (geometry::PANEL_HEADER_HEIGHT + 65);
  // Below the third file row: its 28 and 16, a separator of 13, the heading, 12 more.
  const float first_project_row = first_row + 2 * ROW_STEP + 44 + 13 + h + 12;
  // Stamping and exporting one file exclude each other through unstamped_count, while generating
  // asks only for the CSV. The labels are literals, so the stored views stay valid.
  return {
      make_button(PanelCommand::stamp_ids, "Stamp IDs", drawn && status.unstamped_count > 0, first_row, font, panel),
      make_button(PanelCommand::export_csv, status.csv_exists ? "Re-export CSV" : "Export CSV",
                  drawn && status.unstamped_count == 0, first_row + ROW_STEP, font, panel),
      make_button(PanelCommand::generate, "Generate .veskl", drawn && status.csv_exists, first_row + 2 * ROW_STEP,
                  font, panel),
      make_button(PanelCommand::stamp_all, "Stamp All", drawn, first_project_row, font, panel),
      make_button(PanelCommand::export_all, "Export All", drawn, first_project_row + ROW_STEP, font, panel),
      make_button(PanelCommand::generate_all, "Generate All", drawn, first_project_row + 2 * ROW_STEP, font, panel),
  };
}

std::optional<PanelCommand> locale_panel_hit(const LocalePanelButtons& buttons, float x, float y) noexcept {
  for (const LocalePanelButton& button : buttons) {
    // The rectangles already include the scroll, so x and y are compared unscrolled.
    if (button.live && button.rect.contains(x, y)) return button.command;
  }
  return std::nullopt;
}

}  // namespace bh::ui
