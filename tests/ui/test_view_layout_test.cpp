// The Test panel's controls as laid out, and the clicks on them.

#include "ui/test_view_layout.h"

#include <gtest/gtest.h>

#include "io/io.h"
#include "runner/runner_fixture.h"

namespace bh::ui {
namespace test_view_layout_test {

using namespace bh::runner;
using runner::test::StoryFolder;

// A start bough without a fork: every run visits the same boughs.
constexpr const char* LINEAR = R"(=== start {
    :: "Begin."
    => middle
}
=== middle {
    :: "Middle."
    => finish
}
=== finish {
    :: "End."
}
)";

class TestViewLayoutTest : public ::testing::Test {
 protected:
  void target(const std::string& source) { set_test_target(panel, folder.write("main.vesk", source), "start"); }

  StoryFolder folder;
  TestPanel panel{io::system_io()};
};

TEST_F(TestViewLayoutTest, ClicksFocusTheFieldAndStartBatches) {
  // Eight pixels per byte: "Runs:" is 40 wide, so the field spans 160 ... 240 for a panel
  // at x 100, and "Run Test" 252 ... 340; the row is 148 ... 172 for a panel at y 100.
  const geometry::MeasureText measure = [](std::string_view text) { return 8.0f * static_cast<float>(text.size()); };
  const geometry::Rect rect{100, 100, 400};
  panel.runs_field.text = "1234";

  struct Case {
    float x;
    float y;
    bool focused;
    std::optional<std::size_t> caret;  // none: the caret stays where it was
  };
  const Case cases[] = {
      {160 + 4 + 13, 150, true, 2},   // the third character's middle is 20 pixels in
      {160 + 2, 150, true, 0},        // left of the text
      {160 + 4 + 40, 160, true, 4},   // right of the text
      {240, 150, false, std::nullopt},  // the right edge is outside the field
      {150, 150, false, std::nullopt},
      {200, 173, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    panel.runs_field.caret = 99;
    panel.runs_field.dragging = false;
    test_panel_click(panel, c.x, c.y, test_panel_layout(rect, measure), measure);
    EXPECT_EQ(c.focused, panel.runs_focused);
    if (!c.caret) {
      EXPECT_EQ(99u, panel.runs_field.caret);
      continue;
    }
    EXPECT_EQ(*c.caret, panel.runs_field.caret);
    EXPECT_EQ(*c.caret, panel.runs_field.anchor);
    EXPECT_TRUE(panel.runs_field.dragging);
  }

  panel.runs_field.text = "\xC3\xA9" "1";  // a two-byte letter is one step of the caret
  test_panel_click(panel, 160 + 4 + 9, 150, test_panel_layout(rect, measure), measure);
  EXPECT_EQ(2u, panel.runs_field.caret);

  test_panel_click(panel, 300, 160, test_panel_layout(rect, measure), measure);  // no target bough: nothing starts
  EXPECT_EQ(TestState::idle, panel.state);
  target(LINEAR);
  panel.runs_field.text = "12";
  test_panel_click(panel, 252, 148, test_panel_layout(rect, measure), measure);  // the top left corner counts
  EXPECT_EQ(TestState::running, panel.state);
  test_panel_tick(panel);
  test_panel_click(panel, 300, 160, test_panel_layout(rect, measure), measure);  // ignored while the batch runs
  EXPECT_EQ(10u, panel.runs_done);
}

// A panel too narrow for the row gives "Run Test" a row of its own below the field, and
// leaves it out where not even that has room; the field keeps within the panel. A click
// lands on the button where it stands, and nowhere else.
TEST_F(TestViewLayoutTest, ANarrowPanelMovesRunTestBelowTheFieldOrLeavesItOut) {
  const geometry::MeasureText measure = [](std::string_view text) { return 8.0f * static_cast<float>(text.size()); };
  struct Case {
    float width;
    float field_right;
    std::optional<float> button_left;  // none: no button
    float button_top;
  };
  // From a panel at (100, 100): "Runs:" ends at 152, the field starts at 160, the button is 88 wide.
  const Case cases[] = {
      {400, 240, 252, 148},
      {240, 240, 112, 148 + 36},
      {90, 178, std::nullopt, 148},
  };
  target(LINEAR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const geometry::Rect rect{100, 100, c.width};
    const TestPanelLayout layout = test_panel_layout(rect, measure);
    EXPECT_FLOAT_EQ(layout.field_right, c.field_right);
    EXPECT_EQ(layout.has_button(), c.button_left.has_value());
    EXPECT_FLOAT_EQ(layout.button_top, c.button_top);
    EXPECT_FLOAT_EQ(layout.bottom, c.button_top + 36) << "what follows starts below the button's row";
    if (!c.button_left) continue;
    EXPECT_FLOAT_EQ(layout.button_left, *c.button_left);
    EXPECT_LE(layout.button_right, 100 + c.width - 12);
    test_panel_click(panel, *c.button_left + 10, c.button_top == 148 ? 148 + 36 + 10 : 148 + 10, layout, measure);
    EXPECT_EQ(TestState::idle, panel.state) << "beside the button";
    test_panel_click(panel, *c.button_left + 10, c.button_top + 10, layout, measure);
    EXPECT_EQ(TestState::running, panel.state);
    deinit_compilation(panel);
    panel.state = TestState::idle;
  }
}

// Every control holds its left and top edges and leaves its right and bottom ones to
// what follows, so two controls that touch never both take a point.
TEST_F(TestViewLayoutTest, AControlsFarEdgesBelongToWhatFollows) {
  const geometry::MeasureText measure = [](std::string_view text) { return 8.0f * static_cast<float>(text.size()); };
  const TestPanelLayout layout = test_panel_layout(geometry::Rect{100, 100, 400}, measure);
  // The field spans 160 to 240 and the button 252 to 340, both rows 148 to 172.
  struct Case {
    float x;
    float y;
    bool focused;
    bool started;
  };
  const Case cases[] = {
      {160, 148, true, false}, {239.5f, 171.5f, true, false}, {240, 160, false, false}, {200, 172, false, false},
      {252, 148, false, true}, {339.5f, 171.5f, false, true}, {340, 160, false, false}, {300, 172, false, false},
  };
  target(LINEAR);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    panel.runs_focused = false;
    test_panel_click(panel, c.x, c.y, layout, measure);
    EXPECT_EQ(c.focused, panel.runs_focused);
    EXPECT_EQ(c.started, panel.state == TestState::running);
    deinit_compilation(panel);
    panel.state = TestState::idle;
  }
}

}  // namespace test_view_layout_test
}  // namespace bh::ui
