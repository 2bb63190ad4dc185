#include "ui/story_toolbar_layout.h"

#include <gtest/gtest.h>

#include "io/io.h"
#include "runner/runner_fixture.h"

namespace bh::ui {
namespace story_toolbar_layout_test {

using namespace bh::runner;
using runner::test::StoryFolder;
using runner::test::transcript_of;

constexpr const char* TWO_FORKS = R"(=== start {
    fork first {
        ~ "Left" {
            => middle
        }
        ~ "Right" {
            => middle
        }
    }
}
=== middle {
    fork second {
        ~ "North" {
            :: "North."
            fin
        }
        ~ "South" {
            :: "South."
            fin
        }
    }
}
)";

constexpr geometry::Rect RECT{1000, 50, 400};  // right edge at 1400
constexpr float RIGHT = 1400.0f;

class StoryToolbarTest : public ::testing::Test {
 protected:
  void open() { open_story(view, folder.write("main.vesk", TWO_FORKS), "start", std::nullopt); }
  // A click and a hover on the row laid out for the view as it stands, as the frame
  // lays it out again before each pointer event.
  void click(float x, float y) { story_view_click(view, x, y, story_toolbar_layout(view, RECT), choices); }
  void hover(float x, float y) { story_view_hover(view, x, y, story_toolbar_layout(view, RECT), choices); }
  StoryToolbarHit hit(std::uint64_t kind) const { return story_toolbar_hit(story_toolbar_layout(view, RECT), kind); }

  StoryFolder folder;
  StoryView view{io::system_io()};
  std::vector<ChoiceButton> choices;  // the choice buttons as the frame laid them out
};

// A panel too narrow for the row leaves out the buttons past its left edge, from the
// row's left end; a button left out takes no click.
TEST_F(StoryToolbarTest, ANarrowPanelLeavesOutWhatHasNoRoom) {
  open();
  const geometry::Rect narrow{1000, 50, 100};
  const StoryToolbarLayout layout = story_toolbar_layout(view, narrow);
  ASSERT_EQ(2u, layout.count);
  EXPECT_EQ(StoryToolbarButton::restart, layout.kinds[0]);
  EXPECT_EQ(StoryToolbarButton::fast_forward, layout.kinds[1]);
  EXPECT_GE(layout.left, narrow.x);
  EXPECT_FLOAT_EQ(layout.left, layout.positions[static_cast<std::size_t>(StoryToolbarButton::fast_forward)].x);
  EXPECT_FALSE(story_toolbar_hit(layout, static_cast<std::uint64_t>(StoryToolbarButton::rewind)).present);
  EXPECT_FLOAT_EQ(story_toolbar_layout(view, RECT).left, RIGHT - 40 - 2 * 38) << "the whole row in a wide panel";
}

