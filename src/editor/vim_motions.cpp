// Vim motions, operators and editing commands. All work on the shown buffer's primary
// cursor unless a multi-cursor form says otherwise; columns are byte offsets and every
// one-character step covers a whole UTF-8 character.
#include "editor/vim_motions.h"

#include <algorithm>
#include <string>

#include "editor/cursor_edits.h"
#include "editor/editor_view.h"
#include "editor/registers.h"
#include "editor/text_util.h"

namespace bh::editor {

using config::VimMotion;
using config::VimOperator;

namespace {

// An empty line counts as blank too, because all_of holds for an empty range.
bool is_blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return is_blank(c); });
}

// Gives 2 for "  ab". For an empty or all-blank line the result is the line's length, which
// vim_join_lines reads as "no text here" and which callers that need the caret on a character
// clamp afterwards.
std::uint64_t first_non_blank_column(std::string_view line) {
  std::uint64_t column = 0;
  while (column < line.size() && is_blank(line[column])) ++column;
  return column;
}

void move_to_first_non_blank(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  cursor.column = first_non_blank_column(buffer.line_text(cursor.line));
  // The next vertical move must start from the new column, not from one remembered earlier.
  cursor.remembered_column.reset();
}

// Keeps the caret on a character instead of past the last one, as NORMAL mode needs: column 3 in
// "abc" becomes 2. Stepping back by a character boundary lands on the first byte of a multi-byte
// last character.
void clamp_cursor(const TextBuffer& buffer, Cursor& cursor) {
  std::string_view line = buffer.line_text(cursor.line);
  if (line.empty()) {
    cursor.column = 0;
  } else if (cursor.column >= line.size()) {
    cursor.column = previous_char_boundary(line, line.size());
  }
}

// The caret brought inside the buffer before a motion reads the line under it.
void clamp_into_buffer(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  const TextPosition inside = buffer.clamp(cursor.caret());
  cursor.line = inside.line;
  cursor.column = inside.column;
}

void motion_word_forward(TextBuffer& buffer, MotionUse use) {
  Cursor& cursor = buffer.primary();
  std::string_view line = buffer.line_text(cursor.line);
  // From the line's end, which includes any empty line, one step crosses the line break to column
  // 0 of the next line, for moves and operators alike. On the last line the caret stays.
  if (cursor.column >= line.size()) {
    if (cursor.line + 1 < buffer.line_count()) {
      ++cursor.line;
      cursor.column = 0;
    }
    return;
  }
  const std::uint64_t column = word_step_right(line, cursor.column);
  cursor.column = column;
  // A plain move that runs out of words goes on to the first text of the next line. For an
  // operator the range has to end on this line: dw on "bar" in "foo bar" then removes the word and
  // leaves the line break alone.
  if (use == MotionUse::move && column >= line.size() && cursor.line + 1 < buffer.line_count()) {
    ++cursor.line;
    cursor.column = first_non_blank_column(buffer.line_text(cursor.line));
  }
}

void motion_word_backward(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  // At column 0 the step goes to the end of the previous line, not yet to a word there; a repeat
  // continues from that position. At the very start of the buffer nothing moves.
  if (cursor.column == 0) {
    if (cursor.line > 0) {
      --cursor.line;
      cursor.column = buffer.line_length(cursor.line);
    }
    return;
  }
  cursor.column = word_step_left(buffer.line_text(cursor.line), cursor.column);
}

void motion_word_end(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  std::uint64_t line_index = cursor.line;
  std::string_view line = buffer.line_text(line_index);
  // Stepping off the current character first lets a caret that already stands on a word's end
  // reach the next word: in "foo bar", column 2 goes over the blank to column 4 and then on to 6.
  std::uint64_t column = next_char_boundary(line, cursor.column);
  // Blanks and line ends, continuing on the following lines.
  for (;;) {
    if (column >= line.size()) {
      // With no line left the loop ends at the end of the last line; a plain NORMAL move is then
      // clamped back onto a character.
      if (line_index + 1 >= buffer.line_count()) break;
      ++line_index;
      line = buffer.line_text(line_index);
      column = 0;
      continue;
    }
    if (!is_blank(line[column])) break;
    ++column;
  }
  if (column < line.size()) {
    // The run ends where the kind of character changes, so punctuation forms words of its own: in
    // "a,,b" the motion goes from column 0 to the second comma at 2.
    const bool word = is_word_byte(line[column]);
    for (;;) {
      const std::uint64_t next = next_char_boundary(line, column);
      if (next >= line.size()) break;
      const char c = line[next];
      if (is_blank(c) || is_word_byte(c) != word) break;
      column = next;
    }
  }
  cursor.line = line_index;
  cursor.column = column;
}

