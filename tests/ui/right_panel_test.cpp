// The right-hand panel's views on the recording renderer: the story view's toolbar,
// transcript fade-in and heights, the test, state and locale views' states, and the flow
// graph's edges and zoom.

#include "ui/right_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "io/io.h"
#include "render/icons.h"
#include "runner/state_rows.h"
#include "runner/story_toolbar.h"
#include "support/state_rows.h"
#include "support/ui_recording.h"

namespace bh::ui {
namespace right_panel_test {

using config::ThemeColor;
using test::RecordedQuad;
using test::theme_color;

// A panel at the window's right: content 400 wide from x 600.
constexpr geometry::Rect CONTENT{600, 37, 400, 600};
// One wide enough for the State view's bar to stand in one row.
constexpr geometry::Rect STATE_CONTENT{400, 37, 600, 600};

class RightPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { ui.begin_frame(); }
  void TearDown() override { ui.end_frame(); }
  DrawContext ctx() { return ui.context(1000, 700); }
  std::vector<RecordedQuad> icons() const {
    std::vector<RecordedQuad> out;
    for (const RecordedQuad& q : ui.quads()) {
      if (ui.is_icon(q)) out.push_back(q);
    }
    return out;
  }
  bool is_icon(const RecordedQuad& quad, std::uint8_t icon) {
    const render::IconRecord& record = ui.renderer().icons[icon];
    return quad.quad.tex_u == record.u && quad.quad.tex_v == record.v;
  }
  // The State view drawn from the bar and rows laid out for it, unscrolled, as the frame
  // keeps them; and its content height from the same rows.
  void draw_state(const runner::StatePanel& panel, const geometry::Rect& content = STATE_CONTENT) {
    const ui::StateBarLayout bar = state_view_layout(ctx(), panel, content);
    return draw_state_view(ctx(), panel, {}, bar, state_rows_view_layout(ctx(), panel, bar, content, 0), content);
  }
  float state_height(const runner::StatePanel& panel, const geometry::Rect& content = STATE_CONTENT) {
    const ui::StateBarLayout bar = state_view_layout(ctx(), panel, content);
    return state_view_height(ctx(), panel, state_rows_view_layout(ctx(), panel, bar, content, 0), content);
  }
  runner::TranscriptEntry line(std::string content, std::uint64_t stamp, std::string speaker = {}) {
    runner::TranscriptEntry entry;
    entry.content = std::move(content);
    entry.stamp = stamp;
    if (!speaker.empty()) entry.speaker = std::move(speaker);
    return entry;
  }

  // The Story view laid out and drawn as the frame does it, unscrolled.
  void draw_story(const geometry::Rect& content, const StoryToolbarLayout& toolbar) {
    lay_out_story_view(ctx(), view, content, 0, cache, story);
    draw_story_view(ctx(), view, toolbar, story, content, cache);
  }
  void draw_story() { draw_story(CONTENT, story_toolbar_layout(view, CONTENT)); }

  test::RecordingUi ui;
  runner::StoryView view{io::system_io()};
  TranscriptCache cache;
  StoryViewLayout story;
};

TEST_F(RightPanelTest, ActivityBarHitSquaresAreTheIcons) {
  struct Case {
    float x, y;
    std::optional<std::uint8_t> id;
  };
  // A square holds its left and top edges, not its right and bottom ones.
  const Case cases[] = {{966, 44, 4}, {985.5f, 63.5f, 4}, {986, 50, std::nullopt}, {975, 64, std::nullopt}, {975, 90, 5}, {975, 120, 6}, {975, 160, 8}, {975, 200, 9},
                        {965, 50, std::nullopt}, {987, 50, std::nullopt}, {975, 70, std::nullopt},
                        {975, 210, std::nullopt}, {1000, 50, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    const std::optional<std::size_t> item = activity_item_at(right_activity_bar_layout(1000, 700), c.x, c.y);
    EXPECT_EQ(item ? std::optional<std::uint8_t>(RIGHT_ACTIVITY_ITEMS[*item].id) : std::nullopt, c.id);
  }
}

TEST_F(RightPanelTest, ActivityBarWithoutAProjectIsDimAndShowsNoHighlight) {
  RightActivityBarState state;
  state.panel_shown = true;
  state.hover = 5;
  draw_right_activity_bar(ctx(), state, right_activity_bar_layout(1000, 700));
  const auto drawn = icons();
  ASSERT_EQ(drawn.size(), 5u);
  for (const RecordedQuad& icon : drawn) EXPECT_FLOAT_EQ(icon.color().a, 0.4f);
  EXPECT_EQ(ui.shapes().size(), 2u + 5u);

  state.project_open = true;
  state.view = project::RightPanelView::state;
  draw_right_activity_bar(ctx(), state, right_activity_bar_layout(1000, 700));
  const auto shapes = ui.shapes();
  // The active view wins; the hovered one is shaded.
  EXPECT_TRUE(std::any_of(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
    return q.x() == 957 && q.y() == 112 && q.color() == theme_color(ThemeColor::file_tree_selected_bg);
  }));
  EXPECT_TRUE(std::any_of(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
    return q.x() == 957 && q.y() == 76 && q.color() == theme_color(ThemeColor::controls_bg_hover);
  }));
}

