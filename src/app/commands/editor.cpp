/*
 * Carries out the editing commands that change text, cursors or the caret's place: extra cursors,
 * line comments, duplicated and moved lines, diagnostic steps, half pages and the menu's clipboard
 * entries. Several come in two layers, a core that knows only a TextBuffer and a wrapper that gets
 * the buffer from active_buffer and does nothing without one. The line edits steer the primary
 * cursor to each place and insert or delete there, so they note the caret beforehand and set it
 * again afterwards. What must last from one key press to the next, the column origin and the
 * searched word, is stored in the buffer.
 */
#include "app/commands/editor.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/frame/editor_viewport.h"
#include "app/frame/panel_layout.h"
#include "editor/cursor_edits.h"
#include "editor/find.h"
#include "editor/line_layout.h"
#include "editor/text_util.h"
#include "editor/vim_state.h"

namespace bh::app {
namespace {

using editor::Cursor;
using editor::TextBuffer;
using editor::TextPosition;

enum class Vertical : std::uint8_t { above, below };

void add_cursor_vertically(TextBuffer& buffer, Vertical side) {
  std::vector<Cursor>& cursors = buffer.cursors();
  editor::ColumnCursorOrigin& origin = buffer.column_origin;
  // The origin is noted on the first press and kept, so later presses can tell which side a cursor
  // is on and which column to aim for.
  if (!origin.set) origin = {buffer.primary().line, buffer.primary().column, true};
  const bool below = side == Vertical::below;

  // A cursor on the other side of the origin is taken back first: the one farthest out.
  std::optional<std::size_t> farthest;
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    const std::uint64_t line = cursors[i].line;
    // Beyond means on the side opposite to the one asked for. A cursor on the origin's own line is
    // on neither side and is not taken back.
    const bool beyond = below ? line < origin.line : line > origin.line;
    if (!beyond) continue;
    if (!farthest || (below ? line < cursors[*farthest].line : line > cursors[*farthest].line)) farthest = i;
  }
  if (farthest) {
    cursors.erase(cursors.begin() + static_cast<std::ptrdiff_t>(*farthest));
    // With a single cursor left the column is gone, so the next press takes a new origin from
    // wherever the primary cursor is by then.
    if (cursors.size() == 1) origin.set = false;
    return;
  }

  std::uint64_t edge = cursors.front().line;
  for (const Cursor& cursor : cursors) edge = below ? std::max(edge, cursor.line) : std::min(edge, cursor.line);
  if (below ? edge + 1 >= buffer.line_count() : edge == 0) return;
  const std::uint64_t line = below ? edge + 1 : edge - 1;
  // The column comes from the origin and not from the neighbouring cursor. With an origin at
  // column 20, a line of 5 bytes gets its caret at 5, and a longer line after it gets 20 again.
  const TextPosition caret{line, std::min<std::uint64_t>(origin.column, buffer.line_length(line))};
  (void)add_cursor_unique(cursors, caret, std::nullopt);
}

// Only the carets are compared, so two cursors with different anchors but the same caret count as
// the same one.
bool caret_at(const std::vector<Cursor>& cursors, TextPosition position) {
  return std::any_of(cursors.begin(), cursors.end(), [&](const Cursor& c) { return c.caret() == position; });
}

// The word around the caret; none when neither the byte at it nor the one before it is a
// word character.
std::optional<std::pair<std::uint64_t, std::uint64_t>> word_at(std::string_view text, std::uint64_t column) {
  // A column past the end is treated as the end of the line, which keeps the indexing below in
  // range.
  const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(column, text.size()));
  std::size_t start = at;
  std::size_t end = at;
  if (at < text.size() && editor::is_word_byte(text[at])) {
    while (end < text.size() && editor::is_word_byte(text[end])) ++end;
  } else if (at == 0 || !editor::is_word_byte(text[at - 1])) {
    // Reaching this needs both neighbours to be non-word bytes. In "foo bar" a caret at column 3
    // stands on the blank, but the byte before it belongs to a word, so the scan goes back to 0
    // and gives the range 0 to 3.
    return std::nullopt;
  }
  while (start > 0 && editor::is_word_byte(text[start - 1])) --start;
  return std::pair{start, end};
}

