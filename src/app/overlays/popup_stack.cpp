/*
 * Tracks the order in which popups appeared, so a point can be tested against those opened after a
 * given one. `shown_popups` turns the app's state into one flag per kind, `follow_popups` merges
 * the flags into the stack, and `newer_popup_holds` checks the stack against the layouts. The
 * stack is only as current as the last `follow_popups` call.
 */
#include "app/overlays/popup_stack.h"

#include <algorithm>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "ui/workbench_state.h"

namespace bh::app {
namespace {

// The enum values serve as array indices, so they must run from 0 without gaps up to
// `POPUP_KINDS`.
constexpr std::size_t index_of(Popup popup) noexcept { return static_cast<std::size_t>(popup); }

bool holds(const std::optional<geometry::Rect>& rect, float x, float y) noexcept {
  return rect && rect->contains(x, y);
}

bool popup_holds(const ui::ViewLayouts& layouts, Popup popup, float x, float y) noexcept {
  switch (popup) {
    case Popup::dropdown: return layouts.menus.dropdown.contains(x, y);
    case Popup::context_menu: return layouts.menus.context_menu.contains(x, y);
    case Popup::diagnostic_peek: return holds(layouts.diagnostic_peek, x, y);
    case Popup::hover: return holds(layouts.hover_popup, x, y);
  }
  return false;
}

}  // namespace

bool PopupStack::holds(Popup popup) const noexcept {
  const std::span<const Popup> shown = bottom_up();
  return std::find(shown.begin(), shown.end(), popup) != shown.end();
}

std::span<const Popup> PopupStack::above(Popup popup) const noexcept {
  const std::span<const Popup> shown = bottom_up();
  const auto at = std::find(shown.begin(), shown.end(), popup);
  if (at == shown.end()) return {};
  // For the topmost popup this is an empty span.
  return {at + 1, shown.end()};
}

ShownPopups shown_popups(const App& app) noexcept {
  ShownPopups shown{};
  shown[index_of(Popup::dropdown)] = app.overlays.menu_bar.open_menu.has_value();
  shown[index_of(Popup::context_menu)] = app.overlays.context_menu.open;
  // The peek's state has bit 1 set while it is on screen, fading out included.
  shown[index_of(Popup::diagnostic_peek)] = (app.editor_pane.editor.peek.state & 2) != 0;
  // Without an analysis the hover flag keeps its initial false.
  if (const analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis()) {
    const analysis::HoverState state = analysis->hover().state;
    shown[index_of(Popup::hover)] = state == analysis::HoverState::shown || state == analysis::HoverState::fading_out;
  }
  return shown;
}

bool newer_popup_holds(const PopupStack& stack, const ui::ViewLayouts& layouts, Popup popup, float x, float y) noexcept {
  for (const Popup newer : stack.above(popup)) {
    if (popup_holds(layouts, newer, x, y)) return true;
  }
  return false;
}

void follow_popups(PopupStack& stack, const ShownPopups& shown) noexcept {
  std::size_t kept = 0;
  for (const Popup popup : stack.bottom_up()) {
    // Compacts in place, which works because `kept` never passes the read position: if the lower
    // of two popups closes, the upper one moves to slot 0.
    if (shown[index_of(popup)]) stack.order[kept++] = popup;
  }
  stack.count = kept;
  for (std::size_t kind = 0; kind < POPUP_KINDS; ++kind) {
    const auto popup = static_cast<Popup>(kind);
    // New popups go on top, in enum order when several appear at once. The `holds` check prevents
    // duplicates, so the count can't exceed the number of kinds.
    if (shown[kind] && !stack.holds(popup)) stack.order[stack.count++] = popup;
  }
}

}  // namespace bh::app
