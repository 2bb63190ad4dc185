// The diagnostic peek, the hover popup and the tooltip: when they show, where they go.

#include "ui/popups.h"

#include <gtest/gtest.h>

#include "support/ui_recording.h"

namespace bh::ui {
namespace popups_test {

using config::ThemeColor;
using test::theme_color;

// Each test runs inside one recorded frame, opened in SetUp and closed in TearDown. Everything
// drawn in it piles up in the recording, so a test that draws again and looks for text must first
// clear the recorded runs.
class PopupsTest : public ::testing::Test {
 protected:
  void SetUp() override { ui.begin_frame(); }
  void TearDown() override { ui.end_frame(); }
  DrawContext ctx() {
    DrawContext c = ui.context(800, 600);
    // The context holds a pointer to the fixture's timers, so a fade that a test starts and
    // advances is the one the drawing reads.
    c.timers = &timers;
    return c;
  }
  test::RecordingUi ui;
  editor::AnimationTimers timers;
};

TEST_F(PopupsTest, PeekShowsHelpAndNoteAndNothingWithoutThem) {
  editor::DiagnosticPeek peek;
  peek.state = 2;
  peek.anchor_x = 100;
  peek.anchor_y = 200;
  peek.line_height = 18;
  peek.severity = 2;
  draw_diagnostic_peek(ctx(), peek);
  EXPECT_TRUE(ui.quads().empty());  // shown, but neither help nor note

  peek.help = "add a colon";
  peek.note = "lines end at the brace";
  draw_diagnostic_peek(ctx(), peek);
  const TextRun* help = ui.run("help: add a colon");
  const TextRun* note = ui.run("note: lines end at the brace");
  ASSERT_NE(help, nullptr);
  ASSERT_NE(note, nullptr);
  EXPECT_FLOAT_EQ(help->x, 110);
  // The box opens 6 below the anchor line and its text starts 8 further in: 200 + 18 + 6 + 8 =
  // 232.
  EXPECT_FLOAT_EQ(help->y, 200 + 18 + 6 + 8);
  EXPECT_FLOAT_EQ(note->y, help->y + 20 + 2);
  EXPECT_FLOAT_EQ(note->color.a, 0.7f);
  const std::vector<test::RecordedQuad> shapes = ui.shapes();
  ASSERT_FALSE(shapes.empty());
  // Two rows of 20, the 2 between them and 14 of padding give 56.
  EXPECT_FLOAT_EQ(shapes[0].height(), 2 * 20 + 14 + 2);
  EXPECT_FLOAT_EQ(shapes.back().height(), 2);  // the severity strip
  EXPECT_EQ(shapes.back().color(), theme_color(ThemeColor::diagnostics_error_underline));

  // A note too long for a peek line with its prefix is shown without it.
  ui.recorder.runs.clear();
  // With the six characters of "note: " this would come to 256; the 250 alone still fit.
  peek.note = std::string(250, 'n');
  draw_diagnostic_peek(ctx(), peek);
  EXPECT_TRUE(ui.drew("help: add a colon"));
  EXPECT_TRUE(ui.drew(peek.note));
}

TEST_F(PopupsTest, PeekOnTheLastVisibleLineOpensAbove) {
  const geometry::Rect below = place_below_or_above(100, 300, 18, 200, 50, 800, 600);
  EXPECT_FLOAT_EQ(below.y, 300 + 18 + 6);
  // Below, the box would end at 560 + 18 + 6 + 50 = 634, past the window's 600, so it goes above,
  // at 504.
  const geometry::Rect above = place_below_or_above(100, 560, 18, 200, 50, 800, 600);
  EXPECT_FLOAT_EQ(above.y, 560 - 50 - 6);
  const geometry::Rect wide = place_below_or_above(700, 100, 18, 900, 50, 800, 600);
  EXPECT_FLOAT_EQ(wide.x, 0);  // wider than the window: pinned to the left edge
}

TEST_F(PopupsTest, TooltipSidesAndClamping) {
  Tooltip tooltip;
  tooltip.state = 3;
  tooltip.text = "Files";
  tooltip.anchor_x = 0;
  tooltip.anchor_y = 100;
  tooltip.anchor_width = 48;
  tooltip.anchor_height = 20;
  struct Case {
    TooltipPlacement placement;
    float x, y;
  };
  // Five letters of 7 plus 16 make 51, and one line of 20 plus 8 makes 28.
  const float w = 5 * 7 + 16, h = 20 + 8;
  // The side placements centre on the anchor's middle, 100 + 20 / 2 = 110, so y is 96. On the
  // left, x would be 0 - 6 - 51 = -57.
  const Case cases[] = {
      {TooltipPlacement::below, 0, 100 + 20 + 6},  // 24 - 25.5 clamped to 0
      {TooltipPlacement::above, 0, 100 - h - 6},
      {TooltipPlacement::right, 48 + 6, 110 - h / 2},
      {TooltipPlacement::left, 0, 110 - h / 2},    // left of the window's edge: moved to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.placement));
    tooltip.placement = c.placement;
    const geometry::Rect r = place_tooltip(tooltip, w, h, 800, 600);
    EXPECT_FLOAT_EQ(r.x, c.x);
    EXPECT_FLOAT_EQ(r.y, c.y);
  }
  tooltip.placement = TooltipPlacement::right;
  draw_tooltip(ctx(), tooltip);
  ASSERT_NE(ui.run("Files"), nullptr);
  EXPECT_FLOAT_EQ(ui.run("Files")->x, 48 + 6 + 8);
  tooltip.state = 1;  // not shown
  // Without this the "Files" drawn above would still be recorded and the check for no text would
  // fail.
  ui.recorder.runs.clear();
  draw_tooltip(ctx(), tooltip);
  EXPECT_TRUE(ui.texts().empty());
}

TEST_F(PopupsTest, HoverPopupSetsCodeInTheCodeFontAndFadesWithItsTimer) {
  analysis::HoverInfo hover;
  hover.lines = {{"fn greet(name)", analysis::HoverStyle::normal},
                 {"Says hello.", analysis::HoverStyle::heading},
                 {"main.vesk:3", analysis::HoverStyle::secondary}};
  hover.box = {50, 60, 40, 18};
  hover.state = analysis::HoverState::pending;
  draw_hover_popup(ctx(), hover);
  EXPECT_TRUE(ui.quads().empty()) << "not shown yet";

  hover.state = analysis::HoverState::shown;
  hover.fade_timer = editor::timer_create(timers, 150, editor::EasingKind::linear).value();
  editor::timer_start(timers, *hover.fade_timer);
  draw_hover_popup(ctx(), hover);
  EXPECT_TRUE(ui.quads().empty());  // the fade starts at 0

  // At 75 the timer of 150 is half done, and linear easing makes that 0.5, the factor in each
  // alpha below.
  editor::advance_timers(timers, 0);
  editor::advance_timers(timers, 75);
  draw_hover_popup(ctx(), hover);
  const TextRun* code = ui.run("fn greet(name)");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->slot, render::SLOT_CODE);
  EXPECT_FLOAT_EQ(code->x, 50 + 12);
  EXPECT_FLOAT_EQ(code->y, 60 + 18 + 6 + 8);
  EXPECT_FLOAT_EQ(code->color.a, 0.5f);
  EXPECT_FLOAT_EQ(ui.run("Says hello.")->y, code->y + 18 + 2);
  // The fade multiplies the style's own alpha: 0.85 * 0.5 = 0.425.
  EXPECT_FLOAT_EQ(ui.run("Says hello.")->color.a, 0.85f * 0.5f);
  EXPECT_FLOAT_EQ(ui.run("main.vesk:3")->color.a, 0.6f * 0.5f);
  // The two draws before left no quads, so this index counts within the last draw alone.
  const test::RecordedQuad body = ui.shapes()[1];
  // Padding of 16, one code line of 18, two interface lines of 20 and two gaps of 2 make 78.
  EXPECT_FLOAT_EQ(body.height(), 16 + 18 + 20 + 20 + 4);
  // The widest line sets the width: 14 code characters of 8 are 112, plus 12 on each side.
  EXPECT_FLOAT_EQ(body.width(), 14 * 8 + 24);
}

}  // namespace popups_test
}  // namespace bh::ui
