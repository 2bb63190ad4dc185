// Load + parse + compile throughput on generated stories of about 10 MB (see
// story_generators.h: the bench story of long boughs of dialogue, the branching story of
// small nested boughs and functions, and the story of small boughs of short lines), and
// the peak memory of one compilation measured against the source size.
//
// Peak memory is counted by replacing the global allocation functions of this program:
// every byte the module, the syntax tree, the compiler and the program take passes
// through them.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "compiler/compile.h"
#include "heap_peak.h"
#include "scratch_folder.h"
#include "story_generators.h"
#include "io/io.h"
#include "lang/module.h"

namespace {

enum class Shape { bench, branching, short_lines };

// Each story is written once to this run's scratch folder; every iteration loads it from
// there.
std::string write_story(const char* name, const std::string& text) {
  const std::filesystem::path file = bh::bench::scratch_folder() / name;
  std::ofstream(file, std::ios::binary) << text;
  return file.string();
}

const std::string& story_path(Shape shape) {
  constexpr bh::bench::StorySize SIZE{10 * 1024 * 1024, 0};
  if (shape == Shape::bench) {
    static const std::string path = write_story("story.vesk", bh::bench::generate_bench_story(SIZE, false).vesk);
    return path;
  }
  if (shape == Shape::branching) {
    static const std::string path =
        write_story("branching.vesk", bh::bench::generate_branching_story(SIZE, false).vesk);
    return path;
  }
  static const std::string path =
      write_story("short_lines.vesk", bh::bench::generate_short_line_story(SIZE, false).vesk);
  return path;
}

// One load, parse and compile of the story; false when it does not compile. `kept`, when
// given, is called after the compilation while its program and module still live.
std::size_t g_code_bytes = 0;

std::int64_t status_kilobytes(const char* field);

bool compile_story(const std::string& path, std::int64_t timings[3], void (*kept)() = nullptr) {
  auto module = bh::lang::Module::init(bh::io::system_io(), path);
  if (!module.ok()) return false;
  auto program = bh::compiler::compile_module(**module);
  benchmark::DoNotOptimize(program);
  if (program.ok()) g_code_bytes = program->code.size();
  if (kept != nullptr) kept();
  timings[0] += (*module)->load_ns;
  timings[1] += (*module)->parse_ns;
  timings[2] += (*module)->compile_ns;
  return program.ok();
}

void load_parse_compile(benchmark::State& state, Shape shape) {
  const std::string& path = story_path(shape);
  const auto source_bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  std::int64_t timings[3] = {0, 0, 0};
  for (auto _ : state) {
    if (!compile_story(path, timings)) {
      state.SkipWithError("the story does not compile");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * source_bytes);
  const double runs = static_cast<double>(state.iterations()) * 1e6;
  state.counters["source_MB"] = static_cast<double>(source_bytes) / (1024.0 * 1024.0);
  state.counters["load_ms"] = static_cast<double>(timings[0]) / runs;
  state.counters["parse_ms"] = static_cast<double>(timings[1]) / runs;
  state.counters["compile_ms"] = static_cast<double>(timings[2]) / runs;
}
void BM_LoadParseCompile(benchmark::State& state) { load_parse_compile(state, Shape::bench); }
BENCHMARK(BM_LoadParseCompile)->Unit(benchmark::kMillisecond);
void BM_LoadParseCompileBranching(benchmark::State& state) { load_parse_compile(state, Shape::branching); }
BENCHMARK(BM_LoadParseCompileBranching)->Unit(benchmark::kMillisecond);
void BM_LoadParseCompileShortLines(benchmark::State& state) { load_parse_compile(state, Shape::short_lines); }
BENCHMARK(BM_LoadParseCompileShortLines)->Unit(benchmark::kMillisecond);

// The most memory one compilation holds at once (source, module arena, syntax trees,
// compiler state and program together), as a multiple of the source size. The
// compilation runs in a child process, which measures the growth of its own peak resident
// size. The child first hands back the heap memory the parent had freed (the throughput
// benchmark leaves plenty), since reusing it would not raise the resident size, and then
// resets its peak to the size it has at that moment.
std::int64_t status_kilobytes(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, length) == 0) std::sscanf(line + length, "%ld", &value);
  }
  std::fclose(status);
  return value;
}

