// The editor pane's geometry of caret moves: which byte of a display row an x offset
// falls on, vertical moves by display row that keep the goal x, and the collapsed
// line-ID spans the caret may be kept out of.

#include <algorithm>

#include "editor/editor_view.h"
#include "editor/text_util.h"

namespace bh::editor {

// A character's midpoint decides the side: with an advance of 10, x = 4 gives column 0 and x = 5
// gives the next one. Past the last midpoint the result is the row's size.
std::uint64_t column_at_x(std::string_view row, float x, float advance, unsigned tab_width) {
  float sum = 0;
  std::size_t i = 0;
  while (i < row.size()) {
    const float width = row[i] == '\t' ? advance * static_cast<float>(tab_width) : advance;
    if (x < sum + width / 2) return i;
    sum += width;
    i = next_char_boundary(row, i);
  }
  return row.size();
}

namespace {

// The layout measures tabs with the live tab width; a changed setting makes it stale.
void sync_layout_tab_width(EditorView& view) {
  const unsigned tab_width = view.tab_width();
  // The early return keeps the layout from being marked stale on each move.
  if (view.layout.tab_width == tab_width) return;
  view.layout.tab_width = tab_width;
  view.layout.mark_stale();
}

// The inverse of `column_at_x`; both must measure tabs and characters alike, or vertical moves
// would drift.
float x_within_row(std::string_view line, std::uint64_t start, std::uint64_t caret, float advance, unsigned tab_width) {
  float x = 0;
  std::size_t i = start;
  while (i < caret && i < line.size()) {
    x += line[i] == '\t' ? advance * static_cast<float>(tab_width) : advance;
    i = next_char_boundary(line, i);
  }
  return x;
}

// Moves the caret one display row, which may stay within the same wrapped line. The layout is
// brought up to date before any row is looked up, and on the first or last row the caret stays.
void move_caret_by_row(EditorView& view, bool down) {
  TextBuffer& buffer = *view.buffer;
  LineLayout& layout = view.layout;
  sync_layout_tab_width(view);
  ensure_line_layout(layout, buffer, view.collapsed_spans);
  if (layout.first_rows().size() < 2) return;
  Cursor& cursor = buffer.primary();
  const TextPosition caret = buffer.clamp(cursor.caret());
  const std::uint64_t row = display_row_of(layout, caret);
  if (down ? row + 1 >= layout.row_count() : row == 0) return;
  const float advance = view.char_advance > 0 ? view.char_advance : 1.0f;
  const unsigned tab_width = view.tab_width();
  // An x already set is kept, so crossing a short row doesn't lose the column: with a goal of 30
  // and an advance of 10, a one-character row gives column 1 and the next long row column 3 again.
  if (!view.goal_x) {
    const DisplayRow current = display_row_at(layout, buffer, row);
    view.goal_x = x_within_row(buffer.line_text(caret.line), current.line == caret.line ? current.start : 0,
                               caret.column, advance, tab_width);
  }
  const DisplayRow target = display_row_at(layout, buffer, down ? row + 1 : row - 1);
  std::string_view text = buffer.line_text(target.line).substr(target.start, target.end - target.start);
  const std::uint64_t offset = column_at_x(text, std::max(0.0f, *view.goal_x), advance, tab_width);
  cursor.set_caret({target.line, target.start + offset});
}

// Needs the spans sorted by line. The pointer leads into the view's own list, so it must not be
// kept across a change to it.
const CollapsedSpan* span_of_line(const EditorView& view, std::uint64_t line) {
  auto it = std::lower_bound(view.collapsed_spans.begin(), view.collapsed_spans.end(), line,
                             [](const CollapsedSpan& span, std::uint64_t l) { return span.line < l; });
  if (it == view.collapsed_spans.end() || it->line != line) return nullptr;
  return &*it;
}

}  // namespace

void move_caret_down_row(EditorView& view) { move_caret_by_row(view, true); }
void move_caret_up_row(EditorView& view) { move_caret_by_row(view, false); }

void snap_out_of_collapsed_span(EditorView& view) {
  if (!view.live().skip_collapsed_ids || !view.buffer) return;
  Cursor& cursor = view.buffer->primary();
  const CollapsedSpan* span = span_of_line(view, cursor.line);
  // Strict at both ends: for a span at column 10 of length 5, columns 11 to 14 go back to 10,
  // while 10 and 15 stay.
  if (span && span->column < cursor.column && cursor.column < span->column + span->length) {
    cursor.column = span->column;
  }
}

// Both edges count here, unlike in `snap_out_of_collapsed_span`: the same span is touched from 10
// to 15.
bool caret_touches_collapsed_span(const EditorView& view, TextPosition caret) {
  const CollapsedSpan* span = span_of_line(view, caret.line);
  return span && span->column <= caret.column && caret.column <= span->column + span->length;
}

}  // namespace bh::editor
