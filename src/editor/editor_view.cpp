// The editor pane's key and text handling: the find bar, the completion popup, the vim
// emulation and the plain editing keys, in that order.
#include "editor/editor_view.h"

#include <algorithm>
#include <cstdio>

#include "editor/cursor_edits.h"
#include "editor/registers.h"
#include "editor/text_util.h"
#include "editor/typed_input.h"
#include "editor/vim_command_line.h"
#include "editor/vim_motions.h"
#include "editor/vim_normal.h"

namespace bh::editor {

namespace sc = config::scancode;

EditorView::~EditorView() {
  if (buffer) buffer->remove_listeners(this);
}

unsigned EditorView::tab_width() const noexcept {
  // The settings keep 2..8; a zero from anywhere else must not make indentation vanish.
  return std::max<unsigned>(1, live().tab_width);
}

// ---- document and bookkeeping ----

namespace {

// The layout measures tabs with the live tab width; a changed setting makes it stale.
void sync_layout_tab_width(EditorView& view) {
  const unsigned tab_width = view.tab_width();
  if (view.layout.tab_width == tab_width) return;
  view.layout.tab_width = tab_width;
  view.layout.mark_stale();
}

}  // namespace

void rebuild_view_layout(EditorView& view, float wrap_width, float advance) {
  if (!view.buffer) return;
  view.layout.tab_width = view.tab_width();
  rebuild_line_layout(view.layout, view.buffer->lines(), wrap_width, advance, view.collapsed_spans);
}

void attach_document(EditorView& view, TextBuffer& buffer) {
  if (view.buffer == &buffer) return;
  if (view.buffer) view.buffer->remove_listeners(&view);
  view.buffer = &buffer;
  buffer.add_listener({&view, &editor_view_on_buffer_change});
  view.counts_dirty = true;
  view.text_changed = true;
  view.collapsed_spans.clear();
  view.completion.close();
  view.goal_x.reset();
  // Folds belong to the document that was shown.
  const float width = view.layout.wrap_width();
  const float advance = view.layout.advance();
  view.layout = LineLayout{};
  view.layout.tab_width = view.tab_width();
  if (width > 0 && advance > 0) rebuild_line_layout(view.layout, buffer.lines(), width, advance);
  view.find.note_buffer_change();
}

void detach_document(EditorView& view) {
  if (view.buffer) view.buffer->remove_listeners(&view);
  view.buffer = nullptr;
}

void editor_view_on_buffer_change(void* context) {
  EditorView& view = *static_cast<EditorView*>(context);
  view.text_changed = true;
  view.counts_dirty = true;
  view.reveal_caret = true;
  view.peek_rest_stamp_ms.reset();
  ++view.edit_count;
  // Derived data is only marked stale here: an edit at many cursors calls this once per
  // cursor, and the next reader rebuilds once.
  if (view.buffer) view.layout.note_buffer_change(view.buffer->line_count());
  view.find.note_buffer_change();
}

void editor_note_key_down(EditorView& view) noexcept { view.vim.swallow_next_text = false; }

void set_status_message(EditorView& view, std::string_view text) {
  if (text.size() > STATUS_MESSAGE_MAX) {
    std::size_t cut = STATUS_MESSAGE_MAX;
    while (cut > 0 && is_continuation_byte(static_cast<unsigned char>(text[cut]))) --cut;
    text = text.substr(0, cut);
  }
  view.status_message.assign(text);
}

void restart_caret_blink(EditorView& view) {
  if (view.timers) restart_caret_blink(*view.timers, view.caret_blink_timer);
}

void editor_set_vim_mode(EditorView& view, bool enabled) {
  VimState& vim = view.vim;
  vim_reset_state(vim);
  view.mapping_prefix = {};
  if (!enabled) {
    vim.mode = VimMode::insert;
    return;
  }
  vim.mode = VimMode::normal;
  if (view.buffer) vim_clamp_caret(*view.buffer);
  if (view.io && config::load_vimrc(vim.keymap, *view.io)) {
    vim.line_numbers = vim.keymap.line_numbers;
    vim.incsearch = vim.keymap.incsearch;
  }
}

// ---- geometry of vertical moves ----

std::uint64_t column_at_x(std::string_view row, float x, float advance, unsigned tab_width) {
  float sum = 0;
  std::size_t i = 0;
  while (i < row.size()) {
    const float width = row[i] == '\t' ? advance * static_cast<float>(tab_width) : advance;
    if (x < sum + width / 2) return i;
    sum += width;
    i = next_char_boundary(row, i);
  }
  return row.size();
}

namespace {

struct DisplayRow {
  std::uint64_t line = 0;
  std::uint64_t start = 0;  // byte range of the row within its line
  std::uint64_t end = 0;
};

DisplayRow row_at(const LineLayout& layout, const TextBuffer& buffer, std::uint64_t row) {
  const auto& first_rows = layout.first_rows();
  // Hidden lines own no rows and share their first row with the next shown line, so the
  // last line starting at or before the row is the shown one.
  auto it = std::upper_bound(first_rows.begin(), first_rows.end() - 1, row);
  const std::uint64_t line = static_cast<std::uint64_t>(it - first_rows.begin()) - 1;
  const std::uint64_t row_in_line = row - first_rows[line];
  auto breaks = layout.wrap_breaks(line);
  DisplayRow result;
  result.line = line;
  result.start = row_in_line == 0 ? 0 : breaks[row_in_line - 1];
  result.end = row_in_line < breaks.size() ? breaks[row_in_line] : buffer.line_length(line);
  return result;
}

float x_within_row(std::string_view line, std::uint64_t start, std::uint64_t caret, float advance, unsigned tab_width) {
  float x = 0;
  std::size_t i = start;
  while (i < caret && i < line.size()) {
    x += line[i] == '\t' ? advance * static_cast<float>(tab_width) : advance;
    i = next_char_boundary(line, i);
  }
  return x;
}

void move_caret_by_row(EditorView& view, bool down) {
  TextBuffer& buffer = *view.buffer;
  LineLayout& layout = view.layout;
  sync_layout_tab_width(view);
  ensure_line_layout(layout, buffer.lines(), view.collapsed_spans);
  if (layout.first_rows().size() < 2) return;
  Cursor& cursor = buffer.primary();
  const TextPosition caret = buffer.clamp(cursor.caret());
  const std::uint64_t row = display_row_of(layout, caret);
  if (down ? row + 1 >= layout.row_count() : row == 0) return;
  const float advance = view.char_advance > 0 ? view.char_advance : 1.0f;
  const unsigned tab_width = view.tab_width();
  if (!view.goal_x) {
    const DisplayRow current = row_at(layout, buffer, row);
    view.goal_x = x_within_row(buffer.line_text(caret.line), current.line == caret.line ? current.start : 0,
                               caret.column, advance, tab_width);
  }
  const DisplayRow target = row_at(layout, buffer, down ? row + 1 : row - 1);
  std::string_view text = buffer.line_text(target.line).substr(target.start, target.end - target.start);
  const std::uint64_t offset = column_at_x(text, std::max(0.0f, *view.goal_x), advance, tab_width);
  cursor.set_caret({target.line, target.start + offset});
}

const CollapsedSpan* span_of_line(const EditorView& view, std::uint64_t line) {
  auto it = std::lower_bound(view.collapsed_spans.begin(), view.collapsed_spans.end(), line,
                             [](const CollapsedSpan& span, std::uint64_t l) { return span.line < l; });
  if (it == view.collapsed_spans.end() || it->line != line) return nullptr;
  return &*it;
}

}  // namespace

void move_caret_down_row(EditorView& view) { move_caret_by_row(view, true); }
void move_caret_up_row(EditorView& view) { move_caret_by_row(view, false); }

void snap_out_of_collapsed_span(EditorView& view) {
  if (!view.live().skip_collapsed_ids || !view.buffer) return;
  Cursor& cursor = view.buffer->primary();
  const CollapsedSpan* span = span_of_line(view, cursor.line);
  if (span && span->column < cursor.column && cursor.column < span->column + span->length) {
    cursor.column = span->column;
  }
}

bool caret_touches_collapsed_span(const EditorView& view, TextPosition caret) {
  const CollapsedSpan* span = span_of_line(view, caret.line);
  return span && span->column <= caret.column && caret.column <= span->column + span->length;
}

// ---- plain editing operations ----

void move_cursors_right(TextBuffer& buffer) {
  std::vector<Cursor>& cursors = buffer.cursors();
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    Cursor primary = cursors[0];
    cursors[0] = cursors[i];
    caret_step_right(buffer);
    cursors[i] = cursors[0];
    if (i != 0) cursors[0] = primary;
  }
  sort_and_merge_cursors(cursors);
}

