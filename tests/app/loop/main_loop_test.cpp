// Frame pacing, the failed-frame rule and the quit request.

#include "app/loop/main_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/analysis_wait.h"
#include "app/app.h"
#include "app/app_fixture.h"
#include "app/loop/event_handler.h"
#include "app/frame/frame.h"
#include "app/workspace/projects.h"
#include "app/frame/right_views.h"
#include "editor/animation_timers.h"
#include "io/io.h"
#include "render/recording_device.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/ui_recording.h"

namespace bh::app {
namespace main_loop_test {

TEST(FramePacing, SleepsOnlyForWhatRemainsOfThePeriod) {
  struct Case {
    std::uint64_t elapsed;
    std::uint64_t sleep;
  };
  const Case cases[] = {
      {0, 16'666'667},
      {5'000'000, 11'666'667},  // a 5 ms frame
      {16'666'666, 1},          // never a sleep of 0 inside the period
      {16'666'667, 0},
      {20'000'000, 0},          // a slow frame: no sleep, and nothing made up later
      {UINT64_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(frame_sleep_ns(c.elapsed), c.sleep);
  }
}

// Ticks begin a period apart; input may start one sooner once the last frame presented
// began half a period ago, so a press is drawn as soon as the frame before it is out, yet
// frames never come closer than half a period.
TEST(FramePacing, InputStartsATickEarlyOnlyHalfAPeriodAfterTheLastFrame) {
  constexpr std::uint64_t P = FRAME_PERIOD_NS;
  constexpr std::uint64_t T = 1'000 * P;  // some tick, long after the clock's start
  struct Tick {
    std::uint64_t at;
    bool presented;
  };
  struct Case {
    const char* name;
    std::vector<Tick> ticks;
    std::uint64_t now;
    std::uint64_t wait;
    bool input_ends_wait;
  };
  const Case cases[] = {
      {"before the first tick", {}, T, 0, true},
      {"just after a tick that drew", {{T, true}}, T + 5'000'000, P - 5'000'000, false},
      {"after an idle tick, a frame a period ago", {{T, true}, {T + P, false}}, T + P + 1'000'000, P - 1'000'000, true},
      {"idle for long", {{T, true}, {T + P, false}, {T + 2 * P, false}}, T + 2 * P + 3, P - 3, true},
      {"a tick that drew, early by input", {{T, false}, {T + P / 2, true}}, T + P / 2 + 1, P - 1, false},
      {"a slow tick", {{T, true}}, T + 2 * P, 0, true},
      {"half a period after a tick that drew", {{T, true}}, T + INPUT_FRAME_SPACING_NS, P - INPUT_FRAME_SPACING_NS, true},
      {"just before that", {{T, true}}, T + INPUT_FRAME_SPACING_NS - 1, P - INPUT_FRAME_SPACING_NS + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePacer pacer;
    for (const Tick& tick : c.ticks) {
      pacer.tick_began(tick.at);
      if (tick.presented) pacer.frame_presented();
    }
    EXPECT_EQ(pacer.wait_ns(c.now), c.wait);
    EXPECT_EQ(pacer.input_ends_wait(c.now), c.input_ends_wait);
    // Input is let in exactly when the pacer says it ends the wait, and not before.
    const std::uint64_t deaf = pacer.until_input_ends_wait_ns(c.now);
    EXPECT_EQ(deaf == 0, c.input_ends_wait);
    if (deaf > 0) {
      EXPECT_TRUE(pacer.input_ends_wait(c.now + deaf));
    }
  }
}

// A key that came during a tick is drawn by the next turn's frame with what the tick
// changed, rather than after this turn's frame; keys that keep coming hold back no more
// than every other frame.
TEST(FramePacing, AFrameWaitsOneTurnForAKeyThatCameDuringItsTick) {
  struct Case {
    const char* name;
    std::vector<bool> keys;   // a key waiting after each tick that has a frame due
    std::vector<bool> waits;  // whether that frame waits
  };
  const Case cases[] = {
      {"no key", {false, false}, {false, false}},
      {"a key", {true, false}, {true, false}},
      {"keys after every tick", {true, true, true, true}, {true, false, true, false}},
      {"a key after a drawn frame", {false, true}, {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePacer pacer;
    std::vector<bool> waits;
    for (const bool key : c.keys) waits.push_back(pacer.frame_waits_for_key(key));
    EXPECT_EQ(waits, c.waits);
  }
}

TEST(FrameFailures, OnlyARunOfTenFailuresStopsTheProgram) {
  const Status failed = fail(Error::SdlError);
  FrameFailures failures;
  for (int round = 0; round < 3; ++round) {
    for (std::uint32_t i = 1; i < MAX_CONSECUTIVE_FRAME_FAILURES; ++i) {
      EXPECT_FALSE(failures.record(failed)) << "failure " << i;
    }
    EXPECT_EQ(failures.in_a_row(), MAX_CONSECUTIVE_FRAME_FAILURES - 1);
    EXPECT_FALSE(failures.record(Status{})) << "a good frame ends the run";
    EXPECT_EQ(failures.in_a_row(), 0u);
  }
  for (std::uint32_t i = 1; i < MAX_CONSECUTIVE_FRAME_FAILURES; ++i) EXPECT_FALSE(failures.record(failed));
  EXPECT_TRUE(failures.record(failed));
}

class FrameRequestTest : public testing::AppFixture {};

// An idle loop ticks but draws nothing: a frame is due only when something could have
// changed the picture, and taking the request leaves the next idle tick without one.
TEST_F(FrameRequestTest, OnlyWhatCouldChangeThePictureDrawsAFrame) {
  testing::TestApp t;
  App& app = t.app;
  editor::AnimationTimers& timers = t.timers;
  const std::uint32_t caret = *app.editor_pane.editor.caret_blink_timer;
  EXPECT_TRUE(take_frame_request(app.frame, app.timers)) << "the first frame";
  EXPECT_FALSE(take_frame_request(app.frame, app.timers));

  // The caret holds still for the first 400 ms of its blink, then fades.
  app_tick(app, 1000);
  (void)take_frame_request(app.frame, app.timers);
  app_tick(app, 1100);
  EXPECT_FALSE(take_frame_request(app.frame, app.timers)) << "shown and steady";
  app_tick(app, 1450);
  EXPECT_TRUE(take_frame_request(app.frame, app.timers)) << "fading out";
  app_tick(app, 1600);
  (void)take_frame_request(app.frame, app.timers);
  app_tick(app, 1700);
  EXPECT_FALSE(take_frame_request(app.frame, app.timers)) << "hidden and steady";

  platform::InputEvent motion;
  motion.kind = platform::EVENT_MOUSE_MOTION;
  motion.payload.motion = platform::MouseMotionEvent{};
  handle_event(app, motion);
  EXPECT_TRUE(take_frame_request(app.frame, app.timers)) << "every event";

  app.editor_pane.editor.pending.store(editor::PendingCommand::cycle_theme);
  app_tick(app, 1710);
  EXPECT_TRUE(take_frame_request(app.frame, app.timers)) << "a command ran";

  editor::restart_caret_blink(timers, caret);
  EXPECT_TRUE(take_frame_request(app.frame, app.timers)) << "the caret shown again";
}

// A tick in which nothing moved but the caret's blink asks for a blink frame (the last
// one repeated with the caret drawn anew); anything else in the same tick, a request, a
// slide or a caret placed again, asks for the whole frame.
TEST_F(FrameRequestTest, OnlyTheCaretsFadeAsksForABlinkFrame) {
  testing::TestApp t;
  App& app = t.app;
  editor::AnimationTimers& timers = t.timers;
  const std::uint32_t caret = *app.editor_pane.editor.caret_blink_timer;
  EXPECT_EQ(take_frame_due(app.frame, app.timers), FrameDue::whole) << "the first frame";
  app_tick(app, 1000);
  (void)take_frame_due(app.frame, app.timers);
  app_tick(app, 1100);
  EXPECT_EQ(take_frame_due(app.frame, app.timers), FrameDue::none) << "shown and steady";
  app_tick(app, 1450);
  EXPECT_EQ(take_frame_due(app.frame, app.timers), FrameDue::blink) << "fading out";
  app_tick(app, 1460);
  app.frame.frame_requested = true;
  EXPECT_EQ(take_frame_due(app.frame, app.timers), FrameDue::whole) << "fading out, and a request";
  app_tick(app, 1470);
  const Result<std::uint32_t> slide = editor::timer_create(timers, 150, editor::EasingKind::ease_out_quad);
  ASSERT_TRUE(slide.ok());
  editor::timer_start(timers, *slide);
  (void)take_frame_due(app.frame, app.timers);
  app_tick(app, 1480);
  EXPECT_EQ(take_frame_due(app.frame, app.timers), FrameDue::whole) << "fading out beside a slide";
  editor::timer_remove(timers, *slide);
  (void)take_frame_due(app.frame, app.timers);
  app_tick(app, 1490);
  EXPECT_EQ(take_frame_due(app.frame, app.timers), FrameDue::blink) << "the slide gone";
  editor::restart_caret_blink(timers, caret);
  EXPECT_EQ(take_frame_due(app.frame, app.timers), FrameDue::whole) << "the caret shown again";
}

// The tick lays the views out again whenever a whole frame is due, and in every turn the
// main loop did not mark quiet (an event, a test step, a caller of its own): the right
// bar follows a window made wider. Only in a quiet turn with nothing due but a blink does
// the last layout stand, the one the picture still shows.
TEST_F(FrameRequestTest, TheViewsAreLaidOutAgainWheneverAWholeFrameIsDue) {
  testing::TestApp t;
  App& app = t.app;
  editor::AnimationTimers& timers = t.timers;
  app_tick(app, 1000);
  (void)take_frame_due(app.frame, app.timers);
  app_tick(app, 1100);
  ASSERT_EQ(take_frame_due(app.frame, app.timers), FrameDue::none) << "shown and steady";
  std::int64_t now = 1100;
  std::uint32_t width = app.chrome.window_width;
  // A wider window with the bar where it stood: the tick either moves the bar or keeps it.
  const auto laid_out_after = [&](const char* turn, bool quiet, const std::function<void()>& change) {
    SCOPED_TRACE(turn);
    const geometry::Rect before = app.workbench.layouts.right_bar.bar;
    width += 40;
    app.chrome.window_width = width;
    change();
    app.frame.quiet_turn = quiet;
    now += 10;
    app_tick(app, now);
    EXPECT_FALSE(app.frame.quiet_turn) << "taken by the tick";
    (void)take_frame_due(app.frame, app.timers);
    const geometry::Rect after = app.workbench.layouts.right_bar.bar;
    return after.x != before.x;
  };
  EXPECT_FALSE(laid_out_after("quiet, nothing due", true, [] {}));
  EXPECT_TRUE(laid_out_after("not quiet", false, [] {}));
  EXPECT_TRUE(laid_out_after("quiet, a request", true, [&] { app.frame.frame_requested = true; }));
  EXPECT_TRUE(laid_out_after("quiet, the next frame reached", true, [&] { app.frame.next_frame.at(now + 10); }));
  EXPECT_FALSE(laid_out_after("quiet, the next frame still ahead", true, [&] {
    app.frame.next_frame = {};  // as the frame drawn at the time reached leaves it
    app.frame.next_frame.at(now + 500);
  }));
  app.frame.next_frame = {};
  const Result<std::uint32_t> slide = editor::timer_create(timers, 150, editor::EasingKind::ease_out_quad);
  ASSERT_TRUE(slide.ok());
  EXPECT_TRUE(laid_out_after("quiet, a slide", true, [&] { editor::timer_start(timers, *slide); }));
  editor::timer_remove(timers, *slide);
  (void)laid_out_after("the slide removed", false, [] {});
  // The caret's fade: a blink frame, drawn from the last frame's layout.
  now = 1450 - 10;
  EXPECT_FALSE(laid_out_after("quiet, only the blink", true, [] {}));
}

// The caret blinks on whether or not it is drawn; its blink asks for frames only once a
// frame has drawn it, so the welcome screen idles without drawing.
TEST_F(FrameRequestTest, TheCaretsBlinkAsksForFramesOnlyWhileATabShowsIt) {
  for (const bool tab : {false, true}) {
    SCOPED_TRACE(tab ? "a tab shows the caret" : "the welcome screen");
    testing::TestApp t;
    App& app = t.app;
    app.renderer = testing::make_fixed_font_renderer();
    if (tab) {
      ASSERT_FALSE(t.open_tab("The lamp.").empty());
    }
    app_tick(app, 1000);
    ASSERT_TRUE(take_frame_request(app.frame, app.timers));
    ASSERT_TRUE(build_frame(app).ok());
    app_tick(app, 1100);
    EXPECT_FALSE(take_frame_request(app.frame, app.timers)) << "shown and steady";
    app_tick(app, 1450);
    EXPECT_EQ(take_frame_request(app.frame, app.timers), tab) << "fading out";
    app_tick(app, 1950);
    EXPECT_EQ(take_frame_request(app.frame, app.timers), tab) << "fading in";
    app.renderer.reset();
  }
}

// What a frame draws from the clock says when it next looks different, and the loop draws
// that frame with nothing else asking: lines fading in ask for every tick until they are
// whole, a line waiting for its turn for the tick its fade starts, the scroll towards the
// transcript's end for every tick until it gets there; a still panel asks for nothing.
TEST_F(FrameRequestTest, AFrameThatDrawsFromTheClockAsksForTheFrameOfItsNextChange) {
  testing::TestApp t;
  App& app = t.app;
  app.renderer = testing::make_fixed_font_renderer();
  bh::test::TempDir folder;
  bh::test::write_text_file(folder.path() + "/.brackle/project.json", R"({"name": "p"})");
  open_project(app, folder.path(), folder.path());
  // The project's index and flow graph arrive first: each asks for a frame of its own.
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, 1'000); }));
  app.chrome.story_panel_open = true;
  app.chrome.right_panel_view = project::RightPanelView::story;
  runner::StoryView& view = *app.runner.story;
  view.state = runner::StoryState::running;
  // Two lines of one step: the first fades in from 10 000 ms, the second 160 ms later.
  for (const char* text : {"The lamp is out.", "The sea is loud."}) {
    runner::TranscriptEntry entry;
    entry.content = text;
    entry.stamp = 10'000;
    view.transcript.push_back(entry);
  }
  constexpr std::int64_t NEXT_TICK = std::numeric_limits<std::int64_t>::min();
  const auto frame_at = [&](std::int64_t now) {
    app_tick(app, now);
    (void)take_frame_request(app.frame, app.timers);
    EXPECT_TRUE(build_frame(app).ok());
    return app.frame.next_frame.due_ms;
  };
  struct Case {
    std::int64_t now;
    std::optional<std::int64_t> due;
  };
  const Case cases[] = {
      {9'000, 10'000},     // both wait for their turn
      {10'100, NEXT_TICK}, // the first fades in
      {10'600, NEXT_TICK}, // the first is whole, the second fades in
      {10'700, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(frame_at(c.now), c.due);
  }
  app_tick(app, 20'000);
  EXPECT_FALSE(take_frame_request(app.frame, app.timers)) << "nothing moves";

  // The loop keeps to the time a frame named, and no sooner.
  EXPECT_EQ(frame_at(9'000), 10'000);
  app_tick(app, 9'500);
  EXPECT_FALSE(take_frame_request(app.frame, app.timers));
  app_tick(app, 10'000);
  EXPECT_TRUE(take_frame_request(app.frame, app.timers)) << "the first line's fade begins";

  // A transcript taller than the panel scrolls towards its end a tenth a frame.
  for (int i = 0; i < 60; ++i) {
    runner::TranscriptEntry entry;
    entry.content = "A wave.";
    view.transcript.push_back(entry);
  }
  view.follow = true;
  EXPECT_EQ(frame_at(30'000), NEXT_TICK) << "the scroll is under way";
  std::int64_t now = 30'000;
  while (app.workbench.story_scroll.target && now < 40'000) frame_at(now += 16);
  EXPECT_FALSE(app.workbench.story_scroll.target) << "the scroll came to its end";
  EXPECT_EQ(frame_at(now += 16), std::nullopt);
  EXPECT_GT(right_view_scroll(app.chrome, project::RightPanelView::story), 0);
  app.renderer.reset();
}

// A window that keeps its picture redraws only what changed; once the window says its
// picture was lost, the next frame is drawn whole again.
TEST_F(FrameRequestTest, AWindowThatLostItsPictureIsDrawnWhole) {
  struct Case {
    std::uint32_t kind;
    bool whole;
  } cases[] = {
      {platform::EVENT_WINDOW_EXPOSED, true},
      {platform::EVENT_WINDOW_SHOWN, true},
      {platform::EVENT_WINDOW_RESTORED, true},
      {platform::EVENT_WINDOW_FOCUS_GAINED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    testing::TestApp t;
    App& app = t.app;
    render::testing::RecordingDevice* device = nullptr;
    app.renderer = test::make_recording_renderer(device);
    device->keeps_image = true;
    ASSERT_TRUE(build_frame(app).ok());
    ASSERT_TRUE(build_frame(app).ok());
    ASSERT_EQ(app.renderer->last_redrawn.width, 0) << "nothing changed";
    platform::InputEvent event;
    event.kind = c.kind;
    note_window_event(app.renderer.get(), event);
    ASSERT_TRUE(build_frame(app).ok());
    EXPECT_EQ(app.renderer->last_redrawn == device->swapchain, c.whole);
    app.renderer.reset();
  }
}

class AnsweringWorkspace final : public Workspace {
 public:
  explicit AnsweringWorkspace(QuitDecision answer) : m_answer(answer) {}
  QuitDecision request_quit(const DocumentShow&, Overlays&) override {
    ++asked;
    return m_answer;
  }
  void save_workspace(const DocumentContext&) override {}
  void save_bookmarks(const DocumentContext&) override {}
  void shutdown(OpenDocuments&, EditorPane&, ProjectState&) override {}
  int asked = 0;

 private:
  QuitDecision m_answer;
};

TEST(QuitRequest, TheWorkspaceMayHoldTheQuitBackForUnsavedTabs) {
  for (QuitDecision answer : {QuitDecision::quit_now, QuitDecision::deferred}) {
    SCOPED_TRACE(static_cast<int>(answer));
    App app;
    app.io = &io::system_io();  // as start-up gives every App its files
    auto workspace = std::make_unique<AnsweringWorkspace>(answer);
    AnsweringWorkspace& asked = *workspace;
    app.services.workspace = std::move(workspace);
    request_quit(app);
    EXPECT_EQ(asked.asked, 1);
    EXPECT_EQ(app.running, answer == QuitDecision::deferred);
  }
}

}  // namespace main_loop_test
}  // namespace bh::app
