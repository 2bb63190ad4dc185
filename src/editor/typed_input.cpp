#include "editor/typed_input.h"

#include <algorithm>

#include "editor/cursor_edits.h"
#include "editor/text_util.h"

namespace bh::editor {

char closer_of(char opener) noexcept {
  switch (opener) {
    case '"': return '"';
    case '\'': return '\'';
    case '|': return '|';
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    default: return 0;
  }
}

namespace {

bool is_bracket_opener(char c) noexcept { return c == '(' || c == '[' || c == '{'; }
bool is_quote(char c) noexcept { return c == '"' || c == '\'' || c == '|'; }
// Bytes that step over an equal byte at the caret instead of being typed again.
bool steps_over(char c) noexcept { return is_quote(c) || c == ')' || c == ']' || c == '}'; }

// The byte at the caret and the one before it, on the caret's (clamped) line.
struct CaretBytes {
  int at = -1;
  int before = -1;
};
CaretBytes caret_bytes(const TextBuffer& buffer) {
  TextPosition caret = buffer.clamp(buffer.primary().caret());
  std::string_view line = buffer.line_text(caret.line);
  CaretBytes bytes;
  if (caret.column < line.size()) bytes.at = static_cast<unsigned char>(line[caret.column]);
  if (caret.column > 0) bytes.before = static_cast<unsigned char>(line[caret.column - 1]);
  return bytes;
}

// What one cursor's typing replaced, for moving the cursors after it.
struct CursorEdit {
  bool changed = false;
  TextPosition start;
  TextPosition end;
  std::string text;
};

// Wraps the primary selection in an opener and its closer: one insertion of the three
// parts after deleting the selection.
CursorEdit wrap_selection(TextBuffer& buffer, char opener) {
  auto [start, end] = buffer.primary().ordered_selection();
  start = buffer.clamp(start);
  end = buffer.clamp(end);
  std::optional<std::string> selected = range_text(buffer, start, end);
  if (!selected) return CursorEdit{};
  std::string text;
  text.reserve(selected->size() + 2);
  text.push_back(opener);
  text += *selected;
  text.push_back(closer_of(opener));
  delete_selection(buffer);
  buffer_insert(buffer, text);
  return CursorEdit{true, start, end, std::move(text)};
}

CursorEdit replace_selection(TextBuffer& buffer, std::string_view text) {
  auto [start, end] = buffer.primary().ordered_selection();
  start = buffer.clamp(start);
  end = buffer.clamp(end);
  delete_selection(buffer);
  buffer_insert(buffer, text);
  return CursorEdit{true, start, end, std::string(text)};
}

CursorEdit insert_pair(TextBuffer& buffer, char opener) {
  TextPosition at = buffer.clamp(buffer.primary().caret());
  const char pair[] = {opener, closer_of(opener)};
  buffer_insert(buffer, std::string_view(pair, 2));
  buffer.primary().remembered_column.reset();
  caret_step_left(buffer);
  return CursorEdit{true, at, at, std::string(pair, 2)};
}

CursorEdit insert_alone(TextBuffer& buffer, char c) {
  TextPosition at = buffer.clamp(buffer.primary().caret());
  buffer_insert(buffer, std::string_view(&c, 1));
  return CursorEdit{true, at, at, std::string(1, c)};
}

void insert_typed_byte_single(TextBuffer& buffer, char c) {
  Cursor& cursor = buffer.primary();
  drop_empty_selection(cursor);
  if (cursor.has_selection()) {
    EditGroup group(buffer);
    if (closer_of(c) != 0) {
      wrap_selection(buffer, c);
    } else {
      replace_selection(buffer, std::string_view(&c, 1));
    }
    return;
  }
  CaretBytes bytes = caret_bytes(buffer);
  if (steps_over(c) && bytes.at == static_cast<unsigned char>(c)) {
    caret_step_right(buffer);
    return;
  }
  bool pair = is_bracket_opener(c) || (is_quote(c) && !(bytes.before >= 0 && is_word_byte(static_cast<char>(bytes.before))));
  if (!pair) return buffer_insert(buffer, std::string_view(&c, 1));
  EditGroup group(buffer);
  insert_pair(buffer, c);
}

// One typed byte at the primary cursor, as it goes at each of several cursors: no group
// changes of its own, and quotes are not paired.
CursorEdit insert_typed_byte_at_cursor(TextBuffer& buffer, char c) {
  Cursor& cursor = buffer.primary();
  drop_empty_selection(cursor);
  if (cursor.has_selection()) {
    if (closer_of(c) != 0) return wrap_selection(buffer, c);
    return replace_selection(buffer, std::string_view(&c, 1));
  }
  if (is_bracket_opener(c)) return insert_pair(buffer, c);
  if (steps_over(c) && caret_bytes(buffer).at == static_cast<unsigned char>(c)) {
    caret_step_right(buffer);
    return CursorEdit{};
  }
  return insert_alone(buffer, c);
}

void insert_typed_byte_multi(TextBuffer& buffer, char c) {
  EditGroup group(buffer);
  edit_at_each_cursor(buffer, [&]() -> std::optional<CursorReplacement> {
    const CursorEdit edit = insert_typed_byte_at_cursor(buffer, c);
    if (!edit.changed) return std::nullopt;
    return CursorReplacement{edit.start, edit.end, ReplacedText::of(edit.text)};
  });
}

}  // namespace

void insert_typed_text(TextBuffer& buffer, std::string_view text) {
  if (buffer.read_only()) return;
  const bool several = buffer.cursors().size() > 1;
  if (text.size() == 1) return several ? insert_typed_byte_multi(buffer, text[0]) : insert_typed_byte_single(buffer, text[0]);
  if (several) {
    // Both steps sort the cursors; undo must still bring back the list as it was.
    EditGroup group(buffer);
    std::uint64_t first_entry = buffer.journal().next_entry_number();
    CursorState saved = buffer.cursor_state();
    delete_selections_at_cursors(buffer);
    insert_at_cursors(buffer, text);
    stamp_group_cursor_states(buffer, first_entry, std::move(saved));
    return;
  }
  Cursor& cursor = buffer.primary();
  drop_empty_selection(cursor);
  if (!cursor.has_selection()) return buffer_insert(buffer, text);
  EditGroup group(buffer);
  delete_selection(buffer);
  buffer_insert(buffer, text);
}

std::string expand_typed_tab(std::string_view text, unsigned tab_width) {
  if (text == "\t") return std::string(tab_width, ' ');
  return std::string(text);
}

void type_text(TextBuffer& buffer, std::string_view text, unsigned tab_width) {
  insert_typed_text(buffer, expand_typed_tab(text, tab_width));
}

void vim_replace_chars(TextBuffer& buffer, std::string_view text, std::uint64_t count) {
  if (text.empty() || buffer.read_only()) return;
  // The typed character is taken whole and whole characters are overwritten: replacing
  // single bytes would leave broken UTF-8 behind whenever either side is not ASCII.
  const std::string_view character = text.substr(0, next_char_boundary(text, 0));
  const std::uint64_t n = count == 0 ? 1 : count;
  Cursor& cursor = buffer.primary();
  std::string_view line = buffer.line_text(cursor.line);
  if (line.empty() || cursor.column >= line.size()) return;
  std::uint64_t end = cursor.column;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (end >= line.size()) return;  // fewer than n characters remain
    end = next_char_boundary(line, end);
  }
  EditGroup group(buffer);
  const TextPosition at = cursor.caret();
  cursor.set_anchor({at.line, end});
  delete_selection(buffer);
  std::string replacement;
  replacement.reserve(character.size() * n);
  for (std::uint64_t i = 0; i < n; ++i) replacement.append(character);
  buffer_insert(buffer, replacement);
  Cursor& after = buffer.primary();
  after.set_caret({at.line, at.column + replacement.size() - character.size()});
  after.remembered_column.reset();
}

}  // namespace bh::editor
