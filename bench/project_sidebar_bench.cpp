// The sidebar's costs on the main thread:
//   BM_FindInFiles/1     find in files over 1,000 files of 50 KB, case-insensitive and
//                        whole words (one line in 40 matches)          target < 100 ms
//   BM_FindInFiles/0     the same without whole words, where nearly every line matches
//                        (a result per line)                           target < 100 ms
//                        Beside each, in the same run, the anchor "read_ms": reading the
//                        same files whole and doing nothing else, the floor of any search;
//                        and "result_bytes", what the results hold, which grows with the
//                        matches only by their positions.
//   BM_FindInFilesJob/0, /1  the same searches as the window runs them: on the search job's
//                        workers, from the start until the last result has been taken
//                        (wall clock); beside each, "main_ms", what the main thread spent
//                        starting it and taking results, and the anchor "grep_ms":
//                        `LC_ALL=C grep -ric` over the same tree (best of three runs)
//                                                                       target <= 1.5x grep
//   BM_FindInFilesVsGrep/<kind>/<cold>/<first>  the search job and `LC_ALL=C grep -rc` (with -i
//                        and -w as the query asks) over the same tree, alternating in
//                        one run, each timed from start to end on the wall clock (the
//                        job until its last result is taken; grep as a subprocess, its
//                        start included, output to /dev/null). Kinds: 0 a word on one
//                        line in 40, exact case; 1 the same case-insensitive; 2 a piece on
//                        nearly every line, case-insensitive; 3 whole words,
//                        case-insensitive. Cold (1): before each run the tree's pages are
//                        dropped from the page cache (fadvise), so both read from disk;
//                        warm (0): they stay. "ratio" is the median of the pairs' ratios
//                        of wall clock, "cpu_ratio" of processor time (all our threads
//                        against grep's), the steadier of the two on a shared machine.
//                        First (1): every search starts in a panel that has shown no
//                        results, as the first query after opening a project does; else
//                        (0) each follows the one before in the same panel.
//                                                                       target <= 1.5x grep
//   BM_RescanFileTree    a rescan of a tree showing 5,000 rows, every folder open
//                                                                       target < 20 ms
//   BM_TreeFingerprint   the digest of those rows                      target < 5 ms
//   BM_DiskFingerprint   the periodic check: the digest the disk would give now
//                                                                       target < 5 ms

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <chrono>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "io/file_util.h"
#include "io/io.h"
#include "project/file_tree.h"
#include "project/find_in_files.h"
#include "project/search_job.h"
#include "scratch_folder.h"

namespace {

using namespace bh::project;

constexpr int SEARCHED_FILES = 1000;
constexpr std::size_t FILE_BYTES = 50 * 1024;
constexpr int TREE_FOLDERS = 50;
constexpr int FILES_PER_FOLDER = 99;  // with the folder rows, 5,000 rows

using bh::bench::FolderRemover;

std::filesystem::path fresh_folder(const char* name, FolderRemover& remover) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / fmt::format("{}-{}", name, ::getpid());
  remover.path = folder;
  std::filesystem::create_directories(folder);
  return folder;
}

// Dialogue of about 50 KB in which one line in 40 speaks of Mara and others hold words
// that start the same.
std::string searched_text(int file) {
  std::string text;
  text.reserve(FILE_BYTES + 64);
  for (int line = 0; text.size() < FILE_BYTES; ++line) {
    if (line % 40 == 7) {
      text += fmt::format("    Ned: Have you seen MARA near the mill, {}?\n", file);
    } else if (line % 5 == 0) {
      text += fmt::format("  === bough_{}_{} {{\n", file, line);
    } else {
      text += fmt::format("    Ann: The marsh path by the maram grass, line {}. #mood:calm\n", line);
    }
  }
  return text;
}

const std::string& search_root() {
  static FolderRemover remover;
  static const std::string root = [] {
    const std::filesystem::path folder = fresh_folder("bh-bench-search", remover);
    for (int i = 0; i < SEARCHED_FILES; ++i) {
      const std::filesystem::path chapter = folder / fmt::format("chapter{:02}", i % 20);
      std::filesystem::create_directories(chapter);
      std::ofstream(chapter / fmt::format("scene{:04}.vesk", i), std::ios::binary) << searched_text(i);
    }
    return folder.string();
  }();
  return root;
}

// The anchor: every searched file read whole, best of three passes, in milliseconds.
double read_only_ms(bh::io::Io& io, const SearchPanel& panel) {
  double best = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    for (const SearchFileResult& result : panel.results) {
      if (auto text = bh::io::read_file(io, result.path, SEARCH_FILE_LIMIT)) bytes += text->size();
    }
    benchmark::DoNotOptimize(bytes);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best = pass == 0 ? ms : std::min(best, ms);
  }
  return best;
}

