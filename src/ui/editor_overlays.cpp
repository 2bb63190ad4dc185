// The editor pane's overlays over its rows, under the pane's clip: the current-line band,
// indent guides, outlines around the word under the caret, the matching bracket and find
// matches, the carets and the completion popup.

#include <cmath>

#include "editor/completion.h"
#include "editor/find.h"
#include "editor/vim_state.h"
#include "ui/pane_rows.h"

namespace bh::ui::pane {
namespace {

// Each draw function here reads one shared Frame and turns text positions into rectangles in the
// pane. Layers that can touch many lines walk the visible rows with for_each_row; the bracket, the
// carets and the popup start from a text position and drop out when its row is not visible.
// draw_overlays runs the layers in a fixed order, with the popup last. draw_carets refills the
// CaretMarks kept in the pane's state and hands them to draw_caret_marks, which takes the blink
// value apart from the marks.
bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The row of a text position, with its columns.
Row row_of(const Frame& f, std::uint64_t line, std::uint64_t column, std::uint64_t& row_index) {
  // The caller gets the unclamped index, so its visibility test still sees a row past the end.
  // Only the lookup is clamped, and total_rows is at least 1, so the subtraction cannot wrap.
  row_index = visual_row_of(f.view.layout, line, column);
  return row_at(f.view.layout, f.buffer, std::min(row_index, f.g.total_rows - 1));
}

void draw_current_line(const Frame& f) {
  if (!f.view.live().highlight_cursor_line) return;
  const editor::Cursor& caret = f.buffer.primary();
  // On a wrapped line this is the one visual row that holds the caret, so the band covers that row
  // and not the whole line.
  const std::uint64_t row = visual_row_of(f.view.layout, caret.line, caret.column);
  if (!f.g.visible(row)) return;
  return fill_rect(f.ctx, static_cast<float>(f.g.rect.x), f.g.row_y(row), static_cast<float>(f.g.rect.width), f.g.lh,
                   0.6f, f.color(ThemeColor::editor_current_line_bg));
}

// The indent of a blank line: the smaller of the nearest non-blank lines' indents within
// 50 lines above and below (a missing one counting 0).
std::uint64_t blank_line_indent(const Frame& f, std::uint64_t line) {
  constexpr std::uint64_t SEARCH = 50;
  std::uint64_t above = 0, below = 0;
  for (std::uint64_t d = 1; d <= SEARCH && d <= line; ++d) {
    const std::string_view text = f.buffer.line_text(line - d);
    if (is_blank_line(text)) continue;
    above = indent_width(text, f.tab_width);
    break;
  }
  for (std::uint64_t d = 1; d <= SEARCH && line + d < f.buffer.line_count(); ++d) {
    const std::string_view text = f.buffer.line_text(line + d);
    if (is_blank_line(text)) continue;
    below = indent_width(text, f.tab_width);
    break;
  }
  // With 8 above and 4 below the result is 4. Blank lines at the end of the buffer find nothing
  // below, so they get 0 and no guides.
  return std::min(above, below);
}

void draw_indent_guides(const Frame& f) {
  const unsigned tab = f.tab_width;
  const editor::Cursor& caret = f.buffer.primary();
  // Guides are numbered from 0, with guide k at column (k + 1) * tab. A caret line indented 8 with
  // a tab of 4 has level 2, so the active colour goes to the guide at column 12, which shows on
  // lines indented that far. The tab width is a divisor here and below, so it must not be zero.
  const std::uint64_t caret_level =
      caret.line < f.buffer.line_count() ? indent_width(f.buffer.line_text(caret.line), tab) / tab : 0;
  const render::Color guide = f.color(ThemeColor::editor_indent_guide);
  const render::Color active = f.color(ThemeColor::editor_indent_guide_active);
  for_each_row(f.view.layout, f.buffer, f.g.first_row, f.g.end_row, [&](std::uint64_t r, const Row& row) {
    if (row.index_in_line > 0) return;
    const std::string_view text = f.buffer.line_text(row.line);
    const std::uint64_t indent = is_blank_line(text) ? blank_line_indent(f, row.line) : indent_width(text, tab);
    // Rounds down: an indent of 6 with a tab of 4 gives one guide, at column 4.
    const std::uint64_t levels = indent / tab;
    for (std::uint64_t k = 0; k < levels; ++k) {
      const float x = f.g.x0 + static_cast<float>((k + 1) * tab) * f.g.cw;
      fill_rect(f.ctx, x, f.g.row_y(r), 1, f.g.lh, 0.55f, k == caret_level ? active : guide);
    }
  });
}

void draw_word_highlights(const Frame& f) {
  const std::string_view word = f.inputs.word;
  if (word.empty()) return;
  const editor::Cursor& caret = f.buffer.primary();
  const render::Color border = f.color(ThemeColor::editor_word_highlight_border);
  for_each_row(f.view.layout, f.buffer, f.g.first_row, f.g.end_row, [&](std::uint64_t r, const Row& row) {
    const std::string_view line = f.buffer.line_text(row.line);
    // Cut at the row's end but not at its start, so the positions found are columns of the line. A
    // word split by a wrap break fits in neither row and gets no outline.
    const std::string_view text = line.substr(0, row.end);
    for (std::size_t at = text.find(word, row.start); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
      const std::size_t end = at + word.size();
      // The neighbours are read from the whole line rather than the row, so a wrap break does not
      // pass for a word boundary.
      if (at > 0 && is_word_byte(line[at - 1])) continue;
      if (end < line.size() && is_word_byte(line[end])) continue;
      // The occurrence that the caret touches gets no outline; both of its ends count as touching.
      if (row.line == caret.line && at <= caret.column && caret.column <= end) continue;
      const float x1 = f.x_at(row, at), x2 = f.x_at(row, end);
      outline_rounded(f.ctx, x1, f.g.row_y(r), x2 - x1, f.g.lh, 0, 0.48f, border);
    }
  });
}

void draw_bracket_match(const Frame& f) {
  const editor::BracketMatch& match = f.view.tokens.bracket_match;
  if (!match.present) return;
  const render::Color border = f.color(ThemeColor::editor_bracket_match_border);
  for (const editor::TextPosition& at : {match.bracket, match.partner}) {
    // Each end of the pair is tested by itself, so one bracket is still outlined when its partner
    // is scrolled out of view.
    if (at.line >= f.buffer.line_count()) continue;
    std::uint64_t r = 0;
    const Row row = row_of(f, at.line, at.column, r);
    if (!f.g.visible(r)) continue;
    outline_rounded(f.ctx, f.x_at(row, at.column), f.g.row_y(r), f.g.cw, f.g.lh, 0, 0.45f, border);
  }
}

// Under every diagnostic of a line, measured along the whole line and drawn on its first
// row.
void draw_diagnostic_underlines(const Frame& f) {
  if (f.inputs.diagnostics.empty()) return;
  for_each_row(f.view.layout, f.buffer, f.g.first_row, f.g.end_row, [&](std::uint64_t r, const Row& row) {
    if (row.index_in_line > 0) return;
    const std::uint64_t length = f.buffer.line_length(row.line);
    const Row whole{row.line, 0, length, 0};
    for (std::uint32_t index : f.diagnostics_on(row.line)) {
      const analysis::FileDiagnostic& diagnostic = f.inputs.diagnostics[index];
      // Both columns are cut to the line. On a line of length 20, a range of 10 to 30 is drawn
      // from 10 to 20, and one starting at 25 shrinks to nothing and is skipped below.
      const float x1 = f.x_at(whole, std::min(diagnostic.column, length));
      const float x2 = f.x_at(whole, std::min(diagnostic.end_column, length));
      if (x2 <= x1) continue;
      fill_rect(f.ctx, x1, f.g.row_y(r) + f.g.lh - 2, x2 - x1, 2, 0.3f,
                         f.color(severity_color(diagnostic.severity)));
    }
  });
}

void draw_find_matches(const Frame& f) {
  const editor::FindState& find = f.view.find;
  if (find.matches.empty()) return;
  const editor::LineLayout& layout = f.view.layout;
  const Row first = row_at(layout, f.buffer, f.g.first_row);
  // With no visible rows end_row - 1 would name the wrong row or wrap, so the first line stands in
  // for the last.
  const std::uint64_t last_line =
      f.g.end_row > f.g.first_row ? row_at(layout, f.buffer, f.g.end_row - 1).line : first.line;
  // Matches are in document order: start at the first one on the first visible line.
  auto match = std::lower_bound(find.matches.begin(), find.matches.end(), first.line,
                                [](const editor::FindMatch& m, std::uint64_t line) { return m.line < line; });
  for (; match != find.matches.end() && match->line <= last_line; ++match) {
    // A line inside a fold has no row of its own to draw on. The bound comes first because the
    // layout is then indexed by line.
    if (match->line >= f.buffer.line_count() || layout.is_hidden(match->line)) continue;
    // find.current is an index into all the matches, so the distance is taken from the beginning
    // and not from the first visible match.
    const bool current = static_cast<std::size_t>(match - find.matches.begin()) == find.current;
    const std::uint64_t end_column = match->column + match->length;
    const std::uint64_t first_row = layout.first_rows()[match->line];
    // n breaks split a line into n + 1 rows.
    const std::uint64_t rows = layout.wrap_breaks(match->line).size() + 1;
    for (std::uint64_t r = first_row; r < first_row + rows; ++r) {
      if (!f.g.visible(r)) continue;
      const Row row = row_at(layout, f.buffer, r);
      // A match can span a wrap break. Columns 18 to 24 on a line broken at 20 give one outline
      // for 18 to 20 and another on the next row for 20 to 24.
      if (end_column <= row.start || match->column >= row.end) continue;
      const float x1 = f.x_at(row, std::max(match->column, row.start), false);
      const float x2 = f.x_at(row, std::min(end_column, row.end), false);
      outline_rect(f.ctx, x1, f.g.row_y(r), x2 - x1, f.g.lh, 0.45f, current ? 2.0f : 1.0f,
                          f.color(current ? ThemeColor::find_bar_current_match_border
                                          : ThemeColor::find_bar_match_border));
    }
  }
}

// Where a caret is drawn, rounded to whole points; false when its row is not visible.
bool caret_point(const Frame& f, const editor::Cursor& cursor, float& x, float& y) {
  // Past the last line x and y stay as they were, while for a row out of view they are set
  // although the result is false. Callers must test the result before using them.
  if (cursor.line >= f.buffer.line_count()) return false;
  std::uint64_t r = 0;
  const Row row = row_of(f, cursor.line, cursor.column, r);
  x = std::round(f.x_at(row, cursor.column));
  y = std::round(f.g.row_y(r));
  return f.g.visible(r);
}

void draw_carets(const Frame& f) {
  const editor::EditorView& view = f.view;
  CaretMarks& carets = f.state.carets;
  // Cleared before the early returns, so that marks of an earlier frame do not linger in the state
  // once the editor has lost the keys.
  carets.marks.clear();
  // A dialog, a menu or another view's field that has the keys takes the caret with them.
  if (f.ctx.keys != KeyHolder::editor) return;
  if (!view.caret_blink_timer || view.timers == nullptr) return;
  // A timer without a value counts as 0. The marks are still gathered then, but draw_caret_marks
  // draws none of them.
  const float blink = editor::animation_value(*view.timers, *view.caret_blink_timer).value_or(0.0f);
  carets.block = view.vim_enabled() && view.vim.mode != editor::VimMode::insert;
  carets.cell_width = f.g.cw > 0 ? f.g.cw : 8;
  carets.line_height = f.g.lh;
  carets.cursor = f.color(ThemeColor::editor_cursor);
  carets.text = f.color(ThemeColor::editor_text);
  carets.background = f.color(ThemeColor::defaults_bg);
  for (const editor::Cursor& cursor : f.buffer.cursors()) {
    CaretMark mark;
    if (!caret_point(f, cursor, mark.x, mark.y)) continue;
    if (carets.block) {
      const std::string_view line = f.buffer.line_text(cursor.line);
      // At the end of the line there is no byte to read; a space stands in, and the block is drawn
      // without a glyph.
      const char c = cursor.column < line.size() ? line[cursor.column] : ' ';
      if (c != '\t' && c != '\n' && c != ' ') {
        // Takes the whole UTF-8 character at the caret: for a two-byte character at column 4,
        // bytes 4 and 5.
        mark.glyph = line.substr(cursor.column, io::utf8_next(line, cursor.column) - cursor.column);
      }
    }
    carets.marks.push_back(std::move(mark));
  }
  draw_caret_marks(f.ctx, carets, blink);
}

struct KindLook {
  std::string_view letter;
  ThemeColor color;
};

KindLook candidate_look(std::uint8_t kind) {
  // Indexed by the candidate's kind, so the order of the entries must follow the numbering of the
  // kinds. A kind beyond the table gets the first entry's look.
  static constexpr KindLook LOOKS[] = {
      {"K", ThemeColor::syntax_keyword},   {"V", ThemeColor::syntax_variable},
      {"F", ThemeColor::syntax_function},  {"C", ThemeColor::syntax_type_name},
      {"E", ThemeColor::syntax_type_name}, {"B", ThemeColor::syntax_attribute},
      {"S", ThemeColor::syntax_string},    {"F", ThemeColor::syntax_variable},
      {"M", ThemeColor::syntax_function},  {"E", ThemeColor::syntax_number},
      {"B", ThemeColor::syntax_attribute}, {"F", ThemeColor::syntax_attribute},
      {"*", ThemeColor::diagnostics_warning_underline}, {"-", ThemeColor::controls_fg_disabled},
  };
  return kind < std::size(LOOKS) ? LOOKS[kind] : LOOKS[0];
}

// Shown where the pane's preparation found its caret on screen.
void draw_completion_popup(const Frame& f) {
  const editor::CompletionPopup& popup = f.view.completion;
  // The flag comes from completion_popup_shown, which also checks that first_shown_row lies inside
  // the list. The subtraction below depends on that.
  if (!popup.drawn) return;
  float px = 0, py = 0;
  if (!caret_point(f, f.buffer.primary(), px, py)) return;
  py += f.g.lh;
  const std::size_t first = popup.first_shown_row;
  // At most ten rows: with 25 candidates and the first shown at 20, n is 5.
  const std::size_t n = std::min<std::size_t>(popup.shown.size() - first, 10);
  const float cw = f.g.cw, lh = f.g.lh;
  std::size_t widest = 0;
  for (std::size_t i = 0; i < n; ++i) widest = std::max(widest, io::utf8_count(popup.shown[first + i].text));
  // Two cells for the kind letter and 12 points of margin, but never under 20 cells. With 8-point
  // cells, 30 characters give 240 + 16 + 12 = 268, while 10 give 108 and so become 160. Only the
  // rows shown are measured, so scrolling the list can change the width.
  const float w = std::max(20 * cw, static_cast<float>(widest) * cw + 2 * cw + 12);
  const float h = static_cast<float>(n) * lh + 8;
  soft_shadow(f.ctx, px - 8, py - 6, w + 16, h + 16, 6, 8, 0.05f, render::Color{0, 0, 0, 0.15f});
  fill_rounded(f.ctx, px, py, w, h, 6, 0.1f, f.color(ThemeColor::menu_bar_bg));
  const render::Color border = f.color(ThemeColor::panel_border);
  outline_rounded(f.ctx, px, py, w, h, 6, 0.11f, border);
  for (std::size_t i = 0; i < n; ++i) {
    const editor::CompletionCandidate& candidate = popup.shown[first + i];
    const float y = py + 4 + static_cast<float>(i) * lh;
    // A thin line sets this entry apart from the candidates above it; as the first row shown it
    // has nothing to be parted from.
    if (i > 0 && candidate.kind == editor::completion_kind::SPELLING_IGNORE) {
      fill_rounded(f.ctx, px + 8, y - 1, w - 16, 1, 0, 0.106f, with_alpha(border, border.a / 2));
    }
    // popup.selected counts from the start of the whole list, not from the first row shown.
    if (first + i == popup.selected) {
      fill_rounded(f.ctx, px + 4, y, w - 8, lh, 4, 0.105f, f.color(ThemeColor::editor_selection_bg));
    }
    const KindLook look = candidate_look(candidate.kind);
    draw_text_run(f.ctx, render::SLOT_CODE, look.letter, px + 6, y, f.color(look.color));
    draw_text_run(f.ctx, render::SLOT_CODE, candidate.text, px + 6 + 2 * cw, y,
                         f.color(ThemeColor::editor_text));
  }
}

}  // namespace

// Needs a Frame over a buffer with at least one line, and the diagnostics already ordered by line,
// as draw_editor_pane arranges.
void draw_overlays(const Frame& f) {
  draw_current_line(f);
  draw_indent_guides(f);
  draw_word_highlights(f);
  draw_bracket_match(f);
  draw_diagnostic_underlines(f);
  draw_find_matches(f);
  draw_carets(f);
  return draw_completion_popup(f);
}

}  // namespace bh::ui::pane

