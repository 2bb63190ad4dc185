// The Locale panel's share of the pointer.

#include "app/input/locale_panel.h"

#include "app/app.h"
#include "app/frame/panel_layout.h"
#include "app/frame/right_views.h"
#include "app/commands/workbench.h"
#include "localization/locale_panel.h"
#include "render/renderer.h"

namespace bh::app {

std::optional<runner::GotoRequest> press_locale_view(App& app, float x, float y) {
  locale_panel_click(app, x, y);
  return std::nullopt;
}

void hover_locale_view(const RightViewPointer& at, float x, float y) {
  ui::LocaleButtonStates& states = at.workbench.locale_buttons;
  states.fill(ui::ButtonState::normal);
  // The buttons stand in the order of their commands.
  if (const auto command = ui::locale_view_hit(at.workbench.layouts.locale, x, y)) {
    states[static_cast<std::size_t>(*command)] = ui::ButtonState::hovered;
  }
}

}  // namespace bh::app