TEST_F(RightPanelTest, ToolbarStandsFromTheRightAndGreysWhatCannotAct) {
  view.bough = "start";
  view.state = runner::StoryState::stopped;
  struct Case {
    std::optional<std::string> save;
    std::vector<std::uint8_t> from_right;
  };
  const Case cases[] = {
      {std::nullopt,
       {render::icon_restart, render::icon_save, render::icon_drive, render::icon_chevron_down,
        render::icon_chevron_up}},
      {"night",
       {render::icon_restart, render::icon_new_file, render::icon_save, render::icon_drive, render::icon_chevron_down,
        render::icon_chevron_up}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save.value_or("none"));
    ui.end_frame();
    ui.begin_frame();
    view.save_name = c.save;
    view.hovered_button = static_cast<std::uint64_t>(runner::StoryToolbarButton::rewind);
    draw_story();
    const auto drawn = icons();
    ASSERT_EQ(drawn.size(), c.from_right.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_FLOAT_EQ(drawn[i].x(), 600 + 400 - 40 - 38.0f * static_cast<float>(i) + 10);
      EXPECT_FLOAT_EQ(drawn[i].y(), 37 + 10);
      EXPECT_TRUE(is_icon(drawn[i], c.from_right[i])) << i;
      // Without a machine neither rewind nor fast-forward can act.
      const bool disabled = i + 2 >= drawn.size();
      EXPECT_EQ(drawn[i].color(), theme_color(disabled ? ThemeColor::controls_fg_disabled : ThemeColor::editor_text));
    }
    // A disabled button ignores its hover.
    const auto shapes = ui.shapes();
    EXPECT_FALSE(std::any_of(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
      return q.color() == theme_color(ThemeColor::controls_bg_hover);
    }));
    ASSERT_NE(ui.run("start"), nullptr);
    EXPECT_EQ(ui.drew("night"), c.save.has_value()) << "the save name stands under the bough";
  }
}

// A long bough name keeps to the room the toolbar leaves it in the header.
TEST_F(RightPanelTest, TheStoryTitleKeepsClearOfTheToolbar) {
  view.bough = "GULL_ROCK.STAIRS.CLIMB.LISTEN.ONCE_MORE";
  view.state = runner::StoryState::stopped;
  const geometry::Rect narrow{600, 37, 300, 600};
  const StoryToolbarLayout toolbar = story_toolbar_layout(view, narrow);
  ASSERT_EQ(toolbar.count, 5u);
  draw_story(narrow, toolbar);
  const auto title = std::find_if(ui.recorder.runs.begin(), ui.recorder.runs.end(),
                                  [](const TextRun& run) { return run.text.starts_with("GULL"); });
  ASSERT_NE(title, ui.recorder.runs.end());
  EXPECT_LE(title->x + render::measure_text(ui.renderer(), render::SLOT_UI, title->text), toolbar.left);
}

