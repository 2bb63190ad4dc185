#pragma once
// Where the Test panel's controls stand in its content rectangle (already scrolled): the
// "Runs:" field and the "Run Test" button, in one row below the panel's header. A panel
// too narrow for both puts the button on a row of its own below, narrows the field to the
// room it has, and leaves out a button it has no room for (its span is then empty). The
// clicks hit what this says, and the drawing puts the controls there too.

#include "geometry/geometry.h"
#include "runner/test_panel.h"

namespace bh::ui {

inline constexpr float TEST_CONTROL_ROW_HEIGHT = 24.0f;
struct TestPanelLayout {
  float row_top = 0;
  float row_bottom = 0;
  float field_left = 0;
  float field_right = 0;
  float button_top = 0;
  float button_bottom = 0;
  float button_left = 0;
  float button_right = 0;
  float bottom = 0;  // where what follows the controls begins
  bool has_button() const noexcept { return button_right > button_left; }
  geometry::Rect field() const noexcept { return {field_left, row_top, field_right - field_left, row_bottom - row_top}; }
  geometry::Rect button() const noexcept {
    return {button_left, button_top, button_right - button_left, button_bottom - button_top};
  }
};
TestPanelLayout test_panel_layout(geometry::Rect rect, const geometry::MeasureText& measure);

// A left click in the Test panel on its controls as the frame laid them out: focuses the
// "Runs:" field (placing its caret by `field_measure`, the widths in the field's own font)
// or starts a batch with "Run Test" (not while one runs, and not without a target bough).
void test_panel_click(runner::TestPanel& panel, float x, float y, const TestPanelLayout& layout,
                      const geometry::MeasureText& field_measure);

}  // namespace bh::ui
