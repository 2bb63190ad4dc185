// The completion popup's keys while it is on screen: Tab and Down select the next
// candidate, Up the previous one (both wrapping, the shown rows following the selection),
// Enter accepts, Escape closes; every other key goes on to the editor.

#include "editor/completion.h"
#include "editor/cursor_edits.h"
#include "editor/editor_keys.h"
#include "editor/editor_view.h"
#include "editor/text_util.h"
#include "editor/typed_input.h"

namespace bh::editor {

namespace sc = config::scancode;

namespace {

constexpr std::uint64_t POPUP_ROWS = 10;

void accept_completion(EditorView& view) {
  CompletionPopup& popup = view.completion;
  TextBuffer& buffer = *view.buffer;
  if (popup.selected >= popup.shown.size()) return;  // the list changed under the selection
  const CompletionCandidate candidate = popup.shown[popup.selected];
  const std::uint8_t first_kind = popup.shown.front().kind;
  if (first_kind == completion_kind::SPELLING || first_kind == completion_kind::SPELLING_IGNORE) {
    const WordRange range = popup.replaced_word;
    if (candidate.kind == completion_kind::SPELLING) {
      Cursor& cursor = buffer.primary();
      cursor.set_caret({range.line, range.end_column});
      cursor.set_anchor({range.line, range.start_column});
      EditGroup group(buffer);
      delete_selection(buffer);
      buffer_insert(buffer, candidate.text);
    } else if (candidate.kind == completion_kind::SPELLING_IGNORE) {
      std::string_view line = buffer.line_text(range.line);
      const std::uint64_t end = std::min<std::uint64_t>(range.end_column, line.size());
      if (range.start_column < end) {
        view.pending_dictionary_word = std::string(line.substr(range.start_column, end - range.start_column));
      }
    }
    return;
  }
  // The identifier prefix before the caret gives way to the whole candidate.
  for (;;) {
    const TextPosition caret = buffer.clamp(buffer.primary().caret());
    if (caret.column == 0 || !is_word_byte(buffer.line_text(caret.line)[caret.column - 1])) break;
    if (!backspace_char(buffer)) break;
  }
  type_text(buffer, candidate.text, view.tab_width());
  if (candidate.kind == completion_kind::SPEAKER) type_text(buffer, ": ", view.tab_width());
}

}  // namespace

KeyStep completion_key(EditorView& view, std::uint32_t scancode) {
  CompletionPopup& popup = view.completion;
  const std::uint64_t count = popup.shown.size();
  switch (scancode) {
    case sc::TAB:
    case sc::DOWN:
      popup.selected = popup.selected + 1 >= count ? 0 : popup.selected + 1;
      if (popup.selected < popup.first_shown_row) popup.first_shown_row = popup.selected;
      if (popup.selected >= popup.first_shown_row + POPUP_ROWS) popup.first_shown_row = popup.selected - (POPUP_ROWS - 1);
      break;
    case sc::UP:
      if (popup.selected == 0) {
        popup.selected = count - 1;
        if (popup.selected >= popup.first_shown_row + POPUP_ROWS) {
          popup.first_shown_row = count >= POPUP_ROWS ? count - POPUP_ROWS : 0;
        }
      } else {
        popup.selected -= 1;
      }
      if (popup.selected < popup.first_shown_row) popup.first_shown_row = popup.selected;
      break;
    case sc::RETURN:
    case sc::KP_ENTER:
      accept_completion(view);
      popup.close();
      break;
    case sc::ESCAPE: popup.close(); break;
    default: return KeyStep::next;
  }
  restart_caret_blink(view);
  return KeyStep::done_without_end;
}

}  // namespace bh::editor
