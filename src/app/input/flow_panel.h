#pragma once
// The flow graph view under the pointer: its scope tabs, a press on a node or the
// background, the pan that follows the pointer until the button goes up, the release
// that asks for a clicked node's file at its line, and the Ctrl+wheel zoom.

#include <optional>

#include "app/input/right_view_pointer.h"
#include "render/renderer.h"
#include "runner/goto_request.h"
#include "runner/flow_graph_panel.h"
#include "ui/workbench_state.h"

namespace bh::app {

struct App;
struct PanelChrome;

// The view's share of the right-hand panel's table.
std::optional<runner::GotoRequest> press_flow_graph_view(App& app, float x, float y);
void hover_flow_graph_view(const RightViewPointer& at, float x, float y);
void zoom_flow_graph_view(App& app, float amount);

// A press that started a pan or a click holds the pointer until the release.
bool flow_graph_holds_pointer(const runner::FlowGraphPanel& panel) noexcept;
// Motion over the view, or anywhere while it holds the pointer: the scope tabs' hover
// while no gesture runs, the pan, and the hovered node.
void flow_graph_pointer_motion(runner::FlowGraphPanel& panel, const ui::ViewLayouts& layouts, float x, float y);
// The button went up: a press that stayed a click selects its node and opens the node's
// file at its line.
// The button's release ends a gesture; a click on a node asks for its place in the file.
std::optional<runner::GotoRequest> flow_graph_pointer_release(runner::FlowGraphPanel& panel);
// The press ended without its release: the pan or click it began goes, and no node opens.
void cancel_flow_graph_gesture(runner::FlowGraphPanel& panel) noexcept;

}  // namespace bh::app
