// Key dispatch of the vim emulation and the NORMAL / VISUAL / V-LINE key table.
#include "editor/vim_normal.h"

#include "editor/cursor_edits.h"
#include "editor/editor_view.h"
#include "editor/text_util.h"
#include "editor/vim_command_line.h"
#include "editor/vim_dispatch.h"
#include "editor/vim_motions.h"

namespace bh::editor {

using config::VimAction;
using config::VimMotion;
using config::VimOperator;
namespace sc = config::scancode;

namespace {

// Scancodes name key positions, not characters, so this matches both cases of a letter; callers
// tell `g` from `G` by testing Shift separately.
constexpr bool is_letter(std::uint32_t scancode, char letter) noexcept { return scancode == sc::letter(letter); }

// The keys that make REPLACE mode forget its record. The record lines up with the characters just
// before the caret, so it stops being valid once the caret moves elsewhere.
bool is_navigation_key(std::uint32_t scancode) noexcept {
  switch (scancode) {
    case sc::HOME:
    case sc::END:
    case sc::PAGE_UP:
    case sc::PAGE_DOWN:
    case sc::LEFT:
    case sc::RIGHT:
    case sc::UP:
    case sc::DOWN: return true;
    default: return false;
  }
}

// How a table entry leaves the half-typed command.
enum class Entry : std::uint8_t {
  unhandled,  // not in the table
  starter,    // starts a command: count, operator, prefixes and register stay
  finished,   // the entry ran its own ending (motions, operators, mode changes)
  command,    // a command that ignores the count: the state is reset afterwards
};

// Sets the argument the next typed character will fill, as in `fx` or `"a`. Count, operator and
// register are left alone, so `d2fx` still has all its parts when the x arrives as text. Until
// then normal_mode_key takes every key it would otherwise look up in the table, and Escape cancels
// the wait.
void wait_for_char(VimState& vim, VimPendingChar kind) {
  vim.pending_char = kind;
  // The same key press also types its character, which is not yet the argument.
  vim.swallow_next_text = true;
}

// Anchors each cursor at its own caret, so the selection starts empty in the buffer's terms and
// grows as motions move the caret.
void enter_visual(EditorView& view) {
  view.vim.mode = VimMode::visual;
  for (Cursor& cursor : view.buffer->cursors()) cursor.set_anchor(cursor.caret());
}

// Puts the anchor at column 0 and the caret at the line end, so a V-LINE selection covers its
// whole line from the start, before any motion runs.
void enter_visual_line(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  view.vim.mode = VimMode::visual_line;
  for (Cursor& cursor : buffer.cursors()) {
    cursor.set_anchor({cursor.line, 0});
    cursor.column = buffer.line_length(cursor.line);
  }
}

void clear_all_anchors(TextBuffer& buffer) {
  for (Cursor& cursor : buffer.cursors()) cursor.clear_anchor();
}

// The undo runs first because the steps after it work on the text it leaves: anchors may point
// into text that is gone, and the caret is clamped against the new line lengths. The reset also
// drops a half-typed count or operator.
void undo_and_settle(EditorView& view) {
  undo(*view.buffer);
  clear_all_anchors(*view.buffer);
  vim_clamp_caret(*view.buffer);
  vim_reset_state(view.vim);
}

void redo_and_settle(EditorView& view) {
  redo(*view.buffer);
  clear_all_anchors(*view.buffer);
  vim_clamp_caret(*view.buffer);
  vim_reset_state(view.vim);
}

// Emptying the matches also makes `n` and `N` unhandled in normal_table until a new search fills
// them. The index goes back to 0 so that it never outlives the list it points into.
void clear_search_highlights(EditorView& view) {
  view.find.matches.clear();
  view.find.current = 0;
}

void insert_after_caret(EditorView& view) {
  Cursor& cursor = view.buffer->primary();
  std::string_view line = view.buffer->line_text(cursor.line);
  // Steps over a whole character, since columns count bytes: before a two-byte character at column
  // 3 the caret goes to 5. At the line end, or on an empty line, it stays where it is.
  if (cursor.column < line.size()) cursor.column = next_char_boundary(line, cursor.column);
  cursor.remembered_column.reset();
  vim_start_insert(view);
}

void insert_at_line_start(EditorView& view) {
  Cursor& cursor = view.buffer->primary();
  std::string_view line = view.buffer->line_text(cursor.line);
  // Stops at the first non-blank byte: 2 for "  ab". On a line of blanks the loop runs to the
  // line's length, so text is typed after the blanks.
  std::uint64_t column = 0;
  while (column < line.size() && is_blank(line[column])) ++column;
  cursor.column = column;
  cursor.remembered_column.reset();
  vim_start_insert(view);
}

void insert_at_line_end(EditorView& view) {
  Cursor& cursor = view.buffer->primary();
  cursor.column = view.buffer->line_length(cursor.line);
  cursor.remembered_column.reset();
  vim_start_insert(view);
}

void open_line(EditorView& view, bool below) {
  TextBuffer& buffer = *view.buffer;
  if (is_visual_mode(view.vim.mode)) vim_exit_visual(view.vim, buffer);
  // The undo group opens before the line break goes in, so one undo takes back the new line
  // together with the text typed into it.
  advance_edit_group(buffer);
  Cursor& cursor = buffer.primary();
  cursor.clear_anchor();
  if (below) {
    cursor.column = buffer.line_length(cursor.line);
    buffer_insert(buffer, "\n");
  } else {
    cursor.column = 0;
    const std::size_t lines_before = buffer.line_count();
    buffer_insert(buffer, "\n");
    // Up onto the new line; a read-only buffer opened none, so the caret stays.
    Cursor& moved = buffer.primary();
    if (buffer.line_count() > lines_before && moved.line > 0) --moved.line;
    moved.column = 0;
  }
  // The mode is set directly instead of through vim_start_insert, which would open another undo
  // group and split the new line from its typed text.
  view.vim.mode = VimMode::insert;
  vim_reset_state(view.vim);
  view.vim.swallow_next_text = true;
}

// Escape undoes one layer at a time: in a VISUAL mode it ends the selection and leaves extra
// cursors alone, otherwise it drops extra cursors, the half-typed command and stray anchors.
// Search highlights go in both cases.
void escape_normal(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  if (is_visual_mode(view.vim.mode)) {
    vim_exit_visual(view.vim, buffer);
  } else {
    if (buffer.cursors().size() > 1) clear_extra_cursors(buffer);
    vim_reset_state(view.vim);
    clear_all_anchors(buffer);
  }
  clear_search_highlights(view);
}

// Escape in INSERT mode (also the escape action while inserting).
void escape_insert(EditorView& view) {
  // A Ctrl+R still waiting for its register name is dropped, or the first character of the next
  // INSERT would be taken as that name.
  view.vim.insert_register_pending = false;
  advance_edit_group(*view.buffer);
  vim_enter_normal(view.vim, *view.buffer);
}

// Ends the undo group so that later edits form their own step. The replace record is not emptied
// here; `R` does that when it enters the mode again.
void escape_replace(EditorView& view) {
  advance_edit_group(*view.buffer);
  vim_enter_normal(view.vim, *view.buffer);
}

// Takes back the last typed character of REPLACE mode: the character before the caret
// goes, and the character it overwrote (all of its bytes) comes back.
void replace_backspace(EditorView& view) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  // The record is a stack with one entry per overwritten byte: the byte in the low 8 bits, flags
  // above. An empty record means nothing typed since `R`, Return or a caret key is left to take
  // back.
  if (vim.replace_record.empty()) return;
  std::string original;
  // Bytes come off the stack last first, so each is put in front. For an overwritten é (C3 A9) the
  // A9 entry carries REPLACE_CONTINUES and is popped here, then the C3 entry below ends the
  // character, giving C3 A9 again. The size test keeps one entry for that last step.
  while (vim.replace_record.size() > 1 && (vim.replace_record.back() & REPLACE_CONTINUES)) {
    original.insert(original.begin(), static_cast<char>(vim.replace_record.back() & 0xFF));
    vim.replace_record.pop_back();
  }
  const std::uint16_t entry = vim.replace_record.back();
  vim.replace_record.pop_back();
  original.insert(original.begin(), static_cast<char>(entry & 0xFF));
  Cursor& cursor = buffer.primary();
  // The caret is clamped before its column is used to look back into the line text, since
  // previous_char_boundary needs a column inside the line.
  cursor.set_caret(buffer.clamp(cursor.caret()));
  if (cursor.column == 0) return;
  const TextPosition at{cursor.line, previous_char_boundary(buffer.line_text(cursor.line), cursor.column)};
  // The typed character is removed as a selection from its first byte to the caret, which covers
  // it whatever its byte length.
  cursor.set_anchor(at);
  delete_selection(buffer);
  // Without this flag the typed character replaced nothing, as when typing past the line end, and
  // deleting it is enough. With it, typing X over the a of "abc" gives "Xbc"; the deletion leaves
  // "bc" and the insertion restores "abc". The caret then returns to column 0, so the next
  // character overwrites the a again.
  if (entry & REPLACE_OVERWROTE) {
    buffer_insert(buffer, original);
    buffer.primary().clear_anchor();
    buffer.primary().set_caret(at);
  }
}

void shift_selected_lines(EditorView& view, ShiftDirection direction) {
  TextBuffer& buffer = *view.buffer;
  const Cursor& cursor = buffer.primary();
  const std::uint64_t anchor_line = cursor.anchor_line.value_or(cursor.line);
  const std::uint64_t first = std::min(anchor_line, cursor.line);
  const std::uint64_t last = std::max(anchor_line, cursor.line);
  shift_lines(buffer, first, last + 1, direction, view.tab_width());
  // Shifting changes line lengths, so the V-LINE columns set earlier no longer reach the line
  // ends. The selection stays active, so `>` can be pressed again on the same lines.
  if (view.vim.mode == VimMode::visual_line) widen_to_whole_lines(buffer, buffer.primary());
}

void shift_count_lines(EditorView& view, ShiftDirection direction) {
  TextBuffer& buffer = *view.buffer;
  const std::uint64_t first = std::min<std::uint64_t>(buffer.primary().line, buffer.line_count() - 1);
  const std::uint64_t n = view.vim.count == 0 ? 1 : view.vim.count;
  shift_lines(buffer, first, first + n, direction, view.tab_width());
  vim_clamp_caret(buffer);
}

void repeat_last_find(EditorView& view, bool reverse) {
  // Taken as a copy, because vim_find_char may store the find it runs over last_find; the copy is
  // put back at the end.
  const VimLastFind find = view.vim.last_find;
  if (!find.valid) {
    // With no earlier find there is nothing to repeat, and an operator waiting for its range, as
    // in `d;`, is dropped too.
    vim_reset_state(view.vim);
    return;
  }
  VimPendingChar kind = find.kind;
  if (reverse) {
    switch (kind) {
      case VimPendingChar::find_forward: kind = VimPendingChar::find_backward; break;
      case VimPendingChar::find_backward: kind = VimPendingChar::find_forward; break;
      case VimPendingChar::till_forward: kind = VimPendingChar::till_backward; break;
      case VimPendingChar::till_backward: kind = VimPendingChar::till_forward; break;
      default: break;
    }
  }
  vim_find_char(view, find.character, kind);
  // Repeating keeps the find that is repeated: ',' twice goes the same way twice.
  view.vim.last_find = find;
}

void start_search(EditorView& view) {
  VimState& vim = view.vim;
  vim.mode = VimMode::search;
  vim.command_line.clear();
  // Keeps the position the search began from, clamped so that it is a valid place in the text. The
  // `/` key also types its character, which is swallowed below so that it does not enter the
  // search line.
  vim.search_start = view.buffer->clamp(view.buffer->primary().caret());
  vim_reset_state(vim);
  vim.swallow_next_text = true;
}

Entry after_g_prefix(EditorView& view, std::uint32_t scancode, bool shift) {
  // Cleared before anything else, so the prefix lasts for exactly one further key. `gg`, `gj` and
  // `gk` run with the pending count and operator; another key, Escape included, abandons the
  // command and is used up without its own effect.
  view.vim.g_pending = false;
  if (!shift && is_letter(scancode, 'g')) {
    vim_motion_key(view, VimMotion::file_start);
    return Entry::finished;
  }
  if (!shift && is_letter(scancode, 'j')) {
    vim_motion_key(view, VimMotion::down);
    return Entry::finished;
  }
  if (!shift && is_letter(scancode, 'k')) {
    vim_motion_key(view, VimMotion::up);
    return Entry::finished;
  }
  vim_reset_state(view.vim);
  return Entry::finished;
}

Entry after_shift_prefix(EditorView& view, std::uint32_t scancode, bool shift) {
  // The prefix is read and cleared first, so it too lasts for one key. Only the same sign twice
  // shifts: `>` followed by `<` does nothing. The reset comes last because shift_count_lines still
  // needs the count.
  const VimShiftPending pending = view.vim.shift_pending;
  view.vim.shift_pending = VimShiftPending::none;
  if (shift && scancode == sc::PERIOD && pending == VimShiftPending::indent) {
    shift_count_lines(view, ShiftDirection::right);
  } else if (shift && scancode == sc::COMMA && pending == VimShiftPending::dedent) {
    shift_count_lines(view, ShiftDirection::left);
  }
  vim_reset_state(view.vim);
  return Entry::finished;
}

Entry motion(EditorView& view, VimMotion m) {
  vim_motion_key(view, m);
  return Entry::finished;
}

// The table itself.
Entry normal_table(EditorView& view, std::uint32_t scancode, bool shift) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  const bool visual = is_visual_mode(vim.mode);

