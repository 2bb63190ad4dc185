// The editor pane's first half: metrics, layout, the foldable ranges kept, sticky headers, the
// clip, selections and the rows with their gutter and text. The overlays, the minimap and
// the status line follow in editor_overlays.cpp and editor_status.cpp.

#include "ui/editor_pane.h"

#include <array>
#include <cmath>
#include <fmt/format.h>

#include "editor/fold_ranges.h"
#include "editor/line_layout.h"
#include "render/icons.h"
#include "ui/pane_rows.h"

namespace bh::ui {

using lang::TokenTag;

// Prepares the editor pane, draws its rows and maps pointer positions back to text.
// prepare_editor_pane must run before drawing, since it updates the layout, the foldable ranges,
// the sticky headers, the find matches and the popup flag in the view and state.
// editor_pane_geometry derives the measures from the view and the state's sticky count, so it has
// to be asked again after either changes. draw_editor_pane then takes the view as const, builds
// one Frame and passes it to every drawing step. Hit testing uses the same geometry, so that
// pointer and drawing agree.
ThemeColor token_color(TokenTag tag) noexcept {
  switch (tag) {
    case TokenTag::caret:
    case TokenTag::and_:
    case TokenTag::break_:
    case TokenTag::const_:
    case TokenTag::continue_:
    case TokenTag::else_:
    case TokenTag::enum_:
    case TokenTag::enumseq:
    case TokenTag::extern_:
    case TokenTag::fn:
    case TokenTag::for_:
    case TokenTag::if_:
    case TokenTag::include:
    case TokenTag::new_:
    case TokenTag::or_:
    case TokenTag::return_:
    case TokenTag::self:
    case TokenTag::class_:
    case TokenTag::switch_:
    case TokenTag::var:
    case TokenTag::void_:
    case TokenTag::while_:
    case TokenTag::bough:
    case TokenTag::divert:
    case TokenTag::fork:
    case TokenTag::fin: return ThemeColor::syntax_keyword;
    case TokenTag::dot:
    case TokenTag::dot_dot:
    case TokenTag::minus:
    case TokenTag::percent:
    case TokenTag::plus:
    case TokenTag::pipe:
    case TokenTag::slash:
    case TokenTag::star:
    case TokenTag::minus_equal:
    case TokenTag::percent_equal:
    case TokenTag::plus_equal:
    case TokenTag::slash_equal:
    case TokenTag::star_equal:
    case TokenTag::bang:
    case TokenTag::bang_equal:
    case TokenTag::equal:
    case TokenTag::equal_equal:
    case TokenTag::greater:
    case TokenTag::greater_equal:
    case TokenTag::less:
    case TokenTag::less_equal: return ThemeColor::syntax_operator;
    case TokenTag::left_paren:
    case TokenTag::right_paren:
    case TokenTag::left_brace:
    case TokenTag::right_brace:
    case TokenTag::left_bracket:
    case TokenTag::right_bracket:
    case TokenTag::colon:
    case TokenTag::comma:
    case TokenTag::semi_colon:
    case TokenTag::tilde: return ThemeColor::syntax_punctuation;
    case TokenTag::at:
    case TokenTag::hash: return ThemeColor::syntax_attribute;
    case TokenTag::number:
    case TokenTag::false_:
    case TokenTag::nil:
    case TokenTag::true_: return ThemeColor::syntax_number;
    case TokenTag::string:
    case TokenTag::string_start:
    case TokenTag::string_fragment:
    case TokenTag::string_end: return ThemeColor::syntax_string;
    case TokenTag::list:
    case TokenTag::map:
    case TokenTag::set: return ThemeColor::syntax_type_name;
    case TokenTag::comment: return ThemeColor::syntax_comment;
    default: return ThemeColor::editor_text;
  }
}

// There is no default case, so a compiler can warn when a new kind is added without a colour. The
// return after the switch catches values outside the enum.
ThemeColor span_color(analysis::SpanKind kind) noexcept {
  switch (kind) {
    case analysis::SpanKind::variable: return ThemeColor::syntax_variable;
    case analysis::SpanKind::function: return ThemeColor::syntax_function;
    case analysis::SpanKind::parameter: return ThemeColor::syntax_parameter;
    case analysis::SpanKind::class_:
    case analysis::SpanKind::enum_: return ThemeColor::syntax_type_name;
    case analysis::SpanKind::bough:
    case analysis::SpanKind::divert_target: return ThemeColor::syntax_keyword;
    case analysis::SpanKind::speaker: return ThemeColor::editor_text;
  }
  return ThemeColor::editor_text;
}

// A value outside the enum is shown like an info.
ThemeColor severity_color(lang::Severity severity) noexcept {
  switch (severity) {
    case lang::Severity::error: return ThemeColor::diagnostics_error_underline;
    case lang::Severity::warning: return ThemeColor::diagnostics_warning_underline;
    case lang::Severity::info: return ThemeColor::diagnostics_info_underline;
  }
  return ThemeColor::diagnostics_info_underline;
}

// Three strips, 5, 3 and 1 points wide, form a small triangle pointing down. It is 3 points high,
// which draw_first_row_gutter counts on when it sets one against the bottom of a row.
void draw_deleted_marker(const DrawContext& ctx, float x, float y, render::Color color) {
  fill_rect(ctx, x, y, 5, 1, 0.3f, color);
  fill_rect(ctx, x + 1, y + 1, 3, 1, 0.3f, color);
  return fill_rect(ctx, x + 2, y + 2, 1, 1, 0.3f, color);
}

namespace pane {

// Draws the bytes from start to end of one line in a single forward pass. The iterators over
// tokens and symbol records only move ahead, so both lists must be in text order.
void draw_highlighted_run(const Frame& frame, std::uint64_t line, std::uint64_t start, std::uint64_t end, float x,
                            float y, render::Color default_color) {
  const std::string_view text = frame.buffer.line_text(line);
  end = std::min<std::uint64_t>(end, text.size());
  if (start >= end) return;
  const editor::DocumentTokens& doc = frame.view.tokens;
  const std::span<const editor::DocumentToken> tokens = doc.tokens;
  // Tokens are placed by offset in the document. A line without a known start cannot be matched to
  // them, so it skips the token colours but is still drawn.
  const bool has_offsets = line < doc.line_starts.size();
  const std::uint64_t line_start = has_offsets ? doc.line_starts[line] : 0;
  // The first token that ends after the run's start.
  auto token = tokens.end();
  if (has_offsets && !tokens.empty()) {
    // Comparing with the end skips a token that stops exactly at the start: with ends at 4 and 9
    // and a run from 4, the second token is chosen.
    token = std::upper_bound(tokens.begin(), tokens.end(), line_start + start,
                             [](std::uint64_t at, const editor::DocumentToken& t) { return at < t.end; });
  }
  const editor::CollapsedSpan* span = frame.collapsed(line);
  const std::span<const analysis::SymbolSpan> records = frame.spans_on(line);
  auto covering = records.begin();
  const std::span<const std::uint32_t> diagnostics = frame.diagnostics_on(line);
  render::GlyphAtlas& atlas = frame.code;
  const float top = std::round(y);
  // A tab moves the pen by a full tab width from where it stands, not to the next tab stop.
  // editor_hit_position measures tabs the same way, and the two must stay alike or clicks land on
  // the wrong column.
  const float tab = static_cast<float>(frame.tab_width) * atlas.cell_advance;
  float pen = std::round(x);
  std::string drawn;
  const bool record = frame.ctx.recorder != nullptr;
  for (std::uint64_t i = start; i < end;) {
    // The first byte of a collapsed span is drawn and stands for the rest. With column 10 and
    // length 6, bytes 11 to 15 are passed over and drawing resumes at 16.
    if (span != nullptr && i > span->column && i < span->column + span->length) {
      ++i;
      continue;
    }
    const io::Decoded decoded = io::utf8_decode(text, i);
    const char32_t c = decoded.code_point;
    const std::uint64_t offset = line_start + i;
    render::Color color = default_color;
    while (token != tokens.end() && token->end <= offset) ++token;
    // Text between two tokens lies before the next token's start and keeps the default colour.
    if (token != tokens.end() && token->start <= offset) {
      color = frame.color(token_color(token->tag));
      if (token->tag == TokenTag::identifier) {
        // The symbol index's record of the identifier gives it the colour of its kind.
        while (covering != records.end() && covering->column + covering->length <= i) ++covering;
        if (covering != records.end() && covering->column <= i) color = frame.color(span_color(covering->kind));
      }
    }
    // A diagnostic outranks the token's colour, and where several overlap the first in the list
    // wins.
    for (std::uint32_t index : diagnostics) {
      const analysis::FileDiagnostic& diagnostic = frame.inputs.diagnostics[index];
      if (diagnostic.column <= i && i < diagnostic.end_column) {
        color = frame.color(severity_color(diagnostic.severity));
        break;
      }
    }
    // Set last, so that the one visible cell of a collapsed span looks the same whatever token or
    // diagnostic covers it.
    if (span != nullptr && i == span->column) color = frame.color(ThemeColor::syntax_attribute, 0.4f);
    if (record) drawn.append(text.substr(i, decoded.length));
    // Advanced before the tests for blanks, because their continue would otherwise repeat the same
    // byte forever.
    i += decoded.length;
    if (c == U'\t') {
      pen += tab;
      continue;
    }
    if (c == U' ') {
      pen += atlas.space_advance;
      continue;
    }
    if (c == U'\n') continue;
    const Result<render::Glyph> looked_up = render::glyph_lookup(atlas, c);
    // A failed lookup is noted on the renderer and ends the run: the rest of the text is not drawn
    // and the recorder gets nothing for it.
    if (!looked_up) return render::note_failure(frame.ctx.renderer, looked_up.error());
    const render::Glyph glyph = *looked_up;
    // A glyph without an area still moves the pen.
    if (glyph.width > 0 && glyph.height > 0) {
      render::push_quad(frame.ctx.renderer, atlas.texture, atlas.sampler,
                               render::glyph_quad(atlas, glyph, pen, top, color));
    }
    pen += glyph.advance;
  }
  // The recorder gets one entry for the whole run, with the default colour and the unrounded
  // position. Tabs and blanks are in its text, the hidden bytes of a collapsed span are not.
  if (record && !drawn.empty()) frame.ctx.recorder->runs.push_back({render::SLOT_CODE, drawn, x, y, default_color});
}

}  // namespace pane

namespace {

using pane::Frame;
using pane::Row;

// The binary search needs the ranges sorted by start line.
bool foldable_starts_at(std::span<const editor::FoldRange> ranges, std::uint64_t line) {
  auto it = std::lower_bound(ranges.begin(), ranges.end(), line,
                             [](const editor::FoldRange& r, std::uint64_t l) { return r.start_line < l; });
  return it != ranges.end() && it->start_line == line;
}

bool line_holds_bough(const editor::DocumentTokens& doc, std::uint64_t line) {
  for (const editor::DocumentToken& token : doc.tokens_on_line(line)) {
    if (token.tag == TokenTag::bough) return true;
  }
  return false;
}

// The rows from the top of the scroll to the bottom of the text area below the sticky rows.
void visible_rows(PaneGeometry& g, std::uint64_t layout_rows) {
  // An empty layout still counts as one row, so total_rows - 1 stays valid and the minimap does
  // not divide by zero.
  g.total_rows = std::max<std::uint64_t>(1, layout_rows);
  // A negative scroll gives row 0.
  g.first_row = static_cast<std::uint64_t>(std::max(0.0f, std::floor(g.scroll / g.lh)));
  const float bottom = g.scroll + static_cast<float>(g.rect.height) - TEXT_RECT_MARGINS - g.sticky_height;
  // end_row is exclusive and includes a row that is partly visible. With 20-point rows, a scroll
  // of 50 and a bottom of 350, the rows are 2 to 17 and end_row is 18. It can also fall at or
  // below first_row in a very low pane, so callers cannot assume that a row is visible.
  g.end_row = std::min<std::uint64_t>(g.total_rows, static_cast<std::uint64_t>(std::max(0.0f, std::ceil(bottom / g.lh))));
}

void refresh_layout(editor::EditorView& view, EditorPaneState& state, const PaneGeometry& g) {
  const editor::TextBuffer& buffer = *view.buffer;
  // Another buffer in the view makes the old ranges and counts meaningless, so both are asked for
  // anew.
  if (state.counted_buffer != view.buffer) {
    state.counted_buffer = view.buffer;
    state.foldable_request = true;
    view.counts_dirty = true;
  }
  // Kept in a local because the flag is reset once the layout is rebuilt, while the foldable
  // ranges further down still depend on it.
  const bool tokens_changed = view.tokens.layout_changed;
  const editor::LineLayout& layout = view.layout;
  // The layout is rebuilt only when something it was made from has changed; on other frames the
  // rows are reused as they are.
  if (layout.wrap_width() != g.wrap_width || layout.advance() != g.cw || tokens_changed || layout.stale() ||
      layout.line_count() != buffer.line_count()) {
    // The stamps the layout folds into one cell: at most one per line, the first.
    view.collapsed_spans.clear();
    for (const editor::CollapsedSpan& span : view.tokens.line_id_spans) {
      if (span.line >= buffer.line_count()) continue;
      // Only the last span kept is compared, so dropping a line's later spans depends on the spans
      // of one line standing together.
      if (!view.collapsed_spans.empty() && view.collapsed_spans.back().line == span.line) continue;
      view.collapsed_spans.push_back(span);
    }
    // Comes after the loop above, which has to finish the collapsed spans before the layout is
    // rebuilt.
    editor::rebuild_view_layout(view, g.wrap_width, g.cw);
    view.tokens.layout_changed = false;
  }
  if (state.foldable_request || tokens_changed) {
    // After a token change the ranges already kept are moved if possible. They are worked out from
    // scratch when that fails, or at once on a request, since the kept ones may then belong to
    // another buffer.
    if (state.foldable_request || !editor::move_foldable_ranges(view.foldable, view.tokens, state.foldable_generation)) {
      view.foldable = editor::foldable_ranges(view.tokens, view.tokens.markdown);
    }
    state.foldable_request = false;
    // Records which tokens the ranges now match; the next attempt to move them starts from this
    // generation.
    state.foldable_generation = view.tokens.generation;
  }
}

// The sticky headers of a scroll: the blocks that enclose the first visible line,
// outermost first.
void find_sticky_rows(const editor::EditorView& view, EditorPaneState& state, PaneGeometry g) {
  const editor::LineLayout& layout = view.layout;
  // g is a copy, so clearing the height leaves the caller's geometry alone. The first row follows
  // from the scroll and not from the headers, so the previous choice of headers does not affect
  // the new one.
  g.sticky_height = 0;
  visible_rows(g, layout.row_count());
  // Reset before the early return, so that switching sticky scroll off also removes the headers
  // already found.
  state.sticky_count = 0;
  if (!view.sticky_scroll || g.first_row >= layout.row_count()) return;
  const std::uint64_t first_line = pane::row_at(layout, *view.buffer, g.first_row).line;
  // The limit keeps the writes inside sticky_ranges. When the blocks nest deeper than that, the
  // innermost headers are left out.
  for (std::size_t i = 0; i < view.foldable.size() && state.sticky_count < MAX_STICKY_ROWS; ++i) {
    const editor::FoldRange& range = view.foldable[i];
    // The ranges are sorted by start line, so no later one can enclose the first visible line. A
    // block that starts on that very line needs no header, as its own row is in view.
    if (range.start_line >= first_line) break;
    if (first_line > range.end_line || layout.is_hidden(range.start_line)) continue;
    // Stores an index into view.foldable, not the range itself. The headers must therefore be
    // found again after the ranges change, which is why prepare_editor_pane refreshes the layout
    // first.
    state.sticky_ranges[state.sticky_count++] = i;
  }
}

// Only a popup on screen takes keys: it shows while the primary caret's row is visible.
bool completion_popup_shown(const editor::EditorView& view, const PaneGeometry& g) {
  const editor::CompletionPopup& popup = view.completion;
  // The checks on the list and the first shown row also protect draw_completion_popup, which
  // subtracts one from the other.
  if (!popup.is_shown || popup.shown.empty() || popup.first_shown_row >= popup.shown.size()) return false;
  const editor::Cursor& caret = view.buffer->primary();
  if (caret.line >= view.buffer->line_count()) return false;
  return g.visible(visual_row_of(view.layout, caret.line, caret.column));
}

// The diagnostics in line order, for the rows' lookups.
void order_diagnostics(const Frame& f) {
  std::vector<std::uint32_t>& order = f.state.diagnostics_by_line;
  order.resize(f.inputs.diagnostics.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // A stable sort keeps the diagnostics of one line in their given order. That order shows: the
  // row's message and the colour of overlapping ranges both come from the first.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return f.inputs.diagnostics[a].line < f.inputs.diagnostics[b].line;
  });
}

// The first row of a line in the gutter's number column, right-aligned to end two cells
// before the text.
void draw_line_number(const Frame& f, std::uint64_t number, float y, render::Color color) {
  const std::string text = fmt::format("{}", number);
  // With 8-point cells, 120 starts at x0 - 24 - 16, so its last digit ends 16 points before the
  // text.
  const float x = f.g.x0 - static_cast<float>(text.size()) * f.g.cw - 2 * f.g.cw;
  return draw_text_run(f.ctx, render::SLOT_CODE, text, x, y, color);
}

void draw_sticky_rows(const Frame& f) {
  const PaneGeometry& g = f.g;
  const float width = static_cast<float>(g.rect.width) - g.minimap;
  for (std::size_t i = 0; i < f.state.sticky_count; ++i) {
    const editor::FoldRange& range = f.view.foldable[f.state.sticky_ranges[i]];
    // The headers begin 4 points above the first text row, so the last one ends at y0 +
    // sticky_height - 4. The border below is drawn over its bottom point.
    const float y = g.y0 + static_cast<float>(i) * g.lh - 4;
    render::Color background = f.color(ThemeColor::editor_sticky_scroll_bg);
    if (f.state.hovered_sticky_row == i) {
      // Moves each channel 7 percent of the way to 1, so 0.2 becomes 0.256.
      background = {background.r + (1 - background.r) * 0.07f, background.g + (1 - background.g) * 0.07f,
                    background.b + (1 - background.b) * 0.07f, background.a + (1 - background.a) * 0.07f};
    }
    fill_rect(f.ctx, static_cast<float>(g.rect.x), y, width, g.lh, 0, background);
    draw_line_number(f, range.start_line + 1, y, f.color(ThemeColor::editor_gutter));
    const auto breaks = f.view.layout.wrap_breaks(range.start_line);
    // A wrapped header line shows only its first row, since each header has the height of one row.
    const std::uint64_t end = breaks.empty() ? f.buffer.line_length(range.start_line) : breaks[0];
    pane::draw_highlighted_run(f, range.start_line, 0, end, g.x0, y, f.color(ThemeColor::editor_text));
  }
  if (f.state.sticky_count == 0) return;
  return fill_rect(f.ctx, static_cast<float>(g.rect.x), g.y0 + g.sticky_height - 5, width, 1, 0.1f,
                   f.color(ThemeColor::editor_sticky_scroll_border));
}

void draw_selections(const Frame& f) {
  const PaneGeometry& g = f.g;
  const render::Color color = f.color(ThemeColor::editor_selection_bg);
  for (const editor::Cursor& cursor : f.buffer.cursors()) {
    const std::optional<SelectionRange> range = selection_range(cursor);
    if (!range) continue;
    pane::for_each_row(f.view.layout, f.buffer, g.first_row, g.end_row, [&](std::uint64_t r, const Row& row) {
      // The rows are walked once for each selection, and rows outside it draw nothing.
      if (row.line < range->start.line || row.line > range->end.line) return;
      const std::uint64_t from = std::max(row.start, row.line == range->start.line ? range->start.column : 0);
      const std::uint64_t to = std::min(row.end, row.line == range->end.line ? range->end.column : row.end);
      const float x1 = f.x_at(row, from), x2 = f.x_at(row, to);
      // On a wrapped line some rows lie wholly before or after the selection, which leaves from at
      // or beyond to; this test drops them.
      if (x2 > x1) fill_rect(f.ctx, x1, g.row_y(r), x2 - x1, g.lh, 0.5f, color);
    });
  }
}

// The gutter of a line's first row, without its icons: the number and the change marks.
void draw_first_row_gutter(const Frame& f, const Row& row, float y) {
  const PaneGeometry& g = f.g;
  const editor::EditorView& view = f.view;
  const std::uint64_t v = row.line;
  const std::uint64_t caret_line = f.buffer.primary().line;
  // The change marks stand at the gutter's left edge, the diagnostic square 6 further in.
  const float gx = g.gutter_x;

  const config::VimLineNumbers mode = view.vim.line_numbers;
  if (mode != config::VimLineNumbers::none) {
    std::uint64_t number = v + 1;
    if (mode == config::VimLineNumbers::relative && v != caret_line) number = v > caret_line ? v - caret_line : caret_line - v;
    const bool highlight = view.live().highlight_cursor_line_number && v == caret_line;
    draw_line_number(f, number, y,
                            f.color(highlight ? ThemeColor::editor_gutter_highlight : ThemeColor::editor_gutter));
  }
  const std::span<const std::uint32_t> diagnostics = f.diagnostics_on(v);
  if (!diagnostics.empty()) {
    lang::Severity worst = lang::Severity::info;
    // Taking the maximum relies on the severities being declared from the mildest to the gravest,
    // with info as the lowest.
    for (std::uint32_t index : diagnostics) worst = std::max(worst, f.inputs.diagnostics[index].severity);
    fill_rect(f.ctx, gx + 6, y + (g.lh - 6) / 2, 6, 6, 0.3f, f.color(severity_color(worst)));
  }
  const std::span<const std::uint8_t> marks = f.inputs.line_marks;
  // Without line marks the gap marks are not drawn either.
  if (marks.empty()) return;
  // The marks may be shorter than the buffer; a line beyond them counts as unmarked.
  const std::uint8_t mark = v < marks.size() ? marks[v] : 0;
  if (mark == 1 || mark == 2) {
    fill_rect(f.ctx, gx, y, 3, g.lh, 0.3f,
                     f.color(mark == 1 ? ThemeColor::editor_diff_added : ThemeColor::editor_diff_modified));
  }
  const std::span<const std::uint8_t> gaps = f.inputs.gap_marks;
  const render::Color deleted = f.color(ThemeColor::editor_diff_deleted);
  // gaps[v] stands for the place just before line v, so its marker goes to the top of that line's
  // row.
  if (v < gaps.size() && gaps[v] == 1) draw_deleted_marker(f.ctx, gx, y, deleted);
  const std::uint64_t last = f.buffer.line_count() - 1;
  // The gap after the last line has no row of its own. In a buffer of 10 lines it is gaps[10],
  // drawn at the bottom of the row of line index 9.
  if (v == last && last + 1 < gaps.size() && gaps[last + 1] == 1) {
    draw_deleted_marker(f.ctx, gx, y + g.lh - 3, deleted);
  }
}

// The icons of a line's first row: fold marker, bookmark and run marker. They are drawn
// after all the rows' text (nothing overlaps them), so the visible rows take one batch of
// glyphs and one of icons instead of alternating between the two textures row by row.
void draw_first_row_icons(const Frame& f, const Row& row, float y) {
  const PaneGeometry& g = f.g;
  const editor::EditorView& view = f.view;
  const std::uint64_t v = row.line;
  // The bookmark and the run marker share the gutter's left half; the fold marker ends
  // where the text begins.
  const float marker_x = g.gutter_x + 6;
  const float icon = g.lh - 4;
  if (foldable_starts_at(view.foldable, v)) {
    // A fold end is present only while the line is folded, and that decides which way the chevron
    // points.
    const bool folded = view.layout.fold_end(v).has_value();
    const bool hovered = f.state.hovered_gutter_line == v;
    // Centred on a cell that ends 4 points before the text. With 8-point cells and a 16-point icon
    // it runs from x0 - 16 to x0.
    draw_icon(f.ctx, folded ? render::icon_chevron_right : render::icon_chevron_down,
                     g.x0 - g.cw - 4 + (g.cw - icon) / 2, y + 2, icon, icon, 0.5f,
                     f.color(hovered ? ThemeColor::editor_fold_indicator_hover : ThemeColor::editor_fold_indicator));
  }
  if (view.bookmarks != nullptr && view.bookmarks->count(v) > 0) {
    draw_icon(f.ctx, render::icon_bookmark, marker_x, y + 2, icon, icon, 0.5f,
                     f.color(ThemeColor::controls_accent));
  }
  // The tokens of a line are searched last, so only the caret's line and the hovered one pay for
  // it.
  if ((v == f.buffer.primary().line || f.state.hovered_gutter_line == v) && line_holds_bough(view.tokens, v)) {
    draw_icon(f.ctx, render::icon_play, marker_x, y + 2, icon, icon, 0.5f,
                     f.color(ThemeColor::syntax_keyword, 0.8f));
  }
}

void draw_rows(const Frame& f) {
  const PaneGeometry& g = f.g;
  const render::Color text = f.color(ThemeColor::editor_text);
  pane::for_each_row(f.view.layout, f.buffer, g.first_row, g.end_row, [&](std::uint64_t r, const Row& row) {
    const float y = g.row_y(r);
    // The continuation rows of a wrapped line get a faint mark and their text; number, fold and
    // diagnostic message belong to the line's first row.
    if (row.index_in_line > 0) {
      draw_text_run(f.ctx, render::SLOT_CODE, "~", g.x0 - 3 * g.cw, y, f.color(ThemeColor::editor_gutter, 0.4f));
      pane::draw_highlighted_run(f, row.line, row.start, row.end, g.x0, y, text);
      return;
    }
    draw_first_row_gutter(f, row, y);
    pane::draw_highlighted_run(f, row.line, row.start, row.end, g.x0, y, text);
    if (f.view.layout.fold_end(row.line)) {
      const float xe = f.x_at(row, row.end);
      // The box is 3 cells wide and starts one cell after the text. It holds the dots, and the
      // closing brace's run follows directly at 4 cells.
      fill_rect(f.ctx, xe + g.cw, y, 3 * g.cw, g.lh, 0.05f, f.color(ThemeColor::editor_fold_indicator, 0.2f));
      draw_text_run(f.ctx, render::SLOT_CODE, "...", xe + g.cw, y,
                               f.color(ThemeColor::editor_fold_indicator_hover));
      draw_text_run(f.ctx, render::SLOT_CODE, " }", xe + 4 * g.cw, y, text);
    }
    const std::span<const std::uint32_t> diagnostics = f.diagnostics_on(row.line);
    if (!diagnostics.empty()) {
      // Beside the end of the line's first row, so a wrapped line keeps it in view.
      const analysis::FileDiagnostic& first = f.inputs.diagnostics[diagnostics.front()];
      draw_text_run(f.ctx, render::SLOT_CODE, first.message, f.x_at(row, row.end) + 4 * g.cw, y,
                             f.color(severity_color(first.severity), 0.6f));
    }
  });
  pane::for_each_row(f.view.layout, f.buffer, g.first_row, g.end_row, [&](std::uint64_t r, const Row& row) {
    if (row.index_in_line == 0) draw_first_row_icons(f, row, g.row_y(r));
  });
}

}  // namespace

