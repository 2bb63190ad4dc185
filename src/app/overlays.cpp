// The overlays' entry points until each overlay brings its own records: none of the
// Settings panel, the tour, the palette and the menus can be open yet, so their entry
// points consume nothing and their commands open nothing; the modal dialog exists and
// takes the keys of its prompt.

#include "app/overlays.h"

#include "app/app.h"
#include "app/modal.h"
#include "config/keys.h"
#include "editor/text_field.h"

namespace bh::app {

bool settings_panel_open(const App&) { return false; }
bool tour_active(const App&) { return false; }
bool palette_open(const App&) { return false; }
bool context_menu_open(const App&) { return false; }
bool menu_dropdown_open(const App&) { return false; }

bool overlay_open(const App& app) {
  return settings_panel_open(app) || palette_open(app) || app.modal.open || context_menu_open(app) ||
         menu_dropdown_open(app) || tour_active(app);
}

void settings_panel_event(App&, const platform::InputEvent&) {}
void tour_event(App&, const platform::InputEvent&) {}
void palette_event(App&, const platform::InputEvent&) {}

void modal_event(App& app, const platform::InputEvent& event) {
  ModalDialog& dialog = app.modal;
  const bool prompt = dialog.style == ModalStyle::prompt;
  if (event.kind == platform::EVENT_TEXT_INPUT) {
    if (prompt) editor::text_field_insert_text(dialog.field, event.payload.text.text);
    return;
  }
  if (event.kind != platform::EVENT_KEY_DOWN || !event.payload.key.scancode) return;
  const std::uint32_t scancode = *event.payload.key.scancode;
  if (scancode == config::scancode::ESCAPE) {
    dismiss_modal(app);
    return;
  }
  if (!prompt) return;
  if (scancode == config::scancode::RETURN || scancode == config::scancode::KP_ENTER) {
    answer_modal_text(app, dialog.field.text);
    return;
  }
  (void)editor::text_field_handle_key(dialog.field, scancode, event.payload.key.modifiers,
                                      app.editor.active_clipboard());
}

bool context_menu_event(App&, const platform::InputEvent&) { return false; }
bool menu_bar_event(App&, const platform::InputEvent&) { return false; }
bool activity_bar_event(App&, const platform::InputEvent&) { return false; }

void open_settings_panel(App&) {}
void open_command_palette(App&) {}
void build_quick_open_list(App&) {}
void goto_definition_command(App&) {}
void find_references_command(App&) {}
void rename_symbol_command(App&) {}

}  // namespace bh::app
