#include "runner/test_panel.h"

#include <gtest/gtest.h>

#include "io/io.h"
#include "lang/tokenizer.h"
#include "runner_fixture.h"
#include "support/blocking_file.h"

namespace bh::runner {
namespace test_panel_test {

using test::StoryFolder;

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
=== unused {
    :: "Never."
}
)";

// One fork whose two choices each lead to a bough of their own.
constexpr const char* BRANCHING = R"(=== start {
    fork pick {
        ~ "Left" {
            => left
        }
        ~ "Right" {
            => right
        }
    }
}
=== left {
    :: "L"
}
=== right {
    :: "R"
}
)";

// Every choice leads back to the same fork: no run ever ends.
constexpr const char* LOOPING = R"(=== start {
    fork again {
        ~ "Once more" {
            => start
        }
    }
}
)";

std::uint64_t visits_of(const TestPanel& panel, std::string_view name) {
  for (const TestResult& result : panel.results) {
    if (result.name == name) return result.visits;
  }
  ADD_FAILURE() << "no result for " << name;
  return 0;
}

class TestPanelTest : public ::testing::Test {
 protected:
  void target(const std::string& source, const std::string& bough = "start") {
    set_test_target(panel, folder.write("main.vesk", source), bough);
  }
  // Ticks until the batch ends; answers the number of ticks.
  int run_batch() {
    int ticks = 0;
    while (panel.state == TestState::running && ticks < 100000) {
      test_panel_tick(panel);
      ++ticks;
    }
    return ticks;
  }

  StoryFolder folder;
  TestPanel panel{io::system_io()};
};

TEST(TestRuns, TheRunsFieldText) {
  struct Case {
    std::string_view text;
    std::uint64_t runs;
  };
  const Case cases[] = {
      {"", 100},       {"0", 1},         {"1_000", 1000},   {"+7", 7},        {"42", 42},
      {"abc", 100},    {"-5", 100},      {"_1", 100},       {"1_", 100},      {"1__0", 100},
      {"+", 100},      {"1 ", 100},      {"250000", MAX_TEST_RUNS},          {"18446744073709551615", MAX_TEST_RUNS},
      {"18446744073709551616", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.runs, parse_runs_text(c.text));
  }
}

TEST_F(TestPanelTest, ABatchOfTwentyFiveRunsTakesThreeTicks) {
  target(LINEAR);
  panel.runs_field.text = "25";
  start_test(panel);
  ASSERT_EQ(TestState::running, panel.state);
  const std::uint64_t after_tick[] = {10, 20, 25};
  for (std::uint64_t done : after_tick) {
    test_panel_tick(panel);
    EXPECT_EQ(done, panel.runs_done);
  }
  EXPECT_EQ(TestState::finished, panel.state);
  // Each visited bough's count equals the number of runs; a bough never reached is listed
  // with 0; equal totals keep the order in which their names first came.
  std::vector<std::pair<std::string, std::uint64_t>> results;
  for (const TestResult& result : panel.results) results.emplace_back(result.name, result.visits);
  EXPECT_EQ((std::vector<std::pair<std::string, std::uint64_t>>{
                {"start", 25}, {"middle", 25}, {"finish", 25}, {"unused", 0}}),
            results);
}

TEST_F(TestPanelTest, RandomChoicesAreTalliedAndSortedByVisits) {
  target(BRANCHING);
  panel.runs_field.text = "400";
  start_test(panel);
  EXPECT_EQ(40, run_batch());
  ASSERT_EQ(TestState::finished, panel.state);
  const std::uint64_t left = visits_of(panel, "left");
  const std::uint64_t right = visits_of(panel, "right");
  EXPECT_EQ(400u, left + right);
  EXPECT_EQ(400u, visits_of(panel, "start"));
  EXPECT_EQ(400u, visits_of(panel, "start.pick"));
  // Both choices come up (the chance that one never does in 400 draws is 2^-399).
  EXPECT_GT(left, 0u);
  EXPECT_GT(right, 0u);
  for (std::size_t i = 1; i < panel.results.size(); ++i) {
    EXPECT_GE(panel.results[i - 1].visits, panel.results[i].visits);
  }
}

TEST_F(TestPanelTest, RunsThatNeverEndFailAtTheirLimit) {
  target(LOOPING);
  panel.run_limits = RunLimits{100000, 200};
  panel.runs_field.text = "10";
  start_test(panel);
  EXPECT_EQ(1, run_batch());
  EXPECT_EQ(TestState::finished, panel.state);
  EXPECT_EQ(10u, panel.runs_done);
  EXPECT_TRUE(panel.results.empty());
  EXPECT_EQ("All 10 runs failed", test_failure_count_text(panel));
  EXPECT_EQ("Runtime error: Stopped after 200 lines without waiting for a choice (main.vesk, line 2)",
            panel.first_failure);

  // Spinning without a line or a choice ends at the instruction budget.
  target("=== start {\n    while true {\n    }\n}\n");
  panel.run_limits = RunLimits{10000, 200};
  start_test(panel);
  EXPECT_EQ(1, run_batch());
  EXPECT_TRUE(panel.results.empty());
  EXPECT_EQ("All 10 runs failed", test_failure_count_text(panel));
  ASSERT_TRUE(panel.first_failure);
  EXPECT_TRUE(panel.first_failure->starts_with("Runtime error: Step budget of 10000 exceeded")) << *panel.first_failure;
}

