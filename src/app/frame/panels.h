#pragma once
// The right-hand side of the frame: the right activity bar and, while it is open, the
// right-hand panel with the view `PanelChrome::right_panel_view` names, its content clipped to the
// panel and its one scrollbar. The story's scroll follows the transcript to its end
// whether or not the panel is shown, a step each tick before the views are laid out.

#include "app/app.h"
#include "io/result.h"
#include "localization/locale_status.h"
#include "runner/flow_graph_panel.h"
#include "runner/state_panel.h"
#include "runner/story_view.h"
#include "runner/test_panel.h"
#include "ui/draw_context.h"

namespace bh::app {

// The records the views draw, where the App holds them; a view without its record draws
// its header alone.
struct RightPanelRecords {
  runner::StoryView* story = nullptr;
  const runner::TestPanel* test = nullptr;
  const runner::StatePanel* state = nullptr;
  const runner::FlowGraphPanel* flow_graph = nullptr;
  const localization::LocaleStatus* locale = nullptr;
};
RightPanelRecords right_panel_records(App& app);

// Whether the right-hand panel shows the Story view.
bool story_view_shown(const App& app) noexcept;
// The story's scroll a step towards the transcript's end at the wrap width it is shown
// at, before the views are laid out at the scroll; a step while it shows asks for a frame.
void follow_story_scroll(App& app);

void draw_right_side(const ui::DrawContext& ctx, App& app, const RightPanelRecords& records);

}  // namespace bh::app
