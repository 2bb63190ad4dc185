#pragma once
// What the tick and the frame read of the shown document, derived from it after an edit
// or an activation: the change marks against the saved text, the tokens and the symbol
// index's records of the open story, the bracket match, the find matches, the caret asked
// to be scrolled into view, and the editor pane's layout for the panel rectangles. The
// tick runs this, so a run that draws no frame still reads current tokens, and the frame
// only draws what it finds.

#include "app/app.h"

namespace bh::app {

// The shown document's own derived state: change marks, tokens (with the live parse of a
// story into the symbol index), the fold request, the bracket match and the find matches,
// and the pane's layout at the text rectangle as the panels stand.
void refresh_document_state(OpenDocuments& docs, EditorPane& pane, ui::WorkbenchState& workbench,
                            const PanelChrome& chrome, AppServices& services, io::Io& io,
                            const render::Renderer* renderer);

// The views' layouts for the window and the panels as they stand, kept in the workbench's
// record for the drawing and the hit tests.
void lay_out_views(App& app);

// The editor pane's layout for the shown document as it is prepared, kept for the drawing
// and the hit tests (empty while no tab is shown).
void lay_out_editor_pane(ui::WorkbenchState& workbench, const PanelChrome& chrome, const OpenDocuments& docs,
                         const EditorPane& pane, const render::Renderer* renderer);

// What a point is tested against, brought up to date between frames: the views may have
// moved since the last frame (a resize, a splitter drag, a scroll) and an edit may have
// left the editor's rows stale, so the views are laid out and the pane's rows prepared as
// the next frame will draw them.
void lay_out_for_pointer(App& app);

// Whether this tick lays the views out again: always, but in a quiet turn of the main loop
// (`FrameStats::quiet_turn`, taken here) in which no whole frame is due, where the last
// layout still matches the picture.
bool views_need_layout(FrameStats& frame, const editor::AnimationTimers* timers) noexcept;

// Everything the next frame draws from, brought up to date: the panel frames placed for
// the window, the story's scroll a step on, the views laid out (when `views_need_layout`), the document's derived
// state, the caret scrolled into view when asked, and the editor pane prepared and laid
// out at its scroll.
void update_derived_state(App& app);

}  // namespace bh::app
