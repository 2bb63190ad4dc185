/*
 * Edits a single-line input held as a byte string with a caret and an optional anchor, both byte
 * offsets into it. Key presses enter through `text_field_handle_key`, which first pulls both
 * offsets inside the text and then copies, deletes, pastes or moves the caret. Pasted text goes
 * through `text_field_insert_text`, which, like `set_text`, drops line breaks so that the text
 * stays on one line. Scrolling is worked out separately from measured widths and changes no field.
 */
#include "editor/text_field.h"

#include <algorithm>
#include <cmath>

#include "editor/text_util.h"

namespace bh::editor {

namespace sc = config::scancode;

void TextField::set_text(std::string_view value) {
  text.clear();
  for (char c : value) {
    if (c != '\r' && c != '\n') text.push_back(c);
  }
  caret = text.size();
  anchor.reset();
  scroll = 0;
}

// Moves the old scroll only as far as the caret needs. With a margin of 10, a view of 100, a text
// of 300 and scroll 0, a caret at 150 gives scroll 60, which puts it at 90 in the view; the
// largest scroll there is 210.
float text_field_scroll(float scroll, float caret_x, float text_width, float view_width) noexcept {
  if (!(text_width > view_width) || !(view_width > 0)) return 0;
  // A field too narrow for both margins keeps a quarter of its width on each side.
  const float margin = std::min(TEXT_FIELD_SCROLL_MARGIN, view_width / 4);
  // The margin is at most a quarter of the view, so a scroll set by the first test never triggers
  // the second.
  if (caret_x - scroll > view_width - margin) scroll = caret_x - (view_width - margin);
  if (caret_x - scroll < margin) scroll = caret_x - margin;
  // Whole points, so that the text, which is drawn at whole points, and the caret keep
  // their distance.
  return std::round(std::clamp(scroll, 0.0f, text_width + margin - view_width));
}

void text_field_insert_text(TextField& field, std::string_view text) {
  text_field_delete_selection(field);
  // Without a selection the deletion above leaves an anchor standing at the caret; kept, it would
  // become a selection once the caret moves past the new text.
  field.anchor.reset();
  // `std::string::insert` throws for a position past the end.
  field.caret = std::min(field.caret, field.text.size());
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') clean.push_back(c);
  }
  field.text.insert(field.caret, clean);
  field.caret += clean.size();
}

// Both ends are clamped because `erase` throws when its start is past the end. The result tells
// Backspace and Delete whether they still have a character to remove.
bool text_field_delete_selection(TextField& field) {
  if (!field.has_selection()) return false;
  std::size_t start = std::min(field.selection_start(), field.text.size());
  std::size_t end = std::min(field.selection_end(), field.text.size());
  field.text.erase(start, end - start);
  field.caret = start;
  field.anchor.reset();
  return true;
}

void text_field_copy_selection(const TextField& field, Clipboard& clipboard) {
  if (!field.has_selection() || field.selected_text().empty()) return;
  clipboard.write_text(field.selected_text());
}

void text_field_step_right(TextField& field) { field.caret = next_char_boundary(field.text, field.caret); }

void text_field_step_left(TextField& field) { field.caret = previous_char_boundary(field.text, field.caret); }

namespace {

// With Shift the anchor stays where the selection began; without it the selection ends.
void extend(TextField& field, bool shift) {
  // Must run before the caret moves, since a new anchor is taken from the caret's current place.
  if (shift) {
    if (!field.anchor) field.anchor = field.caret;
  } else {
    field.anchor.reset();
  }
}

// Skips the rest of the current word, then the gap after it: in "foo  bar" a caret at 1 goes to 5.
void word_right(TextField& field) {
  const std::string& text = field.text;
  std::size_t i = field.caret;
  while (i < text.size() && is_word_byte(text[i])) ++i;
  while (i < text.size() && !is_word_byte(text[i])) ++i;
  field.caret = i;
}

// Mirrors `word_right`, gap first and then the word, so it stops at a word's start: in "foo  bar"
// 8 goes to 5, and 5 to 0.
void word_left(TextField& field) {
  const std::string& text = field.text;
  std::size_t i = field.caret;
  while (i > 0 && !is_word_byte(text[i - 1])) --i;
  while (i > 0 && is_word_byte(text[i - 1])) --i;
  field.caret = i;
}

void paste(TextField& field, Clipboard& clipboard) {
  std::optional<std::string> text = clipboard.read_text();
  // An empty clipboard leaves the selection in place instead of deleting it.
  if (!text || text->empty()) return;
  text_field_insert_text(field, *text);
  field.anchor.reset();
}

}  // namespace

