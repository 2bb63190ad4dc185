#include "app/event_handler.h"

#include "app/overlay_input.h"
#include "app/panel_layout.h"
#include "app/settings_input.h"
#include "config/keys.h"
#include "editor/vim_dispatch.h"

namespace bh::app {
namespace {

// The first key or text that reaches the panels finds no focus and gives it to the editor.
void focus_editor_when_unfocused(App& app) {
  if (!app.keyboard_focus) app.keyboard_focus = FocusedPanel::editor;
}

void handle_key_down(App& app, const platform::KeyEvent& key) {
  focus_editor_when_unfocused(app);
  app.drop_text_of_consumed_key = false;
  // A key the platform cannot name matches no hotkey and is no editing key, but it is
  // still a key-down: the vim flag that drops a key's own typed character must not
  // survive it.
  if (!key.scancode) {
    editor::editor_note_key_down(app.editor);
    return;
  }
  // The overlays (settings, tour, palette, dialogs, menus) that would hold the hotkeys back
  // come with the workbench; until then every key-down meets the hotkey table.
  const editor::KeyRoute route =
      editor::route_key_down(app.editor, to_editor_key_event(key), config::live_hotkeys(), hotkey_focus(app));
  if (route == editor::KeyRoute::editor) reveal_caret(app);
  if (route == editor::KeyRoute::hotkey || route == editor::KeyRoute::early_mapping) {
    app.drop_text_of_consumed_key = true;
  }
}

void handle_text_input(App& app, std::string_view text) {
  focus_editor_when_unfocused(app);
  if (app.drop_text_of_consumed_key) {
    app.drop_text_of_consumed_key = false;
    return;
  }
  if (app.keyboard_focus != FocusedPanel::editor || !app.editor.buffer) return;
  editor::editor_text_input(app.editor, text);
  reveal_caret(app);
}

}  // namespace

editor::EditorKeyEvent to_editor_key_event(const platform::KeyEvent& key) noexcept {
  editor::EditorKeyEvent out;
  out.scancode = key.scancode.value_or(config::scancode::UNKNOWN);
  out.key_code = key.key.value_or(0);
  out.modifiers = key.modifiers;
  out.down = key.down;
  out.repeat = key.repeat;
  return out;
}

config::HotkeyFocus hotkey_focus(const App& app) noexcept {
  config::HotkeyFocus focus;
  focus.editor = app.keyboard_focus == FocusedPanel::editor;
  // The story view's focus rule needs the right-hand panel's view, which the workbench
  // brings; until then the story keys never fire.
  focus.story_view = false;
  return focus;
}

void handle_event(App& app, const platform::InputEvent& event) {
  // Any event may change the picture (a hover, an exposed window, a key); a frame that
  // would look the same costs one draw, a frame not drawn would leave the screen stale.
  app.frame_requested = true;
  if (event.kind == platform::EVENT_WINDOW_RESIZED || event.kind == platform::EVENT_WINDOW_PIXEL_SIZE_CHANGED) {
    update_panel_layout(app, event.payload.window.data1, event.payload.window.data2);
    return;
  }
  // The tour, the palette and a dialog take every event while open; the context menu and
  // the menu bar take what they use.
  if (event.kind == platform::EVENT_KEY_DOWN) app.drop_text_of_consumed_key = false;
  // The Settings page takes every event while it is open; no hotkey fires meanwhile.
  if (handle_settings_panel_event(app, event)) return;
  if (handle_tour_event(app, event) || handle_palette_event(app, event) || handle_modal_event(app, event)) return;
  if (handle_context_menu_event(app, event) || handle_menu_bar_event(app, event)) return;
  switch (event.kind) {
    case platform::EVENT_KEY_DOWN: handle_key_down(app, event.payload.key); return;
    case platform::EVENT_TEXT_INPUT: handle_text_input(app, event.payload.text.text); return;
    default: app.services.workbench->handle_event(app, event); return;
  }
}

}  // namespace bh::app
