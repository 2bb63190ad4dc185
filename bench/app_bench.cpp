// Start-up time to the first presented frame: the program is started as a child with an
// empty configuration home, and the time it reports at shutdown (from entering the program
// to the first frame on screen) is the iteration's time. Target: under 400 ms under Xvfb.
//
// It needs a display: run it as `xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/bench_app`
// (without one, the child draws through SDL's offscreen driver instead).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program_run.h"
#include "support/temp_dir.h"

namespace {

// The program sits beside the benchmark in the build's bin folder.
void point_at_program() {
  if (std::getenv("BH_BIN_DIR") != nullptr) return;
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) ::setenv("BH_BIN_DIR", self.parent_path().c_str(), 1);
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  point_at_program();
  for (auto _ : state) {
    bh::test::TempDir home;
    bh::test::ProgramRun run(home.path());
    if (!run.started() || !run.wait_for_log("init complete")) {
      state.SkipWithError("the program did not start");
      return;
    }
    run.send(SIGTERM);
    const auto status = run.wait_exit();
    if (!status || !status->exited || status->code != 0) {
      state.SkipWithError("the program did not shut down cleanly");
      return;
    }
    const std::string log = run.log_text();
    const auto at = log.find("first after ");
    unsigned long milliseconds = 0;
    if (at == std::string::npos || std::sscanf(log.c_str() + at, "first after %lu ms", &milliseconds) != 1) {
      state.SkipWithError("no frame statistics in the log");
      return;
    }
    state.SetIterationTime(static_cast<double>(milliseconds) / 1000.0);
  }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