  // Prefixes go before the rest of the table, or the second key of `gj` or `>>` would be read as a
  // command of its own and a digit after `g` would be added to the count.
  if (vim.g_pending) return after_g_prefix(view, scancode, shift);
  if (vim.shift_pending != VimShiftPending::none) return after_shift_prefix(view, scancode, shift);

  if (!shift && scancode >= sc::DIGIT_1 && scancode <= sc::DIGIT_0) {
    // The digit keys are consecutive with 0 after 9, so DIGIT_0 needs its own case while DIGIT_1 +
    // 4 gives 5. A 0 is a digit only once a count has begun: in `10j` it makes the count 10, but
    // alone it moves to the line start.
    const unsigned digit = scancode == sc::DIGIT_0 ? 0 : scancode - sc::DIGIT_1 + 1;
    if (digit == 0 && vim.count == 0) return motion(view, VimMotion::line_start);
    vim.count = vim_count_with_digit(vim.count, digit);
    return Entry::starter;
  }

  switch (scancode) {
    case sc::BACKSPACE:
    case sc::LEFT: return motion(view, VimMotion::left);
    case sc::SPACE:
    case sc::RIGHT: return motion(view, VimMotion::right);
    case sc::UP: return motion(view, VimMotion::up);
    case sc::RETURN:
    case sc::DOWN: return motion(view, VimMotion::down);
    case sc::HOME: return motion(view, VimMotion::line_start);
    case sc::END: return motion(view, VimMotion::line_end);
    case sc::DELETE:
      if (visual) {
        vim_operator_key(view, VimOperator::del);
        return Entry::finished;
      }
      vim_delete_char(view);
      return Entry::command;
    // Paging is left to whoever reads `pending`; nothing scrolls during this call.
    case sc::PAGE_DOWN: view.pending.store(PendingCommand::half_page_down); return Entry::command;
    case sc::PAGE_UP: view.pending.store(PendingCommand::half_page_up); return Entry::command;
    case sc::ESCAPE: escape_normal(view); return Entry::finished;
    // Tab has no action here but counts as handled, so the caller does not act on it; it does
    // cancel a half-typed command.
    case sc::TAB: return Entry::command;
    default: break;
  }