// What the results hold: their records, paths and match positions.
double result_bytes(const SearchPanel& panel) {
  std::size_t bytes = panel.results.capacity() * sizeof(SearchFileResult);
  for (const SearchFileResult& result : panel.results) {
    bytes += result.path.capacity() + result.display_path.capacity() + result.matches.capacity() * sizeof(SearchMatch);
  }
  return static_cast<double>(bytes);
}

void BM_FindInFiles(benchmark::State& state) {
  bh::io::Io& io = bh::io::system_io();
  const std::string& root = search_root();
  SearchPanel panel;
  panel.query.set_text("mara");
  panel.options.whole_word = state.range(0) != 0;
  for (auto _ : state) {
    run_find_in_files(io, panel, root);
    if (panel.results.size() != SEARCHED_FILES) state.SkipWithError("a file was not found");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * SEARCHED_FILES *
                          static_cast<std::int64_t>(FILE_BYTES));
  state.counters["matches"] = static_cast<double>(panel.total_matches);
  state.counters["result_bytes"] = result_bytes(panel);
  state.counters["read_ms"] = read_only_ms(io, panel);
}
BENCHMARK(BM_FindInFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The anchor: grep counting the matching lines of every file, case-insensitive, in the C
// locale (the fastest of its forms), its output thrown away.
double grep_ms(const std::string& root, bool whole_word) {
  const std::string command =
      fmt::format("LC_ALL=C grep -ric{} mara '{}' > /dev/null", whole_word ? "w" : "", root);
  double best = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best = pass == 0 ? ms : std::min(best, ms);
  }
  return best;
}

