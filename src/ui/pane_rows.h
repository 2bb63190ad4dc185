#pragma once
// Shared by the editor pane's drawing files: one frame of the pane (its inputs and
// geometry), display rows and their columns, collapsed line-ID stamps and the cell grid.
// Not part of the library's interface.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "editor/editor_view.h"
#include "io/utf8.h"
#include "ui/editor_pane.h"

namespace bh::ui::pane {

using Row = editor::DisplayRow;

inline Row row_at(const editor::LineLayout& layout, const editor::TextBuffer& buffer, std::uint64_t row) {
  return editor::display_row_at(layout, buffer, row);
}

// Calls visit(row index, Row) for the rows first .. end (exclusive), in order.
template <typename Visit>
void for_each_row(const editor::LineLayout& layout, const editor::TextBuffer& buffer, std::uint64_t first,
                  std::uint64_t end, Visit&& visit) {
  for (std::uint64_t r = first; r < end; ++r) visit(r, row_at(layout, buffer, r));
}

// The stamp of a line, if it has one.
inline const editor::CollapsedSpan* span_on_line(std::span<const editor::CollapsedSpan> spans, std::uint64_t line) {
  auto it = std::lower_bound(spans.begin(), spans.end(), line,
                             [](const editor::CollapsedSpan& span, std::uint64_t l) { return span.line < l; });
  return it != spans.end() && it->line == line ? &*it : nullptr;
}

// Cells from `from` to `to` of a line (a tab is `tab_width` cells, any other code point
// one); the bytes strictly inside `skip` take none.
inline float cells_between(std::string_view text, std::uint64_t from, std::uint64_t to, unsigned tab_width,
                           const editor::CollapsedSpan* skip) {
  to = std::min<std::uint64_t>(to, text.size());
  float cells = 0;
  for (std::uint64_t i = from; i < to;) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (skip != nullptr && i > skip->column && i < skip->column + skip->length) {
      ++i;
      continue;
    }
    cells += byte == '\t' ? static_cast<float>(tab_width) : 1.0f;
    i = byte < 0x80 ? i + 1 : io::utf8_next(text, i);
  }
  return cells;
}

// The leading blanks and tabs of a line in cells.
inline std::uint64_t indent_width(std::string_view text, unsigned tab_width) {
  std::uint64_t width = 0;
  for (char c : text) {
    if (c == ' ') {
      width += 1;
    } else if (c == '\t') {
      width += tab_width;
    } else {
      break;
    }
  }
  return width;
}

inline bool is_blank_line(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A line's stamp when it is drawn collapsed: not while the primary caret stands in it
// (either edge included) or the mouse points into it.
inline const editor::CollapsedSpan* collapsed_span(const editor::EditorView& view, const EditorPaneState& state,
                                                   std::uint64_t line) {
  const editor::CollapsedSpan* span = span_on_line(view.collapsed_spans, line);
  if (span == nullptr || view.buffer == nullptr) return nullptr;
  const editor::Cursor& caret = view.buffer->primary();
  if (caret.line == line && caret.column >= span->column && caret.column <= span->column + span->length) {
    return nullptr;
  }
  const auto& hover = state.hover_position;
  if (hover && hover->line == line && hover->column >= span->column && hover->column < span->column + span->length) {
    return nullptr;
  }
  return span;
}

// One frame of the pane. The drawing reads the view; it records in the pane state only what
// the event handler hit-tests afterwards.
struct Frame {
  const DrawContext& ctx;
  const editor::EditorView& view;
  EditorPaneState& state;
  const EditorPaneInputs& inputs;
  const editor::TextBuffer& buffer;
  render::GlyphAtlas& code;
  PaneGeometry g;
  unsigned tab_width = 4;

  const editor::CollapsedSpan* collapsed(std::uint64_t line) const { return collapsed_span(view, state, line); }

  // The diagnostics of a line, as indices into the inputs' list in store order.
  std::span<const std::uint32_t> diagnostics_on(std::uint64_t line) const {
    const std::vector<std::uint32_t>& order = state.diagnostics_by_line;
    const auto& list = inputs.diagnostics;
    const auto first = std::lower_bound(order.begin(), order.end(), line,
                                        [&](std::uint32_t i, std::uint64_t l) { return list[i].line < l; });
    const auto last = std::upper_bound(first, order.end(), line,
                                       [&](std::uint64_t l, std::uint32_t i) { return l < list[i].line; });
    return {first, last};
  }
  // The position records of a line, in column order.
  std::span<const analysis::SymbolSpan> spans_on(std::uint64_t line) const {
    const auto& spans = inputs.spans;
    const auto first = std::lower_bound(spans.begin(), spans.end(), line,
                                        [](const analysis::SymbolSpan& s, std::uint64_t l) { return s.line < l; });
    const auto last = std::upper_bound(first, spans.end(), line,
                                       [](std::uint64_t l, const analysis::SymbolSpan& s) { return l < s.line; });
    return {first, last};
  }

  // The x of a column on a row; a collapsed stamp takes one cell unless `honour_stamps`
  // is false (find matches measure every byte of it).
  float x_at(const Row& row, std::uint64_t column, bool honour_stamps = true) const {
    const std::string_view text = buffer.line_text(row.line);
    const editor::CollapsedSpan* skip = honour_stamps ? collapsed(row.line) : nullptr;
    return g.x0 + cells_between(text, row.start, std::max(column, row.start), tab_width, skip) * g.cw;
  }

  render::Color color(ThemeColor slot) const { return ctx.color(slot); }
  render::Color color(ThemeColor slot, float alpha) const { return ctx.color(slot, alpha); }
};

// Draws part of a line in the code font with the colours of its tokens (steps of the
// pane's text run): collapsed stamps show only their first character, dimmed.
void draw_highlighted_run(const Frame& frame, std::uint64_t line, std::uint64_t start, std::uint64_t end, float x,
                            float y, render::Color default_color);

// The status line's line, word and character counts, recounted when an edit left them
// behind.
void update_status_counts(editor::EditorView& view, EditorPaneState& state);

// The drawing steps after the rows, in order: overlays up to the completion popup; then,
// without clip, the minimap and the status line.
void draw_overlays(const Frame& frame);
void draw_minimap(const Frame& frame);
void draw_status_line(const Frame& frame);

}  // namespace bh::ui::pane