TEST_F(RightPanelTest, LinesOfOneStepFadeInOneAfterAnother) {
  view.state = runner::StoryState::running;
  for (int i = 0; i < 10; ++i) view.transcript.push_back(line("line " + std::to_string(i), 1000));
  view.transcript.push_back(line("later", 5000));
  struct Case {
    std::uint64_t now;
    std::size_t shown;  // lines drawn
  };
  // Line k starts at 1000 + 160 k; the later line on its own at 5000.
  const Case cases[] = {{999, 0}, {1000, 1}, {1159, 1}, {1160, 2}, {2440, 10}, {5000, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    ui.recorder.runs.clear();
    view.now_ms = c.now;
    draw_story();
    std::size_t shown = 0;
    for (const TextRun& run : ui.recorder.runs) shown += run.text.starts_with("line") || run.text == "later";
    EXPECT_EQ(shown, c.shown);
  }
  // Half-way through its 500 ms the second line is at 1 - 0.5^2.
  ui.recorder.runs.clear();
  view.now_ms = 1160 + 250;
  draw_story();
  ASSERT_NE(ui.run("line 1"), nullptr);
  EXPECT_FLOAT_EQ(ui.run("line 1")->color.a, 0.75f);
  EXPECT_NEAR(ui.run("line 0")->color.a, 1 - 0.18f * 0.18f, 1e-5);
  EXPECT_EQ(transcript_fade(1000, 3, 1479), std::nullopt);
  EXPECT_EQ(transcript_fade(0, 3, 0), 1.0f) << "an entry without a time shows at once";
}

TEST_F(RightPanelTest, TranscriptHeightEqualsTheDrawnExtent) {
  // Interface font 7 wide and 20 high, code font 18 high; the wrap width is 376.
  view.state = runner::StoryState::stopped;
  view.transcript.push_back(line(std::string(60, 'a') + " " + std::string(30, 'b'), 0, "Keeper"));  // 2 rows
  runner::TranscriptEntry choices;
  choices.kind = runner::TranscriptEntryKind::choices;
  choices.texts = {"Climb", "Wait", "Leave"};
  view.transcript.push_back(choices);
  runner::TranscriptEntry separator;
  separator.kind = runner::TranscriptEntryKind::separator;
  view.transcript.push_back(separator);
  draw_story();
  const float expected = 48 + (22 + 40 + 10) + (10 + 3 * 22 + 10) + 10 + 20 + 12;
  EXPECT_FLOAT_EQ(story.wrap, 376);
  EXPECT_FLOAT_EQ(story_transcript_height(ctx(), view, 376), expected);
  EXPECT_FLOAT_EQ(story_transcript_height(ctx(), view, 376, &cache), expected);
  // "--- End ---" is the last line: its bottom and the 12 below it end the content.
  const TextRun* end = ui.run("--- End ---");
  ASSERT_NE(end, nullptr);
  EXPECT_FLOAT_EQ(end->y - CONTENT.y + 20 + 12, expected);
  ASSERT_EQ(story.choices.size(), 3u);
  EXPECT_FLOAT_EQ(story.choices[1].rect.y, story.choices[0].rect.y + 22);

  // Taking a choice keeps only its row and drops the hit rectangles.
  view.transcript[1].has_selection = true;
  view.transcript[1].selected = 1;
  ui.recorder.runs.clear();
  draw_story();
  EXPECT_TRUE(story.choices.empty());
  EXPECT_FALSE(ui.drew("Climb"));
  ASSERT_NE(ui.run("Wait"), nullptr);
  EXPECT_EQ(ui.run("Wait")->color, theme_color(ThemeColor::syntax_keyword));
  EXPECT_FLOAT_EQ(story_transcript_height(ctx(), view, 376, &cache), expected - 2 * 22);
}

TEST_F(RightPanelTest, AutoScrollMovesATenthOfTheWayEachFrame) {
  for (int i = 0; i < 40; ++i) view.transcript.push_back(line("line", 0));
  view.follow = true;
  StoryScroll scroll;
  float offset = 0;
  const float target = story_transcript_height(ctx(), view, 376) - 0.7f * 600;
  story_auto_scroll(ctx(), view, scroll, offset, 600, 376, StoryPanelPlace::open);
  EXPECT_FALSE(view.follow);
  ASSERT_TRUE(scroll.target);
  EXPECT_FLOAT_EQ(*scroll.target, target);
  EXPECT_FLOAT_EQ(offset, target * 0.1f);
  for (int i = 0; i < 200 && scroll.target; ++i) {
    story_auto_scroll(ctx(), view, scroll, offset, 600, 376, StoryPanelPlace::open);
  }
  EXPECT_FALSE(scroll.target);
  EXPECT_FLOAT_EQ(offset, target);
}

// The lines of one step show 160 ms apart: the target follows the newest line that has
// begun to show, never the end of lines still waiting, until every line has begun.
TEST_F(RightPanelTest, AutoScrollFollowsTheLinesAsTheyShow) {
  for (int i = 0; i < 60; ++i) view.transcript.push_back(line("line " + std::to_string(i), 1000));
  view.follow = true;
  StoryScroll scroll;
  float offset = 0;
  // The height of the transcript up to and with entry `newest`.
  const auto height_through = [&](std::size_t newest) {
    runner::StoryView shown(io::system_io());
    shown.transcript.assign(view.transcript.begin(), view.transcript.begin() + static_cast<std::ptrdiff_t>(newest) + 1);
    return story_transcript_height(ctx(), shown, 376);
  };
  for (std::size_t newest : {std::size_t{0}, std::size_t{20}, std::size_t{45}}) {
    SCOPED_TRACE(newest);
    view.now_ms = 1000 + 160 * newest;
    story_auto_scroll(ctx(), view, scroll, offset, 600, 376, StoryPanelPlace::open);
    EXPECT_TRUE(scroll.following);
    // A target the offset already stands at is reached at once.
    EXPECT_FLOAT_EQ(scroll.target.value_or(offset), std::max(0.0f, height_through(newest) - 0.7f * 600));
  }
  view.now_ms = 1000 + 160 * 59;
  for (int i = 0; i < 200 && (scroll.target || scroll.following); ++i) {
    story_auto_scroll(ctx(), view, scroll, offset, 600, 376, StoryPanelPlace::open);
  }
  EXPECT_FALSE(scroll.following) << "every line has begun";
  EXPECT_FLOAT_EQ(offset, story_transcript_height(ctx(), view, 376) - 0.7f * 600);
}

TEST_F(RightPanelTest, TestViewProgressAndTally) {
  runner::TestPanel panel(io::system_io());
  panel.bough = "start";
  panel.state = runner::TestState::running;
  panel.runs_total = 0;
  draw_test_view(ctx(), panel, {}, test_view_layout(ctx(), CONTENT, 0), CONTENT);
  auto tracks = [&] {
    std::vector<RecordedQuad> out;
    for (const RecordedQuad& q : ui.shapes()) {
      if (q.height() == 4) out.push_back(q);
    }
    return out;
  };
  ASSERT_EQ(tracks().size(), 1u) << "no fill while no runs were requested";
  EXPECT_EQ(tracks()[0].color(), theme_color(ThemeColor::panel_border));
  EXPECT_TRUE(ui.drew("Running: 0/0"));

  ui.end_frame();
  ui.begin_frame();
  panel.runs_done = 25;
  panel.runs_total = 100;
  draw_test_view(ctx(), panel, {}, test_view_layout(ctx(), CONTENT, 0), CONTENT);
  ASSERT_EQ(tracks().size(), 2u);
  EXPECT_FLOAT_EQ(tracks()[1].width(), 376 / 4.0f);

  // Finished: the tally's rows, the visits right-aligned, no status even with a message.
  ui.end_frame();
  ui.begin_frame();
  panel.state = runner::TestState::finished;
  panel.status = "stale";
  panel.results = {{"start", 100}, {"start.left", 7}};
  draw_test_view(ctx(), panel, {}, test_view_layout(ctx(), CONTENT, 0), CONTENT);
  EXPECT_FALSE(ui.drew("stale"));
  ASSERT_NE(ui.run("7"), nullptr);
  EXPECT_FLOAT_EQ(ui.run("7")->x + 8, 600 + 400 - 12);
  EXPECT_FLOAT_EQ(test_view_height(ctx(), panel, test_view_layout(ctx(), CONTENT, 0)), 84 + 13 + 22 + 5 + 2 * 22 + 12);

  panel.state = runner::TestState::failed;
  EXPECT_FLOAT_EQ(test_view_height(ctx(), panel, test_view_layout(ctx(), CONTENT, 0)), 20 + 12 + 84 + 13 + 22 + 5 + 2 * 22 + 12);
}

TEST_F(RightPanelTest, TestViewNamesFailedRunsWithTheFirstReason) {
  runner::TestPanel panel(io::system_io());
  panel.bough = "start";
  panel.state = runner::TestState::finished;
  panel.runs_done = 3;
  panel.runs_total = 3;
  panel.runs_failed = 3;
  panel.first_failure = "Failed to open save: error.FileNotFound";
  draw_test_view(ctx(), panel, {}, test_view_layout(ctx(), CONTENT, 0), CONTENT);
  EXPECT_TRUE(ui.drew("All 3 runs failed"));
  EXPECT_TRUE(ui.drew("Failed to open save: error.FileNotFound"));
  EXPECT_FALSE(ui.drew("Name")) << "no table without a tally";
  EXPECT_FLOAT_EQ(test_view_height(ctx(), panel, test_view_layout(ctx(), CONTENT, 0)), 84 + 2 * 20 + 16 + 12);

  // Some failed: the count stands above the tally.
  ui.end_frame();
  ui.begin_frame();
  panel.runs_done = 100;
  panel.runs_total = 100;
  panel.runs_failed = 2;
  panel.results = {{"start", 100}, {"start.left", 98}};
  draw_test_view(ctx(), panel, {}, test_view_layout(ctx(), CONTENT, 0), CONTENT);
  ASSERT_NE(ui.run("2 of 100 runs failed"), nullptr);
  ASSERT_NE(ui.run("Name"), nullptr);
  EXPECT_LT(ui.run("2 of 100 runs failed")->y, ui.run("Name")->y);
}

TEST_F(RightPanelTest, TestViewWithoutTargetHasADisabledButton) {
  runner::TestPanel panel(io::system_io());
  draw_test_view(ctx(), panel, {true}, test_view_layout(ctx(), CONTENT, 0), CONTENT);
  EXPECT_TRUE(ui.drew("No bough selected"));
  ASSERT_NE(ui.run("Run Test"), nullptr);
  EXPECT_FLOAT_EQ(ui.run("Run Test")->color.a, 0.6f);
  const TestViewLayout layout = test_view_layout(ctx(), CONTENT, 0);
  const auto shapes = ui.shapes();
  EXPECT_TRUE(std::any_of(shapes.begin(), shapes.end(), [&](const RecordedQuad& q) {
    return q.x() == layout.controls.button_left && q.color() == theme_color(ThemeColor::syntax_keyword, 0.6f);
  })) << "hover does not light a disabled button";
}

// A tally of 100,000 rows scrolled to its end, at a display scale whose code line is no
// whole number of points (14.4, rows 18.4 apart): the view draws the rows its band
// shows and no others, each where the content height puts it, the last one at the foot.
TEST(TestViewRows, ALongTallyScrolledToItsEndShowsItsLastRowsInPlace) {
  test::RecordingUi ui(1.25f);
  ui.begin_frame();
  const DrawContext ctx = ui.context(1000, 700);
  runner::TestPanel panel(io::system_io());
  panel.bough = "start";
  panel.state = runner::TestState::finished;
  constexpr std::size_t ROWS = 100'000;
  for (std::size_t i = 0; i < ROWS; ++i) panel.results.push_back({"row " + std::to_string(i), i});
  const float scroll = test_view_height(ctx, panel, test_view_layout(ctx, CONTENT, 0)) - CONTENT.height;
  const TestViewLayout layout = test_view_layout(ctx, CONTENT, scroll);
  draw_test_view(ctx, panel, {}, layout, CONTENT);

  const double pitch = ctx.line_height(render::SLOT_CODE) + 4.0;
  ASSERT_NEAR(pitch, 18.4, 1e-5);
  // Scrolled to the end, the last row ends 14 above the content's foot (the table's
  // rules and margin).
  const double last_top = CONTENT.y + CONTENT.height - 14 - pitch;
  std::vector<const TextRun*> rows;
  for (const TextRun& run : ui.recorder.runs) {
    if (run.text.starts_with("row ")) rows.push_back(&run);
  }
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back()->text, "row 99999");
  const std::size_t first = ROWS - rows.size();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(rows[k]->text);
    EXPECT_EQ(rows[k]->text, "row " + std::to_string(first + k));
    EXPECT_NEAR(rows[k]->y, last_top - double(ROWS - 1 - first - k) * pitch, 0.25);
  }
  // The first row drawn shows below the header, the one before it would not.
  const double code_line = pitch - 4;
  EXPECT_GE(rows.front()->y + code_line, layout.body_top);
  EXPECT_LT(rows.front()->y - pitch + code_line, layout.body_top);
  ui.end_frame();
}