void motion_logical_vertical(TextBuffer& buffer, bool down) {
  Cursor& cursor = buffer.primary();
  // At the first or last line it returns before a column is remembered.
  if (down ? cursor.line + 1 >= buffer.line_count() : cursor.line == 0) return;
  // The wanted column is kept across consecutive vertical moves, so a short line does not lose it:
  // from column 10 through a line of length 3 the caret shows at 3, then returns to 10 on a longer
  // line. vim_motion clears it after the other motions.
  if (!cursor.remembered_column) cursor.remembered_column = cursor.column;
  cursor.line = down ? cursor.line + 1 : cursor.line - 1;
  cursor.column = std::min<std::uint64_t>(*cursor.remembered_column, buffer.line_length(cursor.line));
}

// Works from the bracket pair already held in view.tokens and does not search the text itself, so
// without a present pair the caret stays. The caret may stand on a bracket or one column after it:
// for a bracket at column 4, both 4 and 5 jump to its partner.
void motion_bracket_match(EditorView& view, TextBuffer& buffer) {
  const BracketMatch& match = view.tokens.bracket_match;
  if (!match.present) return;
  Cursor& cursor = buffer.primary();
  auto on_or_after = [&](TextPosition bracket) {
    return cursor.line == bracket.line && (cursor.column == bracket.column || cursor.column == bracket.column + 1);
  };
  if (on_or_after(match.bracket)) {
    cursor.set_caret(match.partner);
  } else if (on_or_after(match.partner)) {
    cursor.set_caret(match.bracket);
  }
}

void motion_para(TextBuffer& buffer, bool down) {
  Cursor& cursor = buffer.primary();
  if (!down) {
    std::uint64_t line = cursor.line;
    while (line > 0) {
      --line;
      if (is_blank_line(buffer.line_text(line))) {
        cursor.set_caret({line, 0});
        return;
      }
    }
    cursor.set_caret({0, 0});
    return;
  }
  for (std::uint64_t line = cursor.line + 1; line < buffer.line_count(); ++line) {
    if (is_blank_line(buffer.line_text(line))) {
      cursor.set_caret({line, 0});
      return;
    }
  }
  const std::uint64_t last = buffer.line_count() - 1;
  std::string_view text = buffer.line_text(last);
  cursor.set_caret({last, text.empty() ? 0 : previous_char_boundary(text, text.size())});
}

// Performs one repeat of a motion on the primary cursor. by_rows chooses display rows over buffer
// lines for up and down; the other motions ignore it. The result may lie one past the last
// character, which operators and selections need, so NORMAL-mode callers clamp it themselves.
void step_motion(EditorView& view, TextBuffer& buffer, VimMotion motion, bool by_rows, MotionUse use) {
  Cursor& cursor = buffer.primary();
  std::string_view line = buffer.line_text(cursor.line);
  switch (motion) {
    case VimMotion::left:
      if (cursor.column > 0) cursor.column = previous_char_boundary(line, cursor.column);
      break;
    case VimMotion::right:
      // The caret may step to the line's end, so that dl on the last character has a range to
      // delete.
      if (cursor.column < line.size()) cursor.column = next_char_boundary(line, cursor.column);
      break;
    case VimMotion::up:
      if (by_rows) {
        move_caret_up_row(view);
      } else {
        motion_logical_vertical(buffer, false);
      }
      break;
    case VimMotion::down:
      if (by_rows) {
        move_caret_down_row(view);
      } else {
        motion_logical_vertical(buffer, true);
      }
      break;
    case VimMotion::word_forward: motion_word_forward(buffer, use); break;
    case VimMotion::word_backward: motion_word_backward(buffer); break;
    case VimMotion::word_end: motion_word_end(buffer); break;
    case VimMotion::line_start: cursor.column = 0; break;
    case VimMotion::line_end: cursor.column = line.empty() ? 0 : previous_char_boundary(line, line.size()); break;
    case VimMotion::first_non_blank: cursor.column = first_non_blank_column(line); break;
    case VimMotion::file_start: cursor.set_caret({0, 0}); break;
    case VimMotion::file_end: cursor.set_caret({buffer.line_count() - 1, 0}); break;
    case VimMotion::bracket_match: motion_bracket_match(view, buffer); break;
    case VimMotion::para_start: motion_para(buffer, false); break;
    case VimMotion::para_end: motion_para(buffer, true); break;
  }
}

// The register a command names, consumed by the command.
std::optional<char> selected_register(const VimState& vim) { return vim.register_selection; }

// Call this before vim_reset_state, which drops the register selection read here, and before the
// text goes if `text` is a view into the buffer.
void store_register(EditorView& view, std::string_view text, bool is_delete, bool linewise) {
  register_store(view.vim.registers, view.active_clipboard(), selected_register(view.vim), is_delete, text, linewise);
}

void enter_insert_mode(EditorView& view) {
  view.vim.mode = VimMode::insert;
  // The reset ends the command's register selection too, so callers store the removed text before
  // they come here.
  vim_reset_state(view.vim);
  // The key that got here also types its character; it must not land in the text.
  view.vim.swallow_next_text = true;
}

