#pragma once
// Runs the vesk-run tool the way a user does, for the tests of the libraries behind it.
// ctest puts the tool's folder in BH_BIN_DIR; outside ctest the tests skip.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bh::test {

struct ToolRun {
  int exit_code = -1;
  std::string output;  // standard output; standard error is dropped
};

inline std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

inline ToolRun run_tool(const std::string& arguments) {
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

}  // namespace bh::test
