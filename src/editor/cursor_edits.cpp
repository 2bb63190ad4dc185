/*
 * Moves, adds and edits text cursors while keeping their positions in step with the text. With
 * several cursors, inserting and deleting hand a one-cursor primitive to `edit_at_each_cursor`; a
 * run reports the range it replaced and the shape of the new text, and later cursors shift by
 * that. With fewer than two, the primitive runs directly. Caret steps, placement and backspace
 * work on the primary cursor.
 */
#include "editor/cursor_edits.h"

#include <algorithm>

#include "editor/text_util.h"

namespace bh::editor {

// `unique` compares neighbours, so equal carets must be sorted together first. The earliest in the
// list survives with its selection, and the anchors of the others are lost. Slot 0 ends up with
// the topmost caret, so the primary can change.
void sort_and_merge_cursors(std::vector<Cursor>& cursors) {
  std::stable_sort(cursors.begin(), cursors.end(),
                   [](const Cursor& a, const Cursor& b) { return a.caret() < b.caret(); });
  auto last = std::unique(cursors.begin(), cursors.end(),
                          [](const Cursor& a, const Cursor& b) { return a.caret() == b.caret(); });
  cursors.erase(last, cursors.end());
}

ReplacedText ReplacedText::of(std::string_view text) noexcept {
  // Carriage returns never reach the buffer, so they take no room here either.
  ReplacedText result;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      ++result.line_feeds;
      result.tail_length = 0;
      continue;
    }
    ++result.tail_length;
  }
  return result;
}

namespace {

// Positions before `end`, even inside the replaced range, stay put here and are left to
// `clamp_cursors`. Inserting "x\nyz" at (2,4) moves (2,7) to (3,5): the tail of 2 plus the 3 bytes
// that followed the insertion point.
TextPosition shifted(TextPosition p, TextPosition start, TextPosition end, ReplacedText text) {
  if (p < end) return p;
  if (p.line == end.line) {
    std::uint64_t base = text.line_feeds > 0 ? text.tail_length : start.column + text.tail_length;
    return {start.line + text.line_feeds, base + (p.column - end.column)};
  }
  return {p.line - (end.line - start.line) + text.line_feeds, p.column};
}

}  // namespace

// Equal carets are kept, so each of them still gets its turn in the edit loop; merging waits until
// after it.
void sort_cursors(std::vector<Cursor>& cursors) {
  std::stable_sort(cursors.begin(), cursors.end(),
                   [](const Cursor& a, const Cursor& b) { return a.caret() < b.caret(); });
}

void shift_later_cursors(std::vector<Cursor>& cursors, std::size_t edited, TextPosition start, TextPosition end,
                         ReplacedText text) {
  for (std::size_t j = edited + 1; j < cursors.size(); ++j) {
    Cursor& cursor = cursors[j];
    cursor.set_caret(shifted(cursor.caret(), start, end, text));
    if (cursor.has_selection()) cursor.set_anchor(shifted(*cursor.anchor(), start, end, text));
  }
}

void clamp_cursors(TextBuffer& buffer) {
  for (Cursor& cursor : buffer.cursors()) {
    cursor.set_caret(buffer.clamp(cursor.caret()));
    if (cursor.has_selection()) cursor.set_anchor(buffer.clamp(*cursor.anchor()));
  }
}

void insert_at_cursors(TextBuffer& buffer, std::string_view text) {
  if (buffer.cursors().size() < 2) return buffer_insert(buffer, text);
  if (buffer.read_only()) return;
  const ReplacedText inserted = ReplacedText::of(text);
  const bool changes_text = inserted.line_feeds > 0 || inserted.tail_length > 0;
  edit_at_each_cursor(buffer, [&]() -> std::optional<CursorReplacement> {
    const TextPosition at = buffer.clamp(buffer.primary().caret());
    buffer_insert(buffer, text);
    if (!changes_text) return std::nullopt;
    return CursorReplacement{at, at, inserted};
  });
}

