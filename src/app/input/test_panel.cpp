// The Test panel's share of the pointer.

#include "app/input/test_panel.h"

#include "app/app.h"
#include "app/frame/panel_layout.h"
#include "render/renderer.h"
#include "runner/test_panel.h"
#include "ui/workbench_state.h"

namespace bh::app {
namespace {

// The Run Test button's hover, from the stored control row (nothing without a renderer,
// as nothing was drawn).
void test_view_hover(ui::WorkbenchState& workbench, const render::Renderer* renderer, float x, float y) noexcept {
  ui::TestViewState& state = workbench.test_view;
  state.run_hovered = false;
  if (renderer == nullptr) return;
  const ui::TestPanelLayout shown = workbench.layouts.test_view.spans();
  state.run_hovered = shown.button().contains(x, y);
}

}  // namespace

std::optional<runner::GotoRequest> press_test_view(App& app, float x, float y) {
  // Without a renderer nothing was drawn, so nothing is there to be pressed.
  if (!app.runner.test_panel || app.renderer == nullptr) return std::nullopt;
  ui::test_panel_click(*app.runner.test_panel, x, y, app.workbench.layouts.test_view.spans(),
                           field_measure(app.renderer.get(), app.runner.test_panel->runs_field));
  return std::nullopt;
}

void hover_test_view(const RightViewPointer& at, float x, float y) { test_view_hover(at.workbench, at.renderer, x, y); }

}  // namespace bh::app
