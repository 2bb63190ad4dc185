// The Settings page's events on the interface's page record (ui/settings_page.h).

#include "app/input/settings.h"

#include <string>

#include "app/app.h"
#include "app/input/chrome_hit.h"
#include "app/frame/panel_layout.h"
#include "app/input/text_field.h"
#include "app/commands/settings_apply.h"
#include "config/keys.h"
#include "config/theme.h"
#include "editor/text_field.h"
#include "platform/platform.h"
#include "render/renderer.h"
#include "ui/settings_layout.h"
#include "ui/settings_page.h"

namespace bh::app {
namespace {

namespace sc = config::scancode;

struct PageOrigin {
  float left = 0;
  float top = 0;
};

// The page is centred in the window as the frame drew it.
PageOrigin origin_of(const PanelChrome& chrome) {
  const LaidOutSize window = laid_out_size(chrome);
  return {ui::settings_left(window.width), ui::settings_top(window.height)};
}

editor::TextField* focused_field(ui::SettingsPanel& page) noexcept {
  if (!page.field_focus) return nullptr;
  return *page.field_focus == 0 ? &page.name_field : &page.description_field;
}

bool inside_page(PageOrigin o, float x, float y) noexcept {
  return x >= o.left && x <= o.left + ui::SETTINGS_WIDTH && y >= o.top && y <= o.top + ui::SETTINGS_HEIGHT;
}

void motion(App& app, float x, float y) {
  ui::SettingsPanel& page = app.workbench.settings;
  const PageOrigin o = origin_of(app.chrome);
  page.selected.reset();
  page.hovered_category = ui::settings_list_row_hit(page, x, y, o.left, o.top);
  page.hover = app.renderer ? ui::settings_select_hit(measuring_context(app.chrome, *app.renderer, app.timers), page, x, y, o.left, o.top) : std::nullopt;
  if (editor::TextField* field = focused_field(page)) {
    text_field_drag(*field, x, o.left + ui::SETTINGS_LIST_WIDTH + 24, field_measure(app.renderer.get(), *field));
  }
  const bool pointing = page.hovered_category || page.hover || page.selected;
  set_pointer_cursor(app, pointing ? PointerCursor::hand : PointerCursor::arrow);
}

// A press in the Project category: a field takes the focus and its caret, anywhere else
// the focus goes. A field takes a press on its top and its bottom edge alike (its span
// down the page counts both ends).
void press_project_fields(PanelChrome& chrome, render::Renderer* renderer, editor::AnimationTimers* timers,
                          ui::SettingsPanel& page, float x, float y, PageOrigin o) {
  page.field_focus.reset();
  if (!renderer) return;
  const ui::SettingsLayout layout =
      ui::settings_layout(measuring_context(chrome, *renderer, timers), page, o.left, o.top);
  for (const ui::SettingsLayout::Row& row : layout.rows) {
    if (row.kind != ui::SettingsLayout::RowKind::field) continue;
    const geometry::Rect& box = row.box;
    if (x < box.x || x >= box.x + box.width || y < box.y || y > box.y + box.height) continue;
    editor::TextField& field = row.field == 0 ? page.name_field : page.description_field;
    text_field_press(field, x, box.x, field_measure(renderer, field), false);
    page.field_focus = row.field;
    return;
  }
}

// A press on the page; true when it changed what the page edits.
bool press(App& app, float x, float y) {
  ui::SettingsPanel& page = app.workbench.settings;
  const PageOrigin o = origin_of(app.chrome);
  if (!inside_page(o, x, y)) {
    close_settings_page(app);
    return false;
  }
  if (x < o.left + ui::SETTINGS_LIST_WIDTH) {
    if (const std::optional<ui::SettingsCategory> category = ui::settings_list_row_hit(page, x, y, o.left, o.top)) {
      page.category = *category;
      page.field_focus.reset();
      page.scroll = 0;
    }
    return false;
  }
  if (page.category == ui::SettingsCategory::project) {
    press_project_fields(app.chrome, app.renderer.get(), app.timers, page, x, y, o);
    return false;
  }
  page.field_focus.reset();
  if (!app.renderer) return false;
  const std::optional<ui::SettingsControl> control =
      ui::settings_select_hit(measuring_context(app.chrome, *app.renderer, app.timers), page, x, y, o.left, o.top);
  if (!control) return false;
  (void)ui::apply_settings_control(page, *control, config::theme_registry().count());
  return true;
}

// True when the key changed what the page edits.
bool key_down(App& app, const platform::KeyEvent& key) {
  ui::SettingsPanel& page = app.workbench.settings;
  if (!key.scancode) return false;
  const std::uint32_t scancode = *key.scancode;
  if (page.capture) {
    // A modifier alone keeps the capture waiting for the rest of the chord.
    if (sc::is_modifier(scancode)) return false;
    const bool escape = scancode == sc::ESCAPE;
    const std::optional<config::KeyChord> chord = config::scancode_to_key_chord(scancode, key.modifiers);
    if (!escape && !chord) return false;
    return ui::capture_settings_chord(page, chord.value_or(config::KeyChord{}), escape) !=
           ui::CaptureOutcome::ignored;
  }
  if (scancode == sc::ESCAPE) {
    close_settings_page(app);
    return false;
  }
  editor::TextField* field = focused_field(page);
  if (field == nullptr) return false;
  (void)editor::text_field_handle_key(*field, scancode, key.modifiers, app.editor_pane.editor.active_clipboard());
  if (scancode == sc::TAB) page.field_focus = *page.field_focus == 0 ? 1 : 0;
  return true;
}

bool text_input(ui::WorkbenchState& workbench, std::string_view typed) {
  editor::TextField* field = focused_field(workbench.settings);
  if (field == nullptr) return false;
  std::string text;
  for (char c : typed) {
    if (c != '\r' && c != '\n') text.push_back(c);
  }
  (void)editor::text_field_delete_selection(*field);
  editor::text_field_insert_text(*field, text);
  return true;
}

void wheel(const PanelChrome& chrome, ui::SettingsPanel& page,
           const platform::MouseWheelEvent& event) {
  const PageOrigin o = origin_of(chrome);
  const bool content = event.mouse_x >= o.left + ui::SETTINGS_LIST_WIDTH &&
                       event.mouse_x <= o.left + ui::SETTINGS_WIDTH && event.mouse_y >= o.top &&
                       event.mouse_y <= o.top + ui::SETTINGS_HEIGHT;
  if (content) ui::settings_wheel(page, event.y);
}

}  // namespace

bool handle_settings_panel_event(App& app, const platform::InputEvent& event) {
  ui::SettingsPanel& page = app.workbench.settings;
  if (!page.open) return false;
  bool changed = false;
  switch (event.kind) {
    case platform::EVENT_MOUSE_MOTION: motion(app, event.payload.motion.x, event.payload.motion.y); break;
    case platform::EVENT_MOUSE_BUTTON_DOWN: changed = press(app, event.payload.button.x, event.payload.button.y); break;
    case platform::EVENT_MOUSE_BUTTON_UP:
      if (editor::TextField* field = focused_field(page)) text_field_release(*field);
      break;
    case platform::EVENT_MOUSE_WHEEL: wheel(app.chrome, page, event.payload.wheel); break;
    case platform::EVENT_TEXT_INPUT: changed = text_input(app.workbench, event.payload.text.text); break;
    case platform::EVENT_KEY_DOWN: changed = key_down(app, event.payload.key); break;
    default: break;
  }
  if (changed && page.open) apply_settings_page(app);
  return true;
}

}  // namespace bh::app
