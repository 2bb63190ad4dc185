// Drives the vesk-run tool the way a user does and compares its output with the
// expected text stored beside each story.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ToolRun {
  int exit_code = -1;
  std::string output;
};

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

ToolRun run_tool(const std::string& arguments) {
  ToolRun run;
  const std::string command = env("BH_BIN_DIR") + "/vesk-run " + arguments + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class VeskRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("BH_BIN_DIR").empty() || env("BH_SOURCE_DIR").empty()) GTEST_SKIP() << "run through ctest";
    data = env("BH_SOURCE_DIR") + "/tests/lang/data/";
  }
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

TEST_F(VeskRunTest, MissingFileAndBadUsage) {
  EXPECT_EQ(run_tool("--check " + data + "no_such_story.vesk").exit_code, 1);
  EXPECT_EQ(run_tool("").exit_code, 2);
  EXPECT_EQ(run_tool("--bogus x").exit_code, 2);
}

}  // namespace
