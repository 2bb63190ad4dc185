#pragma once
// What the right-hand views' pointer motion reads and changes, for the views' table
// (frame/right_views.h): the runner's views, the interface's state with the layouts the
// last frame made, the renderer they were measured with (none: nothing was drawn, so
// nothing is under the pointer), and the panel the pointer is over.

#include <optional>

#include "app/input/pointer_state.h"

namespace bh::render {
struct Renderer;
}
namespace bh::ui {
struct WorkbenchState;
}

namespace bh::app {

struct RunnerPanels;

struct RightViewPointer {
  RunnerPanels& runner;
  ui::WorkbenchState& workbench;
  const render::Renderer* renderer = nullptr;
  std::optional<FocusedPanel> hovered;
};

}  // namespace bh::app