  // The signs from here on are tested as key position plus Shift, so they match a US layout:
  // DIGIT_1 + 3 is the 4 key, whose shifted sign is '$'.
  if (scancode == sc::DIGIT_1 + 3 && shift) return motion(view, VimMotion::line_end);         // '$'
  if (scancode == sc::DIGIT_1 + 5 && shift) return motion(view, VimMotion::first_non_blank);  // '^'
  if (scancode == sc::DIGIT_1 + 4 && shift) return motion(view, VimMotion::bracket_match);    // '%'
  if (scancode == sc::LEFT_BRACKET && shift) return motion(view, VimMotion::para_start);      // '{'
  if (scancode == sc::RIGHT_BRACKET && shift) return motion(view, VimMotion::para_end);       // '}'
  if (scancode == sc::DIGIT_1 + 7 && shift) {                                                  // '*'
    vim_search_word(view, SearchDirection::forward);
    return Entry::finished;
  }
  if (scancode == sc::DIGIT_1 + 2 && shift) {  // '#'
    vim_search_word(view, SearchDirection::backward);
    return Entry::finished;
  }
  if (scancode == sc::GRAVE && shift) {  // '~'
    vim_toggle_case(view);
    return Entry::finished;
  }
  if (scancode == sc::APOSTROPHE && shift) {  // '"'
    wait_for_char(vim, VimPendingChar::register_name);
    return Entry::starter;
  }
  if (scancode == sc::SEMICOLON && !shift) {
    repeat_last_find(view, false);
    return Entry::finished;
  }
  if (scancode == sc::COMMA && !shift) {
    repeat_last_find(view, true);
    return Entry::finished;
  }
  if ((scancode == sc::COMMA || scancode == sc::PERIOD) && shift) {  // '<' and '>'
    const ShiftDirection direction = scancode == sc::PERIOD ? ShiftDirection::right : ShiftDirection::left;
    // A selection already names its lines, so VISUAL shifts at once. In NORMAL the first press
    // only records the direction, and after_shift_prefix does the work on the second.
    if (visual) {
      shift_selected_lines(view, direction);
      vim_reset_state(vim);
      return Entry::finished;
    }
    vim.shift_pending = direction == ShiftDirection::right ? VimShiftPending::indent : VimShiftPending::dedent;
    return Entry::starter;
  }
  if (scancode == sc::SLASH && !shift) {
    start_search(view);
    return Entry::finished;
  }
  // Everything left is a letter key. Letter scancodes run in alphabetical order, so the offset
  // from sc::A gives the letter.
  if (scancode < sc::A || scancode > sc::Z) return Entry::unhandled;
  const char letter = static_cast<char>('a' + (scancode - sc::A));
  switch (letter) {
    case 'h': return shift ? Entry::unhandled : motion(view, VimMotion::left);
    case 'l': return shift ? Entry::unhandled : motion(view, VimMotion::right);
    case 'k': return shift ? Entry::unhandled : motion(view, VimMotion::up);
    case 'j':
      if (!shift) return motion(view, VimMotion::down);
      // Shift+J extends the selection downwards in the VISUAL modes; joining lines is for NORMAL.
      if (visual) return motion(view, VimMotion::down);
      vim_join_lines(view);
      return Entry::finished;
    case 'w': return shift ? Entry::unhandled : motion(view, VimMotion::word_forward);
    case 'b': return shift ? Entry::unhandled : motion(view, VimMotion::word_backward);
    case 'e': return shift ? Entry::unhandled : motion(view, VimMotion::word_end);
    case 'g':
      if (shift) return motion(view, VimMotion::file_end);
      vim.g_pending = true;
      return Entry::starter;
    case 'd':
    case 'c':
    case 'y': {
      const VimOperator op = letter == 'd' ? VimOperator::del : letter == 'c' ? VimOperator::change : VimOperator::yank;
      if (!shift) {
        vim_operator_key(view, op);
        // After the first `d` the operator is still pending and its count and register must stay.
        // After the second, or in a VISUAL mode, it has run and is no longer pending.
        return vim.pending_operator ? Entry::starter : Entry::finished;
      }
      // With Shift the three differ in NORMAL: `D` and `C` work to the line end, while `Y` yanks
      // whole lines like `yy`. In the VISUAL modes they act on the selection like their small
      // letters.
      if (visual) {
        vim_operator_key(view, op);
      } else if (op == VimOperator::yank) {
        vim_line_operator(view, VimOperator::yank);
      } else {
        vim_delete_to_line_end(view, op);
      }
      return Entry::finished;
    }
    case 'x':
      if (shift) return Entry::unhandled;
      if (visual) {
        vim_operator_key(view, VimOperator::del);
        return Entry::finished;
      }
      vim_delete_char(view);
      return Entry::command;
    case 's':
      if (visual) {
        vim_operator_key(view, VimOperator::change);
      } else if (shift) {
        vim_line_operator(view, VimOperator::change);
      } else {
        vim_substitute_chars(view);
      }
      return Entry::finished;
    case 'r':
      if (!shift) {
        wait_for_char(vim, VimPendingChar::replace_char);
        return Entry::starter;
      }
      if (visual) return Entry::unhandled;
      vim.mode = VimMode::replace;
      // A fresh record keeps Backspace from reaching behind the point where this REPLACE began.
      // The new undo group makes the overwriting a step apart from earlier edits.
      vim.replace_record.clear();
      advance_edit_group(buffer);
      vim_reset_state(vim);
      vim.swallow_next_text = true;
      return Entry::finished;
    case 'i':
      if (shift) {
        insert_at_line_start(view);
      } else {
        vim_start_insert(view);
      }
      return Entry::finished;
    case 'a':
      if (shift) {
        insert_at_line_end(view);
      } else {
        insert_after_caret(view);
      }
      return Entry::finished;
    case 'o':
      open_line(view, !shift);
      return Entry::finished;
    case 'v':
      if (!shift) {
        // The key of the current mode leaves it. Pressed in the other VISUAL mode, it starts a new
        // selection at the caret instead of converting the old one.
        if (vim.mode == VimMode::visual) {
          vim_exit_visual(vim, buffer);
        } else {
          enter_visual(view);
        }
      } else if (vim.mode == VimMode::visual_line) {
        vim_exit_visual(vim, buffer);
      } else {
        enter_visual_line(view);
      }
      return Entry::command;
    case 'p':
      vim_paste(view, shift ? PastePlace::before : PastePlace::after);
      // VISUAL is left after the paste, so vim_paste runs while the selection is still there.
      if (visual) vim_exit_visual(vim, buffer);
      return Entry::finished;
    case 'u':
      if (shift) return Entry::unhandled;
      undo_and_settle(view);
      return Entry::finished;
    case 'f':
      wait_for_char(vim, shift ? VimPendingChar::find_backward : VimPendingChar::find_forward);
      return Entry::starter;
    case 't':
      wait_for_char(vim, shift ? VimPendingChar::till_backward : VimPendingChar::till_forward);
      return Entry::starter;
    case 'n':
      // Without matches the key is reported unhandled, which leaves the pending count and operator
      // as they were.
      if (view.find.matches.empty()) return Entry::unhandled;
      view.pending.store(shift ? PendingCommand::find_previous : PendingCommand::find_next);
      return Entry::command;
    default: return Entry::unhandled;
  }
}

