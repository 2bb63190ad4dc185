#pragma once
// Matching the vimrc's key mappings while keys are pressed.
//
// Mappings never map to other keys (a target is a motion, an operator, a vim action, an
// app action or an ex command), so nothing a mapping does is matched again. Two places
// match: the application's key handling resolves single-key NORMAL/VISUAL mappings whose
// target leaves the editor (app actions, ex commands) before the hotkey table, so such a
// mapping beats a hotkey on the same chord; everything else is matched inside the editor
// after the hotkey table, including multi-key sequences. A typed prefix waits for the
// next key however long it takes; a key that continues no mapping replays the prefix
// through the mode's own keys.

#include <array>
#include <cstdint>

#include "config/actions.h"
#include "config/keys.h"
#include "config/vim_keymap.h"
#include "io/result.h"

namespace bh::editor {

class EditorView;
struct EditorKeyEvent;

// One typed key of a mapping prefix.
struct MappingKey {
  config::KeyChord chord;
  std::uint32_t scancode = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool gui = false;
};

struct MappingPrefix {
  std::array<MappingKey, 3> keys{};
  std::uint8_t count = 0;  // 0: no prefix pending
};

enum class MappingDispatchKind : std::uint8_t {
  consumed = 0,     // the mappings took the key
  not_mapped = 1,   // the key is part of no mapping
  replay = 2,       // an abandoned prefix: replay `replay` through the mode's keys
};

struct MappingDispatchResult {
  MappingDispatchKind kind = MappingDispatchKind::not_mapped;
  MappingPrefix replay;  // for `replay`: the keys in typing order
};

// Inside the editor (NORMAL, VISUAL, V-LINE and INSERT), before the mode's own keys.
MappingDispatchResult vim_mapping_dispatch(EditorView& view, std::uint32_t scancode, bool shift, bool ctrl, bool alt,
                                           bool gui);

// Runs a mapping target that the application resolved before the hotkey table: a vim
// action undoes or redoes the shown buffer, an app action or ex command is stored as the
// pending command; other kinds do nothing.
void run_keymap_action(EditorView& view, config::VimTargetKind kind, std::uint8_t value);

// The application's early step for one key-down: a single-key mapping of the current
// NORMAL or VISUAL mode whose target is an app action (when its focus rule holds) or an ex
// command runs now; true when it did, so the key goes no further.
bool vim_resolve_early_mapping(EditorView& view, const config::KeyChord& chord, const config::HotkeyFocus& focus);

// Who took a key-down in `route_key_down`.
enum class KeyRoute : std::uint8_t { early_mapping, hotkey, editor, ignored };

// The editor's share of the application's key-down path, in order: the key-down is
// noted, an early mapping may run, then the hotkey table may store its action's command,
// and otherwise the editor handles the key (with a keyboard focus on the editor).
KeyRoute route_key_down(EditorView& view, const EditorKeyEvent& event, const config::HotkeyTable& hotkeys,
                        const config::HotkeyFocus& focus);

}  // namespace bh::editor
