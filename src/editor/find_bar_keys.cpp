// The find bar's keys while it is open: Escape closes it; with the focus in it, Enter steps
// through the matches (Shift+Enter backwards) or replaces the current one, Tab moves
// between the two fields, and every other key edits the focused field.

#include "editor/editor_keys.h"
#include "editor/editor_view.h"

namespace bh::editor {

namespace sc = config::scancode;

namespace {

void close_find_bar(FindState& find) {
  find.open = false;
  find.focus = false;
  find.replace_row = false;
  find.focused_field = FindField::needle;
  find.matches.clear();
  find.current = 0;
}

}  // namespace

KeyStep find_bar_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods) {
  FindState& find = view.find;
  TextBuffer& buffer = *view.buffer;
  if (scancode == sc::ESCAPE) {
    close_find_bar(find);
    restart_caret_blink(view);
    return KeyStep::done_without_end;
  }
  if (find.focus) {
    ensure_matches(find, buffer);
    if (scancode == sc::RETURN || scancode == sc::KP_ENTER) {
      const std::uint64_t count = find.matches.size();
      if (find.focused_field == FindField::needle && count > 0) {
        find.current = mods.shift() ? (find.current == 0 ? count - 1 : find.current - 1) : (find.current + 1) % count;
        select_current_match(find, buffer, view.layout);
      } else if (find.focused_field == FindField::replacement && count > 0) {
        replace_current_match(find, buffer, view.layout);
      }
    } else if (scancode == sc::TAB && find.replace_row) {
      find.focused_field = find.focused_field == FindField::needle ? FindField::replacement : FindField::needle;
    } else {
      TextField& field = find.focused_field == FindField::needle ? find.needle : find.replacement;
      const KeyHandling handled = text_field_handle_key(field, scancode, mods, view.active_clipboard());
      if (handled == KeyHandling::handled && find.focused_field == FindField::needle) {
        refresh_matches(find, buffer);
      }
    }
  }
  restart_caret_blink(view);
  if (find.focus || !find.open) return KeyStep::done_without_end;
  return KeyStep::next;
}

}  // namespace bh::editor
