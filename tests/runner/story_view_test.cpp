/*
 * Drives a story view the way an application would and compares its transcript, one text line per
 * entry, along with its state. Opening a story plays it up to the first fork, its end or an error;
 * each choice then carries it on to the next such stop. Forks leave checkpoints, rewinding moves
 * transcript entries from the view into its redo list, and fast-forwarding brings them back. The
 * other tests cover failures, which show up as "Error:" lines in the same transcript.
 */
#include "runner/story_view.h"

#include <gtest/gtest.h>

#include "io/io.h"
#include "runner_fixture.h"
#include "support/blocking_file.h"

namespace bh::runner {
namespace story_view_test {

using test::StoryFolder;
using test::transcript_of;
using Lines = std::vector<std::string>;

// Both choices of the first fork lead to the second, so the text after a choice tells which way
// was taken, and "middle" is reached once on either path.
constexpr const char* TWO_FORKS = R"(=== start {
    :Guide: "Welcome."
    fork first {
        ~ "Left" {
            :: "You go left."
            => middle
        }
        ~ "Right" {
            :: "You go right."
            => middle
        }
    }
}
=== middle {
    :: "A crossing."
    fork second {
        ~ "North" {
            :: "North it is."
            fin
        }
        ~ "South" {
            :: "South it is."
            fin
        }
    }
}
)";

class StoryViewTest : public ::testing::Test {
 protected:
  // A path passed as folder.path(...) is a temporary string that save only views, so that text is
  // gone once this call returns.
  void open(const std::string& source, const std::string& bough = "start",
            std::optional<std::string_view> save = std::nullopt) {
    open_story(view, folder.write("main.vesk", source), bough, save);
  }

  StoryFolder folder;
  StoryView view{io::system_io()};
};

TEST_F(StoryViewTest, PlaysTwoForksThenRewindsAndFastForwards) {
  open(TWO_FORKS);
  EXPECT_EQ((Lines{"Guide: Welcome.", "? Left | Right"}), transcript_of(view));
  EXPECT_EQ(StoryState::waiting_for_choice, view.state);
  // Rewinding needs an earlier choice point to return to, so the first fork alone does not allow
  // it.
  EXPECT_FALSE(can_rewind(view));  // one checkpoint only
  EXPECT_FALSE(can_fast_forward(view));

  selectChoice(view, 0);
  const Lines at_second = {"Guide: Welcome.", "? Left | Right => 0", "--", ":: You go left.", ":: A crossing.",
                           "? North | South"};
  EXPECT_EQ(at_second, transcript_of(view));
  // The values match the places of the two choice sets in the six lines above, counted from 0: "?
  // Left | Right" is 1 and "? North | South" is 5.
  EXPECT_EQ((std::vector<std::uint64_t>{1, 5}), view.checkpoints);
  EXPECT_TRUE(can_rewind(view));

  story_rewind(view);
  EXPECT_EQ((Lines{"Guide: Welcome.", "? Left | Right"}), transcript_of(view));
  EXPECT_EQ(StoryState::waiting_for_choice, view.state);
  ASSERT_EQ(1u, view.redo.size());
  EXPECT_EQ(0u, view.redo[0].choice);
  // Six entries less these four leave the two that the transcript shows after the rewind. The "=>
  // 0" mark is gone from the first choice set as well, and the choice is kept in the redo step
  // instead.
  EXPECT_EQ(4u, view.redo[0].entries.size());  // the separator, two lines and the second choice set
  EXPECT_EQ((std::vector<std::uint64_t>{1}), view.checkpoints);
  EXPECT_FALSE(can_rewind(view));
  EXPECT_TRUE(can_fast_forward(view));

  story_fast_forward(view);
  EXPECT_EQ(at_second, transcript_of(view));
  EXPECT_EQ(StoryState::waiting_for_choice, view.state);
  EXPECT_EQ((std::vector<std::uint64_t>{1, 5}), view.checkpoints);
  EXPECT_TRUE(view.redo.empty());
  EXPECT_FALSE(can_fast_forward(view));

  // The machine waits at the second choice point again and goes on from there.
  selectChoice(view, 1);
  // Choice 1 means South only at the second fork. Had the machine still been at the first, it
  // would have gone right and the last line would be "? North | South".
  EXPECT_EQ(":: South it is.", transcript_of(view).back());
  EXPECT_EQ(StoryState::stopped, view.state);
}

