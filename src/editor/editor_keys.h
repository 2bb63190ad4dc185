#pragma once
// The steps of the editor pane's key and text handling, each in a file of its own; the
// entry points in editor_view.cpp run them in order: the find bar, the completion popup,
// the vim emulation, then the plain editing keys. Private to the editing engine.

#include <cstdint>
#include <string_view>

#include "config/keys.h"

namespace bh::editor {

class EditorView;

// What a step did with a key: handled it and the common bookkeeping follows; handled it
// and nothing follows; or left it to the next step.
enum class KeyStep : std::uint8_t { done, done_without_end, next };

// While the find bar is open (find_bar_keys.cpp).
KeyStep find_bar_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods);
// While the completion popup is on screen (completion_keys.cpp).
KeyStep completion_key(EditorView& view, std::uint32_t scancode);
// The plain editing keys (plain_keys.cpp).
void plain_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods);
// Typed text in vim mode; true when vim took it (vim_text_input.cpp).
bool vim_text_input(EditorView& view, std::string_view text);

}  // namespace bh::editor