// Brings the layout and foldable ranges up to date without the sticky headers or the popup. A
// scroll of 0 will do, because refresh_layout reads only the wrap width and the cell width.
void prepare_editor_layout(const render::GlyphAtlas& code, editor::EditorView& view, EditorPaneState& state,
                           geometry::Rect rect) {
  if (view.buffer == nullptr || view.buffer->line_count() == 0) return;
  refresh_layout(view, state, editor_pane_geometry(code, view, state, rect, 0));
}

void prepare_editor_pane(const render::GlyphAtlas& code, editor::EditorView& view, EditorPaneState& state,
                         geometry::Rect rect, float scroll) {
  if (view.buffer == nullptr || view.buffer->line_count() == 0) return;
  // The geometry is computed afresh for each step because each step can alter it: the layout
  // changes the number of rows, and the headers change the sticky height.
  refresh_layout(view, state, editor_pane_geometry(code, view, state, rect, scroll));
  find_sticky_rows(view, state, editor_pane_geometry(code, view, state, rect, scroll));
  pane::update_status_counts(view, state);
  editor::ensure_matches(view.find, *view.buffer);
  // Comes after the headers are found, since their height decides which rows are visible and so
  // whether the caret's row is.
  view.completion.drawn = completion_popup_shown(view, editor_pane_geometry(code, view, state, rect, scroll));
}

