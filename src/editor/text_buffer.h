#pragma once
// A TextBuffer is one open document: its lines, its cursors, its undo journal, the
// listeners that hear about every change, and a read-only switch.
//
// Every change of a document goes through three primitives: `buffer_insert` (text at the
// primary cursor), `delete_selection` (the primary cursor's selection) and
// `replace_content` (the whole text), or their multi-cursor forms in cursor_edits.h. Each
// keeps the cursor consistent, records its undo entry and calls the listeners once. While
// the journal's recording flag is off the primitives edit without recording and without
// calling listeners (loading a file, applying undo entries).
//
// Listeners run after every single primitive, so an edit at a thousand cursors calls them
// a thousand times: a listener must only mark its derived data (layout, find matches,
// tokens) stale and recompute it once when it is next read.
//
// Lines are a vector of small records, which keeps per-keystroke work proportional to the
// edited line; multi-line inserts splice all new lines in with one vector insert. A loaded
// file's lines view its text, kept once by the buffer and shared with whoever else keeps
// it (the token snapshot, the saved text), until they are edited: a line owns its bytes
// from its first edit on. The lines of a large insert (a paste) view one copy of it the
// same way. A viewed text goes once no line views it any more.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/cursor.h"
#include "editor/undo_journal.h"
#include "io/result.h"
#include "io/shared_text.h"

namespace bh::editor {

// One line without its line feed. UTF-8 bytes; never holds "\n". Either it views bytes
// that its buffer keeps alive (a loaded text's lines, 16 bytes each) or it owns them.
class TextLine {
 public:
  TextLine() noexcept = default;
  TextLine(std::string text) : m_bytes(new std::string(std::move(text))), m_size(OWNED) {}  // NOLINT: a text is a line
  // A line of bytes that someone else keeps alive for as long as the line is used.
  static TextLine view_of(std::string_view bytes) noexcept {
    TextLine line;
    if (!bytes.empty()) line.m_bytes = bytes.data();
    line.m_size = bytes.size();
    return line;
  }
  TextLine(const TextLine& other) : m_bytes(other.m_bytes), m_size(other.m_size) {
    if (owned()) m_bytes = new std::string(*static_cast<const std::string*>(other.m_bytes));
  }
  TextLine(TextLine&& other) noexcept : m_bytes(other.m_bytes), m_size(other.m_size) {
    other.m_bytes = EMPTY;
    other.m_size = 0;
  }
  TextLine& operator=(const TextLine& other) {
    if (this != &other) *this = TextLine(other);
    return *this;
  }
  TextLine& operator=(TextLine&& other) noexcept {
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_size, other.m_size);
    return *this;
  }
  ~TextLine() {
    if (owned()) delete static_cast<const std::string*>(m_bytes);
  }

  std::string_view text() const noexcept {
    if (owned()) return *static_cast<const std::string*>(m_bytes);
    return {static_cast<const char*>(m_bytes), m_size};
  }
  std::size_t length() const noexcept { return text().size(); }
  // Whether the line holds its own bytes rather than viewing its buffer's text.
  bool owned() const noexcept { return m_size == OWNED; }
  // The bytes to change in place; a viewing line copies them first and owns them from then on.
  std::string& edit() {
    if (!owned()) *this = TextLine(std::string(text()));
    return *const_cast<std::string*>(static_cast<const std::string*>(m_bytes));
  }

  friend bool operator==(const TextLine& a, const TextLine& b) noexcept { return a.text() == b.text(); }

 private:
  static constexpr std::size_t OWNED = ~std::size_t{0};
  // An empty line views this rather than nothing: its text is handed to memchr, memcpy and
  // memcmp, which must not be given a null pointer even for no bytes.
  static constexpr const char* EMPTY = "";
  const void* m_bytes = EMPTY;  // the first viewed byte, or the owned std::string
  std::size_t m_size = 0;         // the viewed byte count, or OWNED
};
static_assert(sizeof(TextLine) == 16);

// What one edit, or a run of edits, did to the lines: lines [first, old_end) of the text
// before became lines [first, new_end) after, and every line after them moved by
// new_end - old_end. Derived tables (layout, tokens, find matches) redo only that run.
struct LineChange {
  std::uint64_t first = 0;
  std::uint64_t old_end = 0;
  std::uint64_t new_end = 0;