void move_cursors_left(TextBuffer& buffer) {
  std::vector<Cursor>& cursors = buffer.cursors();
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    Cursor primary = cursors[0];
    cursors[0] = cursors[i];
    caret_step_left(buffer);
    cursors[i] = cursors[0];
    if (i != 0) cursors[0] = primary;
  }
  sort_and_merge_cursors(cursors);
}

void word_right(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  cursor.set_caret(buffer.clamp(cursor.caret()));
  std::string_view line = buffer.line_text(cursor.line);
  if (cursor.column >= line.size()) {
    if (cursor.line + 1 < buffer.line_count()) cursor.set_caret({cursor.line + 1, 0});
    return;
  }
  std::uint64_t column = cursor.column;
  if (is_word_byte(line[column])) {
    while (column < line.size() && is_word_byte(line[column])) ++column;
  } else {
    column = next_char_boundary(line, column);
  }
  while (column < line.size() && is_blank(line[column])) ++column;
  cursor.column = column;
}

void word_left(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  cursor.set_caret(buffer.clamp(cursor.caret()));
  if (cursor.column == 0) {
    if (cursor.line > 0) cursor.set_caret({cursor.line - 1, buffer.line_length(cursor.line - 1)});
    return;
  }
  std::string_view line = buffer.line_text(cursor.line);
  std::uint64_t column = cursor.column;
  while (column > 0 && is_blank(line[column - 1])) --column;
  if (column > 0 && is_word_byte(line[column - 1])) {
    while (column > 0 && is_word_byte(line[column - 1])) --column;
  } else if (column > 0) {
    column = previous_char_boundary(line, column);
  }
  cursor.column = column;
}