namespace {

// The minimap's strip, its rows (two points each, cut to the strip and moved up with the
// scroll while they are taller) and the viewport over them.
MinimapGeometry lay_out_minimap(const PaneGeometry& g) noexcept {
  MinimapGeometry map;
  map.shown = true;
  map.x = static_cast<float>(g.rect.x + g.rect.width) - MINIMAP_WIDTH;
  map.y = g.y0;
  map.height = static_cast<float>(g.rect.height) - TEXT_RECT_MARGINS;
  const float rows = static_cast<float>(g.total_rows);
  const float total_height = rows * g.lh;
  const float visible = static_cast<float>(g.rect.height) - TEXT_RECT_MARGINS - g.sticky_height;
  // Kept at 1 or more, so that a document shorter than the pane does not cause a division by zero
  // below.
  map.max_scroll = std::max(total_height - visible, 1.0f);
  map.content_height = std::min(2 * rows, map.height);
  // 1000 rows need 2000 points. In a strip of 600 they move up by 700 at half the scroll and by
  // 1400 at the end, when the last row meets the bottom.
  map.row_offset = 2 * rows > map.height ? (2 * rows - map.height) * g.scroll / map.max_scroll : 0;
  // The viewport's share of the minimap is the visible share of the document, but at least 10
  // points so it can still be grabbed. With 600 of 20000 points visible and 600 points of content,
  // it is 18 high.
  map.viewport_height = std::max(10.0f, visible / total_height * map.content_height);
  // In a short document the viewport is taller than the content, and the upper limit would fall
  // below map.y. The max prevents that, because std::clamp needs its limits in order.
  map.viewport_y = std::clamp(map.y + (g.scroll / map.max_scroll) * (map.content_height - map.viewport_height), map.y,
                              std::max(map.y, map.y + map.content_height - map.viewport_height));
  return map;
}

}  // namespace