  bool empty() const noexcept { return old_end == first && new_end == first; }
  // Whether the change leads from a table of `old_count` lines to one of `new_count`: a
  // table built for another text must be rebuilt whole.
  bool fits(std::uint64_t old_count, std::uint64_t new_count) const noexcept {
    return old_end <= old_count && old_count - old_end + new_end == new_count;
  }
  // Where a line of the text before stands after the change; only for lines outside it.
  std::uint64_t moved(std::uint64_t old_line) const noexcept {
    return old_line < first ? old_line : old_line - old_end + new_end;
  }
  friend constexpr bool operator==(const LineChange&, const LineChange&) = default;
};

// One change covering `earlier` followed by `later` (which is in the lines `earlier` made).
LineChange merge_line_changes(LineChange earlier, LineChange later) noexcept;

struct ChangeListener {
  void* context = nullptr;
  void (*callback)(void* context) = nullptr;
};

// The search state of the add-cursor-at-next-occurrence command: the word being searched
// and where the search continues.
struct NextOccurrenceState {
  std::string word;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// Where a column of cursors (add cursor above/below) started.
struct ColumnCursorOrigin {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  bool set = false;
};

class TextBuffer {
 public:
  using Clock = std::function<std::int64_t()>;  // wall clock in milliseconds

  // One empty line and one cursor at (0, 0) without selection; recording on, group 0.
  TextBuffer();

  const std::vector<TextLine>& lines() const noexcept { return m_lines; }
  std::size_t line_count() const noexcept { return m_lines.size(); }
  // The text of a line; empty for a line past the end.
  std::string_view line_text(std::uint64_t line) const noexcept;
  std::uint64_t line_length(std::uint64_t line) const noexcept { return line_text(line).size(); }
  TextPosition end_position() const noexcept;
  // The size of the whole text with one line feed between lines, as `buffer_text` gives
  // it; kept up by every edit, so comparing with another text can stop at its size.
  std::size_t text_size() const noexcept { return m_text_size; }
  // The position moved into the buffer: the line at most the last, the column at most its length.
  TextPosition clamp(TextPosition position) const noexcept;

  // Entry 0 is the primary cursor. The list is never empty.
  std::vector<Cursor>& cursors() noexcept { return m_cursors; }
  const std::vector<Cursor>& cursors() const noexcept { return m_cursors; }
  Cursor& primary() noexcept { return m_cursors.front(); }
  const Cursor& primary() const noexcept { return m_cursors.front(); }

  UndoJournal& journal() noexcept { return m_journal; }
  const UndoJournal& journal() const noexcept { return m_journal; }

  bool read_only() const noexcept { return m_read_only; }
  void set_read_only(bool read_only) noexcept { m_read_only = read_only; }

  NextOccurrenceState next_occurrence;
  ColumnCursorOrigin column_origin;

  void add_listener(ChangeListener listener);
  // Removes every listener with this context (the last entry moves into a freed slot).
  void remove_listeners(const void* context);
  void notify_listeners();
  std::span<const ChangeListener> listeners() const noexcept { return m_listeners; }

  // Every raw edit gives the text a revision number never used before by any buffer, so
  // a table built from one text state can tell later whether the buffer has moved on and
  // by which lines, without comparing texts; a copy of the buffer shares the history it
  // was copied with and goes on with numbers of its own.
  std::uint64_t revision() const noexcept { return m_revision; }
  // The lines changed since the text had `revision`: empty when it still has it, none when
  // that revision is not one of this buffer's recent ones (another buffer's, or older than
  // the edits it keeps), and the reader must then rebuild from the whole text.
  std::optional<LineChange> changes_since(std::uint64_t revision) const;

  // The clock stamped into undo entries (the system's wall clock unless replaced).
  void set_clock(Clock clock) { m_clock = std::move(clock); }
  std::int64_t now_ms() const;

  // The current cursors as undo restores them.
  CursorState cursor_state() const;
  void restore_cursor_state(const CursorState& state);

  // Replaces the whole text with a loaded file's, its carriage returns dropped, as one
  // raw edit: the lines view `text`, which the buffer keeps. Cursors, journal and
  // listeners are left alone.
  void load_text(std::string text);
  // The buffer's whole text as it was loaded, while no edit has changed it since (lines
  // joined by "\n", as `buffer_text` gives it): a copy shares the bytes. None otherwise.
  const io::SharedText* loaded_text() const noexcept { return m_loaded_whole ? &m_viewed.front().text : nullptr; }

  // Takes the text of `other` (which gets this buffer's) without copying or allocating,
  // so a whole new text built beside a buffer replaces its own all at once or not at
  // all. Readers of the change log rebuild from the whole text. Cursors, journal and
  // listeners are left alone.
  void swap_text(TextBuffer& other) noexcept;

