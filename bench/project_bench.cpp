// The project workspace's costs on the main thread:
//   BM_ReopenWorkspaceTabs  workspace.json of a 1,000-file project read and its 20 tabs
//                           opened with their source-cache entries     target < 50 ms
//   BM_WriteDocument        a 1 MB document written through the atomic writer
//                                                                       target < 10 ms
//   BM_SaveTab              the on-save hook on the same document (write, saved text)

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/settings.h"
#include "io/io.h"
#include "project/documents.h"
#include "project/on_save.h"
#include "project/workspace_file.h"
#include "scratch_folder.h"

namespace {

using namespace bh::project;

// Times reopening a workspace and saving a large document against real files in a temporary
// folder. The scratch project and the megabyte buffer are function-local statics, built on first
// use and shared by the benchmarks that follow, which fetch them before their timed loops so that
// setup is not measured. Both document benchmarks overwrite the same big.vesk under the project
// root, so running either one alone still builds the whole project first.
constexpr int PROJECT_FILES = 1000;
constexpr int OPEN_TABS = 20;
constexpr int LINES_PER_FILE = 500;

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A story file of `lines` lines of about 40 bytes each.
std::string story_text(int lines) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 44);
  for (int i = 0; i < lines; ++i) {
    text += i % 25 == 0 ? fmt::format("=== bough_{} {{\n", i) : fmt::format("  Ann: Line {} of the moor. @ID\n", i);
  }
  return text;
}

using bh::bench::FolderRemover;

// A project of 1,000 story files in 20 folders whose workspace.json remembers 20 tabs.
const std::string& project_root() {
  // Declared before root because the initialiser below sets its path; being built first, it is
  // also destroyed after root.
  static FolderRemover remover;
  static const std::string root = [] {
    // The process id keeps two runs at the same time out of each other's folder.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / fmt::format("bh-bench-project-{}", ::getpid());
    remover.path = folder;
    std::filesystem::create_directories(folder / ".brackle");
    write_file(folder / ".brackle" / "project.json", R"({"name": "Bench"})");
    const std::string text = story_text(LINES_PER_FILE);
    Workspace workspace;
    for (int i = 0; i < PROJECT_FILES; ++i) {
      const std::filesystem::path chapter = folder / fmt::format("chapter{:02}", i % 20);
      std::filesystem::create_directories(chapter);
      const std::filesystem::path file = chapter / fmt::format("scene{:04}.vesk", i);
      write_file(file, text);
      // 1000 / 20 = 50, so files 0, 50, ... 950 become the 20 tabs. OPEN_TABS must divide
      // PROJECT_FILES: 30 would give a step of 33 and 31 tabs, failing the count check in
      // BM_ReopenWorkspaceTabs.
      if (i % (PROJECT_FILES / OPEN_TABS) == 0) workspace.open_tabs.push_back(file.string());
    }
    workspace.active_tab_index = 3;
    write_file(folder / ".brackle" / "workspace.json", format_workspace_json(workspace));
    return folder.string();
  }();
  return root;
}

void BM_ReopenWorkspaceTabs(benchmark::State& state) {
  bh::io::Io& io = bh::io::system_io();
  const std::string& root = project_root();
  for (auto _ : state) {
    // Made anew in each iteration, so no pass starts with tabs or cache entries left by the one
    // before.
    TabList tabs;
    SourceCache cache;
    ShownDocument shown;
    EditTracking tracking{&tabs, &cache, &shown};
    const Workspace workspace = read_workspace(io, root);
    for (const std::string& path : workspace.open_tabs) (void)open_path_in_tab(io, tabs, tracking, path, 0);
    if (workspace.active_tab_index) tabs.set_active(static_cast<std::size_t>(*workspace.active_tab_index));
    // The results of opening are discarded above, so this count is what reveals a failed open or a
    // workspace that read back short.
    if (tabs.size() != OPEN_TABS) state.SkipWithError("a tab did not open");
    benchmark::DoNotOptimize(tabs.active_tab());
  }
}
BENCHMARK(BM_ReopenWorkspaceTabs)->Unit(benchmark::kMillisecond);

// A 1 MB document (about 26,000 lines) in a buffer, and where it is written.
bh::editor::TextBuffer& megabyte_buffer() {
  static bh::editor::TextBuffer buffer = [] {
    bh::editor::TextBuffer made;
    std::string text = story_text(26'000);
    text.resize(1024 * 1024);
    load_document_text(made, text);
    return made;
  }();
  return buffer;
}

std::string document_path() { return project_root() + "/big.vesk"; }

void BM_WriteDocument(benchmark::State& state) {
  bh::io::Io& io = bh::io::system_io();
  const bh::editor::TextBuffer& buffer = megabyte_buffer();
  const std::string path = document_path();
  for (auto _ : state) {
    if (!write_document(io, path, buffer)) state.SkipWithError("the write failed");
  }
  // Must agree with the length megabyte_buffer() resizes its text to, or the reported rate is
  // wrong.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024);
}
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond);

void BM_SaveTab(benchmark::State& state) {
  bh::io::Io& io = bh::io::system_io();
  Tab tab;
  tab.path = document_path();
  tab.buffer = std::make_unique<bh::editor::TextBuffer>();
  // The tab gets its own copy of the text, leaving the shared buffer to BM_WriteDocument.
  load_document_text(*tab.buffer, bh::editor::buffer_text(megabyte_buffer()));
  SourceCache cache;
  const bh::config::LiveSettings settings;
  for (auto _ : state) {
    // Set again before each save, so every pass starts from a tab marked as edited whatever the
    // last save did to the flag.
    tab.dirty = true;
    if (!on_save(SaveContext{io, cache, settings, nullptr, {}}, tab)) state.SkipWithError("the save failed");
  }
}
BENCHMARK(BM_SaveTab)->Unit(benchmark::kMillisecond);

}  // namespace