// The inverse of viewport_y in lay_out_minimap. grab is how far below the viewport's top the
// pointer holds it. With a track of 582, a pointer 291 below the strip's top and a grab of 0 give
// half of max_scroll.
std::optional<float> minimap_scroll_at(const MinimapGeometry& map, float pointer_y, float grab) noexcept {
  const float track = map.content_height - map.viewport_height;
  // When the viewport fills the content there is nowhere to drag it. Written as a negation so that
  // a NaN is turned away too.
  if (!(track > 0)) return std::nullopt;
  return std::clamp((pointer_y - grab - map.y) / track, 0.0f, 1.0f) * map.max_scroll;
}

PaneGeometry editor_pane_geometry(const render::GlyphAtlas& code, const editor::EditorView& view,
                                  const EditorPaneState& state, geometry::Rect rect, float scroll) {
  PaneGeometry g;
  g.rect = rect;
  g.scroll = scroll;
  g.cw = code.cell_advance;
  // Rows are found by dividing by the line height, so an atlas that reports none gets 1.
  g.lh = code.line_height > 0 ? code.line_height : 1;
  const bool numbers = view.vim.line_numbers != config::VimLineNumbers::none;
  const std::uint64_t lines = view.buffer != nullptr ? view.buffer->line_count() : 1;
  // The gutter grows with the line count, which narrows the wrap width below. Adding lines can
  // therefore cause the whole buffer to be wrapped again.
  g.gutter = static_cast<float>(editor::gutter_cells(numbers, lines)) * g.cw;
  g.gutter_x = rect.x + 10;
  g.minimap = view.minimap ? MINIMAP_WIDTH : 0;
  g.x0 = g.gutter_x + g.gutter;
  g.y0 = rect.y + 10;
  g.status_top = rect.y + rect.height - STATUS_LINE_HEIGHT;
  // The 20 covers the 10-point margin before the gutter and another 10 at the right.
  g.wrap_width = rect.width - 20 - g.gutter - g.minimap;
  // Uses the headers that find_sticky_rows last left in the state, so a geometry taken before that
  // call has the old height.
  g.sticky_height = static_cast<float>(state.sticky_count) * g.lh;
  // Needs the sticky height from the line above and must come before the minimap, which reads the
  // total rows set here.
  visible_rows(g, view.layout.row_count());
  if (view.minimap) g.minimap_strip = lay_out_minimap(g);
  return g;
}

