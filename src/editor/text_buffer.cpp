#include "editor/text_buffer.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <functional>
#include <iterator>

#include "editor/text_util.h"
#include "io/io.h"

namespace bh::editor {

namespace {

// The insertion text without carriage returns; the buffer never stores one.
std::string without_carriage_returns(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != '\r') result.push_back(c);
  }
  return result;
}

CursorState primary_state(const Cursor& cursor) {
  CursorState state;
  state.line = cursor.line;
  state.column = cursor.column;
  state.anchor_line = cursor.anchor_line;
  state.anchor_column = cursor.anchor_column;
  return state;
}

// Revisions are shared by every buffer of the process (buffers are made on worker
// threads too), so no two text states ever carry the same number.
std::uint64_t next_revision() noexcept {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Edits past this many are forgotten; a reader that far behind rebuilds from the text.
constexpr std::size_t CHANGE_LOG_LIMIT = 1024;

// An insert of more whole lines than this keeps them as one text that they view (two
// blocks per line otherwise: the line's string and its bytes).
constexpr std::size_t VIEWED_INSERT_LINES = 32;

}  // namespace

LineChange merge_line_changes(LineChange earlier, LineChange later) noexcept {
  if (earlier.empty()) return later;
  if (later.empty()) return earlier;
  // The union of both runs in the lines between the two changes, taken back through the
  // first change and forward through the second.
  const std::uint64_t low = std::min(earlier.first, later.first);
  const std::uint64_t high = std::max(earlier.new_end, later.old_end);
  return {low, high - earlier.new_end + earlier.old_end, high - later.old_end + later.new_end};
}

TextBuffer::TextBuffer() : m_lines(1), m_revision(next_revision()), m_log_base(m_revision), m_cursors(1) {}

std::optional<LineChange> TextBuffer::changes_since(std::uint64_t revision) const {
  if (revision == m_revision) return LineChange{};
  std::size_t from = 0;
  if (revision != m_log_base) {
    auto found = std::lower_bound(m_changes.begin(), m_changes.end(), revision,
                                  [](const LoggedChange& logged, std::uint64_t r) { return logged.revision < r; });
    if (found == m_changes.end() || found->revision != revision) return std::nullopt;
    from = static_cast<std::size_t>(found - m_changes.begin()) + 1;
  }
  LineChange merged;
  for (std::size_t i = from; i < m_changes.size(); ++i) merged = merge_line_changes(merged, m_changes[i].change);
  return merged;
}

void TextBuffer::note_change(LineChange change) {
  if (m_changes.size() == CHANGE_LOG_LIMIT) {
    const auto dropped = static_cast<std::ptrdiff_t>(CHANGE_LOG_LIMIT / 2);
    m_log_base = m_changes[static_cast<std::size_t>(dropped) - 1].revision;
    m_changes.erase(m_changes.begin(), m_changes.begin() + dropped);
  }
  m_revision = next_revision();
  m_changes.push_back({m_revision, change});
  m_loaded_whole = false;
}

std::size_t TextBuffer::viewed_text(const TextLine& line) const noexcept {
  if (line.owned()) return NOT_VIEWED;
  const char* bytes = line.text().data();
  for (std::size_t i = 0; i < m_viewed.size(); ++i) {
    const io::SharedText& text = m_viewed[i].text;
    if (std::less_equal<>{}(text.data(), bytes) && std::less_equal<>{}(bytes, text.data() + text.size())) return i;
  }
  return NOT_VIEWED;
}

void TextBuffer::release_viewed(std::size_t entry, std::size_t count) noexcept {
  if (entry == NOT_VIEWED || count == 0) return;
  m_viewed[entry].lines -= count;
  if (m_viewed[entry].lines == 0) m_viewed.erase(m_viewed.begin() + static_cast<std::ptrdiff_t>(entry));
}

