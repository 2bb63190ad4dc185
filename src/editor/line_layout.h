#pragma once
// How the lines of the shown buffer become display rows: where each line wraps softly at
// the pane's width, on which row each line begins, which lines a fold hides, and the folds
// themselves.
//
// The layout is derived data. A change of the buffer only marks it stale
// (`note_buffer_change`, O(1)); whoever reads it next rebuilds it once
// (`ensure_line_layout`), so a keystroke at a thousand cursors costs one rebuild, not a
// thousand. A layout built from a buffer remembers the buffer's revision, and the next
// build from that buffer wraps only the lines changed since (and those whose collapsed
// span changed), so a keystroke costs the edited lines and a pass over the row table, not
// a wrap of the whole document; the result is the same as a whole rebuild. Folds are
// kept in the layout, not the buffer: any change of the line count drops them all, and
// `note_buffer_change` applies that rule at the moment of the change.
//
// Wrapping measures in cells of one `advance` each: one cell per UTF-8 character and
// `tab_width` cells per tab. A row breaks after the last blank or tab that still fits,
// else before the character that does not fit; a row always holds at least one cell.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "editor/text_buffer.h"

namespace bh::editor {

// A block of the document that may be folded; folding hides lines start+1 to end.
struct FoldRange {
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  friend constexpr bool operator==(const FoldRange&, const FoldRange&) = default;
};

// A line-ID stamp of the shown text, laid out as a single cell. At most one per line.
struct CollapsedSpan {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::uint64_t length = 0;
  friend constexpr bool operator==(const CollapsedSpan&, const CollapsedSpan&) = default;
};

class LineLayout {
 public:
  // Soft-wrap offsets of a line: the byte offsets at which a new display row begins.
  std::span<const std::uint64_t> wrap_breaks(std::uint64_t line) const noexcept;
  // The display row on which each line begins, with the total row count as a last entry.
  const std::vector<std::uint64_t>& first_rows() const noexcept { return m_first_rows; }
  std::uint64_t row_count() const noexcept { return m_first_rows.empty() ? 0 : m_first_rows.back(); }

  bool is_hidden(std::uint64_t line) const noexcept;

  // Fold start line to fold end line, in insertion order (removal moves the last entry
  // into the freed place).
  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& folds() const noexcept { return m_folds; }
  std::optional<std::uint64_t> fold_end(std::uint64_t start_line) const noexcept;

  std::uint64_t line_count() const noexcept { return m_line_count; }
  float wrap_width() const noexcept { return m_wrap_width; }
  float advance() const noexcept { return m_advance; }
  // Built at least once with a positive width and advance.
  bool was_built() const noexcept { return m_wrap_width > 0 && m_advance > 0; }

  unsigned tab_width = 4;

  // The buffer changed: drops every fold when the line count differs from the one the
  // layout knows, and marks the rows stale.
  void note_buffer_change(std::uint64_t line_count);
  bool stale() const noexcept { return m_stale; }
  void mark_stale() noexcept { m_stale = true; }

 private:
  friend void rebuild_line_layout(LineLayout&, std::span<const TextLine>, float, float,
                                  std::span<const CollapsedSpan>);
  friend void update_line_layout(LineLayout&, const TextBuffer&, float, float, std::span<const CollapsedSpan>);
  friend void rebuild_hidden_lines(LineLayout&);
  friend void add_fold(LineLayout&, std::uint64_t, std::uint64_t, std::span<const TextLine>);
  friend void remove_fold(LineLayout&, std::uint64_t, std::span<const TextLine>);

  void drop_folds() noexcept;
  void set_hidden(std::uint64_t line) noexcept;
  void prepare_hidden_lines(std::uint64_t count);

