#pragma once
// The editor pane's geometry as the pointer meets it: which region of the pane a point is
// in, which text position, sticky header, gutter marker or fold placeholder lies under it,
// and what a press, a drag and a release there do. Every number is the one the pane's
// drawing uses (ui/editor_pane.h): the text rectangle of the editor area, the code font's
// cell and row, the gutter of `gutter_cells` cells and the sticky rows the last frame drew.
// Without the code font's atlas nothing is under the pointer.

#include <cstdint>
#include <optional>

#include "app/app.h"
#include "config/keys.h"
#include "editor/cursor.h"

namespace bh::app {

enum class EditorRegion : std::uint8_t { gutter = 0, text = 1, minimap = 2, status_line = 3, top_margin = 4 };

// What the pane's hit tests read: the code font's atlas (none: nothing is under the
// pointer), the open tabs, the editor, and the interface's state with the pane's layout
// and the sticky rows the last frame drew.
struct EditorHit {
  const render::GlyphAtlas* code = nullptr;
  const project::TabList& tabs;
  const editor::EditorView& view;
  const ui::WorkbenchState& workbench;
};
EditorHit editor_hit(const render::Renderer* renderer, const OpenDocuments& docs, const EditorPane& pane,
                     const ui::WorkbenchState& workbench) noexcept;

// What a press, a drag or the pointer's hover in the pane changes besides the hit tests'
// records: the pane, the interface's state (the pane's hover and layout), and the editor
// area's frame, whose scroll keeps the caret in view.
struct EditorPointer {
  const render::Renderer* renderer = nullptr;
  const OpenDocuments& docs;
  EditorPane& pane;
  ui::WorkbenchState& workbench;
  PanelFrame& editor_frame;
};
EditorHit editor_hit(const EditorPointer& at) noexcept;

// The region of the text rectangle a point lies in, tested in this order: the status line
// (the bottom 24 points), the top margin (above the first 10 points), the minimap strip
// (the right 32 points, when it is shown), the gutter, and the text.
EditorRegion editor_region_at(const ui::PaneGeometry& pane, float x, float y);

// The text position under a point of the pane (a point left of the text gives the row's
// first column, one below the last row the last line).
std::optional<editor::TextPosition> editor_point_position(const EditorHit& hit, float x, float y);

// The source line of the sticky header row under `y`, while sticky headers are shown.
std::optional<std::uint64_t> sticky_row_hit(const EditorHit& hit, float y);

// The x range [from, to) of the "..." placeholder drawn after a folded line's first row:
// one cell after the row's text, three cells wide.
struct XRange {
  float from = 0;
  float to = 0;
};
std::optional<XRange> fold_marker_span(const EditorHit& hit, std::uint64_t line);
// The line under the point is folded and x lies on its placeholder.
bool fold_marker_hit(const EditorHit& hit, float x, float y);
// The point is on the fold marker (the gutter's last cell) of a line where a foldable
// range starts, or on the run marker (the gutter's left half) of a line holding a bough.
bool gutter_marker_hit(const EditorHit& hit, float x, float y);

// The height of the shown document's rows in points (0 without a tab).
float editor_content_height(const OpenDocuments& docs, const EditorPane& pane);

// The hover popup follows the text position under the pointer (the editor pane's hover
// position): the analysis's content for the word there, or the popup goes away.
void editor_hover_update(const EditorHit& hit, AppServices& services, io::Io* io, editor::AnimationTimers* timers);

// A press on one of the status line's links: the key-mapping file's parse error opens the
// file at the error's line; the copy icon after the current line's diagnostic puts its
// message on the clipboard. True when a link took the press.
bool status_link_click(editor::EditorView& view, ui::WorkbenchState& workbench, float x, float y);

// A left press in the pane's text rectangle, below the tab strip and the find bar: a
// sticky header moves the caret to its line, the gutter goes to the editor's gutter rules
// (a run marker plays the story from that line, or tests it with Alt), the text places,
// extends (Shift) or adds (Ctrl) a caret or opens a fold by its placeholder. The keys go
// to the text (`input`, `project`).
void editor_pointer_press(const EditorPointer& at, InputState& input, ProjectState& project, float x, float y,
                          const config::KeyModifiers& modifiers);
// The pointer moved with the button held after a press in the text: the selection
// follows it and the caret is kept in view.
void editor_pointer_drag(const EditorPointer& at, float x, float y);

}  // namespace bh::app