void TextBuffer::load_text(std::string text) {
  std::erase(text, '\r');
  // Counted first, so the table is made at its size: the blocks a doubling table grows
  // out of would stay free on the heap after a large file is opened.
  std::vector<TextLine> lines;
  lines.reserve(count_line_feeds(text) + 1);
  io::SharedText loaded(std::move(text));
  const std::string_view bytes = loaded;
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = bytes.find('\n', start);
    lines.push_back(TextLine::view_of(bytes.substr(start, feed == std::string_view::npos ? feed : feed - start)));
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  std::vector<ViewedText> viewed;
  viewed.push_back({std::move(loaded), lines.size()});
  note_change({0, m_lines.size(), lines.size()});
  m_lines.swap(lines);
  m_text_size = bytes.size();
  m_viewed.swap(viewed);
  m_loaded_whole = true;
}

void TextBuffer::swap_text(TextBuffer& other) noexcept {
  m_lines.swap(other.m_lines);
  std::swap(m_text_size, other.m_text_size);
  m_viewed.swap(other.m_viewed);
  std::swap(m_loaded_whole, other.m_loaded_whole);
  for (TextBuffer* buffer : {this, &other}) {
    // A new revision with an empty log: no reader can take either text for an edit of
    // the one it had.
    buffer->m_revision = next_revision();
    buffer->m_log_base = buffer->m_revision;
    buffer->m_changes.clear();
  }
}

std::string_view TextBuffer::line_text(std::uint64_t line) const noexcept {
  if (line >= m_lines.size()) return std::string_view("", 0);  // no bytes, yet never a null pointer
  return m_lines[line].text();
}

TextPosition TextBuffer::end_position() const noexcept {
  std::uint64_t last = m_lines.size() - 1;
  return {last, m_lines[last].length()};
}

TextPosition TextBuffer::clamp(TextPosition position) const noexcept {
  std::uint64_t last = m_lines.size() - 1;
  if (position.line > last) position.line = last;
  std::uint64_t length = m_lines[position.line].length();
  if (position.column > length) position.column = length;
  return position;
}

void TextBuffer::add_listener(ChangeListener listener) { m_listeners.push_back(listener); }

void TextBuffer::remove_listeners(const void* context) {
  for (std::size_t i = 0; i < m_listeners.size();) {
    if (m_listeners[i].context != context) {
      ++i;
      continue;
    }
    m_listeners[i] = m_listeners.back();
    m_listeners.pop_back();
  }
}

void TextBuffer::notify_listeners() {
  // A listener may register or remove listeners; iterate by index over a stable count.
  for (std::size_t i = 0; i < m_listeners.size(); ++i) {
    ChangeListener listener = m_listeners[i];
    if (listener.callback) listener.callback(listener.context);
  }
}