TEST_F(StoryToolbarTest, ButtonsStandFromTheRightEdge) {
  open();
  ASSERT_EQ(StoryState::waiting_for_choice, view.state);
  StoryToolbarLayout waiting = story_toolbar_layout(view, RECT);
  ASSERT_EQ(3u, waiting.count);
  EXPECT_EQ(StoryToolbarButton::restart, waiting.kinds[0]);
  EXPECT_EQ(StoryToolbarButton::fast_forward, waiting.kinds[1]);
  EXPECT_EQ(StoryToolbarButton::rewind, waiting.kinds[2]);
  EXPECT_EQ((geometry::Point{RIGHT - 40, 50}), waiting.positions[0]);
  EXPECT_EQ((geometry::Point{RIGHT - 78, 50}), waiting.positions[4]);
  EXPECT_EQ((geometry::Point{RIGHT - 116, 50}), waiting.positions[5]);
  EXPECT_EQ((geometry::Point{0, 0}), waiting.positions[2]);  // hidden: Save
  EXPECT_EQ(50.0f, waiting.top);

  selectChoice(view, 0);
  selectChoice(view, 0);
  ASSERT_EQ(StoryState::stopped, view.state);
  struct Case {
    std::optional<std::string> save_name;
    std::uint64_t count;
    std::vector<float> insets;  // by kind, from the right edge; 0 when hidden
  };
  const Case cases[] = {
      {std::nullopt, 5, {40, 0, 78, 116, 154, 192}},
      {"hero", 6, {40, 78, 116, 154, 192, 230}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    view.save_name = c.save_name;
    StoryToolbarLayout layout = story_toolbar_layout(view, RECT);
    EXPECT_EQ(c.count, layout.count);
    for (std::size_t kind = 0; kind < STORY_TOOLBAR_BUTTON_COUNT; ++kind) {
      float expected = c.insets[kind] == 0 ? 0 : RIGHT - c.insets[kind];
      EXPECT_EQ(expected, layout.positions[kind].x) << kind;
    }
  }
}

TEST_F(StoryToolbarTest, HitsGiveLabelAndRectangleOfShownButtons) {
  open();
  StoryToolbarHit restart = hit(0);
  EXPECT_TRUE(restart.present);
  EXPECT_EQ("Restart", restart.label);
  EXPECT_EQ(RIGHT - 40, restart.rect.x);
  EXPECT_EQ(36.0f, restart.rect.width);
  EXPECT_EQ(36.0f, restart.rect.height);
  EXPECT_EQ("Fast-Forward", hit(4).label);
  EXPECT_FALSE(hit(2).present);  // Save is hidden while waiting
  EXPECT_FALSE(hit(6).present);
}

TEST_F(StoryToolbarTest, ClicksOnTheRowEdgesAndDisabledButtons) {
  open();
  selectChoice(view, 0);
  choices = {{0, {RIGHT - 116, 50, 200, 60}}, {1, {RIGHT - 116, 120, 200, 30}}};
  view.hovered_choice = 0;

  // Rewind is enabled now; a click at top + 36 misses the row and lands on choice 0,
  // whose rectangle reaches up there.
  click(RIGHT - 116, 86);
  EXPECT_EQ(StoryState::stopped, view.state);
  EXPECT_EQ(":: North.", transcript_of(view).back());

  // Stopped: Rewind is at the right edge's 192 now; its right edge (bx + 36) is the gap
  // after it, and the point just before that hits.
  ASSERT_TRUE(can_rewind(view));
  click(RIGHT - 192 + 36, 50);
  EXPECT_EQ(StoryState::stopped, view.state);
  click(RIGHT - 192 + 35.5f, 50);
  EXPECT_EQ(StoryState::waiting_for_choice, view.state);
  EXPECT_EQ((std::vector<std::string>{"? Left | Right"}), transcript_of(view));

  // Fast-forward is possible, rewind is not: a click on the disabled Rewind does nothing
  // and does not fall through to the choice button below it.
  ASSERT_FALSE(can_rewind(view));
  choices = {{1, {RIGHT - 116, 40, 200, 60}}};
  const std::size_t entries = view.transcript.size();
  click(RIGHT - 100, 60);
  EXPECT_EQ(entries, view.transcript.size());
  EXPECT_EQ(StoryState::waiting_for_choice, view.state);

  click(RIGHT - 78 + 10, 60);  // Fast-Forward
  EXPECT_TRUE(view.redo.empty());
}

TEST_F(StoryToolbarTest, RequestButtonsOnlyRaiseTheirFlags) {
  open();
  selectChoice(view, 0);
  selectChoice(view, 0);
  view.save_name = "hero";
  click(RIGHT - 78, 60);
  click(RIGHT - 116, 60);
  click(RIGHT - 154, 60);
  EXPECT_TRUE(view.save_as_requested);
  EXPECT_TRUE(view.save_requested);
  EXPECT_TRUE(view.load_requested);
  EXPECT_EQ(StoryState::stopped, view.state);
}

TEST_F(StoryToolbarTest, AnIdlePanelIgnoresClicksAndHovers) {
  choices = {{0, {0, 0, 2000, 2000}}};
  click(RIGHT - 40, 60);  // Restart
  hover(RIGHT - 40, 60);
  EXPECT_EQ(StoryState::idle, view.state);
  EXPECT_FALSE(view.hovered_button);
  EXPECT_FALSE(view.hovered_choice);
}

TEST_F(StoryToolbarTest, HoverFindsEnabledButtonsThenChoices) {
  open();
  choices = {{0, {900, 100, 300, 30}}, {1, {900, 140, 300, 30}}};
  hover(RIGHT - 40, 60);
  EXPECT_EQ(0u, view.hovered_button);
  hover(RIGHT - 116, 60);  // Rewind, disabled: no tooltip
  EXPECT_FALSE(view.hovered_button);
  hover(950, 150);
  EXPECT_FALSE(view.hovered_button);
  EXPECT_EQ(1u, view.hovered_choice);
  hover(950, 170);  // bottom edge excluded
  EXPECT_FALSE(view.hovered_choice);
}

TEST_F(StoryToolbarTest, NumberKeysTakeOfferedChoices) {
  open();
  EXPECT_FALSE(story_view_choice_key(view, 3));
  EXPECT_FALSE(story_view_choice_key(view, 0));
  EXPECT_TRUE(story_view_choice_key(view, 2));
  EXPECT_EQ("? North | South", transcript_of(view).back());
  EXPECT_EQ("? Left | Right => 1", transcript_of(view)[0]);
}

}  // namespace story_toolbar_layout_test
}  // namespace bh::ui