  // Raw line edits. They touch neither cursors, journal nor listeners; the editing
  // primitives and undo build on them. Positions are clamped to the buffer.
  // Inserts text ("\n" splits lines, "\r" is kept as is) and returns where it ends.
  TextPosition raw_insert(TextPosition at, std::string_view text);
  // Removes the text between two ordered positions.
  void raw_remove(TextPosition start, TextPosition end);

 private:
  struct LoggedChange {
    std::uint64_t revision;  // the text's revision after the change
    LineChange change;
  };
  void note_change(LineChange change);
  // A text that lines view, and how many do.
  struct ViewedText {
    io::SharedText text;
    std::size_t lines = 0;
  };
  static constexpr std::size_t NOT_VIEWED = ~std::size_t{0};
  // The entry of `m_viewed` whose text the line views; NOT_VIEWED for a line that owns its
  // bytes (or views nothing, as a new buffer's empty line).
  std::size_t viewed_text(const TextLine& line) const noexcept;
  // `count` lines that viewed the entry are gone or own their bytes now; the text goes
  // with the last. Called once the edit no longer reads the text it was given, which may
  // be a view of that very text.
  void release_viewed(std::size_t entry, std::size_t count) noexcept;

  std::vector<TextLine> m_lines;
  std::vector<ViewedText> m_viewed;  // what lines that do not own their bytes view
  bool m_loaded_whole = false;       // the text is the only viewed one, unchanged since it was loaded
  std::size_t m_text_size = 0;
  std::uint64_t m_revision;
  std::uint64_t m_log_base;  // the revision before the first logged change
  std::vector<LoggedChange> m_changes;  // oldest first, at most CHANGE_LOG_LIMIT
  std::vector<Cursor> m_cursors;
  UndoJournal m_journal;
  std::vector<ChangeListener> m_listeners;
  Clock m_clock;
  bool m_read_only = false;
};

// Inserts text at the primary cursor (its caret clamped to the buffer first), splitting
// lines at "\n" and dropping "\r". A read-only buffer is left as it is.
void buffer_insert(TextBuffer& buffer, std::string_view text);

// Deletes the primary cursor's selection; true when there was one.
bool delete_selection(TextBuffer& buffer);

// The text between two ordered positions, lines joined by "\n"; none when the range is empty.
std::optional<std::string> range_text(const TextBuffer& buffer, TextPosition start, TextPosition end);
// The whole document, lines joined by "\n" (empty for an empty document).
std::string buffer_text(const TextBuffer& buffer);
// Whether the buffer holds exactly `text` (lines joined with "\n"), without building its
// text: a text of another size differs at once, otherwise the lines are compared in turn
// up to the first difference.
bool buffer_text_equals(const TextBuffer& buffer, std::string_view text) noexcept;

// Replaces the whole text as one undo step of its own and puts the caret and anchor back,
// clamped to the new text.
void replace_content(TextBuffer& buffer, std::string_view text);

// Undo journal operations (undo.cpp). Both do nothing on a read-only buffer or an empty list.
void undo(TextBuffer& buffer);
void redo(TextBuffer& buffer);

// Raw edits used by undo and redo: they touch neither cursors, journal nor listeners.
void insert_text_at(TextBuffer& buffer, std::uint64_t line, std::uint64_t column, std::string_view text);
void remove_text_at(TextBuffer& buffer, std::uint64_t line, std::uint64_t column, std::string_view text);

// After an edit at several cursors: the first entry it recorded (by the number noted with
// `UndoJournal::next_entry_number` before the edit) gets the saved state as its before
// state and the newest entry gets the current cursors as its after state.
void stamp_group_cursor_states(TextBuffer& buffer, std::uint64_t first_entry, CursorState saved_state);

// Starts a new undo group unless the buffer is read-only.
void advance_edit_group(TextBuffer& buffer) noexcept;

// Makes the edits inside its lifetime one undo step of their own: the group advances when
// it is made and again when it ends (neither on a read-only buffer).
class [[nodiscard]] EditGroup {
 public:
  explicit EditGroup(TextBuffer& buffer) noexcept : m_buffer(buffer) { advance_edit_group(m_buffer); }
  ~EditGroup() { advance_edit_group(m_buffer); }
  EditGroup(const EditGroup&) = delete;
  EditGroup& operator=(const EditGroup&) = delete;

 private:
  TextBuffer& m_buffer;
};

}  // namespace bh::editor
