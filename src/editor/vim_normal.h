#pragma once
// The vim emulation's keys: dispatch by mode, the NORMAL / VISUAL / V-LINE key table, the
// INSERT and REPLACE keys, and the built-in actions that mappings can name.
//
// Typed characters never come here: the text-input path inserts them, overwrites them in
// REPLACE mode, appends them to the ':' and '/' line and delivers the argument a waiting
// key asked for (f, F, t, T, r, the register name). The keys here only set those states.

#include <cstdint>

#include "config/keys.h"
#include "config/vim_keymap.h"
#include "io/result.h"

namespace bh::editor {

class EditorView;

// What the vim emulation did with a key.
struct VimKeyOutcome {
  bool consumed = false;  // false: the key falls through to the plain editing keys
};

// The vim step of the editor's key handling, by mode (mappings first where they apply).
VimKeyOutcome vim_handle_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& modifiers);

// One key of the NORMAL, VISUAL or V-LINE table; `consumed` false when the table has no
// entry for it.
VimKeyOutcome vim_normal_key(EditorView& view, std::uint32_t scancode, bool shift);

// Runs a mapping target: a motion, an operator, a built-in action, an app action or an ex
// command (the last two become the pending command).
void vim_run_action(EditorView& view, config::VimTargetKind kind, std::uint8_t value);

// The vim end of a consumed key: caret blink restart, counts to redraw, and the goal x of
// vertical moves forgotten unless the key moves vertically (j, k, Down, Up).
void vim_common_end(EditorView& view, std::uint32_t scancode);

}  // namespace bh::editor
