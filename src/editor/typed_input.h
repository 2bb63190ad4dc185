#pragma once
// Typed text (text-input events, as opposed to key presses) going into a buffer, with
// automatic pairing of quotes and brackets at one or several cursors.
//
// Undo steps: a plain character typed at one cursor changes no group, so a run of typing
// collects into one step (and merges into few entries). A typed pair, a wrapped or
// replaced selection and anything typed at several cursors is a step of its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/text_buffer.h"
#include "io/result.h"

namespace bh::editor {

// The closing byte of a typed opener ('"', '\'', '|', '(', '[', '{'), or 0.
char closer_of(char opener) noexcept;

// Inserts typed text at every cursor: a single opener wraps a selection or inserts a pair,
// a single closer or quote steps over an equal byte at the caret.
void insert_typed_text(TextBuffer& buffer, std::string_view text);

// A typed tab becomes `tab_width` spaces; any other text is kept.
std::string expand_typed_tab(std::string_view text, unsigned tab_width);

// The editor's typed-text path: tab expansion, then `insert_typed_text`.
void type_text(TextBuffer& buffer, std::string_view text, unsigned tab_width);

// Vim's r{c}: overwrites `count` characters from the caret with the first character of
// `text` as one undo step, the caret on the last of them. Nothing when fewer characters
// remain on the line.
void vim_replace_chars(TextBuffer& buffer, std::string_view text, std::uint64_t count);

}  // namespace bh::editor