TEST_F(RightPanelTest, StateViewMessagesWithoutSaves) {
  runner::StatePanel panel(io::system_io());
  draw_state(panel);
  EXPECT_TRUE(ui.drew("(no save)"));
  EXPECT_TRUE(ui.drew("Pick a save above to inspect globals."));
  EXPECT_TRUE(ui.drew("Open a project to view saves."));
  // The search field's placeholder keeps inside the field, cut short where it is narrow.
  const ui::StateBarLayout bar = state_view_layout(ctx(), panel, STATE_CONTENT);
  const auto placeholder = std::find_if(ui.recorder.runs.begin(), ui.recorder.runs.end(),
                                        [](const TextRun& run) { return run.text.starts_with("Sea"); });
  ASSERT_NE(placeholder, ui.recorder.runs.end());
  EXPECT_LE(placeholder->x + render::measure_text(ui.renderer(), render::SLOT_UI, placeholder->text),
            bar.search_field.right);
  EXPECT_TRUE(ui.drew("All types"));
  EXPECT_FLOAT_EQ(state_height(panel), 3 * 20 + 48);

  ui.recorder.runs.clear();
  panel.saves_root = "/stories/lighthouse";
  draw_state(panel);
  EXPECT_TRUE(ui.drew("No saves in .brackle/saves/ yet."));
  EXPECT_FALSE(ui.drew("Open a project to view saves."));
  // "Save" and "Revert" stay disabled while nothing was edited.
  EXPECT_EQ(ui.run("Save")->color, theme_color(ThemeColor::controls_fg_disabled));
  EXPECT_EQ(ui.run("Revert")->color, theme_color(ThemeColor::controls_fg_disabled));
}

