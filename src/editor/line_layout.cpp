/*
 * Turns lines of text into display rows through flat tables: the wrap breaks of all lines in one
 * vector, an index of where each line's breaks begin, and a running row count that skips lines
 * hidden by folds. After a buffer edit note_buffer_change marks the tables stale, and the next
 * ensure_line_layout fills them again, whole or by reusing the breaks of unchanged lines. Fold
 * edits change the fold list, derive the hidden bits from it and rebuild the rows at once.
 * display_row_at and display_row_of search the tables without checking for staleness, so the
 * layout has to be brought up to date before they are asked.
 */
#include "editor/line_layout.h"

#include <algorithm>
#include <cstring>

#include "editor/text_util.h"

namespace bh::editor {

std::span<const std::uint64_t> LineLayout::wrap_breaks(std::uint64_t line) const noexcept {
  // Line n needs entries n and n + 1 of m_break_start, so a line past the end, or a layout not
  // built yet, reads as a line without breaks.
  if (line + 1 >= m_break_start.size()) return {};
  return std::span<const std::uint64_t>(m_breaks).subspan(m_break_start[line],
                                                           m_break_start[line + 1] - m_break_start[line]);
}

bool LineLayout::is_hidden(std::uint64_t line) const noexcept {
  // A line the bitset does not cover counts as shown; m_hidden_bits can lag behind the text until
  // the next build.
  if (line >= m_hidden_bits) return false;
  return (m_hidden[line / 64] >> (line % 64)) & 1;
}

void LineLayout::set_hidden(std::uint64_t line) noexcept {
  if (line < m_hidden_bits) m_hidden[line / 64] |= std::uint64_t{1} << (line % 64);
}

std::optional<std::uint64_t> LineLayout::fold_end(std::uint64_t start_line) const noexcept {
  // At most one fold has a given start, because add_fold updates an existing one, so the first
  // match is the answer.
  for (const auto& [start, end] : m_folds) {
    if (start == start_line) return end;
  }
  return std::nullopt;
}

void LineLayout::drop_folds() noexcept {
  m_folds.clear();
  std::fill(m_hidden.begin(), m_hidden.end(), 0);
  // With m_folds empty again, update_line_layout could not tell from the list that rows above the
  // edit were hidden; this flag makes it recount from the top.
  m_folds_dropped = true;
}

void LineLayout::prepare_hidden_lines(std::uint64_t count) {
  // This has to compare with the old m_line_count before the next line overwrites it: folds hold
  // line numbers, which mean nothing after lines were added or removed.
  if (count != m_line_count && !m_folds.empty()) drop_folds();
  m_line_count = count;
  m_hidden_bits = count;
  // Rounds up to whole words: 130 lines take (130 + 63) / 64 = 3 words, and the mask below then
  // keeps the low 130 % 64 = 2 bits of the last one.
  m_hidden.resize((count + 63) / 64, 0);
  if (count % 64 != 0 && !m_hidden.empty()) {
    m_hidden.back() &= (std::uint64_t{1} << (count % 64)) - 1;  // bits past the end stay clear
  }
  // A fold added while the bitset was smaller (before the first build) could not mark its
  // lines then; the folds are the truth, so the bits follow them here.
  if (!m_folds.empty()) rebuild_hidden_lines(*this);
}

void LineLayout::note_buffer_change(std::uint64_t line_count) {
  if (line_count != m_line_count) {
    if (!m_folds.empty()) drop_folds();
    // m_hidden_bits and the tables keep their old size here, so until the next build they may
    // disagree with m_line_count.
    m_line_count = line_count;
  }
  m_stale = true;
}

namespace {

// The breaks of one line, appended to `breaks`.
void wrap_line(std::string_view text, float wrap_width, float advance, unsigned tab_width,
               const CollapsedSpan* span, std::vector<std::uint64_t>& breaks) {
  const float tab_cell = static_cast<float>(tab_width) * advance;
  // Every byte is at most one cell and only tabs are wider: a short line without tabs
  // cannot wrap, which spares the walk for most lines.
  if (static_cast<float>(text.size()) * advance <= wrap_width &&
      std::memchr(text.data(), '\t', text.size()) == nullptr) {
    return;
  }
  float width = 0;
  std::uint64_t candidate = 0;  // offset right after the last blank on this row; 0: none
  float width_to_candidate = 0;
  std::uint64_t i = 0;
  while (i < text.size()) {
    // The span's first byte is measured as usual and the rest add no width: with column 10 and
    // length 6, byte 10 takes its cell and bytes 11 to 15 are passed over.
    if (span && i > span->column && i < span->column + span->length) {
      ++i;
      continue;
    }
    unsigned char byte = static_cast<unsigned char>(text[i]);
    float cell = byte == '\t' ? tab_cell : advance;
    // The test for width > 0 lets a cell wider than the whole row stand alone on it; without it
    // the loop would break before the same byte forever.
    if (width > 0 && width + cell > wrap_width) {
      // With a width of 10 cells of 1, "hello world foo" overflows at the "d" (offset 10) with the
      // candidate at 6. The break goes to 6, and the width becomes 10 - 6 = 4 for the "worl"
      // already carried over. The rest fits, so 6 is the only break.
      if (candidate != 0) {
        breaks.push_back(candidate);
        width -= width_to_candidate;
        candidate = 0;
      } else {
        breaks.push_back(i);
        width = 0;
      }
      continue;  // measure the same byte again on the new row
    }
    if (byte == ' ' || byte == '\t') {
      candidate = i + 1;
      width_to_candidate = width + cell;
    }
    width += cell;
    // Steps over a whole UTF-8 character, so it costs one cell and a break is placed before its
    // lead byte rather than inside it.
    i += byte >= 0x80 ? utf8_sequence_length(byte) : 1;
  }
}

}  // namespace

void rebuild_line_layout(LineLayout& layout, std::span<const TextLine> lines, float wrap_width, float advance,
                         std::span<const CollapsedSpan> spans) {
  layout.m_wrap_width = wrap_width;
  layout.m_advance = advance;
  std::uint64_t count = lines.size();
  // Must run before the loop, which asks is_hidden for each line and leaves hidden lines out of
  // the row count.
  layout.prepare_hidden_lines(count);

  layout.m_breaks.clear();
  layout.m_break_start.clear();
  layout.m_break_start.reserve(count + 1);
  layout.m_first_rows.clear();
  layout.m_first_rows.reserve(count + 1);
  layout.m_first_rows.push_back(0);
  const bool wraps = wrap_width > 0 && advance > 0;
  std::size_t next_span = 0;
  std::uint64_t rows = 0;
  for (std::uint64_t line = 0; line < count; ++line) {
    layout.m_break_start.push_back(layout.m_breaks.size());
    while (next_span < spans.size() && spans[next_span].line < line) ++next_span;
    // Takes the first span listed for the line; next_span only moves forward, which is why the
    // spans must be sorted by line.
    const CollapsedSpan* span = next_span < spans.size() && spans[next_span].line == line ? &spans[next_span] : nullptr;
    if (wraps) wrap_line(lines[line].text(), wrap_width, advance, layout.tab_width, span, layout.m_breaks);
    std::uint64_t line_breaks = layout.m_breaks.size() - layout.m_break_start.back();
    // Three lines with 0, 2 and 0 breaks give first rows 0, 1, 4 and the total 5. With the middle
    // line hidden they give 0, 1, 1 and the total 2, so the hidden line shares its row with the
    // next one.
    if (!layout.is_hidden(line)) rows += line_breaks + 1;
    layout.m_first_rows.push_back(rows);
  }
  layout.m_break_start.push_back(layout.m_breaks.size());
  layout.m_stale = false;
  // Plain lines carry no revision, so the next update_line_layout wraps everything; when that
  // function calls this one, it sets the revision afterwards.
  layout.m_revision = 0;
  layout.m_built_tab_width = layout.tab_width;
  layout.m_spans.assign(spans.begin(), spans.end());
  layout.m_folds_dropped = false;
}

namespace {

// The span the wrap uses for each line: the first one listed for it, on a line that exists.
std::vector<CollapsedSpan> first_span_per_line(std::span<const CollapsedSpan> spans, std::uint64_t line_count) {
  std::vector<CollapsedSpan> firsts;
  for (const CollapsedSpan& span : spans) {
    if (span.line >= line_count) continue;
    // Looking at the last kept span is enough because the spans are sorted, and the result has
    // strictly ascending lines, as the merge in lines_with_other_spans needs.
    if (!firsts.empty() && firsts.back().line == span.line) continue;
    firsts.push_back(span);
  }
  return firsts;
}

// The lines outside the changed run whose span the wrap sees differently now: old spans
// are moved through the change, and lines inside the run are wrapped anyway.
std::vector<std::uint64_t> lines_with_other_spans(std::span<const CollapsedSpan> old_spans, std::uint64_t old_count,
                                                  std::span<const CollapsedSpan> new_spans, std::uint64_t new_count,
                                                  const LineChange& change) {
  std::vector<CollapsedSpan> before = first_span_per_line(old_spans, old_count);
  // Filtered while the spans still have old line numbers, since old_end is an old number; only
  // then are they moved to new numbers for comparison with the new spans.
  std::erase_if(before, [&](const CollapsedSpan& s) { return s.line >= change.first && s.line < change.old_end; });
  for (CollapsedSpan& span : before) span.line = change.moved(span.line);
  std::vector<CollapsedSpan> after = first_span_per_line(new_spans, new_count);
  std::erase_if(after, [&](const CollapsedSpan& s) { return s.line >= change.first && s.line < change.new_end; });
  std::vector<std::uint64_t> lines;
  std::size_t a = 0, b = 0;
  // Merges the two sorted lists. A line is reported when its span went away, appeared, or stayed
  // with another column or length; an equal pair is passed over.
  while (a < before.size() || b < after.size()) {
    if (b == after.size() || (a < before.size() && before[a].line < after[b].line)) {
      lines.push_back(before[a++].line);
    } else if (a == before.size() || after[b].line < before[a].line) {
      lines.push_back(after[b++].line);
    } else {
      if (!(before[a] == after[b])) lines.push_back(after[b].line);
      ++a;
      ++b;
    }
  }
  return lines;
}

const CollapsedSpan* span_on_line(std::span<const CollapsedSpan> spans, std::uint64_t line) {
  // lower_bound lands on the first span listed for the line, the same one rebuild_line_layout
  // takes, so both ways of building wrap alike.
  auto it = std::lower_bound(spans.begin(), spans.end(), line,
                             [](const CollapsedSpan& span, std::uint64_t l) { return span.line < l; });
  return it != spans.end() && it->line == line ? &*it : nullptr;
}

}  // namespace

void update_line_layout(LineLayout& layout, const TextBuffer& buffer, float wrap_width, float advance,
                        std::span<const CollapsedSpan> spans) {
  const std::span<const TextLine> lines = buffer.lines();
  const std::uint64_t count = lines.size();
  // Counted from the tables, not m_line_count, because note_buffer_change may already have set
  // that to the new count.
  const std::uint64_t old_count = layout.m_break_start.empty() ? 0 : layout.m_break_start.size() - 1;
  std::optional<LineChange> change;
  // A different width, advance or tab width can move the breaks of lines nobody edited, so the old
  // breaks are reused only when all of these match.
  if (layout.m_revision != 0 && wrap_width == layout.m_wrap_width && advance == layout.m_advance &&
      layout.tab_width == layout.m_built_tab_width && layout.m_first_rows.size() == old_count + 1) {
    change = buffer.changes_since(layout.m_revision);
  }
  if (!change || !change->fits(old_count, count)) {
    rebuild_line_layout(layout, lines, wrap_width, advance, spans);
    layout.m_revision = buffer.revision();
    return;
  }

  layout.prepare_hidden_lines(count);
  // The lines to wrap again, ascending: the changed run and the lines whose span changed.
  std::vector<std::uint64_t> redo = lines_with_other_spans(layout.m_spans, old_count, spans, count, *change);
  const auto run_at = std::lower_bound(redo.begin(), redo.end(), change->first);
  std::vector<std::uint64_t> run(change->new_end - change->first);
  for (std::uint64_t i = 0; i < run.size(); ++i) run[i] = change->first + i;
  redo.insert(run_at, run.begin(), run.end());
  const std::uint64_t from = redo.empty() ? count : redo.front();  // lines before it are as they were

  // The old tables from `from` on move aside; the new ones are built after the kept start.
  std::vector<std::uint64_t>& old_breaks = layout.m_scratch_breaks;
  std::vector<std::uint64_t>& old_start = layout.m_scratch_break_start;
  old_start.assign(layout.m_break_start.begin() + static_cast<std::ptrdiff_t>(std::min(from, old_count)),
                   layout.m_break_start.end());
  // old_start holds at least the old end entry, so front() exists even when no old line is left to
  // move aside.
  const std::uint64_t breaks_from = old_start.front();
  old_breaks.assign(layout.m_breaks.begin() + static_cast<std::ptrdiff_t>(breaks_from), layout.m_breaks.end());
  layout.m_break_start.resize(from);
  layout.m_breaks.resize(breaks_from);
  const auto old_line_of = [&](std::uint64_t line) {
    return line < change->first ? line : line - change->new_end + change->old_end;
  };
  // Unchanged lines [begin, end) take their old breaks, moved to where the new ones stand.
  const auto copy_lines = [&](std::uint64_t begin, std::uint64_t end) {
    if (begin >= end) return;
    const std::uint64_t old_begin = old_line_of(begin) - from, old_end = old_line_of(end - 1) + 1 - from;
    const std::uint64_t first_break = old_start[old_begin];
    const std::uint64_t shift = layout.m_breaks.size();
    for (std::uint64_t k = old_begin; k < old_end; ++k) {
      // Keeps each start's distance from the first copied break: an old start of 7 with
      // first_break 5 and shift 9 becomes 11.
      layout.m_break_start.push_back(old_start[k] - first_break + shift);
    }
    // The break values are offsets within their line and are copied as they are. The indices count
    // from the start of the old table, while old_breaks begins at breaks_from, hence the
    // subtraction.
    layout.m_breaks.insert(layout.m_breaks.end(),
                           old_breaks.begin() + static_cast<std::ptrdiff_t>(first_break - breaks_from),
                           old_breaks.begin() + static_cast<std::ptrdiff_t>(old_start[old_end] - breaks_from));
  };
  const bool wraps = wrap_width > 0 && advance > 0;
  std::uint64_t line = from;
  for (std::uint64_t changed : redo) {
    copy_lines(line, changed);
    layout.m_break_start.push_back(layout.m_breaks.size());
    if (wraps) {
      wrap_line(lines[changed].text(), wrap_width, advance, layout.tab_width, span_on_line(spans, changed),
                layout.m_breaks);
    }
    line = changed + 1;
  }
  copy_lines(line, count);
  layout.m_break_start.push_back(layout.m_breaks.size());

  // Rows: from the first redone line, or from the top when folds were dropped or hide lines.
  const std::uint64_t rows_from = layout.m_folds_dropped || !layout.m_folds.empty() ? 0 : std::min(from, count);
  // Entry rows_from depends only on the lines before it, so it is kept and starts the running
  // total; from the top, that leaves the single entry 0.
  layout.m_first_rows.resize(rows_from + 1);
  std::uint64_t rows = layout.m_first_rows.back();
  for (std::uint64_t l = rows_from; l < count; ++l) {
    if (!layout.is_hidden(l)) rows += layout.m_break_start[l + 1] - layout.m_break_start[l] + 1;
    layout.m_first_rows.push_back(rows);
  }
  layout.m_stale = false;
  layout.m_revision = buffer.revision();
  layout.m_spans.assign(spans.begin(), spans.end());
  layout.m_folds_dropped = false;
}

void ensure_line_layout(LineLayout& layout, std::span<const TextLine> lines, std::span<const CollapsedSpan> spans) {
  // Only staleness and the line count are looked at, so a caller that sets tab_width must also
  // mark the layout stale to see it take effect.
  if (!layout.stale() && layout.line_count() == lines.size()) return;
  rebuild_line_layout(layout, lines, layout.wrap_width(), layout.advance(), spans);
}

void ensure_line_layout(LineLayout& layout, const TextBuffer& buffer, std::span<const CollapsedSpan> spans) {
  if (!layout.stale() && layout.line_count() == buffer.line_count()) return;
  update_line_layout(layout, buffer, layout.wrap_width(), layout.advance(), spans);
}

void rebuild_hidden_lines(LineLayout& layout) {
  // All bits are cleared and set again from every fold, since folds can overlap and one fold's
  // lines may also be hidden by another.
  std::fill(layout.m_hidden.begin(), layout.m_hidden.end(), 0);
  for (const auto& [start, end] : layout.m_folds) {
    for (std::uint64_t line = start + 1; line <= end && line < layout.m_hidden_bits; ++line) layout.set_hidden(line);
  }
}

void add_fold(LineLayout& layout, std::uint64_t start, std::uint64_t end, std::span<const TextLine> lines) {
  if (start >= end) return;
  // A layout built for another line count (or never built) first catches up with the
  // text; otherwise that rebuild would drop the fold made here as a stale one.
  if (layout.m_line_count != lines.size() || layout.m_hidden_bits != lines.size()) {
    // Both counts are compared because note_buffer_change updates m_line_count alone, while
    // m_hidden_bits follows in prepare_hidden_lines.
    rebuild_line_layout(layout, lines, layout.m_wrap_width, layout.m_advance);
  }
  auto found = std::find_if(layout.m_folds.begin(), layout.m_folds.end(),
                            [&](const auto& fold) { return fold.first == start; });
  if (found != layout.m_folds.end()) {
    found->second = end;
  } else {
    layout.m_folds.emplace_back(start, end);
  }
  rebuild_hidden_lines(layout);
  rebuild_line_layout(layout, lines, layout.m_wrap_width, layout.m_advance);
}

void remove_fold(LineLayout& layout, std::uint64_t start, std::span<const TextLine> lines) {
  auto& folds = layout.m_folds;
  auto found = std::find_if(folds.begin(), folds.end(), [&](const auto& fold) { return fold.first == start; });
  if (found != folds.end()) {
    *found = folds.back();
    folds.pop_back();
  }
  // Needed when the last fold goes: prepare_hidden_lines recomputes the bits only while folds
  // remain, so the lines would otherwise stay hidden.
  rebuild_hidden_lines(layout);
  rebuild_line_layout(layout, lines, layout.m_wrap_width, layout.m_advance);
}

std::optional<std::uint64_t> smallest_fold_hiding(const LineLayout& layout, std::uint64_t line) {
  std::optional<std::uint64_t> best;
  std::uint64_t best_size = 0;
  for (const auto& [start, end] : layout.folds()) {
    if (!(start < line && line <= end)) continue;
    if (best && end - start >= best_size) continue;
    best = start;
    best_size = end - start;
  }
  return best;
}

void fold_at_cursor(LineLayout& layout, std::span<const FoldRange> foldable, std::uint64_t caret_line,
                    std::span<const TextLine> lines) {
  const FoldRange* best = nullptr;
  for (const FoldRange& range : foldable) {
    if (!(range.start_line <= caret_line && caret_line <= range.end_line)) continue;
    if (best && range.end_line - range.start_line >= best->end_line - best->start_line) continue;
    best = &range;
  }
  // When the smallest range is already folded nothing happens; a larger range around it is not
  // folded instead.
  if (best == nullptr || layout.fold_end(best->start_line)) return;
  add_fold(layout, best->start_line, best->end_line, lines);
}

void unfold_at_cursor(LineLayout& layout, std::uint64_t caret_line, std::span<const TextLine> lines) {
  // The caret line's own fold comes first, even if an outer fold hides that line; the outer one
  // then stays closed.
  if (layout.fold_end(caret_line)) {
    remove_fold(layout, caret_line, lines);
    return;
  }
  if (!layout.is_hidden(caret_line)) return;
  if (auto start = smallest_fold_hiding(layout, caret_line)) remove_fold(layout, *start, lines);
}

void reveal_folded_line(LineLayout& layout, std::uint64_t line, std::span<const TextLine> lines) {
  // Nested folds can hide a line twice; open the innermost ones until it shows, but no
  // fold that does not hide it.
  while (layout.is_hidden(line)) {
    std::optional<std::uint64_t> start = smallest_fold_hiding(layout, line);
    if (!start) break;
    remove_fold(layout, *start, lines);
  }
}

DisplayRow display_row_at(const LineLayout& layout, const TextBuffer& buffer, std::uint64_t row) {
  const auto& first = layout.first_rows();
  // The layout can lag behind the buffer, so only lines both of them know are looked at.
  const std::uint64_t count = std::min<std::uint64_t>(layout.line_count(), buffer.line_count());
  DisplayRow out;
  if (count == 0 || first.size() < count) return out;
  const auto end = first.begin() + static_cast<std::ptrdiff_t>(count);
  std::uint64_t line = static_cast<std::uint64_t>(std::upper_bound(first.begin(), end, row) - first.begin());
  line = line > 0 ? line - 1 : 0;
  while (line + 1 < count && layout.is_hidden(line)) ++line;
  const auto breaks = layout.wrap_breaks(line);
  // The row is clamped to the line's last one, and the inner min keeps the unsigned subtraction
  // from going below zero.
  const std::uint64_t k = std::min<std::uint64_t>(row - std::min(row, first[line]), breaks.size());
  out.line = line;
  out.index_in_line = k;
  // A line of 15 bytes with one break at 6 shows bytes 0 to 6 on its first row and 6 to 15 on its
  // second, ends excluded.
  out.start = k == 0 ? 0 : breaks[k - 1];
  out.end = k < breaks.size() ? breaks[k] : buffer.line_length(line);
  return out;
}

std::uint64_t display_row_of(const LineLayout& layout, TextPosition position) {
  const auto& first_rows = layout.first_rows();
  if (first_rows.size() < 2) return 0;
  // first_rows has one entry more than there are lines, so size - 2 is the last line; a position
  // past the end is taken to be on it.
  std::uint64_t line = std::min<std::uint64_t>(position.line, first_rows.size() - 2);
  std::uint64_t column = position.column;
  while (line > 0 && layout.is_hidden(line)) {
    --line;
    column = 0;
  }
  auto breaks = layout.wrap_breaks(line);
  // A column equal to a break belongs to the row that starts there: with a break at 6, column 5 is
  // on row 0 and column 6 on row 1.
  std::uint64_t row_in_line = static_cast<std::uint64_t>(std::upper_bound(breaks.begin(), breaks.end(), column) - breaks.begin());
  return first_rows[line] + row_in_line;
}

std::uint64_t gutter_cells(bool line_numbers_shown, std::uint64_t line_count) {
  if (!line_numbers_shown) return 4;
  std::uint64_t digits = 1;
  // Up to 9999 lines the minimum of 7 holds; 12345 lines have 5 digits and give 8 cells.
  for (std::uint64_t n = line_count; n >= 10; n /= 10) ++digits;
  return std::max<std::uint64_t>(7, digits + 3);
}

}  // namespace bh::editor