// A replayed key of an abandoned mapping prefix, handled without the mappings.
void replay_key(EditorView& view, const MappingKey& key) {
  VimState& vim = view.vim;
  // Of the Ctrl and Cmd combinations only redo has a meaning here; the others are dropped, as a
  // replayed key has no outcome to report back.
  if (key.ctrl || key.gui) {
    if (is_letter(key.scancode, 'r')) redo_and_settle(view);
    return;
  }
  // A replayed key brings no typed character, so it cannot supply the argument that is awaited; it
  // can only cancel the wait with Escape.
  if (vim.pending_char != VimPendingChar::none) {
    if (key.scancode == sc::ESCAPE) vim_reset_state(vim);
    return;
  }
  vim_normal_key(view, key.scancode, key.shift);
}

VimKeyOutcome normal_mode_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods) {
  VimState& vim = view.vim;
  // Mappings see the key first, even when it would otherwise continue a built-in command. A replay
  // runs its stored keys in order and ends the call, so this scancode is not looked up a second
  // time.
  MappingDispatchResult dispatch =
      vim_mapping_dispatch(view, scancode, mods.shift(), mods.ctrl(), mods.alt(), mods.gui());
  if (dispatch.kind == MappingDispatchKind::consumed) return {true};
  if (dispatch.kind == MappingDispatchKind::replay) {
    for (std::uint8_t i = 0; i < dispatch.replay.count; ++i) replay_key(view, dispatch.replay.keys[i]);
    return {true};
  }
  // Combinations other than Ctrl+R or Cmd+R go back as unhandled, so the caller can use them as
  // shortcuts.
  if (mods.ctrl() || mods.gui()) {
    if (!is_letter(scancode, 'r')) return {false};
    redo_and_settle(view);
    return {true};
  }
  // The argument arrives as text, not as a key, so the press is reported handled without running
  // its table entry: the x of `fx` must not also delete a character.
  if (vim.pending_char != VimPendingChar::none) {
    if (scancode == sc::ESCAPE) vim_reset_state(vim);
    return {true};
  }
  return vim_normal_key(view, scancode, mods.shift());
}

