// vesk-run's compiling modes, driven the way a user runs them.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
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

class VeskRunCompileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("BH_BIN_DIR").empty() || env("BH_SOURCE_DIR").empty()) GTEST_SKIP() << "run through ctest";
    data = env("BH_SOURCE_DIR") + "/tests/compiler/data/";
  }
  std::string data;
};

TEST_F(VeskRunCompileTest, DisasmPrintsTheListing) {
  ToolRun run = run_tool("--disasm " + data + "function_call.vesk");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("== function sum ==\n0000 OP_GET_LOCAL            0\n"), std::string::npos) << run.output;
}

TEST_F(VeskRunCompileTest, CompileReportsCompileErrors) {
  ToolRun clean = run_tool("--compile " + data + "var_compound.vesk");
  EXPECT_EQ(clean.exit_code, 0);
  EXPECT_EQ(clean.output, "");

  ToolRun failed = run_tool("--compile " + data + "bad/unknown_name.vesk");
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.output.find("Unknown name 'lantren'"), std::string::npos) << failed.output;
  EXPECT_NE(failed.output.find("did you mean 'lantern'?"), std::string::npos) << failed.output;
}

}  // namespace
