#include "editor/cursor_edits.h"

#include <algorithm>

#include "editor/text_util.h"

namespace bh::editor {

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

TextPosition shifted(TextPosition p, TextPosition start, TextPosition end, ReplacedText text) {
  if (p < end) return p;
  if (p.line == end.line) {
    std::uint64_t base = text.line_feeds > 0 ? text.tail_length : start.column + text.tail_length;
    return {start.line + text.line_feeds, base + (p.column - end.column)};
  }
  return {p.line - (end.line - start.line) + text.line_feeds, p.column};
}

// Cursors of a multi-cursor edit are processed in document order.
void sort_cursors(std::vector<Cursor>& cursors) {
  std::stable_sort(cursors.begin(), cursors.end(),
                   [](const Cursor& a, const Cursor& b) { return a.caret() < b.caret(); });
}

}  // namespace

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

Status insert_at_cursors(TextBuffer& buffer, std::string_view text) {
  std::vector<Cursor>& cursors = buffer.cursors();
  if (cursors.size() < 2) return buffer_insert(buffer, text);
  if (buffer.read_only()) return {};

  std::uint64_t first_entry = buffer.journal().next_entry_number();
  CursorState saved = buffer.cursor_state();
  ReplacedText inserted = ReplacedText::of(text);
  bool changes_text = inserted.line_feeds > 0 || inserted.tail_length > 0;
  sort_cursors(cursors);
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    const TextPosition at = buffer.clamp(cursors[i].caret());
    const Status status = with_cursor_in_primary_slot(cursors, i, [&] { return buffer_insert(buffer, text); });
    if (!status.ok()) return status;
    if (changes_text) shift_later_cursors(cursors, i, at, at, inserted);
  }
  clamp_cursors(buffer);
  sort_and_merge_cursors(cursors);
  stamp_group_cursor_states(buffer, first_entry, std::move(saved));
  return {};
}

bool delete_selections_at_cursors(TextBuffer& buffer) {
  std::vector<Cursor>& cursors = buffer.cursors();
  if (cursors.size() < 2) return delete_selection(buffer);

  std::uint64_t first_entry = buffer.journal().next_entry_number();
  CursorState saved = buffer.cursor_state();
  sort_cursors(cursors);
  bool deleted_any = false;
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    if (!cursors[i].has_selection()) continue;
    TextPosition start = buffer.clamp(cursors[i].caret());
    TextPosition end = buffer.clamp(*cursors[i].anchor());
    if (end < start) std::swap(start, end);
    const bool deleted = with_cursor_in_primary_slot(cursors, i, [&] { return delete_selection(buffer); });
    if (!deleted) continue;
    deleted_any = true;
    shift_later_cursors(cursors, i, start, end, ReplacedText{});
  }
  clamp_cursors(buffer);
  sort_and_merge_cursors(cursors);
  if (!deleted_any) return false;
  stamp_group_cursor_states(buffer, first_entry, std::move(saved));
  return true;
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
  before.extra_cursors.clear();
  std::optional<std::string> removed;
  if (journal.recording()) removed = range_text(buffer, start, caret);
  buffer.raw_remove(start, caret);
  cursor.remembered_column.reset();
  cursor.set_caret(start);
  cursor.clear_anchor();
  if (!journal.recording()) return true;
  if (removed) {
    UndoEntry entry;
    entry.line = start.line;
    entry.column = start.column;
    entry.text = std::move(*removed);
    entry.text_end = start;
    entry.before = std::move(before);
    entry.after = buffer.cursor_state();
    entry.after.extra_cursors.clear();
    entry.time_ms = buffer.now_ms();
    entry.group = journal.group();
    entry.kind = EditKind::remove;
    journal.push_undo_entry(std::move(entry));
  }
  buffer.notify_listeners();
  return true;
}

}  // namespace bh::editor