TEST_F(StoryViewTest, ADifferentChoiceAfterARewindForgetsTheRedo) {
  open(TWO_FORKS);
  selectChoice(view, 0);
  story_rewind(view);
  selectChoice(view, 1);
  EXPECT_EQ((Lines{"Guide: Welcome.", "? Left | Right => 1", "--", ":: You go right.", ":: A crossing.",
                   "? North | South"}),
            transcript_of(view));
  EXPECT_TRUE(view.redo.empty());
  EXPECT_FALSE(can_fast_forward(view));
  // The visit counts went back with the rewind: the crossing was reached once.
  ASSERT_TRUE(view.vm);
  // Names and globals share their index, and a bough's global holds its visit count. "middle" was
  // entered by the left path and again by the right one, so without restoring the globals the
  // count would be 2.
  const auto& names = view.program->global_names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].name() != "middle") continue;
    EXPECT_EQ(1u, view.vm->globals[i].as_visit());
  }
}

TEST_F(StoryViewTest, FastForwardPastTheEndWaitsAtTheChoicePoint) {
  // The story had run to its end; going back and forward again waits at the second
  // choice point, and the transcript ends there.
  open(TWO_FORKS);
  selectChoice(view, 0);
  selectChoice(view, 0);
  // The second choice, North, ends in "fin", so the rewind starts from a stopped story and not
  // from a waiting one.
  ASSERT_EQ(StoryState::stopped, view.state);
  story_rewind(view);
  story_fast_forward(view);
  EXPECT_EQ((Lines{"Guide: Welcome.", "? Left | Right => 0", "--", ":: You go left.", ":: A crossing.",
                   "? North | South"}),
            transcript_of(view));
  EXPECT_EQ(StoryState::waiting_for_choice, view.state);
  // South can be taken although North was chosen before: the second choice and the line it led to
  // were not brought back.
  selectChoice(view, 1);
  EXPECT_EQ(":: South it is.", transcript_of(view).back());
}

TEST_F(StoryViewTest, AStoryWithoutForksRunsToItsEnd) {
  open("=== start {\n    :: \"One.\"\n    :Ann: \"Two.\"\n}\n");
  EXPECT_EQ((Lines{":: One.", "Ann: Two."}), transcript_of(view));
  EXPECT_EQ(StoryState::stopped, view.state);
  // Without a fork there is no checkpoint, so there is nothing to move between in either
  // direction.
  EXPECT_FALSE(can_rewind(view));
  EXPECT_FALSE(can_fast_forward(view));
  EXPECT_TRUE(view.follow);
}