std::uint64_t indent_backspace_width(const TextBuffer& buffer, unsigned tab_width) {
  const TextPosition caret = buffer.clamp(buffer.primary().caret());
  std::string_view line = buffer.line_text(caret.line);
  if (caret.column == 0) return 0;
  for (std::uint64_t i = 0; i < caret.column; ++i) {
    if (line[i] != ' ') return 0;
  }
  const std::uint64_t rest = caret.column % tab_width;
  return rest == 0 ? tab_width : rest;
}

bool is_between_pair(const TextBuffer& buffer) {
  const TextPosition caret = buffer.clamp(buffer.primary().caret());
  std::string_view line = buffer.line_text(caret.line);
  if (caret.column == 0 || caret.column >= line.size()) return false;
  const char before = line[caret.column - 1];
  const char at = line[caret.column];
  switch (before) {
    case '"':
    case '\'':
    case '|': return at == before;
    case '(': return at == ')';
    case '[': return at == ']';
    case '{': return at == '}';
    default: return false;
  }
}

void backspace_multi(TextBuffer& buffer) {
  EditGroup group(buffer);
  std::vector<Cursor>& cursors = buffer.cursors();
  const std::uint64_t first_entry = buffer.journal().next_entry_number();
  CursorState saved = buffer.cursor_state();
  std::stable_sort(cursors.begin(), cursors.end(),
                   [](const Cursor& a, const Cursor& b) { return a.caret() < b.caret(); });
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    Cursor primary = cursors[0];
    cursors[0] = cursors[i];
    const TextPosition before = buffer.clamp(cursors[0].caret());
    const bool removed = backspace_char(buffer);
    const TextPosition after = cursors[0].caret();
    cursors[i] = cursors[0];
    if (i != 0) cursors[0] = primary;
    // The removed text ran from the new caret to the old one; later cursors follow it.
    if (removed) shift_later_cursors(cursors, i, after, before, ReplacedText{});
  }
  sort_and_merge_cursors(cursors);
  stamp_group_cursor_states(buffer, first_entry, std::move(saved));
}