VimKeyOutcome insert_mode_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods) {
  MappingDispatchResult dispatch =
      vim_mapping_dispatch(view, scancode, mods.shift(), mods.ctrl(), mods.alt(), mods.gui());
  // Keys that are neither mapped nor handled below go back as unhandled, so ordinary typing and
  // caret keys stay with the caller.
  if (dispatch.kind == MappingDispatchKind::consumed) return {true};
  if (scancode == sc::ESCAPE) {
    escape_insert(view);
    return {true};
  }
  if (mods.ctrl() && is_letter(scancode, 'r')) {
    view.vim.insert_register_pending = true;
    return {true};
  }
  return {false};
}

VimKeyOutcome replace_mode_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods) {
  VimState& vim = view.vim;
  if (scancode == sc::ESCAPE) {
    escape_replace(view);
    return {true};
  }
  if (mods.ctrl() || mods.gui()) return {false};
  // The record is emptied because its entries belong to the line above; Backspace after Return
  // therefore does not go back over the break.
  if (scancode == sc::RETURN) {
    vim.replace_record.clear();
    buffer_insert(*view.buffer, "\n");
    return {true};
  }
  if (scancode == sc::BACKSPACE) {
    replace_backspace(view);
    return {true};
  }
  // Reported unhandled so that the caller moves the caret; here the key only ends the run that
  // Backspace can take back.
  if (is_navigation_key(scancode)) {
    vim.replace_record.clear();
    return {false};
  }
  // Other keys are held back from the caller, while the characters they type arrive separately as
  // text.
  return {true};
}

}  // namespace