std::optional<editor::TextPosition> editor_hit_position(const PaneGeometry& g, const editor::EditorView& view,
                                                        const EditorPaneState& state, float x, float y) {
  if (view.buffer == nullptr || view.buffer->line_count() == 0 || !(g.lh > 0)) return std::nullopt;
  // With y0 at 10, 20-point rows, a scroll of 40 and no headers, a y of 55 gives 4.25 and so row
  // 4. A point above the text gives row 0, one below the last row gives the last.
  const float offset = (y - g.y0 - g.sticky_height + g.scroll) / g.lh;
  const std::uint64_t last = std::max<std::uint64_t>(1, view.layout.row_count()) - 1;
  const std::uint64_t row = offset <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(offset), last);
  const pane::Row at = pane::row_at(view.layout, *view.buffer, row);
  const std::string_view text = view.buffer->line_text(at.line);
  const editor::CollapsedSpan* span = pane::collapsed_span(view, state, at.line);
  // The cell grid as drawn: a character is chosen once x passes half its width, and the
  // hidden bytes of a collapsed stamp take no cell.
  const float target = std::max(0.0f, x - g.x0);
  const float tab = g.cw * static_cast<float>(view.tab_width());
  float sum = 0;
  for (std::uint64_t i = at.start; i < at.end;) {
    const std::uint64_t next = io::utf8_next(text, i);
    if (span != nullptr && i > span->column && i < span->column + span->length) {
      i = next;
      continue;
    }
    const float width = text[i] == '\t' ? tab : g.cw;
    // With 8-point cells, 11 points into the text is past the middle of the first cell but not of
    // the second, so the second character's column is returned; from 12 on it is the third's.
    if (target < sum + width / 2) return editor::TextPosition{at.line, i};
    sum += width;
    i = next;
  }
  // Past the middle of the last character, or on an empty row, the position is the row's end.
  return editor::TextPosition{at.line, at.end};
}