TEST_F(TestPanelTest, SomeFailedRunsAreCountedBesideTheTallies) {
  // The right-hand choice always meets a runtime error; the left-hand one ends well.
  std::string story = BRANCHING;
  const std::string right_line = ":: \"R\"";
  story.replace(story.find(right_line), right_line.size(), ":: \"{Set{1}.ad(1)}\"");
  target(story);
  panel.runs_field.text = "200";
  start_test(panel);
  run_batch();
  ASSERT_EQ(TestState::finished, panel.state);
  const std::uint64_t left = visits_of(panel, "left");
  // Both choices come up (the chance that one never does in 200 draws is 2^-199).
  ASSERT_GT(left, 0u);
  ASSERT_LT(left, 200u);
  EXPECT_EQ(panel.runs_failed, 200u - left);
  EXPECT_EQ(std::to_string(200 - left) + " of 200 runs failed", test_failure_count_text(panel));
  ASSERT_TRUE(panel.first_failure);
  EXPECT_TRUE(panel.first_failure->starts_with("Runtime error: Unknown method 'ad' on set.")) << *panel.first_failure;

  // A new batch starts its count afresh.
  target(LINEAR);
  start_test(panel);
  run_batch();
  EXPECT_EQ(std::nullopt, test_failure_count_text(panel));
  EXPECT_EQ(std::nullopt, panel.first_failure);
}

TEST_F(TestPanelTest, ASaveThatWasDeletedSkipsEveryRun) {
  target(LINEAR);
  panel.runs_field.text = "3";
  panel.save_path = folder.path("deleted.json");
  start_test(panel);
  run_batch();
  EXPECT_EQ(TestState::finished, panel.state);
  EXPECT_EQ(3u, panel.runs_done);
  EXPECT_TRUE(panel.results.empty());
  EXPECT_EQ("All 3 runs failed", test_failure_count_text(panel));
  EXPECT_EQ("Failed to open save: error.FileNotFound", panel.first_failure);
}

TEST_F(TestPanelTest, AFifoSaveSkipsEveryRunWithoutWaiting) {
  bh::test::BlockingFile save(bh::test::BlockingFile::Kind::fifo, folder.path("night.json"));
  ASSERT_TRUE(save.ready());
  target(LINEAR);
  panel.runs_field.text = "3";
  panel.save_path = save.path();
  start_test(panel);
  run_batch();
  EXPECT_EQ(TestState::finished, panel.state);
  EXPECT_TRUE(panel.results.empty());
  EXPECT_FALSE(save.released_by_guard()) << "a run waited on " << save.path();
}

TEST_F(TestPanelTest, StartFailuresAreReportedInTheStatus) {
  start_test(panel);
  EXPECT_EQ(TestState::failed, panel.state);
  EXPECT_EQ("No file selected", panel.status);

  panel.file = folder.write("main.vesk", LINEAR);
  start_test(panel);
  EXPECT_EQ("No bough selected", panel.status);

  set_test_target(panel, folder.path("missing/main.vesk"), "start");
  start_test(panel);
  EXPECT_EQ("Failed to load module", panel.status);

  target("=== start {\n    :: \"{nobody}\"\n}\n");
  start_test(panel);
  EXPECT_EQ(TestState::failed, panel.state);
  EXPECT_EQ("Unknown name 'nobody'", panel.status);
  test_panel_tick(panel);  // a failed batch makes no runs
  EXPECT_EQ(0u, panel.runs_done);

  target(LINEAR);
  start_test(panel);
  EXPECT_EQ(TestState::running, panel.state);
  EXPECT_FALSE(panel.status);
}

TEST_F(TestPanelTest, TestingFromTheEditorTakesTheTargetAndTheSave) {
  const std::string path = folder.write("main.vesk", LINEAR);
  test_story_at(panel, path, "middle", folder.path("hero.json"));
  EXPECT_EQ(path, panel.file);
  EXPECT_EQ("middle", panel.bough);
  EXPECT_EQ(folder.path("hero.json"), panel.save_path);
  EXPECT_EQ(TestState::running, panel.state);

  // Following the cursor: the bough whose head is nearest above line 7 is "finish".
  const auto tokens_of = [](std::string_view text) {
    std::vector<lang::Token> tokens;
    lang::Tokenizer tokenizer(text);
    for (lang::Token token = tokenizer.next_token(); token.tag != lang::TokenTag::eof;
         token = tokenizer.next_token()) {
      tokens.push_back(token);
    }
    return tokens;
  };
  editor::TextBuffer buffer;
  editor::buffer_insert(buffer, LINEAR);
  BoughPathCache cache;
  follow_editor_cursor(panel, cache, path, buffer, tokens_of(LINEAR), 9);
  EXPECT_EQ("finish", panel.bough);
  follow_editor_cursor(panel, cache, folder.write("notes.md", LINEAR), buffer, tokens_of(LINEAR), 1);
  EXPECT_EQ("finish", panel.bough);
  EXPECT_EQ(path, panel.file);

  // An unsaved bough above the others: the target is taken from the text the editor shows.
  const std::string edited = std::string("=== added {\n}\n") + LINEAR;
  buffer.primary().set_caret({0, 0});
  editor::buffer_insert(buffer, "=== added {\n}\n");
  follow_editor_cursor(panel, cache, path, buffer, tokens_of(edited), 1);
  EXPECT_EQ("added", panel.bough);
  follow_editor_cursor(panel, cache, path, buffer, tokens_of(edited), 3);
  EXPECT_EQ("start", panel.bough);
}

}  // namespace test_panel_test
}  // namespace bh::runner