std::int64_t TextBuffer::now_ms() const {
  if (m_clock) return m_clock();
  std::int64_t ns = io::system_io().clock_now(io::Clock::real);
  return ns >= 0 ? ns / 1'000'000 : -((-ns + 999'999) / 1'000'000);
}

CursorState TextBuffer::cursor_state() const {
  CursorState state = primary_state(primary());
  state.extra_cursors.assign(m_cursors.begin() + 1, m_cursors.end());
  return state;
}

void TextBuffer::restore_cursor_state(const CursorState& state) {
  m_cursors.resize(1);
  Cursor& cursor = m_cursors.front();
  cursor.line = state.line;
  cursor.column = state.column;
  cursor.anchor_line = state.anchor_line;
  cursor.anchor_column = state.anchor_column;
  m_cursors.insert(m_cursors.end(), state.extra_cursors.begin(), state.extra_cursors.end());
}

TextPosition TextBuffer::raw_insert(TextPosition at, std::string_view text) {
  at = clamp(at);
  if (text.empty()) return at;
  std::size_t first_feed = text.find('\n');
  // `text` may view this very line: what the line viewed is let go only at the end.
  const std::size_t viewed = viewed_text(m_lines[at.line]);
  if (first_feed == std::string_view::npos) {
    std::string& line = m_lines[at.line].edit();
    m_text_size += text.size();
    note_change({at.line, at.line + 1, at.line + 1});
    line.insert(at.column, text);
    release_viewed(viewed, 1);
    return {at.line, at.column + text.size()};
  }

  // Build every new line first, then splice them in with one vector insert, so a paste of
  // many lines costs one move of the lines after it rather than one per line. The whole
  // lines of a large insert view one copy of them instead of each owning its bytes.
  const std::size_t feeds = count_line_feeds(text);
  const std::size_t last_feed = text.rfind('\n');
  const bool viewing = feeds > VIEWED_INSERT_LINES;
  io::SharedText middle;
  if (viewing) {
    middle = io::SharedText(std::string(text.substr(first_feed + 1, last_feed - first_feed - 1)));
    m_viewed.reserve(m_viewed.size() + 1);  // nothing may fail once the lines view it
  }
  const std::string_view kept = middle;
  std::vector<TextLine> new_lines;
  new_lines.reserve(feeds);
  for (std::size_t start = first_feed + 1; start <= last_feed;) {
    const std::size_t feed = text.find('\n', start);
    if (viewing) {
      new_lines.push_back(TextLine::view_of(kept.substr(start - first_feed - 1, feed - start)));
    } else {
      new_lines.push_back(TextLine{std::string(text.substr(start, feed - start))});
    }
    start = feed + 1;
  }
  std::string& line = m_lines[at.line].edit();
  std::string_view last_piece = text.substr(last_feed + 1);
  std::string last(last_piece);
  last.append(line, at.column, std::string::npos);
  new_lines.emplace_back(std::move(last));

  line.resize(at.column);
  line.append(text.substr(0, first_feed));
  m_text_size += text.size();
  std::uint64_t added = new_lines.size();
  note_change({at.line, at.line + 1, at.line + 1 + added});
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at.line + 1), std::make_move_iterator(new_lines.begin()),
                 std::make_move_iterator(new_lines.end()));
  if (viewing) m_viewed.push_back({std::move(middle), feeds - 1});
  release_viewed(viewed, 1);
  return {at.line + added, last_piece.size()};
}

void TextBuffer::raw_remove(TextPosition start, TextPosition end) {
  start = clamp(start);
  end = clamp(end);
  if (!(start < end)) return;
  const std::size_t viewed = viewed_text(m_lines[start.line]);
  std::string& first = m_lines[start.line].edit();
  note_change({start.line, end.line + 1, start.line + 1});
  std::size_t removed = end.column - start.column;
  for (std::uint64_t line = start.line; line < end.line; ++line) removed += m_lines[line].length() + 1;
  m_text_size -= removed;
  if (start.line == end.line) {
    first.erase(start.column, end.column - start.column);
    release_viewed(viewed, 1);
    return;
  }
  first.resize(start.column);
  first.append(m_lines[end.line].text().substr(end.column));
  // The removed lines' viewed texts, counted by entry and let go from the last entry on, so
  // that an entry going does not move the ones still to be let go.
  std::vector<std::size_t> gone(m_viewed.size(), 0);
  if (!gone.empty()) {
    for (std::uint64_t line = start.line + 1; line <= end.line; ++line) {
      const std::size_t entry = viewed_text(m_lines[line]);
      if (entry != NOT_VIEWED) ++gone[entry];
    }
    if (viewed != NOT_VIEWED) ++gone[viewed];
  }
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(start.line + 1),
                m_lines.begin() + static_cast<std::ptrdiff_t>(end.line + 1));
  for (std::size_t entry = gone.size(); entry-- > 0;) release_viewed(entry, gone[entry]);
}

void buffer_insert(TextBuffer& buffer, std::string_view text) {
  if (buffer.read_only()) return;
  Cursor& cursor = buffer.primary();
  cursor.remembered_column.reset();
  CursorState before = primary_state(cursor);
  cursor.set_caret(buffer.clamp(cursor.caret()));
  UndoJournal& journal = buffer.journal();

  std::string clean = without_carriage_returns(text);
  if (clean.empty()) {
    if (journal.recording()) buffer.notify_listeners();
    return;
  }

  TextPosition at = cursor.caret();
  TextPosition end = buffer.raw_insert(at, clean);
  cursor.set_caret(end);
  if (!journal.recording()) return;

  journal.record_insert(at, std::move(clean), end, std::move(before), primary_state(cursor), buffer.now_ms());
  buffer.notify_listeners();
}

