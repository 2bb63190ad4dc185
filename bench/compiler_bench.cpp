// Load + parse + compile throughput on a generated story of about 10 MB (many boughs,
// each with dialogue, a function call, a fork of choices and diverts, some local code),
// and the peak heap use of one compilation measured against the source size.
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
#include "io/io.h"
#include "io/random.h"
#include "lang/module.h"

namespace {

std::string generate_story(std::size_t target_bytes) {
  static const char* const SPEAKERS[] = {"Ada", "Bram", "Cora", "Dov", "Esme"};
  static const char* const WORDS[] = {"the", "lantern", "flickers", "as", "we", "walk", "past", "old", "mill",
                                      "river", "quiet", "tonight", "remember", "what", "she", "said", "about",
                                      "harbour", "storm", "letters"};
  bh::io::Xoshiro256pp random(7);
  auto pick = [&random](std::uint64_t n) { return random.next() % n; };
  auto sentence = [&](std::size_t words) {
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
      if (i > 0) text += ' ';
      text += WORDS[pick(20)];
    }
    return text;
  };
  std::string story;
  story.reserve(target_bytes + 4096);
  story += "var gold = 10\nconst name = \"traveller\"\nenum Mood { Calm, Tense }\n";
  story += "class Guest {\n  name = \"nobody\"\n  mood = Mood.Calm\n  fn greet |other| {\n    return self.name\n  }\n}\n";
  story += "fn pay |amount| {\n  gold -= amount\n  return gold\n}\n\n";
  for (std::size_t bough = 0; story.size() < target_bytes; ++bough) {
    const std::string next = "scene_" + std::to_string(bough + 1);
    story += "=== scene_" + std::to_string(bough) + " {\n";
    story += "  var count = 0\n";
    for (int line = 0; line < 10; ++line) {
      story += "  :" + std::string(SPEAKERS[pick(5)]) + ": \"" + sentence(4 + pick(8));
      if (pick(4) == 0) story += " {name}, you have {gold + count} coins";
      story += "\"";
      if (pick(3) == 0) story += " #" + std::string(WORDS[pick(20)]);
      story += "\n";
    }
    story += "  while count < 2 {\n    count += 1\n  }\n";
    story += "  if gold > 5 {\n    gold = gold - pay(2)\n  } else {\n    :: \"" + sentence(6) + "\"\n  }\n";
    story += "  fork {\n";
    for (int choice = 0; choice < 3; ++choice) {
      story += "    ~ \"" + sentence(3 + pick(4)) + "\" #choice {\n";
      story += "      :" + std::string(SPEAKERS[pick(5)]) + ": \"" + sentence(5 + pick(6)) + "\"\n";
      story += "      => " + next + "\n    }\n";
    }
    story += "  }\n}\n\n";
  }
  story += "=== scene_end {\n  fin\n}\n";
  return story;
}

// The story is written once to this run's scratch folder; every iteration loads it from
// there.
const std::string& story_path() {
  static const std::string path = [] {
    const std::filesystem::path file = bh::bench::scratch_folder() / "story.vesk";
    std::string text = generate_story(10 * 1024 * 1024);
    // The last bough diverts to scene_<n+1>: rename the terminal bough to match.
    const std::size_t last = text.rfind("=== scene_");
    const std::size_t previous = text.rfind("=== scene_", last - 1);
    const std::string last_name = "scene_" + std::to_string(std::stoul(text.substr(previous + 10)) + 1);
    text.replace(last + 4, std::string("scene_end").size(), last_name);
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }();
  return path;
}

// One load, parse and compile of the story; false when it does not compile.
std::size_t g_code_bytes = 0;

bool compile_story(const std::string& path, std::int64_t timings[3]) {
  auto module = bh::lang::Module::init(bh::io::system_io(), path);
  if (!module.ok()) return false;
  auto program = bh::compiler::compile_module(**module);
  benchmark::DoNotOptimize(program);
  if (program.ok()) g_code_bytes = program->code.size();
  timings[0] += (*module)->load_ns;
  timings[1] += (*module)->parse_ns;
  timings[2] += (*module)->compile_ns;
  return program.ok();
}

void BM_LoadParseCompile(benchmark::State& state) {
  const std::string& path = story_path();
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
BENCHMARK(BM_LoadParseCompile)->Unit(benchmark::kMillisecond);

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

// In the child: the bytes by which the peak resident size grew during one compilation,
// or -1 when it cannot be measured; -2 when the story does not compile.
std::int64_t child_peak_growth(const std::string& path) {
  malloc_trim(0);
  const bool reset = reset_peak_resident();
  const std::int64_t start = status_kilobytes("VmRSS:");
  std::int64_t timings[3] = {0, 0, 0};
  if (!compile_story(path, timings)) return -2;
  const std::int64_t peak = status_kilobytes("VmHWM:");
  if (!reset || start < 0 || peak < 0) return -1;
  return (peak - start) * 1024;
}

void BM_PeakMemory(benchmark::State& state) {
  const std::string& path = story_path();
  const auto source_bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  std::int64_t peak = 0;
  std::int64_t heap_peak = 0;
  for (auto _ : state) {
    int channel[2];
    if (pipe(channel) != 0) {
      state.SkipWithError("no pipe to the child");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      const std::int64_t growth = child_peak_growth(path);
      const bool sent = write(channel[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
      _exit(sent && growth != -2 ? 0 : 1);
    }
    close(channel[1]);
    std::int64_t growth = -1;
    const bool received = read(channel[0], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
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

    // The part that passes through operator new (everything but the module's arena pages).
    std::int64_t timings[3] = {0, 0, 0};
    bh::bench::HeapPeak::start();
    (void)compile_story(path, timings);
    heap_peak = std::max(heap_peak, bh::bench::HeapPeak::stop());
  }
  state.counters["code_MB"] = static_cast<double>(g_code_bytes) / (1024.0 * 1024.0);
  state.counters["new_peak_MB"] = static_cast<double>(heap_peak) / (1024.0 * 1024.0);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["peak_x_source"] = static_cast<double>(peak) / static_cast<double>(source_bytes);
}
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
