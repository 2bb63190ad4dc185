#pragma once
// The '.' command: repeating the last change.
//
// A change is recorded as the inputs that made it: every key-down and typed text from the
// key that started a NORMAL-mode command (count and register prefix included) until the
// emulation is back in NORMAL with nothing pending. When the buffer changed meanwhile and
// the command was no undo or redo, the recording becomes the last change. '.' replays it
// through the same entry points, so a change made of an operator, a motion and a whole
// INSERT session repeats exactly; a count given to '.' replaces the recorded count.
// Commands that pass through VISUAL mode or the command line are not recorded.

#include <cstdint>
#include <string_view>

#include "config/keys.h"
#include "io/result.h"

namespace bh::editor {

class EditorView;

// Around each key-down and text input the editor handles in vim mode.
void repeat_before_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& modifiers);
void repeat_before_text(EditorView& view, std::string_view text);
void repeat_after_input(EditorView& view);

// '.': replays the last change (with the pending count, when there is one).
Status vim_repeat_last_change(EditorView& view);

}  // namespace bh::editor