void vim_common_end(EditorView& view, std::uint32_t scancode) {
  restart_caret_blink(view);
  view.counts_dirty = true;
  // goal_x is the horizontal place a run of vertical moves aims for. Keeping it over `j`, `k` and
  // the arrows lets the caret return to its old place after crossing a short line; another key
  // gives it up, so the next run starts from the caret's new place.
  const bool vertical = scancode == sc::letter('j') || scancode == sc::letter('k') || scancode == sc::DOWN ||
                        scancode == sc::UP;
  if (!vertical) view.goal_x.reset();
}

VimKeyOutcome vim_normal_key(EditorView& view, std::uint32_t scancode, bool shift) {
  const Entry entry = normal_table(view, scancode, shift);
  // An unhandled key leaves the half-typed command untouched. Only `command` entries are reset
  // here: `starter` must keep its state, and `finished` entries have already dealt with theirs.
  if (entry == Entry::unhandled) return {false};
  if (entry == Entry::command) vim_reset_state(view.vim);
  return {true};
}

VimKeyOutcome vim_handle_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& modifiers) {
  switch (view.vim.mode) {
    case VimMode::normal:
    case VimMode::visual:
    case VimMode::visual_line: return normal_mode_key(view, scancode, modifiers);
    case VimMode::insert: return insert_mode_key(view, scancode, modifiers);
    case VimMode::replace: return replace_mode_key(view, scancode, modifiers);
    // The two prompt modes report every key as handled, so no key typed into a prompt can also
    // trigger a shortcut of the caller.
    case VimMode::command_line:
      vim_command_line_key(view, scancode);
      return {true};
    case VimMode::search:
      vim_search_line_key(view, scancode);
      return {true};
  }
  return {false};
}

