#pragma once
// When the setting is on, the shortcut helper lists what can be pressed next: the hotkeys
// of the modifiers being held (Ctrl, Alt, with or without Shift), or in vim mode the
// continuations of a half-typed prefix. The event handler tracks the held modifiers; the
// tick switches the prefix listing on and off. The rows themselves come from the
// interface's helper lists (ui/shortcut_helper.h).

#include <cstdint>

#include "platform/events.h"

namespace bh::ui {
struct WorkbenchState;
}

namespace bh::app {

struct EditorPane;
struct InputState;
struct Overlays;
struct PanelChrome;

enum class HelperState : std::uint8_t { hidden = 0, modifiers = 1, vim_prefix = 2 };

struct ShortcutHelper {
  bool shown = false;
  HelperState state = HelperState::hidden;
  bool ctrl_held = false;
  // A GUI key was down at the last Alt press: the GUI keys' own presses are not tracked,
  // so this keeps its value until the next Alt press or a focus loss.
  bool gui_held = false;
  bool alt_held = false;
  bool shift_held = false;
};

// Fills the overlay's rows (the workbench's helper entries) for its state and shows it:
// the hotkeys and single-key mappings of the held modifiers, or the keys that complete a
// pending vim prefix (hidden state: hides it).
void build_shortcut_helper(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays, ui::WorkbenchState& workbench);
// Hides the overlay, ends its state and drops its rows.
void hide_shortcut_helper(ShortcutHelper& shortcut_helper, ui::WorkbenchState& workbench) noexcept;

// The event handler's tracking of the held modifiers, for key down, key up and the window
// losing the focus; it never consumes the event. `overlay_open` hides the helper.
void track_shortcut_helper(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays,
                           ui::WorkbenchState& workbench, const platform::InputEvent& event, bool overlay_open);
// After a hotkey or an early vim mapping took a key: rebuilt while Ctrl or Alt stay held,
// hidden otherwise.
void refresh_shortcut_helper_after_command(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays,
                                           ui::WorkbenchState& workbench);

// The tick's step: in vim mode, the helper lists the continuations while a prefix is
// pending (and not while it tracks modifiers); a prefix listing with nothing pending, or
// with vim mode off, is hidden.
void tick_shortcut_helper(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays, ui::WorkbenchState& workbench);

}  // namespace bh::app