namespace {

std::uint64_t indentation_width(std::string_view line, std::uint64_t limit, unsigned tab_width) {
  std::uint64_t width = 0;
  for (std::uint64_t i = 0; i < line.size() && i < limit; ++i) {
    if (line[i] == ' ') {
      width += 1;
    } else if (line[i] == '\t') {
      width += tab_width;
    } else {
      break;
    }
  }
  return width;
}

bool is_blank_text(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return is_blank(c); });
}

}  // namespace

std::optional<std::string> reindent_paste(const TextBuffer& buffer, std::string_view text, unsigned tab_width) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t feed = text.find('\n', start);
    std::string_view line = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  if (lines.size() < 2) return std::nullopt;
  const TextPosition caret = buffer.clamp(buffer.primary().caret());
  const std::uint64_t base = indentation_width(buffer.line_text(caret.line), caret.column, tab_width);
  std::optional<std::uint64_t> smallest;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (is_blank_text(lines[i])) continue;
    const std::uint64_t width = indentation_width(lines[i], lines[i].size(), tab_width);
    smallest = smallest ? std::min(*smallest, width) : width;
  }
  std::string result(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    result.push_back('\n');
    std::string_view line = lines[i];
    if (is_blank_text(line)) continue;
    const std::uint64_t width = indentation_width(line, line.size(), tab_width);
    const std::uint64_t spaces = std::min<std::uint64_t>(base + (width - smallest.value_or(0)), 256);
    result.append(spaces, ' ');
    std::size_t body = 0;
    while (body < line.size() && is_blank(line[body])) ++body;
    result.append(line.substr(body));
  }
  return result;
}

void copy_selection_to_clipboard(EditorView& view) {
  const Cursor& cursor = view.buffer->primary();
  if (!cursor.has_selection()) return;
  auto [start, end] = cursor.ordered_selection();
  std::optional<std::string> text = range_text(*view.buffer, view.buffer->clamp(start), view.buffer->clamp(end));
  if (text) view.active_clipboard().write_text(*text);
}

namespace {

void report_input_error(Error error) {
  std::string_view name = error_name(error);
  std::fprintf(stderr, "Input error: error.%.*s\n", static_cast<int>(name.size()), name.data());
}

// An anchor equal to the caret is no selection for the editing keys.
void drop_empty_selection(Cursor& cursor) {
  if (cursor.has_selection() && *cursor.anchor() == cursor.caret()) cursor.clear_anchor();
}

bool any_selection(TextBuffer& buffer) {
  bool any = false;
  for (Cursor& cursor : buffer.cursors()) {
    drop_empty_selection(cursor);
    any = any || cursor.has_selection();
  }
  return any;
}

// ---- step 1: the find bar ----

enum class Step : std::uint8_t { done, done_without_end, next };

void close_find_bar(FindState& find) {
  find.open = false;
  find.focus = false;
  find.replace_row = false;
  find.focused_field = FindField::needle;
  find.matches.clear();
  find.current = 0;
}

Step find_bar_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods) {
  FindState& find = view.find;
  TextBuffer& buffer = *view.buffer;
  if (scancode == sc::ESCAPE) {
    close_find_bar(find);
    restart_caret_blink(view);
    return Step::done_without_end;
  }
  if (find.focus) {
    ensure_matches(find, buffer.lines());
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
        refresh_matches(find, buffer.lines());
      }
    }
  }
  restart_caret_blink(view);
  if (find.focus || !find.open) return Step::done_without_end;
  return Step::next;
}

