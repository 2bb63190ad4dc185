#pragma once
// Single-line text fields: every input box of the workbench other than the editor itself
// (the find bar's two fields, the search panel's query, the panels' filters, prompts and
// the settings page). One line of UTF-8 with a caret and an optional selection anchor,
// both byte offsets. A field never holds a carriage return or a line feed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/keys.h"
#include "editor/clipboard.h"

namespace bh::editor {

struct TextField {
  std::string text;
  std::size_t caret = 0;               // 0 ..= text.size()
  std::optional<std::size_t> anchor;   // the selection runs between anchor and caret
  bool dragging = false;
  std::uint8_t font_slot = 0;
  // How many points the text is shifted left while the field is edited, so that the caret
  // of a text wider than the field stays in view. It belongs to what is on screen rather
  // than to the text: the drawing keeps it current (through text_field_scroll) and sets it
  // to 0 while the field has no focus, and the pointer handlers add it back so that a click
  // lands on the character drawn under the pointer.
  mutable float scroll = 0;

  // A selection counts only when it is not empty.
  bool has_selection() const noexcept { return anchor && *anchor != caret; }
  std::size_t selection_start() const noexcept { return anchor ? std::min(*anchor, caret) : caret; }
  std::size_t selection_end() const noexcept { return anchor ? std::max(*anchor, caret) : caret; }
  // A caret or anchor left past the text (the text was replaced under them) selects only
  // what is there.
  std::string_view selected_text() const noexcept {
    const std::size_t start = std::min(selection_start(), text.size());
    const std::size_t end = std::min(selection_end(), text.size());
    return std::string_view(text).substr(start, end - start);
  }
  // Empties the field: no text, caret 0, no anchor.
  void clear() noexcept {
    text.clear();
    caret = 0;
    anchor.reset();
    scroll = 0;
  }
  void set_text(std::string_view value);
};

// The room kept between the caret and the field's edge it moves towards.
inline constexpr float TEXT_FIELD_SCROLL_MARGIN = 8;

// The scroll for the next frame of an edited field, from the one it had: a text that fits
// the `view_width` points inside the field is not scrolled; otherwise the scroll changes
// only as far as needed to keep the caret (`caret_x` points into the text) at least the
// margin away from both edges, and never shows room right of the margin past the text's
// end. Applying it again to its own result changes nothing.
float text_field_scroll(float scroll, float caret_x, float text_width, float view_width) noexcept;

enum class KeyHandling { handled, not_handled };

// Applies the field's editing keys (selection, word jumps, clipboard, deletion); keys it
// does not know are left to the caller.
KeyHandling text_field_handle_key(TextField& field, std::uint32_t scancode, const config::KeyModifiers& modifiers,
                                  Clipboard& clipboard);

// Typed text: replaces a non-empty selection, then inserts every byte except carriage
// return and line feed at the caret.
void text_field_insert_text(TextField& field, std::string_view text);
// Removes a non-empty selection; the caret goes to its start. True when it removed one.
bool text_field_delete_selection(TextField& field);
// Copies a non-empty selection to the clipboard.
void text_field_copy_selection(const TextField& field, Clipboard& clipboard);
// One character right, never past the end.
void text_field_step_right(TextField& field);
void text_field_step_left(TextField& field);

}  // namespace bh::editor