// Leaves a VISUAL mode for NORMAL after an operator (the visual range was noted first).
void leave_visual_after_operator(EditorView& view) {
  view.vim.mode = VimMode::normal;
  vim_reset_state(view.vim);
  // Anchors go from all cursors, not just the primary one, so no selection outlives the VISUAL
  // mode.
  for (Cursor& cursor : view.buffer->cursors()) cursor.clear_anchor();
  vim_clamp_caret(*view.buffer);
}

void note_visual_range(VimState& vim, const TextBuffer& buffer) {
  const Cursor& cursor = buffer.primary();
  const std::uint64_t anchor_line = cursor.anchor_line.value_or(cursor.line);
  vim.last_visual_range.start_line = std::min(anchor_line, cursor.line);
  vim.last_visual_range.end_line = std::max(anchor_line, cursor.line);
}

// The caret goes to the start first, so that undo puts it back where the range began.
void delete_range(TextBuffer& buffer, TextPosition from, TextPosition to) {
  Cursor& cursor = buffer.primary();
  cursor.set_anchor(to);
  cursor.set_caret(from);
  // An empty range has nothing to delete, and an anchor left in place would turn the next caret
  // move into a selection.
  if (from == to) {
    cursor.clear_anchor();
    return;
  }
  delete_selection(buffer);
}

// Runs the operator from each cursor in turn: the motion moves the cursor held in the primary
// slot, and the text between its old and new caret is the range. The operator and count are copied
// up front, and the state is reset after all cursors are done, so they share the same command.
void multi_cursor_motion_operator(EditorView& view, VimMotion motion) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  const VimOperator op = *vim.pending_operator;
  const std::uint16_t count = vim.count;
  // Opens one undo step for the deletions at all cursors. For a change it stays open so that the
  // typed text joins it; a delete closes it below.
  if (op != VimOperator::yank) advance_edit_group(buffer);
  edit_at_each_cursor(buffer, [&]() -> std::optional<CursorReplacement> {
    clamp_into_buffer(buffer);
    const TextPosition start = buffer.primary().caret();
    vim_motion(view, motion, count, false, MotionUse::operator_range);
    const TextPosition end = buffer.primary().caret();
    const TextPosition from = std::min(start, end);
    const TextPosition to = std::max(start, end);
    if (op == VimOperator::yank) {
      // The motion was run just to measure the range, so the caret returns to where it began.
      buffer.primary().set_caret(start);
      return std::nullopt;
    }
    delete_range(buffer, from, to);
    return CursorReplacement{from, to, ReplacedText{}};
  });
  if (op == VimOperator::change) {
    enter_insert_mode(view);
    return;
  }
  if (op == VimOperator::del) advance_edit_group(buffer);
  vim_reset_state(vim);
  // A deletion up to a line's end leaves its cursor past the last character, so each cursor is
  // clamped, not just the primary one.
  for (Cursor& cursor : buffer.cursors()) clamp_cursor(buffer, cursor);
}

// The whole lines first..last as a register text, without the final line feed.
std::string lines_text(const TextBuffer& buffer, std::uint64_t first, std::uint64_t last) {
  return range_text(buffer, {first, 0}, {last, buffer.line_length(last)}).value_or(std::string());
}

// Deletes the whole lines first..last with one of their line breaks.
void delete_whole_lines(TextBuffer& buffer, std::uint64_t first, std::uint64_t last) {
  if (last + 1 < buffer.line_count()) {
    delete_range(buffer, {first, 0}, {last + 1, 0});
  } else if (first > 0) {
    delete_range(buffer, {first - 1, buffer.line_length(first - 1)}, {last, buffer.line_length(last)});
  } else {
    delete_range(buffer, {first, 0}, {last, buffer.line_length(last)});
  }
}

// Deletes or changes whole lines. A change keeps one empty line to type into: removing
// the line break as well would put the typed text in front of the following line.
void operate_on_lines(EditorView& view, VimOperator op, std::uint64_t first, std::uint64_t last) {
  TextBuffer& buffer = *view.buffer;
  // The register is filled while the lines still exist. The linewise mark makes vim_paste put the
  // text back as whole lines.
  store_register(view, lines_text(buffer, first, last), op != VimOperator::yank, true);
  switch (op) {
    case VimOperator::yank:
      for (Cursor& cursor : buffer.cursors()) cursor.clear_anchor();
      vim_clamp_caret(buffer);
      return;
    case VimOperator::del: {
      EditGroup group(buffer);
      buffer.primary().clear_anchor();
      delete_whole_lines(buffer, first, last);
      // When the buffer's last lines were deleted, the caret stands at the end of the line before
      // them; this brings it to that line's first text.
      move_to_first_non_blank(buffer);
      vim_clamp_caret(buffer);
      return;
    }
    case VimOperator::change:
      // An EditGroup would close at the end of this scope, but the step has to stay open for the
      // text typed next.
      advance_edit_group(buffer);
      buffer.primary().clear_anchor();
      delete_range(buffer, {first, 0}, {last, buffer.line_length(last)});
      buffer.primary().set_caret({first, 0});
      enter_insert_mode(view);
      return;
  }
}

