#pragma once
// The workbench's pointer events, once no overlay has taken them, routed to the feature
// under the pointer: the activity bars, then pointer focus and the drags (splitters,
// scrollbars, tabs, the minimap, the file tree, text selection, the flow graph's pan),
// then the editor area, the sidebar or the right-hand panel's view, with hover, tooltips
// and the wheel. Every drag ends with the next button release, wherever the pointer is by
// then, so one released outside the window ends too.

#include <optional>

#include "app/input/pointer_state.h"
#include "config/keys.h"
#include "platform/events.h"
#include "ui/workbench_state.h"

namespace bh::app {

struct App;
struct Overlays;
struct PanelChrome;
struct ProjectState;

// Motion, button and wheel events; anything else is left alone. The pointer's events carry
// no modifiers: the keyboard's state is read when the event is handled.
void handle_pointer_event(App& app, const platform::InputEvent& event);
// The same with the modifiers held while the event came (Shift and Ctrl for selections,
// Ctrl for the wheel's zoom, Alt for a run marker's test run).
void handle_pointer_event(App& app, const platform::InputEvent& event, const config::KeyModifiers& modifiers);

// The press held now ends without its release, as when an overlay opened from it takes
// the release: every drag and press state goes, and nothing is dropped, moved or opened.
void cancel_pointer_press(App& app);

// Hover and tooltips computed again from the layout as it stands, at the pointer's last
// position, as if it had just moved there: the loop runs it before it draws a frame, so
// a control that appeared, moved or changed under a still pointer is hovered and named
// at once; an open dialog or the tour hovers its own buttons so. A drag, the palette and
// the settings page, and a pointer outside the window are left as they are.
void refresh_pointer_hover(App& app);
// The pointer left the window: nothing of it is hovered any more.
void note_pointer_left_window(PointerState& pointer, ui::WorkbenchState& workbench, ProjectState& project);

// The panel under a point: the first of the right-hand panel, the editor area and the
// sidebar that is shown and holds it (the point truncated to whole points); none where an
// open menu covers the point.
std::optional<FocusedPanel> panel_at(const Overlays& overlays, const ui::WorkbenchState& workbench,
                                     const PanelChrome& chrome, float x, float y);

}  // namespace bh::app