bool reset_peak_resident() {
  std::FILE* clear_refs = std::fopen("/proc/self/clear_refs", "w");
  if (clear_refs == nullptr) return false;
  const bool written = std::fputs("5", clear_refs) >= 0;
  return std::fclose(clear_refs) == 0 && written;
}

// What a compilation leaves behind: the resident size while its program and module live
// (the child's), and the bytes through operator new still held then (the parent's). The
// part of the peak above them is what the compilation held only while it ran.
std::int64_t g_kept_kilobytes = -1;
std::int64_t g_kept_new_bytes = 0;

// In the child: the bytes by which the peak resident size grew during one compilation,
// or -1 when it cannot be measured; -2 when the story does not compile. `kept` is the
// growth of the resident size to the end of the compilation, its result still alive.
std::int64_t child_peak_growth(const std::string& path, std::int64_t& kept) {
  malloc_trim(0);
  const bool reset = reset_peak_resident();
  const std::int64_t start = status_kilobytes("VmRSS:");
  std::int64_t timings[3] = {0, 0, 0};
  if (!compile_story(path, timings, [] { g_kept_kilobytes = status_kilobytes("VmRSS:"); })) return -2;
  const std::int64_t peak = status_kilobytes("VmHWM:");
  if (!reset || start < 0 || peak < 0 || g_kept_kilobytes < 0) return -1;
  kept = (g_kept_kilobytes - start) * 1024;
  return (peak - start) * 1024;
}

void peak_memory(benchmark::State& state, Shape shape) {
  const std::string& path = story_path(shape);
  const auto source_bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  std::int64_t peak = 0;
  std::int64_t heap_peak = 0;
  std::int64_t kept = 0;
  std::int64_t heap_kept = 0;
  for (auto _ : state) {
    int channel[2];
    if (pipe(channel) != 0) {
      state.SkipWithError("no pipe to the child");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      std::int64_t sizes[2] = {-1, -1};
      sizes[0] = child_peak_growth(path, sizes[1]);
      const std::int64_t growth = sizes[0];
      const bool sent = write(channel[1], sizes, sizeof sizes) == static_cast<ssize_t>(sizeof sizes);
      _exit(sent && growth != -2 ? 0 : 1);
    }
    close(channel[1]);
    std::int64_t sizes[2] = {-1, -1};
    const bool received = read(channel[0], sizes, sizeof sizes) == static_cast<ssize_t>(sizeof sizes);
    const std::int64_t growth = sizes[0];
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the story does not compile");
      return;
    }
    if (growth < 0) {
      state.SkipWithError("the peak resident size cannot be measured here");
      return;
    }
    peak = std::max(peak, growth);
    kept = std::max(kept, sizes[1]);

    // The part that passes through operator new (everything but the module's arena pages).
    std::int64_t timings[3] = {0, 0, 0};
    bh::bench::HeapPeak::start();
    (void)compile_story(path, timings, [] { g_kept_new_bytes = bh::bench::HeapPeak::live().load(); });
    heap_peak = std::max(heap_peak, bh::bench::HeapPeak::stop());
    heap_kept = std::max(heap_kept, g_kept_new_bytes);
  }
  state.counters["code_MB"] = static_cast<double>(g_code_bytes) / (1024.0 * 1024.0);
  state.counters["new_peak_MB"] = static_cast<double>(heap_peak) / (1024.0 * 1024.0);
  state.counters["new_kept_MB"] = static_cast<double>(heap_kept) / (1024.0 * 1024.0);
  state.counters["kept_x_source"] = static_cast<double>(kept) / static_cast<double>(source_bytes);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["peak_x_source"] = static_cast<double>(peak) / static_cast<double>(source_bytes);
}
void BM_PeakMemory(benchmark::State& state) { peak_memory(state, Shape::bench); }
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_PeakMemoryBranching(benchmark::State& state) { peak_memory(state, Shape::branching); }
BENCHMARK(BM_PeakMemoryBranching)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_PeakMemoryShortLines(benchmark::State& state) { peak_memory(state, Shape::short_lines); }
BENCHMARK(BM_PeakMemoryShortLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