// The selected bytes of a one-line selection, cut at the line's end.
std::string one_line_selection(const TextBuffer& buffer, const Cursor& cursor) {
  const auto [start, end] = cursor.ordered_selection();
  // A selection across lines gives an empty string, which the caller takes as nothing to search
  // for.
  if (start.line != end.line) return {};
  const std::string_view text = buffer.line_text(start.line);
  // Both columns are limited to the text length. Since the ends are ordered, last cannot be
  // smaller than first and the length below cannot wrap.
  const std::uint64_t first = std::min<std::uint64_t>(start.column, text.size());
  const std::uint64_t last = std::min<std::uint64_t>(end.column, text.size());
  return std::string(text.substr(first, last - first));
}

// Leading blanks and tabs.
std::uint64_t indentation(std::string_view text) {
  std::uint64_t count = 0;
  while (count < text.size() && editor::is_blank(text[count])) ++count;
  return count;
}

bool is_blank_line(std::string_view text) { return indentation(text) == text.size(); }

// The trailing blank belongs to the mark, so a line starting with "//x" does not count as
// commented. The length of 3 is also the amount by which the caret is shifted after a toggle.
constexpr std::string_view COMMENT_MARK = "// ";

bool is_commented(std::string_view text) { return text.substr(indentation(text)).starts_with(COMMENT_MARK); }

// The selected line range of the primary cursor: from the smaller to the larger of the
// anchor's line and the caret's line.
std::pair<std::uint64_t, std::uint64_t> cursor_lines(const Cursor& cursor) {
  if (!cursor.has_selection()) return {cursor.line, cursor.line};
  // Whole lines are counted, whatever the columns: a selection that ends at column 0 of a line
  // still includes that line.
  return {std::min(*cursor.anchor_line, cursor.line), std::max(*cursor.anchor_line, cursor.line)};
}

// Both ends are included and line breaks go only between the lines. The block therefore ends
// without one, and move_lines adds the break on the side where it is needed.
std::string joined_lines(const TextBuffer& buffer, std::uint64_t first, std::uint64_t last) {
  std::string block;
  for (std::uint64_t line = first; line <= last; ++line) {
    if (line > first) block += '\n';
    block += buffer.line_text(line);
  }
  return block;
}

}  // namespace

TextBuffer* active_buffer(project::TabList& tabs, editor::EditorView& view) noexcept {
  // The view's pointer is not consulted unless a tab is active, so a buffer still set in the view
  // does not count without one.
  if (!tabs.active_tab()) return nullptr;
  return view.buffer;
}

void add_cursor_below(TextBuffer& buffer) { add_cursor_vertically(buffer, Vertical::below); }
void add_cursor_above(TextBuffer& buffer) { add_cursor_vertically(buffer, Vertical::above); }

// The caret alone decides whether the cursor is new. The result lets the search for occurrences go
// on to the next match when this one already has a cursor.
bool add_cursor_unique(std::vector<Cursor>& cursors, TextPosition caret, std::optional<TextPosition> anchor) {
  if (caret_at(cursors, caret)) return false;
  Cursor cursor;
  cursor.set_caret(caret);
  if (anchor) cursor.set_anchor(*anchor);
  cursors.push_back(cursor);
  return true;
}

void add_cursor_at_next_occurrence(TextBuffer& buffer) {
  if (buffer.line_count() == 0) return;
  // This is a reference into the buffer, so a word stored here is still there on the next press,
  // which then skips the block below and goes straight to the search.
  std::string& needle = buffer.next_occurrence.word;
  Cursor& primary = buffer.primary();
  if (needle.empty()) {
    if (primary.has_selection()) {
      // With a selection the same press goes on to search, because the text is already selected.
      // Without one, the press is used up by selecting the word under the caret.
      needle = one_line_selection(buffer, primary);
      if (needle.empty()) return;
    } else {
      const std::optional<std::pair<std::uint64_t, std::uint64_t>> word =
          word_at(buffer.line_text(primary.line), primary.column);
      if (!word) return;
      needle = std::string(buffer.line_text(primary.line).substr(word->first, word->second - word->first));
      // The first press only selects the word.
      primary.set_anchor({primary.line, word->first});
      primary.set_caret({primary.line, word->second});
      return;
    }
  }

  std::vector<Cursor>& cursors = buffer.cursors();
  TextPosition from = cursors.front().caret();
  // The search goes on from the caret farthest down the text, whatever order the cursors are
  // stored in.
  for (const Cursor& cursor : cursors) from = std::max(from, cursor.caret());
  editor::FindOptions options;
  options.case_sensitive = true;
  options.first_line = from.line;
  for (const editor::FindMatch& match : editor::find_matches(buffer.lines(), needle, options)) {
    const TextPosition start{match.line, match.column};
    const TextPosition end{match.line, match.column + match.length};
    // In "foo foo foo" with the first word selected, the farthest caret is at column 3. The match
    // at 0 starts before it and is passed over; the one at 4 gets a cursor with its anchor at 4
    // and its caret at 7.
    if (start < from || caret_at(cursors, end)) continue;
    (void)add_cursor_unique(cursors, end, start);
    return;
  }
  // Past the last occurrence the search starts again at the top.
  options.first_line = 0;
  // The farthest caret's own line is included again, because matches earlier on that line were
  // passed over by the first search.
  options.end_line = from.line + 1;
  options.restrict_to_range = true;
  for (const editor::FindMatch& match : editor::find_matches(buffer.lines(), needle, options)) {
    const TextPosition end{match.line, match.column + match.length};
    // Matches that already have a cursor are refused and the loop moves on. When all of them have
    // one, the press changes nothing.
    if (add_cursor_unique(cursors, end, TextPosition{match.line, match.column})) return;
  }
}