// ---- step 2: the completion popup ----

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
      (void)buffer_insert(buffer, candidate.text);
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
  (void)type_text(buffer, candidate.text, view.tab_width());
  if (candidate.kind == completion_kind::SPEAKER) (void)type_text(buffer, ": ", view.tab_width());
}

Step completion_key(EditorView& view, std::uint32_t scancode) {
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
    default: return Step::next;
  }
  restart_caret_blink(view);
  return Step::done_without_end;
}

// ---- step 4: the plain editing keys ----

Status insert_enter_text(TextBuffer& buffer, unsigned tab_width) {
  const TextPosition caret = buffer.clamp(buffer.primary().caret());
  std::string_view line = buffer.line_text(caret.line);
  std::string text = "\n";
  std::uint64_t indent = 0;
  while (indent < caret.column && indent < 260 && is_blank(line[indent])) ++indent;
  text.append(line.substr(0, indent));
  std::uint64_t last = caret.column;
  while (last > 0 && is_blank(line[last - 1])) --last;
  if (last > 0 && line[last - 1] == '{') text.append(std::min<std::size_t>(tab_width, 261 - text.size()), ' ');
  return buffer_insert(buffer, text);
}

Status enter_key(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  EditGroup group(buffer);
  std::vector<Cursor>& cursors = buffer.cursors();
  if (cursors.size() == 1) {
    drop_empty_selection(buffer.primary());
    delete_selection(buffer);
    return insert_enter_text(buffer, view.tab_width());
  }
  delete_selections_at_cursors(buffer);
  const std::uint64_t first_entry = buffer.journal().next_entry_number();
  CursorState saved = buffer.cursor_state();
  std::stable_sort(cursors.begin(), cursors.end(),
                   [](const Cursor& a, const Cursor& b) { return a.caret() < b.caret(); });
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    Cursor primary = cursors[0];
    cursors[0] = cursors[i];
    const TextPosition at = buffer.clamp(cursors[0].caret());
    const std::uint64_t line_count = buffer.line_count();
    Status status = insert_enter_text(buffer, view.tab_width());
    const TextPosition end = cursors[0].caret();
    cursors[i] = cursors[0];
    if (i != 0) cursors[0] = primary;
    if (!status.ok()) return status;
    ReplacedText inserted;
    inserted.line_feeds = buffer.line_count() - line_count;
    inserted.tail_length = end.column;
    shift_later_cursors(cursors, i, at, at, inserted);
  }
  sort_and_merge_cursors(cursors);
  stamp_group_cursor_states(buffer, first_entry, std::move(saved));
  return {};
}

Status tab_key(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  const std::string spaces(view.tab_width(), ' ');
  EditGroup group(buffer);
  if (buffer.cursors().size() == 1) {
    drop_empty_selection(buffer.primary());
    delete_selection(buffer);
    return buffer_insert(buffer, spaces);
  }
  delete_selections_at_cursors(buffer);
  return insert_at_cursors(buffer, spaces);
}

