// The Settings page's events on the interface's page record (ui/settings_page.h).

#include "app/input/settings.h"

#include <string>

#include "app/app.h"
#include "app/input/chrome_hit.h"
#include "app/frame/panel_layout.h"
#include "app/input/text_field.h"
#include "app/loop/derived_state.h"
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

editor::TextField* focused_field(ui::SettingsPanel& page) noexcept {
  if (!page.field_focus) return nullptr;
  return *page.field_focus == 0 ? &page.name_field : &page.description_field;
}

// What an event did to the page: nothing it edits, a change to what it edits, or it asks
// for the page to close.
enum class PageOutcome : std::uint8_t { kept, changed, close };

void page_motion(ui::WorkbenchState& workbench, InputState& input, render::Renderer* renderer, geometry::Point point) {
  ui::SettingsPanel& page = workbench.settings;
  const ui::SettingsLayout& layout = workbench.layouts.settings;
  page.selected.reset();
  page.hovered_category = ui::settings_list_row_hit(layout, point);
  page.hover = ui::settings_select_hit(layout, page, point);
  if (editor::TextField* field = focused_field(page)) {
    text_field_drag(*field, point.x, layout.content_x, field_measure(renderer, *field));
  }
  const bool pointing = page.hovered_category || page.hover || page.selected;
  set_pointer_cursor(input, pointing ? PointerCursor::hand : PointerCursor::arrow);
}

// A press in the Project category: a field takes the focus and its caret, anywhere else
// the focus goes. A field takes a press on its top and its bottom edge alike (the layout's
// press rectangle holds the bottom edge).
void press_project_fields(render::Renderer* renderer, const ui::SettingsLayout& layout, ui::SettingsPanel& page,
                          geometry::Point point) {
  page.field_focus.reset();
  if (!renderer) return;
  for (const ui::SettingsLayout::Row& row : layout.rows) {
    if (row.kind != ui::SettingsLayout::RowKind::field || !row.press.contains(point.x, point.y)) continue;
    editor::TextField& field = row.field == 0 ? page.name_field : page.description_field;
    text_field_press(field, point.x, row.box.x, field_measure(renderer, field), false);
    page.field_focus = row.field;
    return;
  }
}

// A press on the page; a press outside it closes it.
PageOutcome press(ui::WorkbenchState& workbench, render::Renderer* renderer, geometry::Point point) {
  ui::SettingsPanel& page = workbench.settings;
  const ui::SettingsLayout& layout = workbench.layouts.settings;
  if (!layout.page.contains(point.x, point.y)) return PageOutcome::close;
  if (point.x < layout.content.x) {
    if (const std::optional<ui::SettingsCategory> category = ui::settings_list_row_hit(layout, point)) {
      page.category = *category;
      page.field_focus.reset();
      page.scroll = 0;
    }
    return PageOutcome::kept;
  }
  if (page.category == ui::SettingsCategory::project) {
    press_project_fields(renderer, layout, page, point);
    return PageOutcome::kept;
  }
  page.field_focus.reset();
  const std::optional<ui::SettingsControl> control = ui::settings_select_hit(layout, page, point);
  if (!control) return PageOutcome::kept;
  (void)ui::apply_settings_control(page, *control, config::theme_registry().count());
  return PageOutcome::changed;
}

// A key on the page; Escape closes it.
PageOutcome key_down(ui::SettingsPanel& page, editor::Clipboard& clipboard, const platform::KeyEvent& key) {
  if (!key.scancode) return PageOutcome::kept;
  const std::uint32_t scancode = *key.scancode;
  if (page.capture) {
    // A modifier alone keeps the capture waiting for the rest of the chord.
    if (sc::is_modifier(scancode)) return PageOutcome::kept;
    const bool escape = scancode == sc::ESCAPE;
    const std::optional<config::KeyChord> chord = config::scancode_to_key_chord(scancode, key.modifiers);
    if (!escape && !chord) return PageOutcome::kept;
    return ui::capture_settings_chord(page, chord.value_or(config::KeyChord{}), escape) != ui::CaptureOutcome::ignored
               ? PageOutcome::changed
               : PageOutcome::kept;
  }
  if (scancode == sc::ESCAPE) return PageOutcome::close;
  editor::TextField* field = focused_field(page);
  if (field == nullptr) return PageOutcome::kept;
  (void)editor::text_field_handle_key(*field, scancode, key.modifiers, clipboard);
  if (scancode == sc::TAB) page.field_focus = *page.field_focus == 0 ? 1 : 0;
  return PageOutcome::changed;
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

// The wheel scrolls over the content column's whole height, the page's title band too.
void wheel(const ui::SettingsLayout& layout, ui::SettingsPanel& page, const platform::MouseWheelEvent& event) {
  const geometry::Rect column{layout.content.x, layout.page.y, layout.page.x + layout.page.width - layout.content.x,
                              layout.page.height};
  if (column.contains(event.mouse_x, event.mouse_y)) ui::settings_wheel(page, event.y);
}

}  // namespace

bool handle_settings_panel_event(App& app, const platform::InputEvent& event) {
  ui::SettingsPanel& page = app.workbench.settings;
  if (!page.open) return false;
  // The pointer reads the page as the next frame draws it (a press may have changed the
  // category since the last one).
  if (platform::is_pointer_event(event)) lay_out_views(app);
  PageOutcome outcome = PageOutcome::kept;
  switch (event.kind) {
    case platform::EVENT_MOUSE_MOTION:
      page_motion(app.workbench, app.input, app.renderer.get(), {event.payload.motion.x, event.payload.motion.y});
      break;
    case platform::EVENT_MOUSE_BUTTON_DOWN:
      outcome = press(app.workbench, app.renderer.get(), {event.payload.button.x, event.payload.button.y});
      break;
    case platform::EVENT_MOUSE_BUTTON_UP:
      if (editor::TextField* field = focused_field(page)) text_field_release(*field);
      break;
    case platform::EVENT_MOUSE_WHEEL: wheel(app.workbench.layouts.settings, page, event.payload.wheel); break;
    case platform::EVENT_TEXT_INPUT:
      if (text_input(app.workbench, event.payload.text.text)) outcome = PageOutcome::changed;
      break;
    case platform::EVENT_KEY_DOWN:
      outcome = key_down(page, app.editor_pane.editor.active_clipboard(), event.payload.key);
      break;
    default: break;
  }
  if (outcome == PageOutcome::close) {
    close_settings_page(app);
    return true;
  }
  const bool changed = outcome == PageOutcome::changed;
  if (changed && page.open) apply_settings_page(app);
  return true;
}

}  // namespace bh::app
