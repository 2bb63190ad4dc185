// The Test panel's share of the pointer.

#include "app/test_panel_input.h"

#include "app/app.h"
#include "app/panel_layout.h"
#include "render/renderer.h"
#include "runner/test_panel.h"
#include "ui/workbench_state.h"

namespace bh::app {
namespace {

bool within(float x, float y, float left, float top, float width, float height) noexcept {
  return x >= left && x <= left + width && y >= top && y <= top + height;
}

// The Run Test button's hover, from the stored control row (nothing without a renderer,
// as nothing was drawn).
void test_view_hover(ui::WorkbenchState& workbench, const render::Renderer* renderer, float x, float y) noexcept {
  ui::TestViewState& state = workbench.test_view;
  state.run_hovered = false;
  if (renderer == nullptr) return;
  const ui::TestViewLayout& layout = workbench.layouts.test_view;
  state.run_hovered = within(x, y, layout.button_x, layout.row_top, layout.button_width, layout.row_height);
}

}  // namespace

void press_test_view(App& app, float x, float y) {
  // Without a renderer nothing was drawn, so nothing is there to be pressed.
  if (!app.runner.test_panel || app.renderer == nullptr) return;
  runner::test_panel_click(*app.runner.test_panel, x, y, app.workbench.layouts.test_view.spans(),
                           field_measure(app.renderer.get(), app.runner.test_panel->runs_field));
}

void hover_test_view(App& app, float x, float y) { test_view_hover(app.workbench, app.renderer.get(), x, y); }

}  // namespace bh::app
