// The flow graph panel's zoom.

#include <gtest/gtest.h>

#include "runner/flow_graph_panel.h"

namespace bh::runner::test {
namespace flow_graph_panel_test {

TEST(FlowGraphPanel, WheelZoomStepsOncePerEventWithinItsRange) {
  FlowGraphPanel panel;
  flow_graph_wheel(panel, 2);
  EXPECT_FLOAT_EQ(1.1f, panel.zoom) << "a wheel event is one step, however far it turned";
  // A turn of 0 counts as a step down, which takes 1.1 back to 1.0.
  flow_graph_wheel(panel, 0);
  EXPECT_FLOAT_EQ(1.0f, panel.zoom);
  // Forty steps are more than the range holds, so the zoom has to stop at its limit.
  for (int i = 0; i < 40; ++i) flow_graph_wheel(panel, 1);
  EXPECT_FLOAT_EQ(3.0f, panel.zoom);
  for (int i = 0; i < 40; ++i) flow_graph_wheel(panel, -100);
  EXPECT_FLOAT_EQ(0.25f, panel.zoom);
}

}  // namespace flow_graph_panel_test
}  // namespace bh::runner::test