bool delete_selection(TextBuffer& buffer) {
  if (buffer.read_only()) return false;
  Cursor& cursor = buffer.primary();
  cursor.remembered_column.reset();
  if (!cursor.has_selection()) return false;

  CursorState before = primary_state(cursor);
  // A selection left behind by an edit elsewhere may point past the text; delete what is there.
  TextPosition start = buffer.clamp(cursor.caret());
  TextPosition end = buffer.clamp(*cursor.anchor());
  if (end < start) std::swap(start, end);
  UndoJournal& journal = buffer.journal();
  std::optional<std::string> removed;
  if (journal.recording()) removed = range_text(buffer, start, end);

  buffer.raw_remove(start, end);
  Cursor& after = buffer.primary();
  after.set_caret(start);
  after.clear_anchor();

  if (!journal.recording()) return true;
  if (removed) {
    journal.record_remove(start, std::move(*removed), std::move(before), primary_state(after), buffer.now_ms());
  }
  buffer.notify_listeners();
  return true;
}

std::optional<std::string> range_text(const TextBuffer& buffer, TextPosition start, TextPosition end) {
  start = buffer.clamp(start);
  end = buffer.clamp(end);
  if (!(start < end)) return std::nullopt;
  if (start.line == end.line) {
    return std::string(buffer.line_text(start.line).substr(start.column, end.column - start.column));
  }
  std::size_t size = buffer.line_length(start.line) - start.column + 1 + end.column;
  for (std::uint64_t line = start.line + 1; line < end.line; ++line) size += buffer.line_length(line) + 1;
  std::string result;
  result.reserve(size);
  result.append(buffer.line_text(start.line).substr(start.column));
  result.push_back('\n');
  for (std::uint64_t line = start.line + 1; line < end.line; ++line) {
    result.append(buffer.line_text(line));
    result.push_back('\n');
  }
  result.append(buffer.line_text(end.line).substr(0, end.column));
  return result;
}

std::string buffer_text(const TextBuffer& buffer) {
  return range_text(buffer, {0, 0}, buffer.end_position()).value_or(std::string());
}

bool buffer_text_equals(const TextBuffer& buffer, std::string_view text) noexcept {
  if (buffer.text_size() != text.size()) return false;
  std::size_t at = 0;
  for (const TextLine& line : buffer.lines()) {
    if (at != 0) {
      if (text[at] != '\n') return false;
      ++at;
    }
    if (text.compare(at, line.length(), line.text()) != 0) return false;
    at += line.length();
  }
  return at == text.size();
}

void replace_content(TextBuffer& buffer, std::string_view text) {
  if (buffer.read_only()) return;
  CursorState noted = buffer.cursor_state();
  std::uint64_t first_entry = buffer.journal().next_entry_number();
  EditGroup group(buffer);

  Cursor& cursor = buffer.primary();
  cursor.set_caret({0, 0});
  cursor.set_anchor(buffer.end_position());
  delete_selection(buffer);
  buffer_insert(buffer, text);

  Cursor& restored = buffer.primary();
  restored.set_caret(buffer.clamp({noted.line, noted.column}));
  if (noted.anchor_line) {
    std::uint64_t anchor_line = std::min<std::uint64_t>(*noted.anchor_line, buffer.line_count() - 1);
    restored.anchor_line = anchor_line;
    restored.anchor_column = std::min<std::uint64_t>(noted.anchor_column.value_or(0), buffer.line_length(anchor_line));
  } else {
    restored.clear_anchor();
  }
  // Extra cursors may stand past the new text's end; keep them inside it.
  for (std::size_t i = 1; i < buffer.cursors().size(); ++i) {
    Cursor& extra = buffer.cursors()[i];
    extra.set_caret(buffer.clamp(extra.caret()));
    if (extra.has_selection()) extra.set_anchor(buffer.clamp(*extra.anchor()));
  }
  // Undo puts the cursors back where they stood, not on the select-all used internally.
  stamp_group_cursor_states(buffer, first_entry, std::move(noted));
}

void advance_edit_group(TextBuffer& buffer) noexcept {
  if (!buffer.read_only()) buffer.journal().advance_group();
}

}  // namespace bh::editor