namespace bh::ui {

// The begin and end calls run even when blink is 0 or there are no marks, so they stay paired and
// the blink section is simply empty.
void draw_caret_marks(const DrawContext& ctx, const CaretMarks& carets, float blink) {
  render::begin_blink_quads(ctx.renderer);
  if (blink > 0) {
    for (const CaretMark& mark : carets.marks) {
      if (!carets.block) {
        fill_rect(ctx, mark.x, mark.y, 2, carets.line_height, 0, with_alpha(carets.cursor, blink));
        continue;
      }
      fill_rect(ctx, mark.x, mark.y, carets.cell_width, carets.line_height, 0, with_alpha(carets.cursor, 0.5f * blink));
      if (mark.glyph.empty()) continue;
      const render::Color& text = carets.text;
      const render::Color& background = carets.background;
      // The glyph fades from the text colour to the background as the block appears. With a
      // channel of 1.0 in the text and 0.2 in the background, a blink of 0.5 gives 0.6.
      const render::Color faded{text.r + (background.r - text.r) * blink, text.g + (background.g - text.g) * blink,
                                text.b + (background.b - text.b) * blink, text.a + (background.a - text.a) * blink};
      draw_text_run(ctx, render::SLOT_CODE, mark.glyph, mark.x, mark.y, faded);
    }
  }
  render::end_blink_quads(ctx.renderer);
}

}  // namespace bh::ui