std::uint64_t search_forward(std::string_view line, std::uint64_t from, char c, std::uint64_t n) {
  for (std::uint64_t i = from; i < line.size(); ++i) {
    // The count drops on a match and nowhere else, so n = 2 finds the second '-' of "a-b-c" at
    // column 3. n must be at least 1: a zero would wrap around; vim_find_char turns a missing
    // count into 1.
    if (line[i] == c && --n == 0) return i;
  }
  return std::string_view::npos;
}

// From `from` (inclusive) down to 0; npos when there is none.
std::uint64_t search_backward(std::string_view line, std::int64_t from, char c, std::uint64_t n) {
  // Signed arithmetic lets the caller pass -1 or -2 for a caret near column 0: the loop then does
  // not run, where an unsigned value would wrap to a huge index. An empty line also starts at -1.
  for (std::int64_t i = std::min<std::int64_t>(from, static_cast<std::int64_t>(line.size()) - 1); i >= 0; --i) {
    if (line[static_cast<std::size_t>(i)] == c && --n == 0) return static_cast<std::uint64_t>(i);
  }
  return std::string_view::npos;
}

}  // namespace

void widen_to_whole_lines(TextBuffer& buffer, Cursor& cursor) {
  if (!cursor.anchor_line) return;
  const std::uint64_t anchor_line = *cursor.anchor_line;
  if (cursor.line < anchor_line) {
    cursor.anchor_column = buffer.line_length(anchor_line);
    cursor.column = 0;
  } else {
    cursor.anchor_column = 0;
    cursor.column = buffer.line_length(cursor.line);
  }
}

void vim_start_insert(EditorView& view) {
  // From a VISUAL mode the selection ends here: typing must not replace it unseen.
  if (is_visual_mode(view.vim.mode)) {
    note_visual_range(view.vim, *view.buffer);
    for (Cursor& cursor : view.buffer->cursors()) cursor.clear_anchor();
  }
  // Separates the typed text from earlier edits, so that undo takes it back on its own.
  advance_edit_group(*view.buffer);
  enter_insert_mode(view);
}

// Repeats a motion for the primary cursor; callers with several cursors bring each one into the
// primary slot first. It moves the caret and leaves the mode, the count and the pending operator
// alone, so it serves both plain moves and operator ranges.
void vim_motion(EditorView& view, VimMotion motion, std::uint16_t count, bool by_rows, MotionUse use) {
  TextBuffer& buffer = *view.buffer;
  clamp_into_buffer(buffer);
  // A count of 0 means none was typed.
  const unsigned n = count == 0 ? 1 : count;
  for (unsigned i = 0; i < n; ++i) {
    const TextPosition before = buffer.primary().caret();
    step_motion(view, buffer, motion, by_rows, use);
    // A motion that stopped at an edge stays there: the remaining repeats change nothing.
    if (buffer.primary().caret() == before && motion != VimMotion::bracket_match) break;
  }
  // Up and down rely on the remembered column from one key to the next; after the other motions
  // the caret's own column counts again.
  if (motion != VimMotion::up && motion != VimMotion::down) buffer.primary().remembered_column.reset();
}

// Handles a motion key in two ways. With an operator waiting in NORMAL mode, the caret's path
// becomes the operator's range; otherwise the cursors move, and a selection grows or shrinks with
// them. The count is used up either way.
void vim_motion_key(EditorView& view, VimMotion motion) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  if (vim.pending_operator && vim.mode == VimMode::normal) {
    if (buffer.cursors().size() == 1) {
      clamp_into_buffer(buffer);
      // apply_operator_range sees just the moved caret, so the starting point has to be saved
      // before the motion.
      const TextPosition start = buffer.primary().caret();
      // An operator's range counts buffer lines, not display rows, so a wrapped line does not
      // alter what dj covers.
      vim_motion(view, motion, vim.count, false, MotionUse::operator_range);
      apply_operator_range(view, start);
    } else {
      multi_cursor_motion_operator(view, motion);
    }
    vim.count = 0;
    vim.pending_operator.reset();
    vim.register_selection.reset();
    return;
  }

  // V-LINE selects whole lines, so a step between two rows of one wrapped line would not change
  // the selection; it moves by buffer lines instead.
  const bool by_rows = vim.mode != VimMode::visual_line;
  std::vector<Cursor>& cursors = buffer.cursors();
  if (cursors.size() > 1) {
    for (std::size_t i = 0; i < cursors.size(); ++i) {
      with_cursor_in_primary_slot(cursors, i, [&] {
        // Has to be asked before the motion: the snap below applies to a caret that enters a
        // collapsed span, not to one that was touching a span already.
        const bool at_span = caret_touches_collapsed_span(view, cursors[0].caret());
        vim_motion(view, motion, vim.count, by_rows);
        if (!at_span) snap_out_of_collapsed_span(view);
        if (vim.mode == VimMode::visual_line) widen_to_whole_lines(buffer, cursors[0]);
        if (vim.mode == VimMode::normal) clamp_cursor(buffer, cursors[0]);
      });
    }
    // Merging waits until the loop is over, because removing cursors inside it would shift the
    // indices.
    sort_and_merge_cursors(cursors);
  } else {
    const bool at_span = caret_touches_collapsed_span(view, buffer.primary().caret());
    vim_motion(view, motion, vim.count, by_rows);
    if (!at_span) snap_out_of_collapsed_span(view);
    if (vim.mode == VimMode::normal) vim_clamp_caret(buffer);
    if (vim.mode == VimMode::visual_line) widen_to_whole_lines(buffer, buffer.primary());
  }
  vim.count = 0;
  // In a VISUAL mode the chosen register has to survive further motions until the operator uses
  // it.
  if (!is_visual_mode(vim.mode)) {
    vim.pending_operator.reset();
    vim.register_selection.reset();
  }
}

