#pragma once
// The editor pane: the text area of the editor drawn every frame from the `EditorView`
// and its buffer. The gutter (line numbers, fold, change, bookmark and run markers), the
// coloured text of the visible display rows, sticky headers of the enclosing blocks,
// selections, the current-line band, indent guides, outlines around the word under the
// caret, the matching bracket and find matches, the carets, the completion popup, the
// minimap and the status line.
//
// Before drawing, `prepare_editor_pane` brings the view's derived data up to date (the line
// layout when the width or the text changed, the foldable ranges when the tokens changed,
// the sticky rows of the scroll, the status counts after an edit); `editor_pane_geometry`
// then lays the pane out (gutter, rows, minimap), and the drawing and the hit tests read
// that one record. The drawing records only what its texts measure, the status line's
// links, in `EditorPaneState`. Only the visible rows are visited; every row-to-line and
// offset-to-token lookup is a binary search.
//
// Text is laid out on a grid of one cell (the advance of "M" in the code font) per code
// point and `tab_width` cells per tab; glyphs are drawn one per code point.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/diagnostics.h"
#include "analysis/symbol_index.h"
#include "editor/editor_view.h"
#include "geometry/geometry.h"
#include "lang/token.h"
#include "editor/document_state.h"
#include "ui/draw_context.h"
#include "ui/text_layout.h"

namespace bh::ui {

inline constexpr std::size_t MAX_STICKY_ROWS = 3;
inline constexpr float MINIMAP_WIDTH = 32;
inline constexpr float STATUS_LINE_HEIGHT = 24;
// What of the text rectangle's height shows no rows: 10 points above the first row, and
// the status line with 10 points above it at the foot.
inline constexpr float TEXT_RECT_MARGINS = 44;

struct StatusCounts {
  std::uint64_t lines = 0;
  std::uint64_t words = 0;
  std::uint64_t characters = 0;
  friend bool operator==(const StatusCounts&, const StatusCounts&) = default;
};

// The status counts line by line, so an edit recounts only the lines it changed: words
// and characters of each line (its line feed not counted), their sums, and the buffer
// revision they were counted at (0: never).
struct LineTextCounts {
  std::uint32_t words = 0;
  std::uint32_t characters = 0;
};
struct StatusCountTable {
  std::vector<LineTextCounts> lines;
  std::uint64_t words = 0;
  std::uint64_t characters = 0;
  std::uint64_t revision = 0;
};

// Where the minimap stands and what of it the rows fill: the strip along the text
// rectangle's right edge below the top margin, the rows' two points each (cut to the
// strip), and the viewport over them. The scroll runs the viewport's top over the rows'
// height less the viewport's own, which is the stretch a press or a drag reads back.
struct MinimapGeometry {
  bool shown = false;
  float x = 0;
  float y = 0;
  float height = 0;          // the strip
  float content_height = 0;  // the rows drawn, from the strip's top
  float max_scroll = 1;
  float viewport_y = 0;
  float viewport_height = 0;
  float row_offset = 0;  // how far the rows are drawn above the strip's top

  bool holds(float px, float py) const noexcept {
    return shown && px >= x && px < x + MINIMAP_WIDTH && py >= y && py < y + height;
  }
};

// The editor's scroll that puts the minimap's viewport top at `pointer_y` less `grab`, over
// the drawn rows; none when the viewport covers them all.
std::optional<float> minimap_scroll_at(const MinimapGeometry& minimap, float pointer_y, float grab) noexcept;

// A clickable stretch of the status line.
struct StatusRegion {
  geometry::Rect rect;
  std::string message;     // the diagnostic region's message
  std::uint64_t line = 0;  // the key-mapping region's line of the error
};

// The carets a frame drew, apart from how far their blink has gone: a frame that only the
// blink changes repeats the last one and draws them again from this alone.
struct CaretMark {
  float x = 0;  // points, whole
  float y = 0;
  std::string glyph;  // the character a block caret shows over its cell; empty: none
};
struct CaretMarks {
  std::vector<CaretMark> marks;
  bool block = false;
  float cell_width = 0;  // a block caret's width
  float line_height = 0;
  render::Color cursor{};
  render::Color text{};
  render::Color background{};
};

// Draws the carets at this point of their blink (0 hidden .. 1 shown), bracketed as the
// frame's blinking quads (render::begin_blink_quads) even when they are hidden.
void draw_caret_marks(const DrawContext& ctx, const CaretMarks& carets, float blink);

// What the pane keeps between frames: its caches, what it records for the event handler,
// and the pointer state the event handler writes for it.
struct EditorPaneState {
  // Written by the drawing: the carets of the last frame that drew them.
  CaretMarks carets;
  // Written by the preparation.
  StatusCounts counts;
  StatusCountTable count_table;
  std::size_t sticky_count = 0;
  std::size_t sticky_ranges[MAX_STICKY_ROWS] = {};  // indices into the view's foldable ranges
  // Written by the drawing.
  std::optional<StatusRegion> diagnostic_region;
  std::optional<StatusRegion> keymap_error_region;
  // Set by whoever shows another document or changes how it is folded; the pane also
  // recomputes the foldable ranges whenever the tokens were rebuilt.
  bool foldable_request = true;
  // The generation of the token list the view's foldable ranges were made from.
  std::uint64_t foldable_generation = 0;

