#pragma once
// The editing and navigation commands that the tick runs from the pending-command slot and
// that the Edit menu, the editor's context menu and the palette call directly: columns of
// cursors and cursors at the next occurrence of a word, duplicating, moving and commenting
// lines, stepping through diagnostics, half-page moves, and paste, copy and cut. Each edit
// is one undo step of its own.
//
// The buffer operations work on any `TextBuffer` (the editor's primary cursor, line and
// byte column from 0); the App operations take the shown document and keep the caret in
// view.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/app.h"
#include "analysis/diagnostics.h"
#include "editor/cursor.h"
#include "editor/text_buffer.h"
#include "io/result.h"

namespace bh::app {

struct App;

// ---- On a buffer ----

// A cursor on the line below the lowest one (above: above the highest), in the column
// where the run began; after a run the other way the cursor farthest from the start goes
// first. Nothing at the buffer's edge.
// The shown document of the active tab; null without one (the placeholder is never edited
// by a command).
editor::TextBuffer* active_buffer(project::TabList& tabs, editor::EditorView& view) noexcept;

void add_cursor_below(editor::TextBuffer& buffer);
void add_cursor_above(editor::TextBuffer& buffer);
// Appends a cursor unless one already has its caret there; true when it appended.
bool add_cursor_unique(std::vector<editor::Cursor>& cursors, editor::TextPosition caret,
                       std::optional<editor::TextPosition> anchor);
// The first press selects the word at the caret (or takes a one-line selection as the
// needle); each further press selects the needle's next occurrence with a new cursor,
// wrapping to the document's start; nothing once every occurrence has one.
void add_cursor_at_next_occurrence(editor::TextBuffer& buffer);

// "// " after the common indentation of the selected lines (blank lines left alone), or,
// when every non-blank line already has it, taken away again.
void toggle_line_comment(editor::TextBuffer& buffer);
// A copy of the caret's line below it; the caret moves onto the copy at its column.
void duplicate_line(editor::TextBuffer& buffer);
// Moves the caret's line (or the selected lines) one line down or up; false when nothing
// moved (a read-only buffer, one line, the edge of the document).
enum class LineDirection : std::uint8_t { up, down };
bool move_lines(editor::TextBuffer& buffer, LineDirection direction);

// The diagnostic to go to from the caret's line: next, the first of the nearest line
// below (wrapping to the first line that has any); previous likewise upwards.
enum class Stepping : std::uint8_t { next, previous };
std::optional<std::size_t> diagnostic_step(std::span<const analysis::FileDiagnostic> entries, std::uint64_t caret_line,
                                           Stepping stepping);

// ---- On the shown document ----

void add_cursor_below_command(project::TabList& tabs, editor::EditorView& view);
void add_cursor_above_command(project::TabList& tabs, editor::EditorView& view);
void next_occurrence_command(project::TabList& tabs, editor::EditorView& view);
void toggle_comment_command(project::TabList& tabs, editor::EditorView& view);
void duplicate_line_command(project::TabList& tabs, editor::EditorView& view);
// Moves the lines and keeps the caret five rows away from the view's edges.
void move_line_command(OpenDocuments& docs, EditorPane& pane, PanelFrame& editor_frame, ui::WorkbenchState& workbench,
                       render::Renderer* renderer, LineDirection direction);
// Puts the caret on the next or previous diagnostic of the shown file; true when it moved.
bool diagnostic_step_command(editor::EditorView& view, AppServices& services, Stepping stepping);
// The caret half a page down or up, the column kept.
enum class PageDirection : std::uint8_t { up, down };
void half_page_command(EditorPane& pane, ui::EditorPaneState& pane_state, PanelFrame& editor_frame,
                       const render::Renderer* renderer, PageDirection direction);

// The clipboard on the primary cursor.
void menu_paste(OpenDocuments& docs, EditorPane& pane);
void menu_copy(OpenDocuments& docs, EditorPane& pane);
void menu_cut(OpenDocuments& docs, EditorPane& pane);

}  // namespace bh::app
