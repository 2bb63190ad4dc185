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
RightPanelRecords right_panel_records(RunnerPanels& runner);

// Whether the right-hand panel shows the Story view.
bool story_view_shown(const ProjectState& project, const PanelChrome& chrome) noexcept;
// The story's scroll a step towards the transcript's end at the wrap width it is shown
// at, before the views are laid out at the scroll. True for a step while it shows, which
// a frame must show.
bool follow_story_scroll(ui::WorkbenchState& workbench, PanelChrome& chrome, const ProjectState& project,
                         runner::StoryView* story, render::Renderer* renderer, editor::AnimationTimers* timers);

// The right activity bar and the shown view with its scrollbar; the shown view's body
// starts below the toolbar rows the frame laid out for the runner's panels.
void draw_right_side(const ui::DrawContext& ctx, PanelChrome& chrome, const ProjectState& project,
                     ui::WorkbenchState& workbench, const ShortcutHelper& helper, const RunnerPanels& runner,
                     const RightPanelRecords& records);

}  // namespace bh::app