  // Written by the event handler.
  std::optional<editor::TextPosition> hover_position;  // the text under the mouse pointer
  std::optional<std::uint64_t> hovered_gutter_line;
  std::optional<std::size_t> hovered_sticky_row;

  const editor::TextBuffer* counted_buffer = nullptr;
  // Kept by the frame's change-mark pass for the shown document.
  editor::ChangeMarkHashes change_mark_hashes;
  // The frame's diagnostics by line: indices into the inputs' list, sorted by line and
  // within a line in store order. Rebuilt every frame; kept only for its storage.
  std::vector<std::uint32_t> diagnostics_by_line;
};

// What the frame hands the pane besides the view.
struct EditorPaneInputs {
  // The shown file's change marks: one per line (0 none, 1 added, 2 modified) and one per
  // gap between lines (line count + 1, 1 where lines were deleted). Empty: no marks.
  std::span<const std::uint8_t> line_marks;
  std::span<const std::uint8_t> gap_marks;
  // The word under the caret (a view into its line); empty when none.
  std::string_view word;
  // The shown file's diagnostics in store order, the compiler's and the spell checker's.
  std::span<const analysis::FileDiagnostic> diagnostics;
  // The shown file's position records of the symbol index, sorted by line, then column.
  std::span<const analysis::SymbolSpan> spans;
};

// The pane's layout for a text rectangle and scroll: the frame keeps the one it draws
// with, and the hit tests, the pointer's shape and the test driver read the same record.
struct PaneGeometry {
  geometry::Rect rect;
  float scroll = 0;
  float cw = 0;            // one cell
  float lh = 0;            // one row
  float gutter = 0;        // G
  float gutter_x = 0;      // the gutter's left edge, 10 inside the rectangle
  float minimap = 0;       // M
  float x0 = 0;            // where the text starts
  float y0 = 0;            // the top of the first row (and of the sticky rows)
  float status_top = 0;    // the top of the status line along the rectangle's foot
  float wrap_width = 0;
  std::uint64_t total_rows = 1;
  float sticky_height = 0;  // Hs
  std::uint64_t first_row = 0;
  std::uint64_t end_row = 0;  // exclusive
  MinimapGeometry minimap_strip;

  float row_y(std::uint64_t row) const noexcept {
    return static_cast<float>(row) * lh + y0 + sticky_height - scroll;
  }
  bool visible(std::uint64_t row) const noexcept { return row >= first_row && row < end_row; }
  // The run marker of a bough head fills the gutter's left half; the fold marker is the
  // gutter's last cell.
  bool on_run_marker(float x) const noexcept { return x >= gutter_x && x < gutter_x + gutter / 2; }
  bool on_fold_marker(float x) const noexcept { return x >= x0 - cw && x < x0; }
};

// The pane's layout as the last preparation left it (its sticky rows): the code font's
// metrics, the gutter, the visible rows and the minimap. The layout is the view's as it
// stands.
PaneGeometry editor_pane_geometry(const render::GlyphAtlas& code, const editor::EditorView& view,
                                  const EditorPaneState& state, geometry::Rect rect, float scroll);

// The layout and foldable ranges the pane draws with, brought up to date: the layout is
// rebuilt when the width, the cell or the text changed or new tokens came (with their
// line-ID stamps), the foldable ranges when new tokens came or they were asked for.
// Calling it before the caret is scrolled into view puts the caret on the rows the next
// frame will draw.
void prepare_editor_layout(const render::GlyphAtlas& code, editor::EditorView& view, EditorPaneState& state,
                           geometry::Rect rect);

// Everything the drawing reads, brought up to date for the text rectangle `rect` scrolled
// by `scroll` points: the layout and foldable ranges (as `prepare_editor_layout`), the
// sticky rows, the status counts, the find matches and whether the completion popup shows
// (only a popup on screen takes keys). Nothing without a shown buffer.
void prepare_editor_pane(const render::GlyphAtlas& code, editor::EditorView& view, EditorPaneState& state,
                         geometry::Rect rect, float scroll);

// The text position under a point of the pane laid out as `g`: its display row, then the
// column within the row's text on the cell grid (a collapsed stamp counts one cell). None
// without a shown buffer; a point past the last row takes the last row.
std::optional<editor::TextPosition> editor_hit_position(const PaneGeometry& g, const editor::EditorView& view,
                                                        const EditorPaneState& state, float x, float y);

// The scroll offset that keeps a display row in view: unchanged when it is visible,
// else the nearest one that shows it.
float scroll_to_show_row(const PaneGeometry& geometry, std::uint64_t row);

// Draws the pane as laid out in `g`, which `prepare_editor_pane` left for the same
// rectangle and scroll. Nothing without the code font's atlas or a shown buffer.
void draw_editor_pane(const DrawContext& ctx, const editor::EditorView& view, EditorPaneState& state,
                        const EditorPaneInputs& inputs, const PaneGeometry& g);

// The small triangle that marks deleted lines: three plain rectangles at layer 0.3.
void draw_deleted_marker(const DrawContext& ctx, float x, float y, render::Color color);

// The theme slot of a token kind.
ThemeColor token_color(lang::TokenTag tag) noexcept;
// The theme slot of an identifier the symbol index knows, by its kind.
ThemeColor span_color(analysis::SpanKind kind) noexcept;
// The theme slot of a diagnostic's marks by its severity.
ThemeColor severity_color(lang::Severity severity) noexcept;

}  // namespace bh::ui