void backspace_key(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  if (buffer.cursors().size() > 1) {
    if (any_selection(buffer)) {
      EditGroup group(buffer);
      delete_selections_at_cursors(buffer);
      return;
    }
    backspace_multi(buffer);
    return;
  }
  Cursor& cursor = buffer.primary();
  drop_empty_selection(cursor);
  if (cursor.has_selection()) {
    EditGroup group(buffer);
    delete_selection(buffer);
    return;
  }
  if (is_between_pair(buffer)) {
    EditGroup group(buffer);
    backspace_char(buffer);
    caret_step_right(buffer);
    backspace_char(buffer);
    return;
  }
  if (const std::uint64_t n = indent_backspace_width(buffer, view.tab_width()); n > 0) {
    EditGroup group(buffer);
    for (std::uint64_t i = 0; i < n; ++i) backspace_char(buffer);
    return;
  }
  backspace_char(buffer);
}

// A word delete is one undo step of its own: the group closes after it as well, so text
// typed right after it is not undone together with the word.
void delete_word_before(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  drop_empty_selection(cursor);
  if (cursor.has_selection()) {
    EditGroup group(buffer);
    delete_selection(buffer);
    return;
  }
  if (buffer.read_only()) return;
  cursor.set_caret(buffer.clamp(cursor.caret()));
  if (cursor.column == 0) {
    backspace_char(buffer);
    return;
  }
  std::string_view line = buffer.line_text(cursor.line);
  std::uint64_t column = cursor.column;
  while (column > 0 && is_blank(line[column - 1])) --column;
  if (column > 0 && is_word_byte(line[column - 1])) {
    while (column > 0 && is_word_byte(line[column - 1])) --column;
  } else if (column > 0) {
    column = previous_char_boundary(line, column);
  }
  cursor.set_anchor({cursor.line, column});
  EditGroup group(buffer);
  delete_selection(buffer);
}

void paste_key(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  std::optional<std::string> text = read_clipboard_text(view.active_clipboard());
  if (!text || text->empty()) return;
  EditGroup group(buffer);
  drop_empty_selection(buffer.primary());
  delete_selection(buffer);
  std::optional<std::string> reindented;
  if (text->find('\n') != std::string::npos) reindented = reindent_paste(buffer, *text, view.tab_width());
  (void)buffer_insert(buffer, reindented ? *reindented : *text);
}

// Shift extends from the caret; without it every selection goes.
void adjust_selections_for_arrow(TextBuffer& buffer, bool shift) {
  for (Cursor& cursor : buffer.cursors()) {
    if (!shift) {
      cursor.clear_anchor();
    } else if (!cursor.has_selection()) {
      cursor.set_anchor(cursor.caret());
    }
  }
}

void horizontal_arrow(EditorView& view, bool right, bool by_word) {
  TextBuffer& buffer = *view.buffer;
  std::vector<Cursor>& cursors = buffer.cursors();
  if (cursors.size() > 1) {
    for (std::size_t i = 0; i < cursors.size(); ++i) {
      Cursor primary = cursors[0];
      cursors[0] = cursors[i];
      if (by_word) {
        right ? word_right(buffer) : word_left(buffer);
      } else {
        right ? caret_step_right(buffer) : caret_step_left(buffer);
      }
      cursors[i] = cursors[0];
      if (i != 0) cursors[0] = primary;
    }
    sort_and_merge_cursors(cursors);
    return;
  }
  const bool at_span = caret_touches_collapsed_span(view, buffer.primary().caret());
  if (by_word) {
    right ? word_right(buffer) : word_left(buffer);
  } else {
    right ? caret_step_right(buffer) : caret_step_left(buffer);
  }
  if (!at_span) snap_out_of_collapsed_span(view);
}

void vertical_arrow(EditorView& view, bool down) {
  TextBuffer& buffer = *view.buffer;
  std::vector<Cursor>& cursors = buffer.cursors();
  if (cursors.size() > 1) {
    for (Cursor& cursor : cursors) {
      if (down ? cursor.line + 1 >= buffer.line_count() : cursor.line == 0) continue;
      if (!cursor.remembered_column) cursor.remembered_column = cursor.column;
      cursor.line = down ? cursor.line + 1 : cursor.line - 1;
      cursor.column = std::min<std::uint64_t>(*cursor.remembered_column, buffer.line_length(cursor.line));
    }
    sort_and_merge_cursors(cursors);
    return;
  }
  const bool at_span = caret_touches_collapsed_span(view, buffer.primary().caret());
  down ? move_caret_down_row(view) : move_caret_up_row(view);
  if (!at_span) snap_out_of_collapsed_span(view);
}

