#pragma once
// The undo journal of a text buffer: recorded edits that can be undone, undone edits that
// can be redone, and the edit-group counter that decides which edits go together. Undo and
// redo always work on whole groups: every entry carries the group that was current when it
// was recorded, and an editing command that must be one step of its own advances the
// counter before and after its edits.
//
// The journal keeps about UNDO_LIMIT entries by dropping whole groups from its old end
// when a new entry would go past the limit. It never drops part of a group: undoing what
// is left of a command would give a text that never existed. The group being recorded is
// never dropped either, so a command with more edits than the limit (Replace All, an edit
// at thousands of cursors, a long run of typing) grows the journal past it until the next
// group's first entry makes room.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "editor/cursor.h"

namespace bh::editor {

enum class EditKind : std::uint8_t { insert = 0, remove = 1 };

struct UndoEntry {
  std::uint64_t line = 0;    // where the edit starts
  std::uint64_t column = 0;  // byte column where the edit starts
  std::string text;          // inserted or removed text; "\n" separates lines, never "\r"
  // Where an inserted text ends. A typed byte merges into an entry only right there, so a
  // merge can never glue bytes that were typed somewhere else onto the entry's text.
  TextPosition text_end;
  CursorState before;
  CursorState after;
  std::int64_t time_ms = 0;  // wall clock at recording, ms since the Unix epoch
  std::uint32_t group = 0;
  EditKind kind = EditKind::insert;
};

inline constexpr std::size_t UNDO_LIMIT = 1000;
// Consecutive one-byte inserts at most this far apart (inclusive) share one entry.
inline constexpr std::int64_t UNDO_MERGE_WINDOW_MS = 500;

class UndoJournal {
 public:
  // Record one edit of the current group, made at `time_ms`: `text` inserted at `at` and
  // ending at `text_end`, or removed from `at`. A typed byte merges into the newest entry;
  // anything else is appended. Either clears the redo list and keeps the size limit, and
  // does nothing while recording is off.
  void record_insert(TextPosition at, std::string text, TextPosition text_end, CursorState before, CursorState after,
                     std::int64_t time_ms);
  void record_remove(TextPosition at, std::string text, CursorState before, CursorState after, std::int64_t time_ms);

  // Starts a new edit group.
  void advance_group() noexcept { ++m_group; }
  std::uint32_t group() const noexcept { return m_group; }

  bool recording() const noexcept { return m_recording; }
  void set_recording(bool recording) noexcept { m_recording = recording; }

  // A stable number for "the next entry to be recorded", unaffected by entries that the
  // size limit drops from the old end later. Multi-cursor edits note it before they start.
  std::uint64_t next_entry_number() const noexcept { return m_dropped + m_undo.size(); }
  // The number of the oldest entry still in the journal.
  std::uint64_t oldest_entry_number() const noexcept { return m_dropped; }
  // The entry with that number, when it is still in the journal.
  UndoEntry* entry_by_number(std::uint64_t number) noexcept;

  const std::deque<UndoEntry>& undo_entries() const noexcept { return m_undo; }
  const std::vector<UndoEntry>& redo_entries() const noexcept { return m_redo; }
  std::deque<UndoEntry>& undo_entries() noexcept { return m_undo; }
  std::vector<UndoEntry>& redo_entries() noexcept { return m_redo; }

  void clear() noexcept;

 private:
  void push_undo_entry(UndoEntry entry);

  std::deque<UndoEntry> m_undo;  // oldest first
  std::vector<UndoEntry> m_redo;  // in the order undo applied them
  std::uint64_t m_dropped = 0;    // entries ever dropped from the old end
  std::uint32_t m_group = 0;
  bool m_recording = true;
};

}  // namespace bh::editor