TEST_F(RightPanelTest, StateViewKindFilterShowsTheRunnersNames) {
  runner::StatePanel panel(io::system_io());
  for (std::uint8_t filter = 0; filter < runner::STATE_KIND_FILTER_COUNT; ++filter) {
    SCOPED_TRACE(int{filter});
    panel.kind_filter = filter;
    ui.recorder.runs.clear();
    draw_state(panel);
    EXPECT_TRUE(ui.drew(runner::state_kind_filter_name(filter)));
  }
}

TEST_F(RightPanelTest, StateViewRowsBadgesAndHeight) {
  runner::StatePanel panel(io::system_io());
  panel.saves_root = "/p";
  panel.save_names = {"night"};
  panel.loaded_path = "/p/.brackle/saves/night.json";
  auto tree = runner::SaveTree::parse(R"({"lamps":{"number":2.5},"seen":{"visit":3},"bag":{"list":[1,2]}})");
  ASSERT_TRUE(tree.ok());
  panel.document = std::move(tree).value();
  auto row = [&](const std::string& name, runner::SaveValueKind kind, bool counter = false) {
    return test::saved_state_row(panel, name, kind, counter);
  };
  panel.rows = {row("lamps", runner::SaveValueKind::number), row("bag", runner::SaveValueKind::list),
                row("missing", runner::SaveValueKind::none), row("seen", runner::SaveValueKind::visit, true)};
  panel.rows[2].name_dimmed = true;
  panel.expanded.insert("bag");
  draw_state(panel);
  EXPECT_EQ(ui.run("missing")->color, theme_color(ThemeColor::editor_text, 0.6f));
  EXPECT_EQ(ui.run("lamps")->color, theme_color(ThemeColor::editor_text));
  EXPECT_TRUE(ui.drew("night"));
  EXPECT_TRUE(ui.drew("2.5"));
  EXPECT_TRUE(ui.drew("list v"));
  EXPECT_TRUE(ui.drew(R"({"list":[1,2]})"));
  EXPECT_TRUE(ui.drew("(unset)"));
  EXPECT_TRUE(ui.drew("3"));
  ASSERT_NE(ui.run("Visits"), nullptr);
  EXPECT_EQ(ui.run("num")->color, theme_color(ThemeColor::syntax_number));
  EXPECT_EQ(ui.run("visit")->color, theme_color(ThemeColor::syntax_comment));
  // Rows from 48 below the top: lamps, bag and its contents, missing, the heading, seen.
  EXPECT_FLOAT_EQ(ui.run("Visits")->y, 37 + 48 + 30 + 30 + 24 + 30 + 8);
  EXPECT_FLOAT_EQ(ui.run("lamps")->y, 37 + 48 + (30 - 20) / 2.0f);
  EXPECT_FLOAT_EQ(state_height(panel), 48 + 30 + 30 + 24 + 30 + 32 + 30 + 20 + 24);

  // A filter that hides every counter hides the heading too.
  panel.kind_filter = 1;
  ui.recorder.runs.clear();
  draw_state(panel);
  EXPECT_FALSE(ui.drew("Visits"));
  EXPECT_FALSE(ui.drew("list v"));
  EXPECT_FLOAT_EQ(state_height(panel), 48 + 30 + 20 + 24);
}

