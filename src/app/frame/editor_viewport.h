#pragma once
// The editor pane's viewport as the commands and the tick see it: its vertical scroll in
// points, the height that shows text, the inset above the text (the tab strip and the
// find bar) and the display row of the caret. Jumps that centre a line and the half-page
// moves compute with these.

#include <cstdint>

#include "app/app.h"

namespace bh::app {

struct App;

// The inset above the editor's text: 0 without a tab; the tab strip, and below it the
// find bar when it is open.
float editor_top_inset(const project::TabList& tabs, const editor::EditorView& view) noexcept;
// The editor area's height less the inset: the height that shows text.
float editor_view_height(const PanelFrame& editor_frame, const project::TabList& tabs, const editor::EditorView& view) noexcept;

float editor_scroll_points(const PanelFrame& editor_frame) noexcept;
// Scrolls the editor pane; a negative offset scrolls to the top.
void set_editor_scroll_points(PanelFrame& editor_frame, float points);

// The display row of the primary caret, folds and soft wrap counted (the layout is brought
// up to date first).
std::uint64_t caret_display_row(editor::EditorView& view, ui::EditorPaneState& pane_state,
                                const PanelFrame& editor_frame, const render::Renderer* renderer);

// Scrolls so that the caret's row stands in the middle of the text area, within the
// document's rows (the jumps: go to line, a location, a bookmark).
void centre_caret(EditorPane& pane, ui::EditorPaneState& pane_state, PanelFrame& editor_frame,
                  const render::Renderer* renderer);
// The tick's answer to the editor's centre request: the caret row's top half the text
// area's height down, or the document's start; the end of the document may then stand
// above the pane's foot.
void centre_requested_caret(EditorPane& pane, ui::EditorPaneState& pane_state, PanelFrame& editor_frame,
                            const project::TabList& tabs, const render::Renderer* renderer);

}  // namespace bh::app
