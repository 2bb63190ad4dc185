// The editing operations behind the plain keys that the vim emulation shares: word steps
// of the primary caret, indentation-aware Backspace, auto-pair detection, Backspace at
// several cursors, re-indented paste and copying the selection.

#include <algorithm>

#include "editor/cursor_edits.h"
#include "editor/editor_view.h"
#include "editor/registers.h"
#include "editor/text_util.h"

namespace bh::editor {

// The stored caret may lie outside the current text, so it is clamped before the line is read. At
// or past the line's end the step goes only to column 0 of the next line, without skipping a word
// there; at the end of the last line the caret stays.
void word_right(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  cursor.set_caret(buffer.clamp(cursor.caret()));
  std::string_view line = buffer.line_text(cursor.line);
  if (cursor.column >= line.size()) {
    if (cursor.line + 1 < buffer.line_count()) cursor.set_caret({cursor.line + 1, 0});
    return;
  }
  cursor.column = word_step_right(line, cursor.column);
}

// Mirrors `word_right`: from column 0 the step ends at the end of the previous line, and at the
// start of the document nothing moves.
void word_left(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  cursor.set_caret(buffer.clamp(cursor.caret()));
  if (cursor.column == 0) {
    if (cursor.line > 0) cursor.set_caret({cursor.line - 1, buffer.line_length(cursor.line - 1)});
    return;
  }
  cursor.column = word_step_left(buffer.line_text(cursor.line), cursor.column);
}

// Spaces back to the previous indent stop, or 0 when the caret is at column 0 or anything but
// spaces, a tab included, stands before it. With a tab width of 4, column 6 gives 2 and column 8
// gives 4. `tab_width` must not be 0, as it is a divisor.
std::uint64_t indent_backspace_width(const TextBuffer& buffer, unsigned tab_width) {
  const TextPosition caret = buffer.clamp(buffer.primary().caret());
  std::string_view line = buffer.line_text(caret.line);
  if (caret.column == 0) return 0;
  for (std::uint64_t i = 0; i < caret.column; ++i) {
    if (line[i] != ' ') return 0;
  }
  const std::uint64_t rest = caret.column % tab_width;
  return rest == 0 ? tab_width : rest;
}

// Needs a character on both sides of the caret, so either end of a line gives false. Quotes and
// bars pair with themselves, while brackets need their own closer: a caret inside "()" matches,
// inside "(]" it doesn't.
bool is_between_pair(const TextBuffer& buffer) {
  const TextPosition caret = buffer.clamp(buffer.primary().caret());
  std::string_view line = buffer.line_text(caret.line);
  if (caret.column == 0 || caret.column >= line.size()) return false;
  const char before = line[caret.column - 1];
  const char at = line[caret.column];
  switch (before) {
    case '"':
    case '\'':
    case '|': return at == before;
    case '(': return at == ')';
    case '[': return at == ']';
    case '{': return at == '}';
    default: return false;
  }
}

void backspace_multi(TextBuffer& buffer) {
  EditGroup group(buffer);
  edit_at_each_cursor(buffer, [&]() -> std::optional<CursorReplacement> {
    // Taken before the delete, because `backspace_char` moves the caret and the old position is
    // the end of the removed range.
    const TextPosition before = buffer.clamp(buffer.primary().caret());
    if (!backspace_char(buffer)) return std::nullopt;
    // The removed text ran from the new caret to the old one; later cursors follow it.
    return CursorReplacement{buffer.primary().caret(), before, ReplacedText{}};
  });
}

namespace {

// The most spaces a re-indented pasted line starts with.
constexpr std::uint64_t MAX_PASTE_INDENT = 256;

// Looks at no more than `limit` bytes. A tab counts as a full `tab_width` wherever it stands, not
// up to the next stop: at width 4, a space and a tab make 5.
std::uint64_t indentation_width(std::string_view line, std::uint64_t limit, unsigned tab_width) {
  std::uint64_t width = 0;
  for (std::uint64_t i = 0; i < line.size() && i < limit; ++i) {
    if (line[i] == ' ') {
      width += 1;
    } else if (line[i] == '\t') {
      width += tab_width;
    } else {
      break;
    }
  }
  return width;
}

bool is_blank_text(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return is_blank(c); });
}

}  // namespace

// Shifts the lines after the first as a block, keeping their indentation relative to each other.
// With a base of 4, later lines indented by 2 and 6 come out at 4 and 8. Text without a line feed
// gives nullopt.
std::optional<std::string> reindent_paste(const TextBuffer& buffer, std::string_view text, unsigned tab_width) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t feed = text.find('\n', start);
    std::string_view line = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    // Only a line ended by a feed loses its "\r"; a trailing one in the last piece is kept.
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  if (lines.size() < 2) return std::nullopt;
  const TextPosition caret = buffer.clamp(buffer.primary().caret());
  // Only indentation left of the caret counts: at column 2 of a line starting with 8 spaces the
  // base is 2.
  const std::uint64_t base = indentation_width(buffer.line_text(caret.line), caret.column, tab_width);
  std::optional<std::uint64_t> smallest;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Blank lines would drag the minimum down, so they are left out here and written empty below.
    if (is_blank_text(lines[i])) continue;
    const std::uint64_t width = indentation_width(lines[i], lines[i].size(), tab_width);
    smallest = smallest ? std::min(*smallest, width) : width;
  }
  std::string result(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    result.push_back('\n');
    std::string_view line = lines[i];
    if (is_blank_text(line)) continue;
    const std::uint64_t width = indentation_width(line, line.size(), tab_width);
    // The subtraction can't wrap, since `smallest` is the minimum over these same lines.
    const std::uint64_t spaces = std::min<std::uint64_t>(base + (width - smallest.value_or(0)), MAX_PASTE_INDENT);
    result.append(spaces, ' ');
    std::size_t body = 0;
    while (body < line.size() && is_blank(line[body])) ++body;
    result.append(line.substr(body));
  }
  return result;
}

// Without a selection, or when the range yields no text, the clipboard keeps what it had.
void copy_selection_to_clipboard(EditorView& view) {
  const Cursor& cursor = view.buffer->primary();
  if (!cursor.has_selection()) return;
  auto [start, end] = cursor.ordered_selection();
  std::optional<std::string> text = range_text(*view.buffer, view.buffer->clamp(start), view.buffer->clamp(end));
  if (text) view.active_clipboard().write_text(*text);
}

}  // namespace bh::editor