void toggle_line_comment(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  const auto [first, selected_last] = cursor_lines(cursor);
  if (first >= buffer.line_count()) return;
  const std::uint64_t last = std::min<std::uint64_t>(selected_last, buffer.line_count() - 1);

  // One uncommented line among the selected ones is enough to comment them all, including those
  // already commented. Those get a second mark, so the next toggle takes off just the one added
  // here and restores the mix.
  bool comment = false;
  std::uint64_t common_indent = UINT64_MAX;
  for (std::uint64_t line = first; line <= last; ++line) {
    const std::string_view text = buffer.line_text(line);
    // Blank lines have no say: they neither pull the common indentation down nor cause the range
    // to be commented.
    if (is_blank_line(text)) continue;
    common_indent = std::min(common_indent, indentation(text));
    if (!is_commented(text)) comment = true;
  }
  if (common_indent == UINT64_MAX) common_indent = 0;

  // The loop below uses the primary cursor as its tool, so the caret's place has to be saved
  // first.
  const TextPosition former = cursor.caret();
  cursor.clear_anchor();
  {
    editor::EditGroup group(buffer);
    for (std::uint64_t line = last + 1; line-- > first;) {
      const std::string_view text = buffer.line_text(line);
      Cursor& at = buffer.primary();
      if (comment) {
        if (is_blank_line(text)) continue;
        at.clear_anchor();
        // All marks go in at the smallest indentation, so they line up and the text behind them
        // keeps its relative indentation. For lines indented by 2 and 6, both marks start at
        // column 2.
        at.set_caret({line, common_indent});
        editor::buffer_insert(buffer, COMMENT_MARK);
        continue;
      }
      if (!is_commented(text)) continue;
      const std::uint64_t indent = indentation(text);
      // Removal uses the line's own indentation, as marks need not stand in one column. Selecting
      // the mark from anchor to caret lets delete_selection take out exactly its three bytes.
      at.set_anchor({line, indent});
      at.set_caret({line, indent + COMMENT_MARK.size()});
      (void)editor::delete_selection(buffer);
    }
  }
  Cursor& after = buffer.primary();
  after.clear_anchor();
  // The caret follows its text: column 10 becomes 13 when marks are added and 7 when they are
  // removed. A column of 3 or less becomes 0 on removal, as the subtraction would otherwise wrap,
  // and clamp keeps the result inside the line.
  const std::uint64_t column = comment ? former.column + COMMENT_MARK.size()
                                       : (former.column > COMMENT_MARK.size() ? former.column - COMMENT_MARK.size() : 0);
  after.set_caret(buffer.clamp({former.line, column}));
}

void duplicate_line(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  if (cursor.line >= buffer.line_count()) return;
  cursor.clear_anchor();
  cursor.remembered_column.reset();
  // The line is copied into a string before anything is inserted, since the text it comes from is
  // about to change.
  const std::string copy(buffer.line_text(cursor.line));
  const std::uint64_t column = cursor.column;
  // The insertion starts at the end of the line, so the line break opens a new line and the copy
  // fills it, leaving the original untouched.
  cursor.column = buffer.line_length(cursor.line);
  {
    editor::EditGroup group(buffer);
    editor::buffer_insert(buffer, "\n");
    editor::buffer_insert(buffer, copy);
  }
  // The caret ends up in the copy at the column it had in the original; both lines have the same
  // text, so the column fits equally well.
  buffer.primary().column = column;
}