// The value column is drawn on the rectangles the clicks test: a value's text stands in
// its row's value box, where a press takes the value, and a read-only text ends at the
// box's right edge.
TEST_F(RightPanelTest, StateViewValuesStandWhereTheyAreHit) {
  runner::StatePanel panel(io::system_io());
  panel.saves_root = "/p";
  panel.loaded_path = "/p/.brackle/saves/night.json";
  auto tree = runner::SaveTree::parse(R"({"lamps":{"number":2.5}})");
  ASSERT_TRUE(tree.ok());
  panel.document = std::move(tree).value();
  panel.rows = {test::saved_state_row(panel, "lamps", runner::SaveValueKind::number),
                test::saved_state_row(panel, "missing", runner::SaveValueKind::none)};
  draw_state(panel);
  const ui::StateBarLayout bar = state_view_layout(ctx(), panel, STATE_CONTENT);
  const ui::StateRowsLayout rows = state_rows_view_layout(ctx(), panel, bar, STATE_CONTENT, 0);
  ASSERT_EQ(rows.rows.size(), 2u);
  const geometry::Rect lamps = state_value_rects(rows.value_column, rows.rows[0].top).box;
  const TextRun* value = ui.run("2.5");
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(lamps.contains(value->x, value->y));
  EXPECT_EQ(state_row_part(panel.rows[0], value->x, value->y, rows.value_column, rows.rows[0].top),
            runner::StateRowPart::value);
  const geometry::Rect missing = state_value_rects(rows.value_column, rows.rows[1].top).box;
  const TextRun* unset = ui.run("(unset)");
  ASSERT_NE(unset, nullptr);
  EXPECT_TRUE(missing.contains(unset->x, unset->y));
  EXPECT_FLOAT_EQ(unset->x + render::measure_text(ui.renderer(), render::SLOT_UI, unset->text),
                  missing.x + missing.width);
}