void BM_FindInFilesJob(benchmark::State& state) {
  bh::io::Io& io = bh::io::system_io();
  const std::string& root = search_root();
  SearchPanel panel;
  panel.query.set_text("mara");
  panel.options.whole_word = state.range(0) != 0;
  double main_ms = 0;
  for (auto _ : state) {
    auto on_main = [&](auto step) {
      const auto start = std::chrono::steady_clock::now();
      step();
      main_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    on_main([&] { start_find_in_files(io, panel, root); });
    while (panel.job) {
      on_main([&] { (void)take_search_results(panel); });
      // Leaves the workers the processor, as the window's tick does between its turns.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (panel.results.size() != SEARCHED_FILES) state.SkipWithError("a file was not found");
  }
  state.counters["main_ms"] = main_ms / static_cast<double>(state.iterations());
  state.counters["grep_ms"] = grep_ms(root, panel.options.whole_word);
  state.counters["matches"] = static_cast<double>(panel.total_matches);
}
BENCHMARK(BM_FindInFilesJob)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

struct SearchKind {
  const char* query;
  bool case_sensitive;
  bool whole_word;
};
constexpr SearchKind SEARCH_KINDS[] = {
    {"mill", true, false},   // one line in 40, exact case
    {"MILL", false, false},  // the same lines in either case
    {"mara", false, false},  // nearly every line ("maram")
    {"mara", false, true},   // whole words: one line in 40
};

// Drops the tree's pages from the page cache, so the next reader reads the disk.
void drop_cached_pages(const std::string& root) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    (void)::fdatasync(fd);
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// Wall clock and processor time (user and system, every thread), in milliseconds.
struct Spent {
  double wall_ms = -1;
  double cpu_ms = 0;
};

double cpu_ms(const rusage& usage) {
  const auto ms = [](const timeval& time) { return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// grep as the user would run it, from its start to its exit; a negative wall clock when it
// could not run.
Spent time_grep(const SearchKind& kind, const std::string& root) {
  std::string flags = "-rc";
  if (!kind.case_sensitive) flags += 'i';
  if (kind.whole_word) flags += 'w';
  std::string locale = "LC_ALL=C";
  std::vector<char*> argv = {const_cast<char*>("grep"), flags.data(), const_cast<char*>(kind.query),
                             const_cast<char*>(root.c_str()), nullptr};
  std::vector<char*> envp = {locale.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return {};
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), cpu_ms(usage)};
}

// The search as the window runs it, until its last result is taken; its processor time is
// the whole process's, the main thread's polling included.
Spent time_search_job(SearchPanel& panel, const std::string& root) {
  bh::io::Io& io = bh::io::system_io();
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  start_find_in_files(io, panel, root);
  while (panel.job) {
    (void)take_search_results(panel);
    std::this_thread::sleep_for(std::chrono::microseconds(1000));
  }
  const double wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ::getrusage(RUSAGE_SELF, &after);
  return {wall_ms, cpu_ms(after) - cpu_ms(before)};
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_FindInFilesVsGrep(benchmark::State& state) {
  const SearchKind& kind = SEARCH_KINDS[state.range(0)];
  const bool cold = state.range(1) != 0;
  const bool first = state.range(2) != 0;
  const std::string& root = search_root();
  auto panel = std::make_unique<SearchPanel>();
  const auto set_query = [&] {
    panel->query.set_text(kind.query);
    panel->options.case_sensitive = kind.case_sensitive;
    panel->options.whole_word = kind.whole_word;
  };
  set_query();
  if (!cold) (void)time_grep(kind, root);  // both start from pages in memory
  std::vector<double> ours, grep, ratios, cpu_ratios, our_cpu, grep_cpu;
  for (auto _ : state) {
    // Alternating which goes first, so neither always follows the other's reads.
    const bool grep_first = state.iterations() % 2 == 1;
    Spent by_grep, by_us;
    for (int turn = 0; turn < 2; ++turn) {
      if (cold) drop_cached_pages(root);
      if ((turn == 0) == grep_first) {
        by_grep = time_grep(kind, root);
      } else {
        if (first) {
          panel = std::make_unique<SearchPanel>();
          set_query();
        }
        by_us = time_search_job(*panel, root);
      }
    }
    if (by_grep.wall_ms < 0) {
      state.SkipWithError("grep did not run");
      break;
    }
    state.SetIterationTime(by_us.wall_ms / 1000);
    ours.push_back(by_us.wall_ms);
    grep.push_back(by_grep.wall_ms);
    ratios.push_back(by_us.wall_ms / by_grep.wall_ms);
    cpu_ratios.push_back(by_us.cpu_ms / std::max(by_grep.cpu_ms, 0.001));
    our_cpu.push_back(by_us.cpu_ms);
    grep_cpu.push_back(by_grep.cpu_ms);
  }
  state.counters["ours_ms"] = median(ours);
  state.counters["grep_ms"] = median(grep);
  state.counters["ratio"] = median(ratios);
  state.counters["cpu_ratio"] = median(cpu_ratios);
  state.counters["ours_cpu_ms"] = median(our_cpu);
  state.counters["grep_cpu_ms"] = median(grep_cpu);
  state.counters["matches"] = static_cast<double>(panel->total_matches);
  state.counters["files"] = static_cast<double>(panel->results.size());
}
BENCHMARK(BM_FindInFilesVsGrep)
    ->ArgsProduct({{0, 1, 2, 3}, {0}, {0, 1}})
    ->ArgsProduct({{0, 1, 2, 3}, {1}, {0}})
    ->ArgNames({"kind", "cold", "first"})
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A tree of 50 open folders of 99 story files each.
FileTree& open_tree() {
  static FolderRemover remover;
  static FileTree tree = [] {
    const std::filesystem::path folder = fresh_folder("bh-bench-tree", remover);
    for (int f = 0; f < TREE_FOLDERS; ++f) {
      const std::filesystem::path chapter = folder / fmt::format("chapter{:02}", f);
      std::filesystem::create_directories(chapter);
      for (int i = 0; i < FILES_PER_FOLDER; ++i) std::ofstream(chapter / fmt::format("scene{:03}.vesk", i));
    }
    FileTree made;
    made.extensions = {std::string(STORY_EXTENSION)};
    file_tree_set_root(bh::io::system_io(), made, folder.string());
    for (std::size_t row = made.rows.size(); row-- > 0;) (void)toggle_tree_dir(bh::io::system_io(), made, row);
    return made;
  }();
  return tree;
}

void BM_RescanFileTree(benchmark::State& state) {
  FileTree& tree = open_tree();
  for (auto _ : state) {
    if (!rescan_file_tree(bh::io::system_io(), tree) || tree.rows.size() != 5000) state.SkipWithError("rows lost");
  }
}
BENCHMARK(BM_RescanFileTree)->Unit(benchmark::kMillisecond);

void BM_TreeFingerprint(benchmark::State& state) {
  const FileTree& tree = open_tree();
  for (auto _ : state) benchmark::DoNotOptimize(tree_fingerprint(tree.rows));
}
BENCHMARK(BM_TreeFingerprint)->Unit(benchmark::kMicrosecond);

void BM_DiskFingerprint(benchmark::State& state) {
  const FileTree& tree = open_tree();
  for (auto _ : state) {
    bh::Result<std::uint64_t> digest = disk_fingerprint(bh::io::system_io(), tree);
    if (!digest || *digest != tree.fingerprint) state.SkipWithError("the disk differs");
  }
}
BENCHMARK(BM_DiskFingerprint)->Unit(benchmark::kMillisecond);

}  // namespace
