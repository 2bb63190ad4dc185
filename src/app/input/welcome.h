#pragma once
// The welcome screen under the pointer, while no project is open: its start buttons, the
// recent projects' cards and their remove buttons, as the frame laid them out.

#include <optional>

#include "app/input/pointer_state.h"
#include "ui/welcome.h"
#include "ui/workbench_state.h"

namespace bh::app {

struct App;
struct EditorPane;
struct OpenDocuments;
struct ProjectState;

// A press: a start button runs its command, a card opens its project, a remove button
// takes the card off the list.
void welcome_press(App& app, float x, float y);
// The hovered button or card, for the drawing and the pointer's shape, while the screen
// shows (no project, no tab) and the pointer is over the editor area (`hovered`).
void welcome_hover(ui::WorkbenchState& workbench, ProjectState& open_project, const OpenDocuments& docs,
                   const EditorPane& pane, std::optional<FocusedPanel> hovered, float x, float y);

}  // namespace bh::app