bool move_lines(TextBuffer& buffer, LineDirection direction) {
  const std::uint64_t count = buffer.line_count();
  // False here, as at the edges of the text below, tells move_line_command to leave the scroll
  // position alone.
  if (buffer.read_only() || count < 2) return false;
  Cursor& cursor = buffer.primary();
  const bool selection = cursor.has_selection();
  auto [first, last] = cursor_lines(cursor);
  last = std::min(last, count - 1);
  first = std::min(first, last);
  const bool down = direction == LineDirection::down;
  // This also guarantees the neighbour line used below: last + 1 exists when moving down, and
  // first - 1 when moving up.
  if (down ? last + 1 >= count : first == 0) return false;

  const std::string block = joined_lines(buffer, first, last);
  const std::uint64_t former_column = cursor.column;
  {
    editor::EditGroup group(buffer);
    Cursor& at = buffer.primary();
    if (down) {
      at.set_anchor({first, 0});
      at.set_caret({last + 1, 0});
      (void)editor::delete_selection(buffer);
      // Line `first` is now the line that stood below the block.
      at.clear_anchor();
      at.set_caret({first, buffer.line_length(first)});
      editor::buffer_insert(buffer, "\n");
      editor::buffer_insert(buffer, block);
    } else {
      // A block at the end has no following line whose start could close the selection, so the
      // break before it is removed instead. Moving C up in A, B, C deletes the break and C, then
      // inserts C and a break before B, giving A, C, B.
      if (last == count - 1) {
        at.set_anchor({first - 1, buffer.line_length(first - 1)});
        at.set_caret({last, buffer.line_length(last)});
      } else {
        at.set_anchor({first, 0});
        at.set_caret({last + 1, 0});
      }
      (void)editor::delete_selection(buffer);
      at.clear_anchor();
      at.set_caret({first - 1, 0});
      editor::buffer_insert(buffer, block);
      editor::buffer_insert(buffer, "\n");
    }
  }
  const std::uint64_t new_first = down ? first + 1 : first - 1;
  const std::uint64_t new_last = down ? last + 1 : last - 1;
  Cursor& moved = buffer.primary();
  if (selection) {
    // The selection is rebuilt over whole lines with the caret at its end, so repeating the
    // command moves the same block again.
    moved.set_anchor({new_first, 0});
    moved.set_caret({new_last, buffer.line_length(new_last)});
  } else {
    moved.clear_anchor();
    moved.set_caret({new_first, std::min(former_column, buffer.line_length(new_first))});
  }
  return true;
}

std::optional<std::size_t> diagnostic_step(std::span<const analysis::FileDiagnostic> entries, std::uint64_t caret_line,
                                           Stepping stepping) {
  const bool next = stepping == Stepping::next;
  // The first entry (in list order) with the nearest line past the caret's line, or with
  // the extreme line of all when there is none past it.
  std::optional<std::size_t> beyond;
  std::optional<std::size_t> extreme;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint64_t line = entries[i].line;
    if (!extreme || (next ? line < entries[*extreme].line : line > entries[*extreme].line)) extreme = i;
    // Entries on the caret's own line are skipped, otherwise a step could end where it began. They
    // still count for the extreme, so a lone entry is found again.
    if (next ? line <= caret_line : line >= caret_line) continue;
    if (!beyond || (next ? line < entries[*beyond].line : line > entries[*beyond].line)) beyond = i;
  }
  return beyond ? beyond : extreme;
}

void add_cursor_below_command(project::TabList& tabs, editor::EditorView& view) {
  if (TextBuffer* buffer = active_buffer(tabs, view)) add_cursor_below(*buffer);
}

void add_cursor_above_command(project::TabList& tabs, editor::EditorView& view) {
  if (TextBuffer* buffer = active_buffer(tabs, view)) add_cursor_above(*buffer);
}

void next_occurrence_command(project::TabList& tabs, editor::EditorView& view) {
  if (TextBuffer* buffer = active_buffer(tabs, view)) add_cursor_at_next_occurrence(*buffer);
}

void toggle_comment_command(project::TabList& tabs, editor::EditorView& view) {
  if (TextBuffer* buffer = active_buffer(tabs, view)) toggle_line_comment(*buffer);
}

void duplicate_line_command(project::TabList& tabs, editor::EditorView& view) {
  if (TextBuffer* buffer = active_buffer(tabs, view)) duplicate_line(*buffer);
}