void plain_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods) {
  TextBuffer& buffer = *view.buffer;
  const bool ctrl = mods.ctrl();
  const bool shift = mods.shift();
  if (ctrl) {
    switch (scancode) {
      case sc::letter('a'): {
        Cursor& cursor = buffer.primary();
        cursor.set_anchor({0, 0});
        cursor.set_caret(buffer.end_position());
        return;
      }
      case sc::letter('c'): copy_selection_to_clipboard(view); return;
      case sc::letter('x'): {
        copy_selection_to_clipboard(view);
        EditGroup group(buffer);
        delete_selection(buffer);
        return;
      }
      case sc::letter('v'): paste_key(view); return;
      case sc::letter('z'):
        shift ? redo(buffer) : undo(buffer);
        return;
      case sc::letter('y'): redo(buffer); return;
      case sc::LEFT_BRACKET:
        if (shift) fold_at_cursor(view.layout, view.foldable, buffer.primary().line, buffer.lines());
        return;
      case sc::RIGHT_BRACKET:
        if (shift) unfold_at_cursor(view.layout, buffer.primary().line, buffer.lines());
        return;
      case sc::RETURN:
      case sc::KP_ENTER:
      case sc::TAB:
      case sc::LEFT:
      case sc::RIGHT:
      case sc::UP:
      case sc::DOWN:
      case sc::BACKSPACE: break;  // below, like the key alone (Left and Right by words)
      default: return;
    }
  }
  switch (scancode) {
    case sc::ESCAPE:
      if (buffer.cursors().size() > 1) {
        clear_extra_cursors(buffer);
        buffer.primary().clear_anchor();
      }
      return;
    case sc::BACKSPACE:
      if (ctrl || mods.alt()) {
        delete_word_before(buffer);
      } else {
        backspace_key(view);
      }
      return;
    case sc::RETURN:
    case sc::KP_ENTER:
      if (Status status = enter_key(view); !status.ok()) report_input_error(status.error());
      return;
    case sc::TAB:
      if (Status status = tab_key(view); !status.ok()) report_input_error(status.error());
      return;
    case sc::LEFT:
    case sc::RIGHT:
      adjust_selections_for_arrow(buffer, shift);
      horizontal_arrow(view, scancode == sc::RIGHT, ctrl);
      return;
    case sc::UP:
    case sc::DOWN:
      adjust_selections_for_arrow(buffer, shift);
      vertical_arrow(view, scancode == sc::DOWN);
      return;
    default: return;
  }
}

void common_end(EditorView& view, std::uint32_t scancode) {
  if (scancode != sc::DOWN && scancode != sc::UP) view.goal_x.reset();
  restart_caret_blink(view);
  if (scancode == sc::BACKSPACE || scancode == sc::DELETE) {
    autocomplete_trigger(view.completion, *view.buffer, view.completion_source, view.path);
  } else {
    view.completion.close();
  }
}

void handle_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods) {
  if (view.find.open) {
    if (find_bar_key(view, scancode, mods) == Step::done_without_end) return;
  }
  if (view.completion.takes_keys()) {
    if (completion_key(view, scancode) == Step::done_without_end) return;
  }
  if (view.vim_enabled()) {
    const VimKeyOutcome outcome = vim_handle_key(view, scancode, mods);
    if (outcome.status.ok() && outcome.consumed) {
      vim_common_end(view, scancode);
      return;
    }
  }
  plain_key(view, scancode, mods);
  common_end(view, scancode);
}

// ---- typed text in vim mode ----