// Applies the pending operator to the text between `start` and the caret, in either order and
// without the character at the later end: start 4 and caret 7 cover columns 4 to 6. In a VISUAL
// mode an existing selection replaces that range. The operator is read from vim.pending_operator,
// so callers set it first; without one the command is just reset.
void apply_operator_range(EditorView& view, TextPosition start) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  if (!vim.pending_operator) {
    vim_reset_state(vim);
    return;
  }
  const VimOperator op = *vim.pending_operator;
  const bool visual = is_visual_mode(vim.mode);
  Cursor& cursor = buffer.primary();
  TextPosition from = std::min(start, cursor.caret());
  TextPosition to = std::max(start, cursor.caret());
  if (visual && cursor.has_selection()) std::tie(from, to) = cursor.ordered_selection();
  // The saved start or a selection's anchor may lie outside the present text, so both ends are
  // brought inside before use.
  from = buffer.clamp(from);
  to = buffer.clamp(to);
  if (visual) note_visual_range(vim, buffer);

  // Stored before the switch, while the text is still there. If the range can't be read, the
  // register keeps its content and the operator still runs.
  if (std::optional<std::string> text = range_text(buffer, from, to)) {
    store_register(view, *text, op != VimOperator::yank, vim.mode == VimMode::visual_line);
  }
  switch (op) {
    case VimOperator::del: {
      EditGroup group(buffer);
      delete_range(buffer, from, to);
      break;
    }
    case VimOperator::change:
      // The typed text that follows belongs to the same undo step; Escape closes it.
      advance_edit_group(buffer);
      delete_range(buffer, from, to);
      buffer.primary().set_caret(from);
      for (Cursor& each : buffer.cursors()) each.clear_anchor();
      enter_insert_mode(view);
      return;
    case VimOperator::yank:
      // After a NORMAL yank the caret goes to the start of the range, whichever way the motion
      // ran; in VISUAL it stays at the selection's moving end.
      if (!visual) buffer.primary().set_caret(from);
      for (Cursor& each : buffer.cursors()) each.clear_anchor();
      break;
  }
  buffer.primary().remembered_column.reset();
  if (visual) {
    leave_visual_after_operator(view);
    return;
  }
  vim_clamp_caret(buffer);
  vim_reset_state(vim);
}

// In a VISUAL mode the selection is already there, so the operator runs at once. In NORMAL the
// first press waits for a motion, and a second press of the same operator, as in dd, acts on whole
// lines. A different operator replaces the waiting one.
void vim_operator_key(EditorView& view, VimOperator op) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  if (vim.mode == VimMode::visual_line) {
    clamp_into_buffer(buffer);
    const Cursor& cursor = buffer.primary();
    // clamp_into_buffer moves the caret alone, so the anchor's line is limited separately.
    const std::uint64_t anchor_line = std::min<std::uint64_t>(cursor.anchor_line.value_or(cursor.line),
                                                             buffer.line_count() - 1);
    const std::uint64_t first = std::min(anchor_line, cursor.line);
    const std::uint64_t last = std::max(anchor_line, cursor.line);
    note_visual_range(vim, buffer);
    operate_on_lines(view, op, first, last);
    // A change has already switched to INSERT; leaving VISUAL here would put the mode back to
    // NORMAL.
    if (op != VimOperator::change) leave_visual_after_operator(view);
    return;
  }
  if (vim.mode == VimMode::visual) {
    vim.pending_operator = op;
    if (buffer.cursors().size() == 1) {
      // With the caret as the start, a cursor that has no selection gives an empty range and
      // nothing is deleted.
      apply_operator_range(view, buffer.primary().caret());
      return;
    }
    note_visual_range(vim, buffer);
    if (op == VimOperator::yank) {
      for (Cursor& cursor : buffer.cursors()) cursor.clear_anchor();
      leave_visual_after_operator(view);
      return;
    }
    advance_edit_group(buffer);
    edit_at_each_cursor(buffer, [&]() -> std::optional<CursorReplacement> {
      Cursor& cursor = buffer.primary();
      // A cursor without a selection is skipped and its text stays.
      if (!cursor.has_selection()) return std::nullopt;
      auto [from, to] = cursor.ordered_selection();
      from = buffer.clamp(from);
      to = buffer.clamp(to);
      delete_range(buffer, from, to);
      return CursorReplacement{from, to, ReplacedText{}};
    });
    if (op == VimOperator::change) {
      enter_insert_mode(view);
      return;
    }
    // Closes the undo step opened above; a change returned earlier and keeps it open for typing.
    advance_edit_group(buffer);
    leave_visual_after_operator(view);
    return;
  }
  if (vim.pending_operator == op) {
    vim_line_operator(view, op);
    return;
  }
  vim.pending_operator = op;
}

