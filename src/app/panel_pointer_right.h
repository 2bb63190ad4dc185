#pragma once
// The right-hand panel's views under the pointer: the Test panel's field and Run Test
// button, the State panel's bar, picker and rows, the flow graph's scope tabs, click, pan
// and Ctrl+wheel zoom, and the Locale panel's buttons. Each view's own library holds the
// hit tests; this file hands them the panel's rectangle, scroll and fonts, records what
// is hovered for the drawing, and opens the files a click asks for.

namespace bh::app {

struct App;

// A left or middle press inside the right-hand panel (its scrollbar already tried).
void right_panel_press(App& app, float x, float y);
// The button went up: a flow graph press that stayed a click selects its node and opens
// the node's file at its line.
void right_panel_release(App& app);
// Pointer motion: the shown view's hover, and the flow graph's pan while it drags.
void right_panel_hover(App& app, float x, float y);
// A wheel turn of `amount` notches with Ctrl held, positive where the panel would scroll
// towards its end: the flow graph zooms in by a step (out for the other way). False when
// the shown view does not zoom, so that the panel scrolls.
bool right_panel_wheel_zoom(App& app, float amount);

// Each view's share of the above, as the table of views lists them.
void press_story_view(App& app, float x, float y);
void press_test_view(App& app, float x, float y);
void press_state_view(App& app, float x, float y);
void press_flow_graph_view(App& app, float x, float y);
void press_locale_view(App& app, float x, float y);
void hover_story_view(App& app, float x, float y);
void hover_test_view(App& app, float x, float y);
void hover_state_view(App& app, float x, float y);
void hover_flow_graph_view(App& app, float x, float y);
void hover_locale_view(App& app, float x, float y);
void zoom_flow_graph_view(App& app, float amount);

}  // namespace bh::app
