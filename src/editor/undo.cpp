// Recording, merging, undoing and redoing edits.

#include <utility>

#include "editor/text_buffer.h"
#include "editor/text_util.h"

namespace bh::editor {

namespace {

// Decides whether a typed byte extends the newest entry instead of starting one. With "ab" typed
// at column 3, the entry ends at column 5; a further byte at column 5 of that line, in the same
// group and within the window, turns it into "abc".
bool merges_into(const UndoEntry& previous, const UndoEntry& entry) {
  if (previous.kind != EditKind::insert || entry.kind != EditKind::insert) return false;
  if (entry.text.size() != 1 || entry.text[0] == '\n') return false;
  if (entry.line != previous.after.line || entry.column != previous.after.column) return false;
  // The caret in `after` need not be where the text ended, since stamp_group_cursor_states
  // replaces that state, so the position is compared with `text_end` as well.
  if (TextPosition{entry.line, entry.column} != previous.text_end) return false;
  if (entry.time_ms - previous.time_ms > UNDO_MERGE_WINDOW_MS) return false;
  return entry.group == previous.group;
}

}  // namespace

void UndoJournal::push_undo_entry(UndoEntry entry) {
  // undo and redo turn recording off while they replay; an entry taken here at that moment would
  // clear the redo list they are working on.
  if (!m_recording) return;
  // The undone entries hold positions in a text that this edit changes, so they can't be replayed
  // after it. This applies to a merged byte too.
  m_redo.clear();
  if (!m_undo.empty() && merges_into(m_undo.back(), entry)) {
    UndoEntry& previous = m_undo.back();
    previous.text.push_back(entry.text[0]);
    // One column is enough because a merged byte is never a line feed. `before` stays as it was,
    // so undo goes back to the state ahead of the first byte.
    previous.text_end.column += 1;
    previous.after = std::move(entry.after);
    // The window is measured from the latest byte, so a steady run of typing stays in one entry
    // however long it lasts.
    previous.time_ms = entry.time_ms;
    return;
  }
  // Groups only ever grow in number along the list, so the oldest group differs from the
  // new entry's exactly when it is an older, finished command.
  while (m_undo.size() >= UNDO_LIMIT && m_undo.front().group != entry.group) {
    const std::uint32_t oldest = m_undo.front().group;
    // Counting the drops keeps entry numbers stable: if the first three entries go, number 3 is
    // found at index 0 afterwards.
    while (!m_undo.empty() && m_undo.front().group == oldest) {
      m_undo.pop_front();
      ++m_dropped;
    }
  }
  m_undo.push_back(std::move(entry));
}

void UndoJournal::record_insert(TextPosition at, std::string text, TextPosition text_end, CursorState before,
                                CursorState after, std::int64_t time_ms) {
  push_undo_entry(UndoEntry{at.line, at.column, std::move(text), text_end, std::move(before), std::move(after), time_ms,
                            m_group, EditKind::insert});
}

void UndoJournal::record_remove(TextPosition at, std::string text, CursorState before, CursorState after,
                                std::int64_t time_ms) {
  // A removal leaves no text behind, so its `text_end` is simply its start; merges_into turns
  // removals away before looking at it.
  push_undo_entry(UndoEntry{at.line, at.column, std::move(text), at, std::move(before), std::move(after), time_ms,
                            m_group, EditKind::remove});
}

// Turns a stable number into an index: with 40 entries dropped, number 42 is index 2. The pointer
// is good only while that entry stays in the list.
UndoEntry* UndoJournal::entry_by_number(std::uint64_t number) noexcept {
  if (number < m_dropped) return nullptr;
  std::uint64_t index = number - m_dropped;
  if (index >= m_undo.size()) return nullptr;
  return &m_undo[index];
}

void UndoJournal::clear() noexcept {
  // Must come before the list is emptied. Cleared entries count as dropped, so their numbers are
  // not given to later entries.
  m_dropped += m_undo.size();
  m_undo.clear();
  m_redo.clear();
}

void insert_text_at(TextBuffer& buffer, std::uint64_t line, std::uint64_t column, std::string_view text) {
  if (line >= buffer.line_count() || text.empty()) return;
  buffer.raw_insert({line, column}, text);
}

void remove_text_at(TextBuffer& buffer, std::uint64_t line, std::uint64_t column, std::string_view text) {
  std::uint64_t feeds = count_line_feeds(text);
  std::uint64_t end_line = line + feeds;
  if (end_line >= buffer.line_count()) return;
  std::uint64_t end_column =
      feeds == 0 ? column + text.size() : text.size() - (text.rfind('\n') + 1);
  // Within one line there is nothing to remove when the text is empty or the start is at or past
  // the line's end.
  if (feeds == 0 && (column == end_column || column >= buffer.line_length(line))) return;
  buffer.raw_remove({line, column}, {end_line, end_column});
}

namespace {

void apply_inverse(TextBuffer& buffer, const UndoEntry& entry) {
  if (entry.kind == EditKind::remove) {
    insert_text_at(buffer, entry.line, entry.column, entry.text);
  } else {
    remove_text_at(buffer, entry.line, entry.column, entry.text);
  }
}

void apply_again(TextBuffer& buffer, const UndoEntry& entry) {
  if (entry.kind == EditKind::insert) {
    insert_text_at(buffer, entry.line, entry.column, entry.text);
  } else {
    remove_text_at(buffer, entry.line, entry.column, entry.text);
  }
}

// The cursors as an entry's state stored them; the primary keeps its remembered column.
// A state noted from a caret that stood outside the text is brought back inside it.
void restore_cursors(TextBuffer& buffer, const CursorState& state) {
  // Read before the restore, which puts the stored cursors in place of the current ones.
  std::optional<std::uint64_t> remembered = buffer.primary().remembered_column;
  buffer.restore_cursor_state(state);
  buffer.primary().remembered_column = remembered;
  for (Cursor& cursor : buffer.cursors()) {
    cursor.set_caret(buffer.clamp(cursor.caret()));
    if (cursor.has_selection()) cursor.set_anchor(buffer.clamp(*cursor.anchor()));
  }
}

}  // namespace

// Takes back the newest group, last entry first, because each entry's position refers to the text
// as it stood right after the entries before it. Entries A, B reach the redo list as B, A, so redo
// finds A at the back and replays them in their first order.
void undo(TextBuffer& buffer) {
  UndoJournal& journal = buffer.journal();
  auto& entries = journal.undo_entries();
  if (buffer.read_only() || entries.empty()) return;
  std::uint32_t group = entries.back().group;
  journal.set_recording(false);
  auto& redo_list = journal.redo_entries();
  while (!entries.empty() && entries.back().group == group) {
    apply_inverse(buffer, entries.back());
    redo_list.push_back(std::move(entries.back()));
    entries.pop_back();
  }
  // The oldest entry of the group was moved last.
  restore_cursors(buffer, redo_list.back().before);
  // Listeners hear of the whole group once, when text and cursors agree again.
  buffer.notify_listeners();
  journal.set_recording(true);
}

void redo(TextBuffer& buffer) {
  UndoJournal& journal = buffer.journal();
  auto& redo_list = journal.redo_entries();
  if (buffer.read_only() || redo_list.empty()) return;
  std::uint32_t group = redo_list.back().group;
  journal.set_recording(false);
  auto& entries = journal.undo_entries();
  while (!redo_list.empty() && redo_list.back().group == group) {
    apply_again(buffer, redo_list.back());
    // Goes straight into the list rather than through push_undo_entry, which would merge, apply
    // the limit and clear the redo list.
    entries.push_back(std::move(redo_list.back()));
    redo_list.pop_back();
  }
  restore_cursors(buffer, entries.back().after);
  buffer.notify_listeners();
  journal.set_recording(true);
}

// Gives a finished multi-step edit the cursors from before and after the whole of it. Undo reads
// only the `before` of a group's oldest entry and redo only the `after` of its newest, so stamping
// these two is enough when the edit is a group of its own.
void stamp_group_cursor_states(TextBuffer& buffer, std::uint64_t first_entry, CursorState saved_state) {
  UndoJournal& journal = buffer.journal();
  if (first_entry >= journal.next_entry_number()) return;  // the edit recorded nothing
  // The limit never drops entries of the group being recorded, so the edit's first entry
  // is still there.
  UndoEntry* first = journal.entry_by_number(first_entry);
  if (first == nullptr) return;
  first->before = std::move(saved_state);
  journal.undo_entries().back().after = buffer.cursor_state();
}

}  // namespace bh::editor