void vim_line_operator(EditorView& view, VimOperator op) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  clamp_into_buffer(buffer);
  const std::uint64_t n = vim.count == 0 ? 1 : vim.count;
  const std::uint64_t first = buffer.primary().line;
  const std::uint64_t last = std::min<std::uint64_t>(first + n, buffer.line_count()) - 1;
  // A yank leaves the caret where it was.
  if (op != VimOperator::yank) buffer.primary().set_caret({first, 0});
  operate_on_lines(view, op, first, last);
  // enter_insert_mode has already set the mode and reset the command; the steps below are for
  // operators that end in NORMAL.
  if (op == VimOperator::change) return;
  if (is_visual_mode(vim.mode)) {
    vim_enter_normal(vim, buffer);
    return;
  }
  vim_reset_state(vim);
}

void vim_find_char(EditorView& view, char character, VimPendingChar kind) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  clamp_into_buffer(buffer);
  Cursor& cursor = buffer.primary();
  std::string_view line = buffer.line_text(cursor.line);
  const std::uint64_t n = vim.count == 0 ? 1 : vim.count;
  const std::int64_t column = static_cast<std::int64_t>(cursor.column);
  std::uint64_t target = std::string_view::npos;
  switch (kind) {
    // Starts after the caret, so the character under it does not count as a match.
    case VimPendingChar::find_forward: target = search_forward(line, cursor.column + 1, character, n); break;
    case VimPendingChar::find_backward: target = search_backward(line, column - 1, character, n); break;
    case VimPendingChar::till_forward: {
      // Starts two characters on, so a match directly after the caret does not hold it in place:
      // in "a,b,c" from column 0, the comma at 1 is passed over, the one at 3 is found and the
      // target is 2.
      const std::uint64_t after_next = next_char_boundary(line, next_char_boundary(line, cursor.column));
      const std::uint64_t found = search_forward(line, after_next, character, n);
      if (found != std::string_view::npos) target = previous_char_boundary(line, found);
      break;
    }
    case VimPendingChar::till_backward: {
      const std::uint64_t found = search_backward(line, column - 2, character, n);
      if (found != std::string_view::npos) target = next_char_boundary(line, found);
      break;
    }
    default: break;
  }
  // A failed search cancels the whole command: a waiting operator, the count and the register go
  // with it, and no text changes.
  if (target == std::string_view::npos) {
    vim_reset_state(vim);
    return;
  }
  const bool forward = kind == VimPendingChar::find_forward || kind == VimPendingChar::till_forward;
  if (vim.pending_operator && vim.mode == VimMode::normal) {
    const TextPosition start = cursor.caret();
    // A forward find includes the character it found.
    cursor.column = forward ? next_char_boundary(line, target) : target;
    apply_operator_range(view, start);
    return;
  }
  cursor.column = target;
  cursor.remembered_column.reset();
  if (vim.mode == VimMode::visual_line) widen_to_whole_lines(buffer, cursor);
  const std::optional<char> selection = vim.register_selection;
  vim_reset_state(vim);
  // A VISUAL selection keeps its register for the operator that ends it.
  if (is_visual_mode(vim.mode)) vim.register_selection = selection;
}

// Shifts lines first up to, but not including, after_last by one tab width of spaces, as one undo
// step. No line is added or removed, so the caret and anchor lines saved beforehand are still
// valid when they are put back.
void shift_lines(TextBuffer& buffer, std::uint64_t first, std::uint64_t after_last, ShiftDirection direction,
                 unsigned tab_width) {
  after_last = std::min<std::uint64_t>(after_last, buffer.line_count());
  if (first >= after_last) return;
  const Cursor saved = buffer.primary();
  {
    EditGroup group(buffer);
    const std::string spaces(tab_width, ' ');
    for (std::uint64_t line = after_last; line-- > first;) {
      std::string_view text = buffer.line_text(line);
      if (direction == ShiftDirection::right) {
        // Empty lines get no indentation, so the shift creates no lines of blanks.
        if (text.empty()) continue;
        Cursor& cursor = buffer.primary();
        cursor.clear_anchor();
        cursor.set_caret({line, 0});
        buffer_insert(buffer, spaces);
        continue;
      }
      std::uint64_t spaces_here = 0;
      while (spaces_here < text.size() && spaces_here < tab_width && text[spaces_here] == ' ') ++spaces_here;
      // Takes at most one tab width and no more than the spaces present: with width 4, a line
      // indented by 2 loses 2.
      if (spaces_here > 0) delete_range(buffer, {line, 0}, {line, spaces_here});
    }
  }
  Cursor& cursor = buffer.primary();
  // The edits above moved the primary cursor from line to line; it is restored whole, selection
  // included, and then its column is adjusted to the shift.
  cursor = saved;
  if (direction == ShiftDirection::right) {
    cursor.column += tab_width;
  } else {
    cursor.column = cursor.column > tab_width ? cursor.column - tab_width : 0;
  }
  // The lines may have become shorter, so both ends of the selection are kept within their lines.
  cursor.column = std::min<std::uint64_t>(cursor.column, buffer.line_length(cursor.line));
  if (cursor.anchor_line) cursor.anchor_column = std::min<std::uint64_t>(*cursor.anchor_column, buffer.line_length(*cursor.anchor_line));
}

