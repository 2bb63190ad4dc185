#pragma once
// Vim motions, operators and the editing commands of NORMAL and VISUAL mode.
//
// A motion moves the primary caret (count times). With an operator pending it instead
// spans a range from the old caret to the new one, exclusive of its end, which the
// operator deletes, changes or yanks into the selected register. The linewise forms (dd,
// cc, yy and the V-LINE operators) take whole lines. Every command that edits is one undo
// step; a change that goes on into INSERT mode shares its step with the typed text.

#include <cstdint>

#include "config/vim_keymap.h"
#include "editor/text_buffer.h"
#include "editor/vim_state.h"
#include "io/result.h"

namespace bh::editor {

class EditorView;

// What a motion is for: a plain move, or the end of an operator's range. A plain `w`
// that ends at a line end goes on to the first word of the next line; as the end of a
// range it stops there, so `dw` on the last word never joins lines.
enum class MotionUse : std::uint8_t { move, operator_range };

// Moves the primary caret by a motion `count` times (0 counts as 1). `by_rows` makes up
// and down move by display rows instead of logical lines.
void vim_motion(EditorView& view, config::VimMotion motion, std::uint16_t count, bool by_rows,
                MotionUse use = MotionUse::move);
// A motion key: runs the motion with the pending count, operator and mode.
void vim_motion_key(EditorView& view, config::VimMotion motion);

// d, c or y pressed (in VISUAL modes it acts at once; in NORMAL the second press of the
// same operator works on whole lines).
void vim_operator_key(EditorView& view, config::VimOperator op);
// Applies the pending operator from `start` to the caret (or to the VISUAL selection).
void apply_operator_range(EditorView& view, TextPosition start);
// dd, cc, yy: the count lines from the caret line.
void vim_line_operator(EditorView& view, config::VimOperator op);

// f, F, t, T with their typed character (also ';' and ',').
void vim_find_char(EditorView& view, char character, VimPendingChar kind);

enum class ShiftDirection : std::uint8_t { left, right };
// Shifts lines first..after_last-1 by `tab_width` spaces as one undo step.
void shift_lines(TextBuffer& buffer, std::uint64_t first, std::uint64_t after_last, ShiftDirection direction,
                 unsigned tab_width);

// D and C: delete or change from the caret to the line end.
void vim_delete_to_line_end(EditorView& view, config::VimOperator op);
// s: the count characters from the caret are deleted and INSERT starts.
void vim_substitute_chars(EditorView& view);
// x and Delete: the character under the caret into the selected register.
void vim_delete_char(EditorView& view);

enum class PastePlace : std::uint8_t { after, before };
// p and P from the selected register.
void vim_paste(EditorView& view, PastePlace place);
// J: joins the caret line with the next one, max(count, 1) times.
void vim_join_lines(EditorView& view);
// ~: toggles the case of the count bytes from the caret.
void vim_toggle_case(EditorView& view);

enum class SearchDirection : std::uint8_t { forward, backward };
// '*' and '#': searches the word under the caret.
void vim_search_word(EditorView& view, SearchDirection direction);

// Enters INSERT: a new undo group (unless read-only) and the state reset.
void vim_start_insert(EditorView& view);

// In V-LINE the selection always covers whole lines: the columns of anchor and caret are
// widened to the line ends.
void widen_to_whole_lines(TextBuffer& buffer, Cursor& cursor);

}  // namespace bh::editor