TEST(StateBadgeTest, ARowTheSaveLacksShowsItsDeclaredType) {
  struct Case {
    bool declared;
    analysis::ValueHint hint;
    std::string_view text;
    ThemeColor color;
  };
  const Case cases[] = {
      {false, analysis::ValueHint::unknown, "?", ThemeColor::syntax_comment},
      {true, analysis::ValueHint::unknown, "?", ThemeColor::syntax_type_name},
      {true, analysis::ValueHint::number, "num", ThemeColor::syntax_type_name},
      {true, analysis::ValueHint::instance, "Hero", ThemeColor::syntax_type_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    runner::StateRow row;
    row.has_declared = c.declared;
    row.declared = c.hint;
    row.class_name = "Hero";
    const StateBadge badge = state_row_badge(row);
    EXPECT_EQ(badge.text, c.text);
    EXPECT_EQ(badge.color, c.color);
  }
}

TEST_F(RightPanelTest, LocaleViewMessagesButtonsAndNarrowPanel) {
  localization::LocaleStatus status;
  // Drawn from the buttons laid out for the status and the panel, as the frame keeps them.
  const auto draw = [&](const geometry::Rect& content) {
    return draw_locale_view(ctx(), status, {}, locale_view_layout(ctx(), status, content, 0), content);
  };
  const auto height = [&] { return locale_view_layout(ctx(), status, CONTENT, 0).height; };
  draw(CONTENT);
  EXPECT_TRUE(ui.drew("No file open"));
  EXPECT_TRUE(ui.drew("Open a .vesk file to view"));
  EXPECT_TRUE(ui.drew("localization info."));
  EXPECT_FLOAT_EQ(height(), 2 * 20 + 72 + 16);

  struct Case {
    std::uint64_t missing;
    bool csv;
    std::vector<std::string> enabled;
  };
  const Case cases[] = {
      {3, true, {"Stamp IDs", "Generate .veskl", "Stamp All", "Export All", "Generate All"}},
      {0, false, {"Export CSV", "Stamp All", "Export All", "Generate All"}},
  };
  status.path = "/p/chapters/harbour.vesk";
  status.line_count = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    ui.end_frame();
    ui.begin_frame();
    status.unstamped_count = c.missing;
    status.csv_exists = c.csv;
    status.csv_row_count = 12;
    draw(CONTENT);
    EXPECT_TRUE(ui.drew("harbour.vesk"));
    EXPECT_EQ(ui.drew(" (12 rows)"), c.csv);
    const std::string exporter = c.csv ? "Re-export CSV" : "Export CSV";
    for (const std::string& label : {std::string("Stamp IDs"), exporter, std::string("Generate .veskl"),
                                    std::string("Stamp All"), std::string("Export All"), std::string("Generate All")}) {
      const TextRun* run = ui.run(label);
      ASSERT_NE(run, nullptr) << label;
      const bool enabled = std::find(c.enabled.begin(), c.enabled.end(), label) != c.enabled.end();
      EXPECT_EQ(run->color == theme_color(ThemeColor::controls_fg_disabled), !enabled) << label;
    }
    EXPECT_EQ(ui.run(c.missing ? "Missing @IDs: 3" : "Missing @IDs: 0")->color,
              theme_color(c.missing ? ThemeColor::syntax_string : ThemeColor::editor_text));
  }

  // A narrow panel: every button is the usable width, 32 less than the content.
  ui.end_frame();
  ui.begin_frame();
  const geometry::Rect narrow{600, 37, 100, 600};
  draw(narrow);
  std::size_t buttons = 0;
  for (const RecordedQuad& q : ui.shapes()) {
    if (q.height() == 28 && q.x() == 616) {
      EXPECT_FLOAT_EQ(q.width(), 68);
      ++buttons;
    }
  }
  EXPECT_GE(buttons, 6u);

  // Blank detail lines take no space.
  status.status = "Export failed";
  status.status_is_problem = true;
  status.detail = "one\n\ntwo\n";
  EXPECT_FLOAT_EQ(height(), 4 * 20 + 374 + 33 + 4 + 40 + 16);
}