void vim_delete_to_line_end(EditorView& view, VimOperator op) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  clamp_into_buffer(buffer);
  Cursor& cursor = buffer.primary();
  const std::uint64_t length = buffer.line_length(cursor.line);
  if (cursor.column < length) {
    // apply_operator_range takes the operator from the state, so this acts as if the operator key
    // had been pressed.
    vim.pending_operator = op;
    const TextPosition start = cursor.caret();
    // The range's end is exclusive, so the full length includes the last character and leaves the
    // line break.
    cursor.column = length;
    apply_operator_range(view, start);
    return;
  }
  // With nothing right of the caret a change still starts typing; other operators do nothing.
  if (op == VimOperator::change) {
    vim_start_insert(view);
    return;
  }
  vim_reset_state(vim);
}

void vim_substitute_chars(EditorView& view) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  clamp_into_buffer(buffer);
  Cursor& cursor = buffer.primary();
  std::string_view line = buffer.line_text(cursor.line);
  if (line.empty() || cursor.column >= line.size()) {
    // Nothing to substitute: typing starts right here.
    vim_start_insert(view);
    return;
  }
  const std::uint64_t n = vim.count == 0 ? 1 : vim.count;
  std::uint64_t end = cursor.column;
  // Counts characters, not bytes, and stops at the line's end: a count of 3 on the last character
  // of "ab" takes just that one.
  for (std::uint64_t i = 0; i < n && end < line.size(); ++i) end = next_char_boundary(line, end);
  const TextPosition from = cursor.caret();
  const TextPosition to{cursor.line, end};
  // `line` views the buffer's text, so the register has to be filled before the deletion changes
  // it.
  store_register(view, line.substr(from.column, end - from.column), true, false);
  advance_edit_group(buffer);
  delete_range(buffer, from, to);
  enter_insert_mode(view);
}

void vim_delete_char(EditorView& view) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  clamp_into_buffer(buffer);
  Cursor& cursor = buffer.primary();
  std::string_view line = buffer.line_text(cursor.line);
  if (!line.empty() && cursor.column < line.size()) {
    // The end is a character boundary, so a multi-byte character is removed whole.
    const std::uint64_t end = next_char_boundary(line, cursor.column);
    store_register(view, line.substr(cursor.column, end - cursor.column), true, false);
    EditGroup group(buffer);
    delete_range(buffer, cursor.caret(), {cursor.line, end});
  }
  vim.register_selection.reset();
  vim.count = 0;
  // Deleting the last character leaves the caret past the end: "abc" with the caret at 2 becomes
  // "ab", and the caret goes back to 1.
  vim_clamp_caret(buffer);
}

void vim_paste(EditorView& view, PastePlace place) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  clamp_into_buffer(buffer);
  // Read before the reset, which forgets the chosen register.
  const RegisterText reg = register_read(vim.registers, view.active_clipboard(), vim.register_selection);
  vim_reset_state(vim);
  if (reg.text.empty() || buffer.read_only()) return;
  EditGroup group(buffer);
  Cursor& cursor = buffer.primary();
  cursor.clear_anchor();
  if (reg.linewise) {
    // The caret ends on the first pasted line: below the caret line for p, in its place for P.
    const std::uint64_t first_pasted = place == PastePlace::after ? cursor.line + 1 : cursor.line;
    if (place == PastePlace::after) {
      cursor.column = buffer.line_length(cursor.line);
      buffer_insert(buffer, "\n" + reg.text);
    } else {
      cursor.column = 0;
      buffer_insert(buffer, reg.text + "\n");
    }
    // The insertion moves the caret along with the text, so its line is set back to the first
    // pasted one.
    buffer.primary().line = std::min<std::uint64_t>(first_pasted, buffer.line_count() - 1);
    move_to_first_non_blank(buffer);
    vim_clamp_caret(buffer);
    return;
  }
  std::string_view line = buffer.line_text(cursor.line);
  // p inserts after the character under the caret; on an empty line or at the line's end there is
  // none, and the text goes in at the caret.
  if (place == PastePlace::after && !line.empty() && cursor.column < line.size()) {
    cursor.column = next_char_boundary(line, cursor.column);
  }
  buffer_insert(buffer, reg.text);
  buffer.primary().remembered_column.reset();
  vim_clamp_caret(buffer);
}