TEST_F(StoryViewTest, OpeningFailuresBecomeErrorLines) {
  struct Case {
    std::string source;
    std::string bough;
    Lines expected;
  };
  const Case cases[] = {
      {"=== start {\n    :: \"x\"\n}\n", "nowhere", {"Error: Could not find bough 'nowhere': error.BoughNotFound"}},
      // Every diagnostic gives a line, warnings too, in the module's order.
      {"=== start {\n    fork {\n        ~ \"a\" {\n        }\n        ~ \"b\" {\n        }\n    }\n    :: \"{zz}\"\n}\n",
       "start",
       {"Error: Compile error: choice has no divert or 'fin' -- execution will end silently after this choice",
        "Error: Compile error: choice has no divert or 'fin' -- execution will end silently after this choice",
        "Error: Compile error: Unknown name 'zz'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The same view is opened again for each case, so the comparison also shows that the lines of
    // the case before are gone.
    open(c.source, c.bough);
    EXPECT_EQ(c.expected, transcript_of(view));
    EXPECT_EQ(StoryState::stopped, view.state);
    for (const TranscriptEntry& entry : view.transcript) EXPECT_EQ(0u, entry.stamp);
  }
}

TEST_F(StoryViewTest, AModuleThatCannotBeMadeLeavesOneErrorLineAndNothingElse) {
  // Calls open_story itself, because open() would first write the file that has to be absent here.
  open_story(view, folder.path("missing/main.vesk"), "start", std::nullopt);
  EXPECT_EQ((Lines{"Error: Failed to load module: error.FileNotFound"}), transcript_of(view));
  EXPECT_FALSE(view.module);
  EXPECT_FALSE(view.program);
  EXPECT_FALSE(view.vm);
  EXPECT_EQ(StoryState::stopped, view.state);
}

TEST_F(StoryViewTest, ASaveThatCannotBeReadStillStartsTheStory) {
  open("=== start {\n    :: \"Hello.\"\n}\n", "start", folder.path("gone.json"));
  // The failed save costs one line, ahead of the story's own, and the story then starts from its
  // beginning.
  EXPECT_EQ((Lines{"Error: Failed to open save: error.FileNotFound", ":: Hello."}), transcript_of(view));
}

TEST_F(StoryViewTest, AFifoInTheSavesFolderIsRefusedWithoutWaiting) {
  // Opening a FIFO for reading normally waits until a writer opens the other end, so a load that
  // did not turn down such a file could hang the application.
  bh::test::BlockingFile save(bh::test::BlockingFile::Kind::fifo, folder.path("night.json"));
  ASSERT_TRUE(save.ready());
  open("=== start {\n    :: \"Hello.\"\n}\n", "start", save.path());
  EXPECT_EQ((Lines{"Error: Failed to load save: error.NotRegularFile", ":: Hello."}), transcript_of(view));
  EXPECT_FALSE(save.released_by_guard()) << "the load waited on " << save.path();
}

TEST_F(StoryViewTest, RuntimeErrorsShowTheirMessagePlaceAndHint) {
  open(R"(fn inspect |things| {
    return things.ad(1)
}
=== start {
    :: "Searching."
    inspect(Set{"key"})
}
)");
  EXPECT_EQ((Lines{":: Searching.",
                   "Error: Runtime error: Unknown method 'ad' on set. Valid methods are: count, add, remove, has, "
                   "clear. (main.vesk, line 2)",
                   "Error: Hint: did you mean 'add'?"}),
            transcript_of(view));
  EXPECT_EQ(StoryState::stopped, view.state);
}

TEST_F(StoryViewTest, AStoryThatNeverStopsEndsTheStepWithAnErrorLine) {
  // Has to be set before open(), which already runs the first step. The first number bounds the
  // instructions of a step, the second the lines it may hand over; both still hold for the second
  // open() below.
  view.step_limits = RunLimits{5000, 20};
  open("=== start {\n    while true {\n    }\n}\n");
  EXPECT_EQ((Lines{"Error: Runtime error: Step budget of 5000 exceeded (main.vesk, line 2)"}),
            transcript_of(view));
  EXPECT_EQ(StoryState::stopped, view.state);

  // A loop that keeps saying lines is stopped by the hand-over limit.
  open("=== start {\n    :: \"again\"\n    => start\n}\n");
  Lines lines = transcript_of(view);
  // Twenty spoken lines, at 0 to 19, and then the error line.
  ASSERT_EQ(21u, lines.size());
  EXPECT_EQ(":: again", lines[19]);
  EXPECT_EQ("Error: Runtime error: Stopped after 20 lines without waiting for a choice (main.vesk, line 2)",
            lines.back());
  EXPECT_EQ(StoryState::stopped, view.state);
}

TEST_F(StoryViewTest, ChoicesAreTakenOnlyWhileTheStoryWaits) {
  story_restart(view);  // nothing opened yet
  EXPECT_EQ(StoryState::idle, view.state);
  selectChoice(view, 0);
  EXPECT_TRUE(view.transcript.empty());

  open(TWO_FORKS);
  // The fork has only choices 0 and 1. The view still marks the choice as taken, but the story
  // stops there, with neither a separator nor an error line.
  selectChoice(view, 7);
  EXPECT_EQ((Lines{"Guide: Welcome.", "? Left | Right => 7"}), transcript_of(view));
  EXPECT_EQ(StoryState::stopped, view.state);
  selectChoice(view, 0);  // stopped: nothing happens
  EXPECT_EQ(2u, view.transcript.size());
}

TEST_F(StoryViewTest, RestartOpensTheSameBoughWithoutTheSave) {
  open(TWO_FORKS, "middle", folder.path("gone.json"));
  ASSERT_EQ("Error: Failed to open save: error.FileNotFound", transcript_of(view).front());
  selectChoice(view, 0);
  view.save_name = "hero";
  story_restart(view);
  // Opening with the missing save again would put its error line first, so a transcript starting
  // with the crossing shows that the save was left out.
  EXPECT_EQ((Lines{":: A crossing.", "? North | South"}), transcript_of(view));
  EXPECT_EQ("middle", view.bough);
  EXPECT_EQ("hero", view.save_name);  // the reset keeps what the application set
}

}  // namespace story_view_test
}  // namespace bh::runner