// Moves the scroll by the least amount that brings the row fully into view. With 20-point rows,
// 100 visible and a scroll of 0, row 7 ends at 160 and the result is 60; a row already in view
// leaves the scroll unchanged.
float scroll_to_show_row(const PaneGeometry& g, std::uint64_t row) {
  const float top = static_cast<float>(row) * g.lh;
  const float visible = static_cast<float>(g.rect.height) - TEXT_RECT_MARGINS - g.sticky_height;
  if (top < g.scroll) return top;
  if (top + g.lh > g.scroll + visible) return std::max(0.0f, top + g.lh - visible);
  return g.scroll;
}

// Expects g to have been computed after prepare_editor_pane for this view and state, because the
// rows, headers and popup are drawn from what that call left behind.
void draw_editor_pane(const DrawContext& ctx, const editor::EditorView& view, EditorPaneState& state,
                        const EditorPaneInputs& inputs, const PaneGeometry& g) {
  render::GlyphAtlas* code = ctx.atlas(render::SLOT_CODE);
  if (code == nullptr || view.buffer == nullptr || view.buffer->line_count() == 0) return;
  const Frame f{ctx, view, state, inputs, *view.buffer, *code, g, view.tab_width()};
  // Comes before any drawing, because headers, rows and overlays all look up the diagnostics of a
  // line.
  order_diagnostics(f);
  const geometry::Rect& rect = g.rect;
  // Drawn before the clip is set, since the headers lie above the area it leaves open.
  draw_sticky_rows(f);
  // The clip starts below the headers, so a row partly scrolled out does not show through them. In
  // a very low pane its height is held at 0 instead of turning negative.
  render::set_clip(ctx.renderer, clip_rect(rect.x, g.y0 + g.sticky_height,
                                           rect.width,
                                           std::max(0.0f, rect.height - TEXT_RECT_MARGINS - g.sticky_height)));
  draw_selections(f);
  draw_rows(f);
  pane::draw_overlays(f);
  // Lifted before the last two steps, which also draw outside the rows' area.
  render::set_clip(ctx.renderer, std::nullopt);
  pane::draw_minimap(f);
  return pane::draw_status_line(f);
}

}  // namespace bh::ui
