// Drives the vesk-run tool the way a user does and compares its output with the
// expected text stored beside each story.

#include <gtest/gtest.h>

#include "support/vesk_run_tool.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vesk_run_test {

using bh::test::env;
using bh::test::run_tool;
using bh::test::ToolRun;

// Reads in binary mode, so line ends are compared byte for byte. A file that can't be opened gives
// an empty string, which then differs from any output the tool printed.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class VeskRunTest : public ::testing::Test {
 protected:
  // Both directories come from the environment. Skipping here also keeps the test body from
  // running, so `data` is never used while empty.
  void SetUp() override {
    if (env("BH_BIN_DIR").empty() || env("BH_SOURCE_DIR").empty()) GTEST_SKIP() << "run through ctest";
    data = env("BH_SOURCE_DIR") + "/tests/lang/data/";
  }
  // Ends in a slash, so tests append relative paths directly.
  std::string data;
};

TEST_F(VeskRunTest, CleanStoryWithIncludesPasses) {
  ToolRun run = run_tool("--check " + data + "check_ok/main.vesk");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
}

TEST_F(VeskRunTest, ErrorsAreRenderedAndFailTheCheck) {
  ToolRun run = run_tool("--check " + data + "check_errors/main.vesk");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, read_text(data + "check_errors/expected.txt"));
}

// Exit code 1 means that the story failed the check, here because it does not exist; 2 means that
// the command line itself was wrong.
TEST_F(VeskRunTest, MissingFileAndBadUsage) {
  EXPECT_EQ(run_tool("--check " + data + "no_such_story.vesk").exit_code, 1);
  EXPECT_EQ(run_tool("").exit_code, 2);
  EXPECT_EQ(run_tool("--bogus x").exit_code, 2);
}

}  // namespace vesk_run_test
