// The event handler's fixed order of consumers: window sizes, dropped files, the global
// hotkeys (only while no overlay holds the keyboard), the shortcut helper's tracking, the
// overlays, the menus and activity bars, and last the focused panel (keys, text) or the
// panel under the pointer (everything else, for the workbench).

#include "app/loop/event_handler.h"

#include <utility>

#include "app/workspace/documents.h"
#include "app/input/key_holder.h"
#include "app/commands/menu.h"
#include "app/overlays/menus.h"
#include "app/overlays/modal.h"
#include "app/input/overlays.h"
#include "app/frame/panel_layout.h"
#include "app/input/pointer.h"
#include "app/workspace/project_panels.h"
#include "app/frame/right_views.h"
#include "app/input/settings.h"
#include "app/overlays/shortcut_helper.h"
#include "app/commands/story.h"
#include "config/keys.h"
#include "config/settings.h"
#include "editor/text_field.h"
#include "editor/vim_dispatch.h"

namespace bh::app {
namespace {

using project::RightPanelView;

// The first key or text finds no focus and gives it to the editor.
void focus_editor_when_unfocused(std::optional<FocusedPanel>& keyboard_focus) {
  if (!keyboard_focus) keyboard_focus = FocusedPanel::editor;
}

// A single-key vim mapping to an app action or an ex command, then the hotkey table, then
// the File menu's own chords. A key that a mapping or a hotkey takes leaves only its
// pending command for the next tick; a menu chord runs its entry at once, as a click on
// it does.
bool run_global_key(const DocumentContext& ctx, const platform::KeyEvent& key) {
  const std::optional<config::KeyChord> chord = config::scancode_to_key_chord(*key.scancode, key.modifiers);
  if (!chord) return false;
  const config::HotkeyFocus focus = hotkey_focus(ctx.chrome.right_panel_view, ctx.input.keyboard_focus);
  const bool mapped = ctx.docs.tabs.active_tab() && ctx.editor_pane.editor.vim_enabled() &&
                      editor::vim_resolve_early_mapping(ctx.editor_pane.editor, *chord, focus);
  if (!mapped) {
    if (const std::optional<config::AppAction> action = config::match_hotkey(config::live_hotkeys(), *chord, focus)) {
      run_app_action(ctx.docs, ctx.editor_pane, ctx.overlays, *action);
    } else if (const MenuHandler entry = file_menu_chord(*chord)) {
      entry(ctx);
    } else {
      return false;
    }
  }
  refresh_shortcut_helper_after_command(ctx.chrome, ctx.editor_pane, ctx.input, ctx.overlays, ctx.workbench);
  // The platform sends the key's character after it: Ctrl+1 must not also type "1".
  ctx.input.drop_text_of_consumed_key = true;
  return true;
}

void route_key_down(App& app, const platform::KeyEvent& key) {
  app.input.input_activity = true;
  if (!key.scancode) return;
  const std::uint32_t scancode = *key.scancode;
  switch (*app.input.keyboard_focus) {
    case FocusedPanel::sidebar:
      if (app.chrome.sidebar_view != project::SidebarView::search || !app.project.search.query_focused) return;
      if (scancode == config::scancode::RETURN) {
        run_search(app.project, app.docs.tabs, *app.io);
      } else if (scancode != config::scancode::ESCAPE) {
        (void)editor::text_field_handle_key(app.project.search.query, scancode, key.modifiers, app.editor_pane.editor.active_clipboard());
      }
      return;
    case FocusedPanel::right_panel:
      if (const auto handle = right_view(app.chrome.right_panel_view).key) {
        handle(app.runner, app.frame, app.editor_pane.editor.active_clipboard(), scancode, key.modifiers);
      }
      return;
    case FocusedPanel::editor:
      if (!app.docs.tabs.active_tab()) return;
      editor::editor_handle_key(app.editor_pane.editor, scancode, key.modifiers);
      reveal_caret(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.renderer.get());
      return;
  }
}

// Typed text goes to what has the keys, and only there: a field that draws no caret takes
// none.
void route_text(App& app, ui::KeyHolder holder, std::string_view text) {
  switch (holder) {
    case ui::KeyHolder::editor:
    case ui::KeyHolder::find_needle:
    case ui::KeyHolder::find_replacement:
      editor::editor_text_input(app.editor_pane.editor, text);
      reveal_caret(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.renderer.get());
      return;
    case ui::KeyHolder::search_query: editor::text_field_insert_text(app.project.search.query, text); return;
    case ui::KeyHolder::test_runs:
    case ui::KeyHolder::state_filter:
    case ui::KeyHolder::state_value:
      if (const auto insert = right_view(app.chrome.right_panel_view).text) insert(app.runner, text);
      return;
    default: return;
  }
}

// The overlays, each taking what it uses, and then the panels: the keys and text to the
// focused one, the pointer to the workbench.
void dispatch(App& app, const platform::InputEvent& event) {
  // The Settings page, the tour, the palette and a dialog take every event while open; the
  // context menu and the menu bar take what they use.
  if (handle_settings_panel_event(app, event)) return;
  if (handle_tour_event(app, event) || handle_palette_event(app, event) || handle_modal_event(app, event)) return;
  if (handle_context_menu_event(app, event) || handle_menu_bar_event(app, event)) return;

  switch (event.kind) {
    case platform::EVENT_KEY_DOWN: return route_key_down(app, event.payload.key);
    case platform::EVENT_TEXT_INPUT: return route_text(app, key_holder(app), event.payload.text.text);
    case platform::EVENT_KEY_UP: return;
    default: app.services.workbench->handle_event(app, event); return;
  }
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

config::HotkeyFocus hotkey_focus(const project::RightPanelView& right_panel_view, const std::optional<FocusedPanel>& keyboard_focus) noexcept {
  config::HotkeyFocus focus;
  focus.editor = keyboard_focus == FocusedPanel::editor;
  focus.story_view = keyboard_focus == FocusedPanel::right_panel && right_panel_view == RightPanelView::story;
  return focus;
}

void handle_event(App& app, const platform::InputEvent& event) {
  // Any event may change the picture (a hover, an exposed window, a key); a frame that
  // would look the same costs one draw, a frame not drawn would leave the screen stale.
  app.frame.frame_requested = true;
  // A dialog's answer is carried out before the next event is routed: that event could
  // open another dialog, which would replace the waiting answer, or act on what the answer
  // changes. The tick carries out the answer a frame's last event gave.
  if (app.overlays.modal.response.present) handle_modal_response(app);
  switch (event.kind) {
    case platform::EVENT_WINDOW_RESIZED:
    case platform::EVENT_WINDOW_PIXEL_SIZE_CHANGED:
      update_panel_layout(app, event.payload.window.data1, event.payload.window.data2);
      return;
    case platform::EVENT_DROP_FILE: (void)open_path_in_tab(app, event.payload.drop.data); return;
    case platform::EVENT_WINDOW_MOUSE_LEAVE:
      note_pointer_left_window(app.input.pointer, app.workbench, app.project);
      return;
    default: break;
  }

  const bool key_down = event.kind == platform::EVENT_KEY_DOWN;
  const bool text = event.kind == platform::EVENT_TEXT_INPUT;
  if (key_down) {
    // Whoever takes the key, the flags that drop a key's own typed character end here.
    editor::editor_note_key_down(app.editor_pane.editor);
    app.input.drop_text_of_consumed_key = false;
  }
  if (text && std::exchange(app.input.drop_text_of_consumed_key, false)) return;
  // The first key already counts the editor as focused, so its hotkeys' focus rules hold.
  if (key_down || text) focus_editor_when_unfocused(app.input.keyboard_focus);

  const bool overlay = keyboard_overlay_open(app.overlays, app.workbench);
  if (key_down && event.payload.key.scancode && !overlay && run_global_key(app, event.payload.key)) return;
  if (config::live_settings().shortcut_helper_enabled) {
    track_shortcut_helper(app.chrome, app.editor_pane, app.input, app.overlays, app.workbench, event, overlay);
  }

  // A press whose release an overlay takes (one it opened, or one that opened while the
  // button was held) never reaches the workbench's release: what it held ends here, so no
  // drag starts from it when the overlay has gone.
  if (platform::is_pointer_event(event) && overlay) cancel_pointer_press(app);

  if (!key_down) return dispatch(app, event);
  // A key's typed character comes after its key-down. A key that changed what has the keys
  // (one that closed About or a menu, answered a dialog, ended the tour) would leave its
  // character to whatever has them now, the editor behind the dialog say: it types nothing.
  const ui::KeyHolder holder = key_holder(app);
  dispatch(app, event);
  if (key_holder(app) != holder) app.input.drop_text_of_consumed_key = true;
}

bool keyboard_overlay_open(const Overlays& overlays, const ui::WorkbenchState& workbench) noexcept {
  return workbench.settings.open || blocking_overlay_open(overlays) || overlays.context_menu.open ||
         overlays.menu_bar.open_menu.has_value();
}

}  // namespace bh::app