class FlowGraphViewTest : public RightPanelTest {
 protected:
  // Two boughs side by side, the first with two choice rows, the second to its left.
  void SetUp() override {
    RightPanelTest::SetUp();
    runner::FlowNode hall;
    hall.label = "hall";
    hall.kind = runner::FlowNodeKind::fork;
    hall.rows.resize(2);
    hall.rows[0].text = "\"Climb\"";
    hall.rows[1].text = "\"Wait\"";
    runner::FlowNode stairs;
    stairs.label = "stairs";
    graph.nodes = {hall, stairs};
    graph.positions = {{0, 0}, {-1, 0}};
    runner::FlowEdge choice;
    choice.from = 0;
    choice.to = 1;
    choice.kind = runner::FlowEdgeKind::choice;
    choice.choice = 1;
    choice.label = "lamps > 0";
    graph.edges = {choice};
    panel.graph = &graph;
  }
  std::vector<RecordedQuad> segments() const {
    std::vector<RecordedQuad> out;
    for (const RecordedQuad& q : ui.shapes()) {
      if (q.quad.rotation != 0 || q.height() == 1.5f) out.push_back(q);
    }
    return out;
  }
  runner::FlowGraph graph;
  runner::FlowGraphPanel panel;
};

TEST_F(FlowGraphViewTest, AChoiceEdgeLeavesFromItsRowAndBendsOutward) {
  const float height = draw_flow_graph_view(ctx(), panel, flow_scope_layout(ctx(), CONTENT), flow_graph_layout(ctx(), panel, CONTENT, 0), CONTENT);
  ASSERT_TRUE(render::recording_status(ui.renderer()).ok());
  // The fork is 28 + 2 x 24 high, centred on the graph's middle line.
  const float middle = 37 + 44 + (600 - 44) / 2.0f;
  const float top = middle - 76 / 2.0f;
  const auto drawn = segments();
  ASSERT_FALSE(drawn.empty());
  // The curve's first piece starts at the second row's middle on the fork's right side.
  EXPECT_NEAR(drawn.front().y(), top + 28 + 24 + 12, 1.0f);
  // The target lies to the left, yet the first control point is 30 to the right: the
  // first piece heads right.
  EXPECT_GT(std::cos(drawn.front().quad.rotation), 0.0f);
  EXPECT_TRUE(ui.drew("lamps > 0"));
  EXPECT_TRUE(ui.drew("hall"));
  EXPECT_TRUE(ui.drew("\"Wait\""));
  EXPECT_FLOAT_EQ(height, 76 + 32);
}

TEST_F(FlowGraphViewTest, BelowZoomPointSixNoTextIsDrawn) {
  panel.zoom = 0.5f;
  draw_flow_graph_view(ctx(), panel, flow_scope_layout(ctx(), CONTENT), flow_graph_layout(ctx(), panel, CONTENT, 0), CONTENT);
  for (const std::string& text : ui.texts()) {
    EXPECT_TRUE(text == "All Files" || text == "Current File") << text;
  }
  EXPECT_FALSE(segments().empty()) << "edges are still drawn";
  // The scope in force is primary; the other plain.
  EXPECT_EQ(ui.run("All Files")->color, theme_color(ThemeColor::controls_accent_fg));
}

// Files left out because they could not be read are noted in the panel's bottom-left
// corner, with the graph and when nothing else could be drawn.
TEST_F(FlowGraphViewTest, FilesLeftOutAreNoted) {
  draw_flow_graph_view(ctx(), panel, flow_scope_layout(ctx(), CONTENT), flow_graph_layout(ctx(), panel, CONTENT, 0), CONTENT);
  for (const std::string& text : ui.texts()) EXPECT_FALSE(text.starts_with("Left out")) << text;

  struct Case {
    const char* name;
    std::vector<std::string> unread;
    bool nodes;
    const char* note;
  };
  const Case cases[] = {
      {"one with the graph", {"/p/locked.vesk"}, true, "Left out unreadable locked.vesk"},
      {"many and no graph", {"/p/a.vesk", "/p/b.vesk"}, false, "Left out 2 unreadable files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.recorder.runs.clear();
    if (!c.nodes) graph.nodes.clear();
    graph.unread = c.unread;
    draw_flow_graph_view(ctx(), panel, flow_scope_layout(ctx(), CONTENT), flow_graph_layout(ctx(), panel, CONTENT, 0), CONTENT);
    const TextRun* note = ui.run(c.note);
    ASSERT_NE(note, nullptr);
    EXPECT_LT(note->x, CONTENT.x + 20);
    EXPECT_GT(note->y, CONTENT.y + CONTENT.height / 2);
    EXPECT_EQ(ui.drew("hall"), c.nodes);
  }
}

TEST_F(FlowGraphViewTest, NodesOffScreenAreNotDrawn) {
  panel.pan_x = -5000;
  draw_flow_graph_view(ctx(), panel, flow_scope_layout(ctx(), CONTENT), flow_graph_layout(ctx(), panel, CONTENT, 0), CONTENT);
  EXPECT_FALSE(ui.drew("hall"));
  EXPECT_TRUE(segments().empty());
}

}  // namespace right_panel_test
}  // namespace bh::ui
