// The State panel's share of the pointer.

#include "app/input/state_panel.h"

#include <optional>
#include <utility>

#include "app/app.h"
#include "app/overlays/modal.h"
#include "app/frame/panel_layout.h"
#include "app/frame/right_views.h"
#include "render/renderer.h"
#include "ui/state_view_layout.h"

namespace bh::app {
namespace {

// The bar's buttons and the rows' value columns by the spans the clicks use; while the
// picker is open it takes every click, so nothing under it is hovered.
void hover_state(runner::StatePanel& panel, ui::WorkbenchState& workbench, const render::Renderer* renderer, float x,
                 float y) {
  const ui::StateBarLayout& bar = workbench.layouts.state_bar;
  // Runs before the early return below, so the panel's own hover is updated even while the picker
  // is open or there is no renderer.
  ui::state_panel_hover(panel, x, y, bar);
  ui::StateViewState& state = workbench.state_view;
  // Reset before any return, so each path that finds nothing leaves no button, row or arrow
  // highlighted from an earlier motion.
  state = ui::StateViewState{};
  if (renderer == nullptr || panel.picker_open) return;
  if (ui::span_rect(bar.save_button, bar.buttons_rows).contains(x, y)) state.save = ui::ButtonState::hovered;
  if (ui::span_rect(bar.revert_button, bar.buttons_rows).contains(x, y)) state.revert = ui::ButtonState::hovered;
  const std::optional<ui::StateRowHover> row = ui::state_row_hover(panel, x, y, workbench.layouts.state_rows);
  if (!row) return;
  state.hovered_row = row->row;
  // The part that steps back lights the left arrow and the one that steps on the right arrow; over
  // any other part only the row is marked.
  if (row->part == runner::StateRowPart::previous) state.hovered_arrow = ui::SelectorArrow::left;
  if (row->part == runner::StateRowPart::next) state.hovered_arrow = ui::SelectorArrow::right;
}

}  // namespace

std::optional<runner::GotoRequest> press_state_view(App& app, float x, float y) {
  if (!app.runner.state_panel) return std::nullopt;
  runner::StatePanel& panel = *app.runner.state_panel;
  const ui::ViewLayouts& layouts = app.workbench.layouts;
  // The click returns nothing here. What it leads to is left in the panel as goto_request and
  // failed_save, which are collected right after it.
  ui::state_panel_click(panel, x, y, layouts.state_bar, layouts.state_rows,
                            field_measure(app.renderer.get(), panel.search_field));
  // Taken and cleared in one step, so a later press can't return the same request again.
  std::optional<runner::GotoRequest> request = std::exchange(panel.goto_request, std::nullopt);
  // Cleared the same way, so one failure opens one dialog. It doesn't replace the request: if both
  // are set, the dialog opens and the place is still returned.
  if (std::optional<runner::FailedSave> failed = std::exchange(panel.failed_save, std::nullopt)) {
    open_save_failed_dialog(app.overlays, failed->path, failed->error);
  }
  return request;
}

void hover_state_view(const RightViewPointer& at, float x, float y) {
  if (at.runner.state_panel) hover_state(*at.runner.state_panel, at.workbench, at.renderer, x, y);
}

}  // namespace bh::app