  std::vector<std::uint64_t> m_breaks;       // every line's breaks, one after the other
  std::vector<std::uint64_t> m_break_start;  // per line: index of its first break; plus an end entry
  std::vector<std::uint64_t> m_first_rows;
  std::vector<std::uint64_t> m_hidden;  // one bit per line
  std::uint64_t m_hidden_bits = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> m_folds;
  std::uint64_t m_line_count = 0;
  float m_wrap_width = 0;
  float m_advance = 0;
  bool m_stale = true;
  // What the rows were last built from, so the next build can redo only what changed: the
  // buffer's revision (0: not built from a buffer), the tab width and the spans.
  std::uint64_t m_revision = 0;
  unsigned m_built_tab_width = 0;
  std::vector<CollapsedSpan> m_spans;
  bool m_folds_dropped = false;  // since the last build, so every row may have moved
  std::vector<std::uint64_t> m_scratch_breaks, m_scratch_break_start;
};

// Rebuilds breaks, first rows and the size of the hidden bitset for these lines. A width
// or advance of 0 or less means no wrapping. `spans` is sorted by line.
void rebuild_line_layout(LineLayout& layout, std::span<const TextLine> lines, float wrap_width, float advance,
                         std::span<const CollapsedSpan> spans = {});
// The same for the buffer's lines, wrapping again only the lines changed since the layout
// was last built from this buffer with the same width, advance and tab width.
void update_line_layout(LineLayout& layout, const TextBuffer& buffer, float wrap_width, float advance,
                        std::span<const CollapsedSpan> spans = {});
// Rebuilds with the stored width and advance when the layout is stale.
void ensure_line_layout(LineLayout& layout, std::span<const TextLine> lines, std::span<const CollapsedSpan> spans = {});
void ensure_line_layout(LineLayout& layout, const TextBuffer& buffer, std::span<const CollapsedSpan> spans = {});

// Recomputes the hidden bits from the folds.
void rebuild_hidden_lines(LineLayout& layout);
// Adds (or updates) the fold start -> end, then rebuilds hidden bits and rows.
void add_fold(LineLayout& layout, std::uint64_t start, std::uint64_t end, std::span<const TextLine> lines);
// Removes the fold starting at a line, then rebuilds hidden bits and rows.
void remove_fold(LineLayout& layout, std::uint64_t start, std::span<const TextLine> lines);

// The smallest fold with start < line <= end (first in fold order on a tie).
std::optional<std::uint64_t> smallest_fold_hiding(const LineLayout& layout, std::uint64_t line);
// Folds the smallest foldable range around the caret line, unless it is folded already.
void fold_at_cursor(LineLayout& layout, std::span<const FoldRange> foldable, std::uint64_t caret_line,
                    std::span<const TextLine> lines);
// Removes the fold starting at the caret line, or else the smallest one hiding it.
void unfold_at_cursor(LineLayout& layout, std::uint64_t caret_line, std::span<const TextLine> lines);
// Opens the folds that hide a line, innermost first, until it shows (before jumping to it).
void reveal_folded_line(LineLayout& layout, std::uint64_t line, std::span<const TextLine> lines);

// One display row: its line and the byte columns it shows.
struct DisplayRow {
  std::uint64_t line = 0;
  std::uint64_t start = 0;  // byte range of the row within its line
  std::uint64_t end = 0;
  std::uint64_t index_in_line = 0;  // 0 for the line's first row
};
// The display row `row` (below the row count) of the layout built for `buffer`: hidden
// lines own no rows and share their first row with the next shown line, so its line is
// the last one whose first row is not after it, moved past hidden lines.
DisplayRow display_row_at(const LineLayout& layout, const TextBuffer& buffer, std::uint64_t row);

// The display row of a text position; a hidden line maps to the visible line above it.
std::uint64_t display_row_of(const LineLayout& layout, TextPosition position);

// Width of the gutter in cells: 4 without line numbers, else max(7, digits + 3).
std::uint64_t gutter_cells(bool line_numbers_shown, std::uint64_t line_count);

}  // namespace bh::editor