bool delete_selections_at_cursors(TextBuffer& buffer) {
  if (buffer.cursors().size() < 2) return delete_selection(buffer);
  bool deleted_any = false;
  edit_at_each_cursor(buffer, [&]() -> std::optional<CursorReplacement> {
    const Cursor& cursor = buffer.primary();
    if (!cursor.has_selection()) return std::nullopt;
    // The range is read while the selection still exists and put in order, since the caret may
    // stand before the anchor. Deleting (1,2) to (3,4) then moves a later caret at (3,7) to (1,5).
    TextPosition start = buffer.clamp(cursor.caret());
    TextPosition end = buffer.clamp(*cursor.anchor());
    if (end < start) std::swap(start, end);
    if (!delete_selection(buffer)) return std::nullopt;
    deleted_any = true;
    return CursorReplacement{start, end, ReplacedText{}};
  });
  return deleted_any;
}

void clear_extra_cursors(TextBuffer& buffer) {
  buffer.cursors().resize(1);
  buffer.next_occurrence = NextOccurrenceState{};
  buffer.column_origin = ColumnCursorOrigin{};
}

void caret_step_left(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  cursor.remembered_column.reset();
  if (cursor.column > 0) {
    cursor.column = previous_char_boundary(buffer.line_text(cursor.line), cursor.column);
    return;
  }
  if (cursor.line > 0) {
    cursor.line = std::min<std::uint64_t>(cursor.line - 1, buffer.line_count() - 1);
    cursor.column = buffer.line_length(cursor.line);
  }
}

void caret_step_right(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  cursor.remembered_column.reset();
  if (cursor.line >= buffer.line_count()) return;
  std::string_view line = buffer.line_text(cursor.line);
  if (cursor.column < line.size()) {
    cursor.column = next_char_boundary(line, cursor.column);
    return;
  }
  if (cursor.line + 1 < buffer.line_count()) {
    cursor.line += 1;
    cursor.column = 0;
  }
}

void place_primary_cursor(TextBuffer& buffer, TextPosition position, PlaceMode mode) {
  if (buffer.cursors().size() > 1) clear_extra_cursors(buffer);
  Cursor& cursor = buffer.primary();
  if (mode == PlaceMode::move) {
    cursor.clear_anchor();
    cursor.set_caret(position);
    // Anchoring at the caret leaves an empty selection, which a later `extend` grows from this
    // point.
    cursor.set_anchor(position);
    return;
  }
  if (!cursor.has_selection()) cursor.set_anchor(cursor.caret());
  cursor.set_caret(position);
}

bool add_cursor_at(TextBuffer& buffer, TextPosition position) {
  for (const Cursor& cursor : buffer.cursors()) {
    if (cursor.caret() == position) return false;
  }
  Cursor added;
  added.set_caret(position);
  // Appended at the end, so slot 0 stays primary; the list may be out of document order until the
  // next edit at several cursors sorts it.
  buffer.cursors().push_back(added);
  return true;
}

bool backspace_char(TextBuffer& buffer) {
  if (buffer.read_only()) return false;
  Cursor& cursor = buffer.primary();
  TextPosition caret = buffer.clamp(cursor.caret());
  TextPosition start;
  if (caret.column > 0) {
    start = {caret.line, previous_char_boundary(buffer.line_text(caret.line), caret.column)};
  } else if (caret.line > 0) {
    start = {caret.line - 1, buffer.line_length(caret.line - 1)};
  } else {
    return false;
  }
  UndoJournal& journal = buffer.journal();
  CursorState before = buffer.cursor_state();
  // The entry describes the primary cursor alone; `edit_at_each_cursor` stamps the whole list on
  // afterwards when it drives the edit.
  before.extra_cursors.clear();
  std::optional<std::string> removed;
  // The text has to be copied before the removal, as the undo entry needs it to put back.
  if (journal.recording()) removed = range_text(buffer, start, caret);
  buffer.raw_remove(start, caret);
  cursor.remembered_column.reset();
  cursor.set_caret(start);
  cursor.clear_anchor();
  if (!journal.recording()) return true;
  if (removed) {
    CursorState after = buffer.cursor_state();
    after.extra_cursors.clear();
    journal.record_remove(start, std::move(*removed), std::move(before), std::move(after), buffer.now_ms());
  }
  buffer.notify_listeners();
  return true;
}

}  // namespace bh::editor