void move_line_command(OpenDocuments& docs, EditorPane& pane, PanelFrame& editor_frame, ui::WorkbenchState& workbench,
                       render::Renderer* renderer, LineDirection direction) {
  TextBuffer* buffer = active_buffer(docs.tabs, pane.editor);
  if (!buffer || !move_lines(*buffer, direction)) return;
  pane.editor.goal_x.reset();
  // The caret stays five rows away from either edge of the view.
  const float line_height = code_line_height(pane);
  const float margin = 5 * line_height;
  const float view = editor_view_height(editor_frame, docs.tabs, pane.editor);
  const float y = static_cast<float>(caret_display_row(pane.editor, workbench.editor_pane,
                                                       editor_frame, renderer)) *
                  line_height;
  float scroll = editor_scroll_points(editor_frame);
  // With 20-point lines, a 400-point view and no scroll, a caret at 600 passes the lower limit of
  // 300, so the scroll becomes 620 - 400 + 100 = 320. The lower check works with the result of the
  // upper one, so it decides when the view is too short for both margins.
  if (y < scroll + margin) scroll = std::max(y - margin, 0.0f);
  if (y + line_height > scroll + view - margin) scroll = y + line_height - view + margin;
  set_editor_scroll_points(editor_frame, scroll);
}

bool diagnostic_step_command(editor::EditorView& view, AppServices& services, Stepping stepping) {
  TextBuffer* buffer = view.buffer;
  analysis::ProjectAnalysis* analysis = services.analysis->project_analysis();
  // Diagnostics are looked up by path, so a view without one has none to step through.
  if (!buffer || !analysis || view.path.empty()) return false;
  const std::vector<analysis::FileDiagnostic>* entries = analysis->diagnostics_of(view.path);
  if (!entries || entries->empty()) return false;
  const std::optional<std::size_t> target = diagnostic_step(*entries, buffer->primary().line, stepping);
  if (!target) return false;
  const analysis::FileDiagnostic& diagnostic = (*entries)[*target];
  // A target inside a fold is opened up before the caret goes there, so the caret does not end on
  // a hidden line.
  editor::reveal_folded_line(view.layout, diagnostic.line, buffer->lines());
  Cursor& caret = buffer->primary();
  caret.clear_anchor();
  caret.set_caret({diagnostic.line, diagnostic.column});
  view.goal_x.reset();
  return true;
}

void half_page_command(EditorPane& pane, ui::EditorPaneState& pane_state, PanelFrame& editor_frame,
                       const render::Renderer* renderer, PageDirection direction) {
  TextBuffer* buffer = pane.editor.buffer;
  if (!buffer) return;
  const float rows = editor_frame.rect.height / code_line_height(pane) * 0.5f;
  // The fraction is cut off: a frame of 410 points with 20-point lines gives 10.25 and a step of
  // 10. The minimum of 1 keeps the command moving in a very low frame.
  const auto step = static_cast<std::uint64_t>(std::max(1.0f, rows));
  Cursor& caret = buffer->primary();
  const std::uint64_t last = buffer->line_count() - 1;
  if (direction == PageDirection::down) {
    caret.line = std::min(caret.line + step, last);
  } else {
    caret.line = caret.line < step ? 0 : caret.line - step;
  }
  // In a visual mode the anchor stays, so the selection stretches with the caret. In other modes
  // the jump ends it.
  if (!editor::is_visual_mode(pane.editor.vim.mode)) {
    caret.clear_anchor();
    caret.remembered_column.reset();
  }
  reveal_caret(pane, pane_state, editor_frame, renderer);
}

void menu_paste(OpenDocuments& docs, EditorPane& pane) {
  TextBuffer* buffer = active_buffer(docs.tabs, pane.editor);
  if (!buffer) return;
  // An empty or unreadable clipboard has been reported by the clipboard itself.
  std::optional<std::string> text = pane.editor.active_clipboard().read_text();
  if (!text || text->empty()) return;
  // The group is opened only once there is text to paste, and it covers both the removal of the
  // selection and the insertion that replaces it.
  editor::EditGroup group(*buffer);
  (void)editor::delete_selection(*buffer);
  editor::buffer_insert(*buffer, *text);
}

void menu_copy(OpenDocuments& docs, EditorPane& pane) {
  if (active_buffer(docs.tabs, pane.editor)) editor::copy_selection_to_clipboard(pane.editor);
}

void menu_cut(OpenDocuments& docs, EditorPane& pane) {
  editor::TextBuffer* buffer = active_buffer(docs.tabs, pane.editor);
  if (!buffer || !buffer->primary().has_selection()) return;
  // The copy has to come first, as the deletion removes the very text it reads.
  editor::copy_selection_to_clipboard(pane.editor);
  editor::EditGroup group(*buffer);
  editor::delete_selection(*buffer);
}

}  // namespace bh::app
