/*
 * Works out the one place that keys and typed text go to. The overlays are asked first, and only
 * when none of them holds the keys does the focused panel decide, through its own open or focused
 * field. Nothing is stored: the answer is read from the app's state on each call, so it changes as
 * soon as that state does.
 */
#include "app/input/key_holder.h"

#include "app/app.h"

namespace bh::app {
namespace {

using ui::KeyHolder;

// The order of the tests is the order of precedence: with the palette and a dialog both open, the
// palette has the keys.
KeyHolder overlay_holder(const ui::SettingsPanel& settings, const Overlays& overlays) noexcept {
  if (settings.open) {
    if (!settings.field_focus) return KeyHolder::settings;
    // Field 0 is the name; any other focused index counts as the description.
    return *settings.field_focus == 0 ? KeyHolder::settings_name : KeyHolder::settings_description;
  }
  if (overlays.tour.active) return KeyHolder::tour;
  if (overlays.palette.open) return KeyHolder::palette_query;
  if (overlays.modal.open) return overlays.modal.style == ModalStyle::prompt ? KeyHolder::dialog_field : KeyHolder::dialog;
  if (overlays.context_menu.open || overlays.menu_bar.open_menu) return KeyHolder::menu;
  return KeyHolder::none;
}

KeyHolder right_panel_holder(const PanelChrome& chrome, const RunnerPanels& runner) noexcept {
  switch (chrome.right_panel_view) {
    case project::RightPanelView::test_view: {
      // The panel may not exist yet, and then nothing in it can hold the keys.
      const runner::TestPanel* panel = runner.test_panel.get();
      return panel != nullptr && panel->runs_focused ? KeyHolder::test_runs : KeyHolder::none;
    }
    case project::RightPanelView::state: {
      const runner::StatePanel* panel = runner.state_panel.get();
      if (panel == nullptr) return KeyHolder::none;
      // A value being edited wins over the filter, even if the filter is still marked as focused.
      if (panel->editing_row) return KeyHolder::state_value;
      return panel->search_focused ? KeyHolder::state_filter : KeyHolder::none;
    }
    default: return KeyHolder::none;
  }
}

KeyHolder editor_holder(const OpenDocuments& docs, const EditorPane& pane) noexcept {
  if (docs.tabs.active_tab() == nullptr) return KeyHolder::none;
  const editor::FindState& find = pane.editor.find;
  // An open find bar without the focus leaves the keys to the text.
  if (!find.open || !find.focus) return KeyHolder::editor;
  return find.focused_field == editor::FindField::replacement ? KeyHolder::find_replacement : KeyHolder::find_needle;
}

}  // namespace

KeyHolder key_holder(const App& app) noexcept {
  if (const KeyHolder overlay = overlay_holder(app.workbench.settings, app.overlays); overlay != KeyHolder::none) return overlay;
  // Before the first key nothing has the focus; that key gives it to the editor.
  switch (app.input.keyboard_focus.value_or(FocusedPanel::editor)) {
    case FocusedPanel::sidebar:
      return app.chrome.sidebar_view == project::SidebarView::search && app.project.search.query_focused
                 ? KeyHolder::search_query
                 : KeyHolder::none;
    case FocusedPanel::right_panel: return right_panel_holder(app.chrome, app.runner);
    case FocusedPanel::editor: return editor_holder(app.docs, app.editor_pane);
  }
  return KeyHolder::none;
}

}  // namespace bh::app
