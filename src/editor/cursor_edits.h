#pragma once
// Edits at several cursors, cursor placement and one-character caret steps.
//
// The buffer primitives act on the primary cursor only. An edit at every cursor
// (`edit_at_each_cursor`) places each cursor in turn into slot 0, runs the primitive,
// puts the cursor back and moves the cursors after it with the text
// (`shift_later_cursors`). Afterwards the list is sorted and merged, and the group's first
// and last undo entries are stamped with the whole cursor list, so undo and redo put
// every cursor back.
//
// These operations leave the edit group alone: their callers advance it around the whole
// operation so that the entries of all cursors form one undo step.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/cursor.h"
#include "editor/text_buffer.h"
#include "io/result.h"

namespace bh::editor {

// Runs `step` with cursor `index` in slot 0 of the list, where the buffer primitives act,
// then puts it back in its place and the primary back into slot 0. Gives what `step`
// gives. Every edit or move at several cursors goes through here, one cursor at a time.
template <typename Step>
decltype(auto) with_cursor_in_primary_slot(std::vector<Cursor>& cursors, std::size_t index, Step step) {
  const Cursor primary = cursors[0];
  cursors[0] = cursors[index];
  struct PutBack {
    std::vector<Cursor>& cursors;
    std::size_t index;
    const Cursor& primary;
    ~PutBack() {
      cursors[index] = cursors[0];
      if (index != 0) cursors[0] = primary;
    }
  } put_back{cursors, index, primary};
  return step();
}

// What an edit put in place of the replaced range, as far as later cursors care.
struct ReplacedText {
  std::uint64_t line_feeds = 0;
  std::uint64_t tail_length = 0;  // bytes after the last line feed, or the whole length without one

  static ReplacedText of(std::string_view text) noexcept;
};

// An edit replaced the text between `start` and `end` by `text`: move the caret and anchor
// of every cursor after index `edited` that stands at or after `end`.
void shift_later_cursors(std::vector<Cursor>& cursors, std::size_t edited, TextPosition start, TextPosition end,
                         ReplacedText text);

// Brings every caret and anchor back inside the text. Overlapping selections can leave a
// cursor past the end of what an earlier cursor's edit removed.
void clamp_cursors(TextBuffer& buffer);

// The cursors in document order (the order of an edit at several cursors).
void sort_cursors(std::vector<Cursor>& cursors);

// What one cursor's edit replaced: the text between `start` and `end` (as they were
// before the edit) by a text of this shape.
struct CursorReplacement {
  TextPosition start;
  TextPosition end;
  ReplacedText text;
};

// An edit at every cursor: runs `edit` with each cursor in slot 0 in turn, in document
// order, and moves the cursors after it by what it replaced; then brings every cursor
// back inside the text, sorts and merges them, and stamps the group's first and last
// undo entries with the whole cursor list, so undo and redo put every cursor back. `edit`
// gives the replacement, or none when it changed nothing.
template <typename Edit>
void edit_at_each_cursor(TextBuffer& buffer, Edit edit) {
  std::vector<Cursor>& cursors = buffer.cursors();
  const std::uint64_t first_entry = buffer.journal().next_entry_number();
  CursorState saved = buffer.cursor_state();
  sort_cursors(cursors);
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    const std::optional<CursorReplacement> replaced = with_cursor_in_primary_slot(cursors, i, edit);
    if (replaced) shift_later_cursors(cursors, i, replaced->start, replaced->end, replaced->text);
  }
  clamp_cursors(buffer);
  sort_and_merge_cursors(cursors);
  stamp_group_cursor_states(buffer, first_entry, std::move(saved));
}

// Inserts text at every cursor.
void insert_at_cursors(TextBuffer& buffer, std::string_view text);

// Deletes every cursor's selection; true when at least one was deleted.
bool delete_selections_at_cursors(TextBuffer& buffer);

// Keeps only the primary cursor and forgets the next-occurrence search and the
// column-cursor origin.
void clear_extra_cursors(TextBuffer& buffer);

// One character left or right of the primary caret, wrapping to the neighbouring line.
void caret_step_left(TextBuffer& buffer);
void caret_step_right(TextBuffer& buffer);

// The caret placement of a mouse press, once the press is mapped to a text position.
enum class PlaceMode {
  move,    // a plain click: the caret moves and anchors there (a drag extends from it)
  extend,  // Shift: the selection runs from the old caret (or the anchor) to the position
};
// Drops the extra cursors and places the primary caret.
void place_primary_cursor(TextBuffer& buffer, TextPosition position, PlaceMode mode);
// Ctrl: adds a cursor unless one already has exactly this caret; true when it added one.
bool add_cursor_at(TextBuffer& buffer, TextPosition position);

// Removes the character before the primary caret, or joins the line to the one above at
// column 0, and records it as a delete (merging rules apply). Nothing on a read-only
// buffer; true when something was removed.
bool backspace_char(TextBuffer& buffer);

}  // namespace bh::editor
