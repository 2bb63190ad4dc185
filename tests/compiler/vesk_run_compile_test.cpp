// vesk-run's compiling modes, driven the way a user runs them.

#include <gtest/gtest.h>

#include "support/vesk_run_tool.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vesk_run_compile_test {

using bh::test::env;
using bh::test::run_tool;
using bh::test::ToolRun;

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
  EXPECT_NE(run.output.find("== function sum ==\n0000 OP_GET_LOCAL_2          0 1\n"), std::string::npos) << run.output;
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

// The workbench compiles every file of a project as a root of its own, so each file of
// the sample includes what it uses.
TEST_F(VeskRunCompileTest, EveryFileOfTheSampleProjectCompilesWithoutDiagnostics) {
  for (const char* name : {"main.vesk", "characters.vesk", "harbour.vesk", "tower.vesk", "lib/util.vesk"}) {
    SCOPED_TRACE(name);
    ToolRun run = run_tool("--check " + bh::test::env("BH_SOURCE_DIR") + "/examples/gull-rock/" + name);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
  }
}

}  // namespace vesk_run_compile_test
