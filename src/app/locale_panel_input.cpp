// The Locale panel's share of the pointer.

#include "app/locale_panel_input.h"

#include "app/app.h"
#include "app/panel_layout.h"
#include "app/right_views.h"
#include "app/workbench_commands.h"
#include "localization/locale_panel.h"
#include "render/renderer.h"

namespace bh::app {

// Takes the same panel rectangle and scroll as the hover below, so that both work from the panel
// where it now stands.
void press_locale_view(App& app, float x, float y) {
  locale_panel_click(app, x, y, right_panel_rect(app.chrome), app.chrome.right_panel_frame.scroll);
}

void hover_locale_view(App& app, float x, float y) {
  ui::LocaleButtonStates& states = app.workbench.locale_buttons;
  // Starting from normal drops the highlight of a button the pointer has left, and leaves none
  // when there is no renderer.
  states.fill(ui::ButtonState::normal);
  if (app.renderer == nullptr) return;
  const geometry::Rect rect = right_panel_rect(app.chrome);
  const geometry::FontMeasure font{interface_line_height(app.renderer.get()), interface_measure(app)};
  const auto buttons = localization::locale_panel_buttons(
      app.runner.locale_status, font, rect, app.chrome.right_panel_frame.scroll);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const localization::LocalePanelButton& button = buttons[i];
    // A button that is not live stays normal even under the pointer. One at x 20 and 80 wide
    // lights from 20 up to, but not at, 100.
    if (button.live && x >= button.x && x < button.x + button.width && y >= button.y &&
        y < button.y + button.height) {
      states[i] = ui::ButtonState::hovered;
    }
  }
}

}  // namespace bh::app
