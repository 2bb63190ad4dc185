// The palette and the symbol commands on large projects, without a window:
//
// - BM_QuickOpenKeystroke: one keystroke in quick open over 5,000 project files (the
//   fuzzy score of every file and the stable sort of the matches). Target: under 2 ms.
// - BM_CommandFilterKeystroke: one keystroke in the command palette's list.
// - BM_RenameAcrossClosedFiles: renaming a name used 10,000 times across 500 closed files:
//   the plan from the index and the rewrite of every file on the rename's threads (read,
//   replace from the last use to the first, atomic write), until the last is written.
//   Target: under 200 ms. The files are put back between runs outside the timing.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/symbol_index.h"
#include "app/overlays/palette.h"
#include "app/workspace/references.h"
#include "editor/pending_command.h"
#include "io/io.h"
#include "project/source_cache.h"
#include "project/tabs.h"
#include "scratch_folder.h"

namespace {

using namespace bh;

void BM_QuickOpenKeystroke(benchmark::State& state) {
  app::PaletteState palette;
  palette.open = true;
  palette.file_mode = true;
  for (int i = 0; i < 5000; ++i) {
    app::QuickOpenFile file;
    file.name = "scene_" + std::to_string(i) + ".vesk";
    file.folder = "chapters/part_" + std::to_string(i % 40) + "/act_" + std::to_string(i % 7);
    file.display = file.folder + "/" + file.name;
    palette.files.push_back(std::move(file));
  }
  const std::vector<std::string> queries = {"s", "sc", "sce", "scen", "scene", "scene_1", "p12", "act3s"};
  std::size_t next = 0;
  for (auto _ : state) {
    palette.query.set_text(queries[next++ % queries.size()]);
    app::fuzzy_filter(palette);
    benchmark::DoNotOptimize(palette.results.data());
  }
  state.counters["files"] = static_cast<double>(palette.files.size());
}
BENCHMARK(BM_QuickOpenKeystroke)->Unit(benchmark::kMicrosecond);

void BM_CommandFilterKeystroke(benchmark::State& state) {
  app::PaletteState palette;
  palette.open = true;
  palette.entries = app::palette_commands(nullptr);
  const std::vector<std::string> queries = {"t", "ta", "tab", "to", "tog", "toggle p"};
  std::size_t next = 0;
  for (auto _ : state) {
    palette.query.set_text(queries[next++ % queries.size()]);
    app::fuzzy_filter(palette);
    benchmark::DoNotOptimize(palette.results.data());
  }
}
BENCHMARK(BM_CommandFilterKeystroke)->Unit(benchmark::kMicrosecond);

// 500 files of 20 lines, each line using the name once among other words.
std::vector<std::pair<std::string, std::string>> rename_project(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  std::vector<std::pair<std::string, std::string>> files;
  for (int f = 0; f < 500; ++f) {
    std::string text = f == 0 ? "var treasure = 0\n" : "";
    for (int line = f == 0 ? 1 : 0; line < 20; ++line) {
      text += "var note_" + std::to_string(line) + " = treasure + " + std::to_string(line) + "\n";
    }
    const std::string path = (root / ("file_" + std::to_string(f) + ".vesk")).string();
    std::ofstream(path, std::ios::binary) << text;
    files.emplace_back(path, std::move(text));
  }
  return files;
}

void BM_RenameAcrossClosedFiles(benchmark::State& state) {
  io::Io& io = io::system_io();
  const auto files = rename_project(bench::scratch_folder() / "rename");
  analysis::SymbolIndex index(io);
  for (const auto& [path, text] : files) index.index_file(path);
  project::TabList tabs;
  project::SourceCache cache;
  std::size_t uses = 0;
  for (auto _ : state) {
    std::unique_ptr<app::RenameJob> job =
        app::start_rename(io, tabs, cache, app::rename_plan(index, "treasure"), "treasure", "hoard");
    job->start();
    const app::RenameOutcome outcome = job->finish();
    uses = outcome.replaced;
    state.PauseTiming();
    for (const auto& [path, text] : files) std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    state.ResumeTiming();
  }
  state.counters["uses"] = static_cast<double>(uses);
}
BENCHMARK(BM_RenameAcrossClosedFiles)->Unit(benchmark::kMillisecond);

}  // namespace