KeyHandling text_field_handle_key(TextField& field, std::uint32_t scancode, const config::KeyModifiers& modifiers,
                                  Clipboard& clipboard) {
  const bool ctrl = modifiers.ctrl();
  const bool shift = modifiers.shift();
  // The word loops index the text straight from the caret, so it has to be in range before any key
  // is acted on.
  field.caret = std::min(field.caret, field.text.size());
  if (field.anchor) field.anchor = std::min(*field.anchor, field.text.size());

  if (ctrl) {
    switch (scancode) {
      case sc::A:
        if (!field.text.empty()) {
          field.anchor = 0;
          field.caret = field.text.size();
        }
        return KeyHandling::handled;
      case sc::letter('c'):
        text_field_copy_selection(field, clipboard);
        return KeyHandling::handled;
      case sc::letter('v'):
        paste(field, clipboard);
        return KeyHandling::handled;
      case sc::letter('x'):
        // The copy comes first, as the deletion takes away the bytes it reads.
        text_field_copy_selection(field, clipboard);
        text_field_delete_selection(field);
        return KeyHandling::handled;
      case sc::RIGHT:
        extend(field, shift);
        word_right(field);
        return KeyHandling::handled;
      case sc::LEFT:
        extend(field, shift);
        word_left(field);
        return KeyHandling::handled;
      case sc::BACKSPACE:
      case sc::DELETE:
      case sc::HOME:
      case sc::END:
        break;  // as without Ctrl
      default:
        return KeyHandling::not_handled;
    }
  }

  switch (scancode) {
    case sc::BACKSPACE:
      if (text_field_delete_selection(field)) return KeyHandling::handled;
      field.anchor.reset();
      if (field.caret > 0) {
        std::size_t start = previous_char_boundary(field.text, field.caret);
        field.text.erase(start, field.caret - start);
        field.caret = start;
      }
      return KeyHandling::handled;
    case sc::DELETE:
      if (text_field_delete_selection(field)) return KeyHandling::handled;
      field.anchor.reset();
      if (field.caret < field.text.size()) {
        field.text.erase(field.caret, next_char_boundary(field.text, field.caret) - field.caret);
      }
      return KeyHandling::handled;
    case sc::HOME:
      extend(field, shift);
      field.caret = 0;
      return KeyHandling::handled;
    case sc::END:
      extend(field, shift);
      field.caret = field.text.size();
      return KeyHandling::handled;
    case sc::RIGHT:
      if (shift) {
        extend(field, true);
        text_field_step_right(field);
      } else if (field.has_selection()) {
        // Collapses to the right edge without a step, so a selection from 2 to 5 leaves the caret
        // at 5 whichever end it was on. The edge is read before the anchor is reset, because it
        // depends on it.
        field.caret = field.selection_end();
        field.anchor.reset();
      } else {
        // An anchor at the caret (a press that has not dragged yet) stays where it is.
        text_field_step_right(field);
      }
      return KeyHandling::handled;
    case sc::LEFT:
      if (shift) {
        extend(field, true);
        text_field_step_left(field);
      } else if (field.has_selection()) {
        field.caret = field.selection_start();
        field.anchor.reset();
      } else {
        text_field_step_left(field);
      }
      return KeyHandling::handled;
    default:
      return KeyHandling::not_handled;
  }
}

}  // namespace bh::editor