// REPLACE mode overwrites one whole character per typed character, so neither side of
// the exchange is ever cut into stray UTF-8 bytes.
void replace_mode_text(EditorView& view, std::string_view text) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t next = next_char_boundary(text, i);
    const std::string_view typed = text.substr(i, next - i);
    i = next;
    if (typed == "\r" || typed == "\n") continue;
    Cursor& cursor = buffer.primary();
    cursor.set_caret(buffer.clamp(cursor.caret()));
    std::string_view line = buffer.line_text(cursor.line);
    if (cursor.column < line.size()) {
      const std::uint64_t end = next_char_boundary(line, cursor.column);
      for (std::uint64_t at = cursor.column; at < end; ++at) {
        const std::uint16_t flags = at == cursor.column ? REPLACE_OVERWROTE : REPLACE_OVERWROTE | REPLACE_CONTINUES;
        vim.replace_record.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(line[at]) | flags));
      }
      cursor.set_anchor({cursor.line, end});
      delete_selection(buffer);
    } else {
      vim.replace_record.push_back(0);
    }
    (void)buffer_insert(buffer, typed);
  }
}

// The argument of a waiting key: the first byte for a find or a register name, the whole
// first character for r.
void pending_char_text(EditorView& view, std::string_view text) {
  const char c = text[0];
  VimState& vim = view.vim;
  const VimPendingChar kind = vim.pending_char;
  vim.pending_char = VimPendingChar::none;
  switch (kind) {
    case VimPendingChar::find_forward:
    case VimPendingChar::find_backward:
    case VimPendingChar::till_forward:
    case VimPendingChar::till_backward:
      vim.last_find = {c, kind, true};
      vim_find_char(view, c, kind);
      return;
    case VimPendingChar::replace_char:
      vim_replace_chars(*view.buffer, text, vim.count);
      vim_reset_state(vim);
      return;
    case VimPendingChar::register_name:
      if (is_register_name(c)) vim.register_selection = c;
      return;
    case VimPendingChar::none: return;
  }
}

// True when vim mode took the text.
bool vim_text_input(EditorView& view, std::string_view text) {
  VimState& vim = view.vim;
  if (vim.swallow_next_text) {
    vim.swallow_next_text = false;
    return true;
  }
  switch (vim.mode) {
    case VimMode::insert: {
      if (!vim.insert_register_pending) return false;
      vim.insert_register_pending = false;
      if (!text.empty() && is_register_name(text[0])) {
        const RegisterText reg = register_read(vim.registers, view.active_clipboard(), text[0]);
        if (!reg.text.empty()) (void)buffer_insert(*view.buffer, reg.text);
      }
      return true;
    }
    case VimMode::replace: replace_mode_text(view, text); return true;
    case VimMode::command_line:
    case VimMode::search: vim_prompt_text_input(view, text); return true;
    case VimMode::normal:
    case VimMode::visual:
    case VimMode::visual_line:
      if (vim.pending_char != VimPendingChar::none && !text.empty()) {
        pending_char_text(view, text);
      } else if (text == ":") {
        vim_open_command_line(view);
      }
      return true;
  }
  return true;
}

}  // namespace

void editor_handle_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& modifiers) {
  editor_note_key_down(view);
  if (!view.buffer) return;
  handle_key(view, scancode, modifiers);
}

void editor_text_input(EditorView& view, std::string_view text) {
  if (!view.buffer) return;
  if (view.find.open && view.find.focus) {
    find_bar_text_input(view.find, view.buffer->lines(), text);
    return;
  }
  if (view.vim_enabled() && vim_text_input(view, text)) {
    restart_caret_blink(view);
    view.counts_dirty = true;
    return;
  }
  (void)type_text(*view.buffer, text, view.tab_width());
  view.counts_dirty = true;
  restart_caret_blink(view);
  autocomplete_trigger(view.completion, *view.buffer, view.completion_source, view.path);
}

}  // namespace bh::editor