void vim_run_action(EditorView& view, config::VimTargetKind kind, std::uint8_t value) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  // `value` is a bare number whose meaning depends on `kind`, so each case checks its range before
  // the cast and ignores a number outside it. The operator and ex-command checks rely on `yank`
  // and `vimrc` being the last of their enums: one added after them would be ignored until the
  // check is moved.
  switch (kind) {
    case config::VimTargetKind::motion:
      if (value < config::VIM_MOTION_COUNT) vim_motion_key(view, static_cast<VimMotion>(value));
      return;
    case config::VimTargetKind::vim_operator:
      if (value <= static_cast<std::uint8_t>(VimOperator::yank)) vim_operator_key(view, static_cast<VimOperator>(value));
      return;
    case config::VimTargetKind::app_action:
      if (value < config::APP_ACTION_COUNT) view.pending.store(action_to_command(static_cast<config::AppAction>(value)));
      return;
    case config::VimTargetKind::ex_command:
      if (value <= static_cast<std::uint8_t>(config::VimExCommand::vimrc)) {
        view.pending.store(ex_command_to_command(static_cast<config::VimExCommand>(value)));
      }
      return;
    case config::VimTargetKind::vim_action: break;
  }
  if (value >= config::VIM_ACTION_COUNT) return;
  switch (static_cast<VimAction>(value)) {
    case VimAction::insert_before: vim_start_insert(view); return;
    case VimAction::insert_after: insert_after_caret(view); return;
    case VimAction::insert_line_start: insert_at_line_start(view); return;
    case VimAction::insert_line_end: insert_at_line_end(view); return;
    case VimAction::open_below: open_line(view, true); return;
    case VimAction::open_above: open_line(view, false); return;
    case VimAction::visual:
      if (vim.mode == VimMode::visual) {
        vim_enter_normal(vim, buffer);
      } else {
        vim.mode = VimMode::visual;
        // Anchors the primary cursor alone, unlike enter_visual, which the `v` key uses and which
        // anchors each cursor.
        buffer.primary().set_anchor(buffer.primary().caret());
      }
      return;
    case VimAction::visual_line:
      if (vim.mode == VimMode::visual_line) {
        vim_enter_normal(vim, buffer);
      } else {
        vim.mode = VimMode::visual_line;
        Cursor& cursor = buffer.primary();
        cursor.set_anchor({cursor.line, 0});
        cursor.column = buffer.line_length(cursor.line);
      }
      return;
    case VimAction::paste_after: vim_paste(view, PastePlace::after); return;
    case VimAction::paste_before: vim_paste(view, PastePlace::before); return;
    case VimAction::undo: undo_and_settle(view); return;
    case VimAction::redo: redo_and_settle(view); return;
    case VimAction::delete_char: vim_delete_char(view); return;
    case VimAction::find_forward: wait_for_char(vim, VimPendingChar::find_forward); return;
    case VimAction::find_backward: wait_for_char(vim, VimPendingChar::find_backward); return;
    case VimAction::escape:
      // Each mode needs its own ending: INSERT and REPLACE close their undo group, VISUAL goes
      // back to NORMAL, and otherwise the half-typed command and anchors are dropped. The
      // highlights go in every case.
      if (vim.mode == VimMode::insert) {
        escape_insert(view);
      } else if (vim.mode == VimMode::replace) {
        escape_replace(view);
      } else if (is_visual_mode(vim.mode)) {
        vim_enter_normal(vim, buffer);
      } else {
        vim_reset_state(vim);
        clear_all_anchors(buffer);
      }
      clear_search_highlights(view);
      return;
    case VimAction::enter_command:
      vim.mode = VimMode::command_line;
      vim.command_line.clear();
      vim_reset_state(vim);
      vim.swallow_next_text = true;
      return;
  }
}

}  // namespace bh::editor
