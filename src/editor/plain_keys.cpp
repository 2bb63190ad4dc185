// The plain editing keys: Enter with indentation, Tab, Backspace (pairs, indentation,
// words), the arrows (by character, by word with Ctrl, extending with Shift, at every
// cursor) and the Ctrl chords the editor answers itself (select all, copy, cut, paste,
// undo, redo, fold, unfold). Hotkeys never come here: the application matched them first.

#include <algorithm>

#include "editor/cursor_edits.h"
#include "editor/editor_keys.h"
#include "editor/editor_view.h"
#include "editor/registers.h"
#include "editor/text_util.h"

namespace bh::editor {

namespace sc = config::scancode;

namespace {

// Deletes the primary selection as an undo step of its own; false when there is none.
bool delete_selection_step(TextBuffer& buffer) {
  // An anchor equal to the caret still counts for has_selection(), so it is dropped first.
  // Otherwise an empty selection would return true, and the callers would stop without deleting a
  // character or word.
  Cursor& cursor = buffer.primary();
  drop_empty_selection(cursor);
  if (!cursor.has_selection()) return false;
  EditGroup group(buffer);
  delete_selection(buffer);
  return true;
}

bool any_selection(TextBuffer& buffer) {
  // The loop has no early exit, because it also drops the empty selection of each cursor,
  // including those after the first real one.
  bool any = false;
  for (Cursor& cursor : buffer.cursors()) {
    drop_empty_selection(cursor);
    any = any || cursor.has_selection();
  }
  return any;
}

// Enter copies at most this many bytes of the caret line's indentation, and inserts at
// most MAX_ENTER_TEXT bytes in all (the line feed and a deeper level after "{" included).
constexpr std::uint64_t MAX_ENTER_INDENT = 260;
// One line feed plus MAX_ENTER_INDENT, so the room left for a deeper level in insert_enter_text
// can reach zero but never wrap below it.
constexpr std::size_t MAX_ENTER_TEXT = 261;

// With a tab width of 4 and the caret at the end of "    if {", the text is a line feed, the 4
// copied spaces and 4 more for the brace. It is built completely before the insertion, so the view
// of the old line is not read once the buffer changes.
void insert_enter_text(TextBuffer& buffer, unsigned tab_width) {
  const TextPosition caret = buffer.clamp(buffer.primary().caret());
  std::string_view line = buffer.line_text(caret.line);
  std::string text = "\n";
  // Stopping at the caret's column keeps blanks to the right of the caret out of the copy: with
  // the caret at column 2 of a line indented by 4, only 2 are copied.
  std::uint64_t indent = 0;
  while (indent < caret.column && indent < MAX_ENTER_INDENT && is_blank(line[indent])) ++indent;
  text.append(line.substr(0, indent));
  // Blanks between the brace and the caret are skipped, so "{  " before the caret still gives a
  // deeper level.
  std::uint64_t last = caret.column;
  while (last > 0 && is_blank(line[last - 1])) --last;
  if (last > 0 && line[last - 1] == '{') text.append(std::min<std::size_t>(tab_width, MAX_ENTER_TEXT - text.size()), ' ');
  buffer_insert(buffer, text);
}

void enter_key(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  // The group spans the removal of the selection and the insertion, so one undo takes back both.
  EditGroup group(buffer);
  std::vector<Cursor>& cursors = buffer.cursors();
  if (cursors.size() == 1) {
    drop_empty_selection(buffer.primary());
    delete_selection(buffer);
    return insert_enter_text(buffer, view.tab_width());
  }
  delete_selections_at_cursors(buffer);
  edit_at_each_cursor(buffer, [&]() -> std::optional<CursorReplacement> {
    const TextPosition at = buffer.clamp(buffer.primary().caret());
    // Counted before the insertion, so that the growth afterwards is the number of line feeds to
    // report for this cursor.
    const std::uint64_t line_count = buffer.line_count();
    insert_enter_text(buffer, view.tab_width());
    ReplacedText inserted;
    inserted.line_feeds = buffer.line_count() - line_count;
    // The caret now stands after the new line's indentation, so its column is the length of the
    // text behind the last line feed. The replaced range is empty (`at` to `at`), as selections
    // were deleted before.
    inserted.tail_length = buffer.primary().caret().column;
    return CursorReplacement{at, at, inserted};
  });
}

// Inserts a full tab width of spaces whatever the column: with a width of 4, a caret at column 3
// ends at column 7.
void tab_key(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  const std::string spaces(view.tab_width(), ' ');
  EditGroup group(buffer);
  if (buffer.cursors().size() == 1) {
    drop_empty_selection(buffer.primary());
    delete_selection(buffer);
    return buffer_insert(buffer, spaces);
  }
  delete_selections_at_cursors(buffer);
  insert_at_cursors(buffer, spaces);
}

// The cases go from widest to narrowest and the first that applies ends the key: several cursors,
// a selection, an enclosing pair, indentation, then a single character.
void backspace_key(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  if (buffer.cursors().size() > 1) {
    if (any_selection(buffer)) {
      EditGroup group(buffer);
      delete_selections_at_cursors(buffer);
      return;
    }
    backspace_multi(buffer);
    return;
  }
  if (delete_selection_step(buffer)) return;
  if (is_between_pair(buffer)) {
    // For "(|)" this deletes the opener, steps over the closer and deletes that too. The group
    // makes the two deletions one undo step.
    EditGroup group(buffer);
    backspace_char(buffer);
    caret_step_right(buffer);
    backspace_char(buffer);
    return;
  }
  if (const std::uint64_t n = indent_backspace_width(buffer, view.tab_width()); n > 0) {
    EditGroup group(buffer);
    for (std::uint64_t i = 0; i < n; ++i) backspace_char(buffer);
    return;
  }
  backspace_char(buffer);
}

// A word delete is one undo step of its own: the group closes after it as well, so text
// typed right after it is not undone together with the word.
void delete_word_before(TextBuffer& buffer) {
  if (delete_selection_step(buffer)) return;
  // Checked before the anchor is set below, so in a read-only buffer the key creates no selection.
  if (buffer.read_only()) return;
  Cursor& cursor = buffer.primary();
  cursor.set_caret(buffer.clamp(cursor.caret()));
  // No word lies before the caret on this line, so a plain backspace handles the line start.
  if (cursor.column == 0) {
    backspace_char(buffer);
    return;
  }
  // The word is removed by selecting it: the anchor goes to its start while the caret stays at its
  // end.
  cursor.set_anchor({cursor.line, word_step_left(buffer.line_text(cursor.line), cursor.column)});
  EditGroup group(buffer);
  delete_selection(buffer);
}

void paste_key(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  std::optional<std::string> text = read_clipboard_text(view.active_clipboard());
  // Leaving before the selection is touched means that an empty or unreadable clipboard does not
  // cost the user the selected text.
  if (!text || text->empty()) return;
  EditGroup group(buffer);
  drop_empty_selection(buffer.primary());
  delete_selection(buffer);
  std::optional<std::string> reindented;
  // Runs after the selection is gone, so the indentation is worked out against the text that will
  // surround the paste. Text on a single line goes in unchanged, as does text for which
  // reindent_paste returns nothing.
  if (text->find('\n') != std::string::npos) reindented = reindent_paste(buffer, *text, view.tab_width());
  buffer_insert(buffer, reindented ? *reindented : *text);
}

// Shift extends from the caret; without it every selection goes.
void adjust_selections_for_arrow(TextBuffer& buffer, bool shift) {
  // Must run before the caret moves: the anchor set here marks where the extension begins. A
  // selection that already exists keeps its anchor, so repeated Shift+arrows go on from the same
  // start.
  for (Cursor& cursor : buffer.cursors()) {
    if (!shift) {
      cursor.clear_anchor();
    } else if (!cursor.has_selection()) {
      cursor.set_anchor(cursor.caret());
    }
  }
}

void horizontal_arrow(EditorView& view, bool right, bool by_word) {
  TextBuffer& buffer = *view.buffer;
  std::vector<Cursor>& cursors = buffer.cursors();
  if (cursors.size() > 1) {
    // The movement functions work on the primary cursor, so each cursor takes that slot in turn.
    // Merging waits until after the loop, since it could change the indexes being walked.
    for (std::size_t i = 0; i < cursors.size(); ++i) {
      with_cursor_in_primary_slot(cursors, i, [&] {
        if (by_word) {
          right ? word_right(buffer) : word_left(buffer);
        } else {
          right ? caret_step_right(buffer) : caret_step_left(buffer);
        }
      });
    }
    sort_and_merge_cursors(cursors);
    return;
  }
  // Read before the move, because the move changes the answer. A caret that already touched a
  // collapsed span is left where it lands; any other is snapped out of a span it enters.
  const bool at_span = caret_touches_collapsed_span(view, buffer.primary().caret());
  if (by_word) {
    right ? word_right(buffer) : word_left(buffer);
  } else {
    right ? caret_step_right(buffer) : caret_step_left(buffer);
  }
  if (!at_span) snap_out_of_collapsed_span(view);
}

void vertical_arrow(EditorView& view, bool down) {
  TextBuffer& buffer = *view.buffer;
  std::vector<Cursor>& cursors = buffer.cursors();
  if (cursors.size() > 1) {
    for (Cursor& cursor : cursors) {
      // A cursor on the last line (down) or the first line (up) stays where it is while the others
      // move.
      if (down ? cursor.line + 1 >= buffer.line_count() : cursor.line == 0) continue;
      // The wanted column outlives short lines: from column 12, moving down over a line of length
      // 5 gives column 5, and a following line of length 20 gives column 12 again.
      if (!cursor.remembered_column) cursor.remembered_column = cursor.column;
      cursor.line = down ? cursor.line + 1 : cursor.line - 1;
      cursor.column = std::min<std::uint64_t>(*cursor.remembered_column, buffer.line_length(cursor.line));
    }
    sort_and_merge_cursors(cursors);
    return;
  }
  const bool at_span = caret_touches_collapsed_span(view, buffer.primary().caret());
  down ? move_caret_down_row(view) : move_caret_up_row(view);
  if (!at_span) snap_out_of_collapsed_span(view);
}

}  // namespace

// Control passes through two switches. With Ctrl held, the first one answers the chords and
// returns, lets the editing keys listed at its end through to the second, and ignores the rest.
// The view must have a buffer, as it is dereferenced at once.
void plain_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods) {
  TextBuffer& buffer = *view.buffer;
  const bool ctrl = mods.ctrl();
  const bool shift = mods.shift();
  if (ctrl) {
    switch (scancode) {
      case sc::letter('a'): {
        Cursor& cursor = buffer.primary();
        cursor.set_anchor({0, 0});
        cursor.set_caret(buffer.end_position());
        return;
      }
      case sc::letter('c'): copy_selection_to_clipboard(view); return;
      case sc::letter('x'): {
        // The copy comes first because the deletion removes the text it reads.
        copy_selection_to_clipboard(view);
        EditGroup group(buffer);
        delete_selection(buffer);
        return;
      }
      case sc::letter('v'): paste_key(view); return;
      case sc::letter('z'):
        shift ? redo(buffer) : undo(buffer);
        return;
      case sc::letter('y'): redo(buffer); return;
      case sc::LEFT_BRACKET:
        if (shift) fold_at_cursor(view.layout, view.foldable, buffer.primary().line, buffer.lines());
        return;
      case sc::RIGHT_BRACKET:
        if (shift) unfold_at_cursor(view.layout, buffer.primary().line, buffer.lines());
        return;
      case sc::RETURN:
      case sc::KP_ENTER:
      case sc::TAB:
      case sc::LEFT:
      case sc::RIGHT:
      case sc::UP:
      case sc::DOWN:
      case sc::BACKSPACE: break;  // below, like the key alone (Left and Right by words)
      default: return;
    }
  }
  switch (scancode) {
    case sc::ESCAPE:
      // With a single cursor Escape does nothing here, so its selection stays.
      if (buffer.cursors().size() > 1) {
        clear_extra_cursors(buffer);
        buffer.primary().clear_anchor();
      }
      return;
    case sc::BACKSPACE:
      if (ctrl || mods.alt()) {
        delete_word_before(buffer);
      } else {
        backspace_key(view);
      }
      return;
    case sc::RETURN:
    case sc::KP_ENTER:
      enter_key(view);
      return;
    case sc::TAB:
      tab_key(view);
      return;
    case sc::LEFT:
    case sc::RIGHT:
      adjust_selections_for_arrow(buffer, shift);
      horizontal_arrow(view, scancode == sc::RIGHT, ctrl);
      return;
    case sc::UP:
    case sc::DOWN:
      adjust_selections_for_arrow(buffer, shift);
      vertical_arrow(view, scancode == sc::DOWN);
      return;
    default: return;
  }
}

}  // namespace bh::editor
