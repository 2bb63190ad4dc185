/*
 * Turns mouse presses that are already mapped to text positions or gutter offsets into changes of
 * carets, selections and folds. A press either changes a fold and returns true at once, or acts on
 * the carets or the run request and returns false. A plain or extending press in the text raises
 * the view's drag flag, which the release clears again. Presses that move a caret also close the
 * completion popup and restart the caret blink.
 */
#include "editor/pointer.h"

#include "editor/cursor_edits.h"
#include "editor/editor_view.h"

namespace bh::editor {

bool click_place_cursor(EditorView& view, TextPosition hit, bool on_fold_placeholder, bool extend, bool add) {
  if (!view.buffer) return false;
  TextBuffer& buffer = *view.buffer;
  // Clamped first, so the fold lookup and the caret placement below both work with a position
  // inside the text.
  hit = buffer.clamp(hit);
  if (on_fold_placeholder && view.layout.fold_end(hit.line)) {
    remove_fold(view.layout, hit.line, buffer.lines());
    return true;
  }
  // Tested before `extend`, so adding wins when both are set. It leaves the drag flag as it is.
  if (add) {
    add_cursor_at(buffer, hit);
    view.completion.close();
    restart_caret_blink(view);
    return false;
  }
  place_primary_cursor(buffer, hit, extend ? PlaceMode::extend : PlaceMode::move);
  // Both remembered horizontal goals are dropped, so the next vertical move starts from the
  // clicked column and not from an earlier one.
  buffer.primary().remembered_column.reset();
  view.goal_x.reset();
  view.drag_selecting = true;
  view.completion.close();
  update_bracket_match(view.tokens, buffer.primary().caret());
  restart_caret_blink(view);
  return false;
}

void editor_mouse_release(EditorView& view) {
  view.drag_selecting = false;
  if (!view.buffer) return;
  Cursor& cursor = view.buffer->primary();
  if (cursor.has_selection() && *cursor.anchor() == cursor.caret()) cursor.clear_anchor();
}

namespace {

bool line_holds_bough_keyword(const EditorView& view, std::uint64_t line) {
  for (const DocumentToken& token : view.tokens.tokens_on_line(line)) {
    if (token.tag == lang::TokenTag::bough) return true;
  }
  return false;
}

const FoldRange* foldable_starting_at(const EditorView& view, std::uint64_t line) {
  for (const FoldRange& range : view.foldable) {
    if (range.start_line == line) return &range;
  }
  return nullptr;
}

}  // namespace

bool gutter_click(EditorView& view, std::uint64_t line, float x, float cell_advance, bool alt) {
  if (!view.buffer) return false;
  TextBuffer& buffer = *view.buffer;
  if (line >= buffer.line_count()) return false;
  const bool numbers_shown = view.vim.line_numbers != config::VimLineNumbers::none;
  // With a 6-cell gutter and an advance of 8, the width is 48: the fold marker takes x from 40 up
  // to but not including 48, and the run marker x from 0 up to 24.
  const float width = static_cast<float>(gutter_cells(numbers_shown, buffer.line_count())) * cell_advance;

  const FoldRange* range = foldable_starting_at(view, line);
  if (range && x >= width - cell_advance && x < width) {
    if (view.layout.fold_end(line)) {
      remove_fold(view.layout, line, buffer.lines());
    } else {
      add_fold(view.layout, range->start_line, range->end_line, buffer.lines());
    }
    return true;
  }
  if (x >= 0 && x < width / 2 && line_holds_bough_keyword(view, line)) {
    view.run_request = EditorView::RunRequest{line, alt};
    return false;
  }
  if (buffer.cursors().size() > 1) clear_extra_cursors(buffer);
  Cursor& cursor = buffer.primary();
  // The selection ends at the line's length, so the line feed is not part of it.
  cursor.set_anchor({line, 0});
  cursor.set_caret({line, buffer.line_length(line)});
  cursor.remembered_column.reset();
  view.drag_selecting = false;
  view.completion.close();
  restart_caret_blink(view);
  return false;
}

}  // namespace bh::editor
