/*
 * Lays out the "Runs:" field and the "Run Test" button from measured text widths, and routes
 * clicks by the resulting rectangles. The button's place depends on where the field ends, so the
 * field is settled first.
 */
#include "ui/test_view_layout.h"

#include <algorithm>

#include "geometry/panel_header.h"

namespace bh::ui {
namespace {

constexpr float ROW_TOP = geometry::PANEL_HEADER_HEIGHT + 12.0f;
constexpr float FIELD_WIDTH = 80.0f;
// From the top of one control row to the next, and to what follows the last.
constexpr float CONTROL_ROW_STEP = 36.0f;
constexpr float FIELD_TEXT_INSET = 4.0f;

}  // namespace

TestPanelLayout test_panel_layout(geometry::Rect rect, const geometry::MeasureText& measure) {
  TestPanelLayout layout;
  const float left = rect.x + 12.0f, right = rect.x + rect.width - 12.0f;
  layout.row_top = rect.y + ROW_TOP;
  layout.row_bottom = layout.row_top + TEST_CONTROL_ROW_HEIGHT;
  layout.field_left = left + measure("Runs:") + 8.0f;
  // The outer `max` keeps the width from going negative when the label alone passes the right
  // margin.
  layout.field_right = std::max(layout.field_left, std::min(layout.field_left + FIELD_WIDTH, right));
  const float button_width = measure("Run Test") + 24.0f;
  layout.button_top = layout.row_top;
  layout.button_left = layout.field_right + 12.0f;
  layout.button_right = layout.button_left + button_width;
  if (layout.button_right > right) {
    const bool room_below = left + button_width <= right;
    if (room_below) layout.button_top += CONTROL_ROW_STEP;
    layout.button_left = room_below ? left : layout.button_left;
    // Reads the `button_left` set just above; without room on either row both edges coincide, so
    // `has_button` is false. For a 200-wide panel at x = 0 with text widths 40 and 60, the button
    // would span 152 to 236, past 188, so it moves down to 12 to 96.
    layout.button_right = room_below ? left + button_width : layout.button_left;
  }
  layout.button_bottom = layout.button_top + TEST_CONTROL_ROW_HEIGHT;
  layout.bottom = layout.button_top + CONTROL_ROW_STEP;
  return layout;
}

void test_panel_click(runner::TestPanel& panel, float x, float y, const TestPanelLayout& layout,
                      const geometry::MeasureText& field_measure) {
  if (layout.field().contains(x, y)) {
    // Makes the x relative to the text's start; it is negative within the field's first 4 pixels.
    runner::press_runs_field(panel, x - layout.field_left - FIELD_TEXT_INSET, field_measure);
    return;
  }
  // Any click outside the field drops its focus, even one on the button.
  panel.runs_focused = false;
  if (layout.button().contains(x, y)) (void)runner::start_test_when_ready(panel);
}

}  // namespace bh::ui
