// The editor pane under the pointer. The pane's layout is the one the frame keeps (with
// the sticky rows it draws), so a point maps to what is on screen.

#include "app/input/editor_pointer.h"

#include <algorithm>
#include <cmath>

#include "analysis/hover.h"
#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/frame/panel_layout.h"
#include "editor/cursor_edits.h"
#include "editor/pointer.h"
#include "io/utf8.h"
#include "render/atlas.h"
#include "render/renderer.h"
#include "ui/editor_pane.h"

namespace bh::app {
namespace {

const render::GlyphAtlas* code_atlas(const render::Renderer* renderer) noexcept {
  // Null comes back both without a renderer and when the code slot holds no atlas; the hit tests
  // take either as nothing under the pointer.
  return renderer != nullptr ? renderer->atlases[render::SLOT_CODE].get() : nullptr;
}

bool shows_document(const project::TabList& tabs, const editor::EditorView& view) noexcept {
  // Stricter than editor_shows_tab: the buffer must also have a line, because callers go on to
  // read line text and map rows.
  return tabs.active_tab() != nullptr && view.buffer != nullptr && view.buffer->line_count() > 0;
}

const ui::PaneGeometry& pane_layout(const EditorHit& hit) noexcept { return hit.workbench.layouts.editor_pane; }

bool foldable_starts_on(const editor::EditorView& view, std::uint64_t line) {
  return std::any_of(view.foldable.begin(), view.foldable.end(),
                     [line](const editor::FoldRange& range) { return range.start_line == line; });
}

bool line_holds_bough(const editor::EditorView& view, std::uint64_t line) {
  const auto tokens = view.tokens.tokens_on_line(line);
  return std::any_of(tokens.begin(), tokens.end(),
                     [](const editor::DocumentToken& token) { return token.tag == lang::TokenTag::bough; });
}

// The width of a row's text in cells, with the hidden bytes of a collapsed stamp taking
// none (as the pane draws it).
float row_cells(const editor::EditorView& view, const editor::DisplayRow& row, std::uint64_t hidden_from,
                std::uint64_t hidden_to) {
  // Steps by whole UTF-8 characters, so a multi-byte character counts one cell. A tab counts the
  // full tab width wherever it stands: a tab followed by "ab" at width 4 gives 6 cells.
  const std::string_view text = view.buffer->line_text(row.line);
  const auto tab = static_cast<float>(view.tab_width());
  float cells = 0;
  for (std::uint64_t i = row.start; i < row.end && i < text.size(); i = io::utf8_next(text, i)) {
    // The first comparison is strict, so the character at hidden_from still counts. For a stamp
    // over bytes 5 to 15, byte 5 adds one cell and bytes 6 to 14 add none.
    if (i > hidden_from && i < hidden_to) continue;
    cells += text[i] == '\t' ? tab : 1.0f;
  }
  return cells;
}

// A line's stamp while it is drawn collapsed: not while the caret or the pointer stands in it.
std::pair<std::uint64_t, std::uint64_t> hidden_stamp(const editor::EditorView& view, const ui::WorkbenchState& workbench,
                                                     std::uint64_t line) {
  // The binary search needs collapsed_spans sorted by line, and it finds only the first span of a
  // line.
  const auto it = std::lower_bound(view.collapsed_spans.begin(), view.collapsed_spans.end(), line,
                                   [](const editor::CollapsedSpan& s, std::uint64_t l) { return s.line < l; });
  // The pair {0, 0} means nothing is hidden: no byte index is below 0, so row_cells skips nothing.
  if (it == view.collapsed_spans.end() || it->line != line) return {0, 0};
  const editor::Cursor& caret = view.buffer->primary();
  // The caret's range includes the end, the pointer's below does not. For a stamp at column 5 of
  // length 10, a caret at 15 keeps it open, but a pointer at 15 leaves it collapsed.
  if (caret.line == line && caret.column >= it->column && caret.column <= it->column + it->length) return {0, 0};
  const auto& hover = workbench.editor_pane.hover_position;
  if (hover && hover->line == line && hover->column >= it->column && hover->column < it->column + it->length) {
    return {0, 0};
  }
  return {it->column, it->column + it->length};
}

}  // namespace

EditorHit editor_hit(const render::Renderer* renderer, const OpenDocuments& docs, const EditorPane& pane,
                     const ui::WorkbenchState& workbench) noexcept {
  // The record holds references into the documents, the pane and the workbench, so it must not
  // outlive them; callers here build a new one for each event.
  return {code_atlas(renderer), docs.tabs, pane.editor, workbench};
}

EditorHit editor_hit(const EditorPointer& at) noexcept { return editor_hit(at.renderer, at.docs, at.pane, at.workbench); }

EditorRegion editor_region_at(const ui::PaneGeometry& g, float x, float y) {
  // Only the dividing edges are compared, so a point outside the pane still gets a region and
  // callers must check the panel first. A point exactly on x0 is text, and one on status_top is
  // status line.
  if (y >= g.status_top) return EditorRegion::status_line;
  if (y < g.y0) return EditorRegion::top_margin;
  if (g.minimap_strip.shown && x >= g.minimap_strip.x) return EditorRegion::minimap;
  if (x < g.x0) return EditorRegion::gutter;
  return EditorRegion::text;
}

std::optional<editor::TextPosition> editor_point_position(const EditorHit& hit, float x, float y) {
  if (hit.code == nullptr || !shows_document(hit.tabs, hit.view)) return std::nullopt;
  return ui::editor_hit_position(pane_layout(hit), hit.view, hit.workbench.editor_pane, x, y);
}

std::optional<std::uint64_t> sticky_row_hit(const EditorHit& hit, float y) {
  const ui::PaneGeometry& g = pane_layout(hit);
  const ui::EditorPaneState& pane = hit.workbench.editor_pane;
  // The row height is tested here because it divides y below; the negated form also turns away a
  // value that is not a number.
  if (!hit.view.sticky_scroll || pane.sticky_count == 0 || !(g.lh > 0)) return std::nullopt;
  if (y < g.y0 || y >= g.y0 + g.sticky_height) return std::nullopt;
  const auto row = static_cast<std::size_t>((y - g.y0) / g.lh);
  // A sticky area slightly taller than its rows, or float rounding, could give an index past the
  // last header, so the row is clamped. With 2 headers, a computed row 2 becomes 1.
  const std::size_t range = pane.sticky_ranges[std::min(row, pane.sticky_count - 1)];
  // The stored entry is an index into the view's foldable ranges, which may have shrunk since the
  // headers were recorded.
  if (range >= hit.view.foldable.size()) return std::nullopt;
  return hit.view.foldable[range].start_line;
}

std::optional<XRange> fold_marker_span(const EditorHit& hit, std::uint64_t line) {
  const editor::EditorView& view = hit.view;
  // Only the line and the document are checked here, not whether the line is folded;
  // fold_marker_hit checks that first.
  if (hit.code == nullptr || !shows_document(hit.tabs, view) || line >= view.buffer->line_count()) return std::nullopt;
  const ui::PaneGeometry& g = pane_layout(hit);
  const std::uint64_t first_row = editor::display_row_of(view.layout, {line, 0});
  const editor::DisplayRow row = editor::display_row_at(view.layout, *view.buffer, first_row);
  const auto [hidden_from, hidden_to] = hidden_stamp(view, hit.workbench, line);
  // The added 1 is the blank cell before the placeholder. With x0 = 60, cells 8 wide and 10 cells
  // of text, the span runs from 60 + 11 * 8 = 148 to 172.
  const float from = g.x0 + (row_cells(view, row, hidden_from, hidden_to) + 1) * g.cw;
  return XRange{from, from + 3 * g.cw};
}

bool fold_marker_hit(const EditorHit& hit, float x, float y) {
  const std::optional<editor::TextPosition> at = editor_point_position(hit, x, y);
  // The fold test comes first, since a span can be computed for an unfolded line too.
  if (!at || !hit.view.layout.fold_end(at->line)) return false;
  const std::optional<XRange> span = fold_marker_span(hit, at->line);
  return span && x >= span->from && x < span->to;
}

bool gutter_marker_hit(const EditorHit& hit, float x, float y) {
  const std::optional<editor::TextPosition> at = editor_point_position(hit, x, y);
  if (!at) return false;
  const ui::PaneGeometry& g = pane_layout(hit);
  // The two markers are tested independently, so a line that starts a fold and also holds a bough
  // answers on both parts of the gutter.
  if (foldable_starts_on(hit.view, at->line) && g.on_fold_marker(x)) return true;
  return line_holds_bough(hit.view, at->line) && g.on_run_marker(x);
}

float editor_content_height(const OpenDocuments& docs, const EditorPane& pane) {
  if (!shows_document(docs.tabs, pane.editor)) return 0;
  // A layout without rows still counts as one, so a shown document never has zero rows. With 120
  // rows of 18 points the height is 2160.
  const std::uint64_t rows = std::max<std::uint64_t>(1, pane.editor.layout.row_count());
  return static_cast<float>(rows) * code_line_height(pane);
}

void editor_hover_update(const EditorHit& hit, AppServices& services, io::Io* io, editor::AnimationTimers* timers) {
  analysis::ProjectAnalysis* analysis = services.analysis->project_analysis();
  // Without an analysis or timers the hover popup is left as it is, neither fed nor taken away.
  if (analysis == nullptr || timers == nullptr) return;
  const std::optional<editor::TextPosition>& at = hit.workbench.editor_pane.hover_position;
  const editor::EditorView& view = hit.view;
  // The line check guards line_text below, which must not be asked for a line past the buffer's
  // end.
  if (!at || hit.code == nullptr || !shows_document(hit.tabs, view) || at->line >= view.buffer->line_count()) {
    analysis::hover_lost(analysis->hover());
    return;
  }
  const std::string_view line = view.buffer->line_text(at->line);
  std::optional<analysis::HoverContent> content = analysis->hover_request(view.path, line, at->line, at->column);
  if (!content) {
    analysis::hover_lost(analysis->hover());
    return;
  }
  const ui::PaneGeometry& g = pane_layout(hit);
  analysis::HoverGeometry geometry;
  geometry.text_area_left = static_cast<float>(g.rect.x);
  // Text visible to the user starts below the sticky headers: y0 = 10 with 40 points of headers
  // gives 50.
  geometry.text_top = g.y0 + g.sticky_height;
  geometry.char_advance = g.cw;
  geometry.line_height = g.lh;
  geometry.scroll_offset = g.scroll;
  // Taken from the start of the anchored range and not from the pointer's column, so the popup
  // stays in place while the pointer moves within the same range.
  geometry.screen_row = editor::display_row_of(view.layout, {at->line, content->anchor.first_column});
  geometry.document_lines = view.buffer->line_count();
  geometry.line_numbers = view.vim.line_numbers != config::VimLineNumbers::none;
  geometry.tab_width = view.tab_width();
  const bh::geometry::Rect box =
      analysis::hover_box(geometry, line, content->anchor.first_column, content->anchor.end_column);
  // Dividing by 1,000,000 and rounding down turns the clock's reading into the milliseconds that
  // the popup's timing uses.
  const std::int64_t now_ms = io::floor_div(io->clock_now(io::Clock::real), 1'000'000);
  // The content is moved away here, so its anchor has to be read for the row and the box before
  // this call.
  analysis::show_hover(analysis->hover(), std::move(*content), box, now_ms, *timers);
}

bool status_link_click(editor::EditorView& view, ui::WorkbenchState& workbench, float x, float y) {
  const ui::EditorPaneState& pane = workbench.editor_pane;
  const auto inside = [x, y](const ui::StatusRegion& r) { return r.rect.contains(x, y); };
  // The regions are optional and belong to what the pane shows; an absent one cannot be hit. If
  // both held the point, the key-mapping error would win.
  if (pane.keymap_error_region && inside(*pane.keymap_error_region)) {
    // Nothing is opened here: the command is left pending on the view together with the error's
    // line.
    view.pending.store(editor::PendingCommand::edit_vimrc, pane.keymap_error_region->line);
    return true;
  }
  if (pane.diagnostic_region && inside(*pane.diagnostic_region)) {
    (void)view.active_clipboard().write_text(pane.diagnostic_region->message);
    return true;
  }
  return false;
}

void editor_pointer_press(const EditorPointer& at, InputState& input, ProjectState& project, float x, float y,
                          const config::KeyModifiers& modifiers) {
  editor::EditorView& view = at.pane.editor;
  const EditorHit hit = editor_hit(at);
  const render::GlyphAtlas* code = hit.code;
  // Tested before the keys are handed over, so a press with no usable document does not change the
  // focus.
  if (code == nullptr || !shows_document(at.docs.tabs, view)) return;
  // A press in the text is the text's, also while the find bar is open: the keys go to
  // where the caret lands.
  give_text_the_keys(input, project, at.pane);
  // Sticky headers cover rows of the text, so they are tested before the point is mapped to a text
  // position; otherwise the caret would land in the line hidden beneath.
  if (const std::optional<std::uint64_t> line = sticky_row_hit(hit, y)) {
    editor::TextBuffer& buffer = *view.buffer;
    // A header press leaves one plain caret: extra cursors, the selection's anchor and the
    // remembered column are all dropped, so later movement starts from column 0.
    editor::clear_extra_cursors(buffer);
    editor::Cursor& caret = buffer.primary();
    caret.set_caret({*line, 0});
    caret.clear_anchor();
    caret.remembered_column.reset();
    editor::restart_caret_blink(view);
    const auto row = static_cast<float>(editor::display_row_of(view.layout, {*line, 0}));
    // Scrolls so that one row stays above the target. Row 50 at 20 points a row gives 980; row 0
    // would give -20, which is raised to 0.
    at.editor_frame.scroll = std::max((row - 1) * code->line_height, 0.0f);
    return;
  }
  const std::optional<editor::TextPosition> position = editor_point_position(hit, x, y);
  if (!position) return;
  const ui::PaneGeometry& g = pane_layout(hit);
  const EditorRegion region = editor_region_at(g, x, y);
  if (region == EditorRegion::gutter) {
    (void)editor::gutter_click(view, position->line, x - g.gutter_x, g.cw, modifiers.alt());
    return;
  }
  // Presses on the status line, the top margin or the minimap strip have given the text the keys
  // by now, but leave the caret alone.
  if (region != EditorRegion::text) return;
  const bool placeholder = fold_marker_hit(hit, x, y);
  // A true result ends the press without scrolling; otherwise the caret is brought into view.
  if (editor::click_place_cursor(view, *position, placeholder, modifiers.shift(), modifiers.ctrl())) return;
  reveal_caret(at.pane, at.workbench.editor_pane, at.editor_frame, at.renderer);
}

void editor_pointer_drag(const EditorPointer& at, float x, float y) {
  editor::EditorView& view = at.pane.editor;
  if (!view.drag_selecting || !shows_document(at.docs.tabs, view)) return;
  const std::optional<editor::TextPosition> position = editor_point_position(editor_hit(at), x, y);
  if (!position) return;
  // Only the caret moves. The anchor is not touched, so the selection grows or shrinks from where
  // the press began.
  view.buffer->primary().set_caret(*position);
  // The view may scroll here, so the next motion can map the same point to another position and
  // carry the selection further.
  reveal_caret(at.pane, at.workbench.editor_pane, at.editor_frame, at.renderer);
}

}  // namespace bh::app