void vim_join_lines(EditorView& view) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  clamp_into_buffer(buffer);
  const std::uint64_t times = vim.count <= 1 ? 1 : vim.count;
  {
    EditGroup group(buffer);
    for (std::uint64_t i = 0; i < times; ++i) {
      Cursor& cursor = buffer.primary();
      const std::uint64_t line = cursor.line;
      // Ends the repeats at the last line, which has nothing below it to join.
      if (line + 1 >= buffer.line_count()) break;
      cursor.clear_anchor();
      std::string_view text = buffer.line_text(line);
      std::uint64_t end = text.size();
      while (end > 0 && is_blank(text[end - 1])) --end;
      const bool first_has_text = end > 0;
      if (end < text.size()) delete_range(buffer, {line, end}, {line, text.size()});
      // Fetched after the trailing blanks are gone, since a view taken earlier might not outlive
      // that edit.
      const std::string_view next = buffer.line_text(line + 1);
      const std::uint64_t next_start = first_non_blank_column(next);
      const bool second_has_text = next_start < next.size();
      // Removes the line break and the next line's indentation in one go: "foo  " and "  bar" give
      // end 3 and next_start 2, leaving "foobar" until the space goes in.
      delete_range(buffer, {line, end}, {line + 1, next_start});
      Cursor& joined = buffer.primary();
      joined.clear_anchor();
      joined.set_caret({line, end});
      // The space is a separator between two texts; joining with a blank line adds none.
      if (first_has_text && second_has_text) {
        buffer_insert(buffer, " ");
        // Puts the caret on the new space, which is where the next repeat starts from.
        buffer.primary().set_caret({line, end});
      }
    }
  }
  buffer.primary().remembered_column.reset();
  vim_clamp_caret(buffer);
  vim_reset_state(vim);
}

// Swaps the case of ASCII letters and copies other bytes unchanged: "aB1" with a count of 3
// becomes "Ab1". The caret then moves past the handled text.
void vim_toggle_case(EditorView& view) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  clamp_into_buffer(buffer);
  Cursor& cursor = buffer.primary();
  std::string_view line = buffer.line_text(cursor.line);
  const std::uint64_t n = vim.count == 0 ? 1 : vim.count;
  const std::uint64_t from = cursor.column;
  const std::uint64_t to = std::min<std::uint64_t>(from + n, line.size());
  if (from < to) {
    std::string toggled(line.substr(from, to - from));
    bool changed = false;
    for (char& c : toggled) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
        changed = true;
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
        changed = true;
      }
    }
    const std::uint64_t line_index = cursor.line;
    // Text without letters causes no edit and no undo step, though the caret still advances.
    if (changed) {
      EditGroup group(buffer);
      delete_range(buffer, {line_index, from}, {line_index, to});
      buffer_insert(buffer, toggled);
    }
    buffer.primary().clear_anchor();
    buffer.primary().set_caret({line_index, to});
  }
  buffer.primary().remembered_column.reset();
  // At the line's end the new column lies past the last character, and the clamp brings it back.
  vim_clamp_caret(buffer);
  vim_reset_state(vim);
}

// Takes the word under the caret, or the next one on the line if the caret is not on a word, and
// makes it the current search. In "foo bar" column 5 gives start 4, end 7 and "bar". A line with
// no word from the caret on cancels the command and leaves the previous search as it was.
void vim_search_word(EditorView& view, SearchDirection direction) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  clamp_into_buffer(buffer);
  const Cursor& cursor = buffer.primary();
  std::string_view line = buffer.line_text(cursor.line);
  std::uint64_t start = cursor.column;
  while (start < line.size() && !is_word_byte(line[start])) ++start;
  if (start >= line.size()) {
    vim_reset_state(vim);
    return;
  }
  while (start > 0 && is_word_byte(line[start - 1])) --start;
  std::uint64_t end = start;
  while (end < line.size() && is_word_byte(line[end])) ++end;
  // A copy, because the word is stored in the search state beyond this call.
  const std::string word(line.substr(start, end - start));

  FindState& find = view.find;
  find.needle.set_text(word);
  find.case_sensitive = true;
  find.whole_word = true;
  // Has to follow the new needle and flags, because the test below looks at the refreshed matches.
  refresh_matches(find, buffer);
  vim_set_last_search(vim, word);
  // The caret does not move here: the jump is left to a pending command, and none is stored when
  // nothing matches.
  if (!find.matches.empty()) {
    view.pending.store(direction == SearchDirection::forward ? PendingCommand::find_next
                                                             : PendingCommand::find_previous);
  }
  vim_reset_state(vim);
}

}  // namespace bh::editor
