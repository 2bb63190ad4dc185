// Load + parse + compile of a story of a million lines against Lua 5.4's luaL_loadfile on
// the story's twin (story_generators.h), both timed in the same iterations, turn about,
// so the machine's load falls on both alike. Reported: each side's milliseconds per round
// and `x_lua`, the story's time over its twin's (at most 1 is the target).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/compile.h"
#include "io/io.h"
#include "lang/module.h"
#include "scratch_folder.h"
#include "story_generators.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

using Clock = std::chrono::steady_clock;

struct TwinFiles {
  std::string vesk;
  std::string lua;
  std::size_t bytes = 0;
  std::size_t lua_bytes = 0;
};

TwinFiles write_twins(const char* name, const bh::bench::StoryTexts& texts) {
  const std::filesystem::path folder = bh::bench::scratch_folder();
  TwinFiles files;
  files.vesk = (folder / (std::string(name) + ".vesk")).string();
  files.lua = (folder / (std::string(name) + ".lua")).string();
  std::ofstream(files.vesk, std::ios::binary) << texts.vesk;
  std::ofstream(files.lua, std::ios::binary) << texts.lua;
  files.bytes = texts.vesk.size();
  files.lua_bytes = texts.lua.size();
  return files;
}

constexpr bh::bench::StorySize MILLION_LINES{0, 1000000};

const TwinFiles& bench_twins() {
  static const TwinFiles files = write_twins("bench_1m", bh::bench::generate_bench_story(MILLION_LINES, true));
  return files;
}

const TwinFiles& branching_twins() {
  static const TwinFiles files = write_twins("branching_1m", bh::bench::generate_branching_story(MILLION_LINES, true));
  return files;
}

const TwinFiles& short_line_twins() {
  static const TwinFiles files =
      write_twins("short_lines_1m", bh::bench::generate_short_line_story(MILLION_LINES, true));
  return files;
}

// One compilation of the story; its wall time, or -1 when it does not compile.
double compile_vesk(const std::string& path) {
  const Clock::time_point start = Clock::now();
  auto module = bh::lang::Module::init(bh::io::system_io(), path);
  if (!module.ok()) return -1;
  auto program = bh::compiler::compile_module(**module);
  const Clock::time_point end = Clock::now();
  benchmark::DoNotOptimize(program);
  if (!program.ok()) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// One luaL_loadfile of the twin; its wall time, or -1 when it does not load.
double load_lua(const std::string& path) {
  lua_State* state = luaL_newstate();
  if (state == nullptr) return -1;
  const Clock::time_point start = Clock::now();
  const int status = luaL_loadfile(state, path.c_str());
  const Clock::time_point end = Clock::now();
  lua_close(state);
  if (status != LUA_OK) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void compile_against_lua(benchmark::State& state, const TwinFiles& files) {
  double vesk_ms = 0;
  double lua_ms = 0;
  bool vesk_first = true;
  for (auto _ : state) {
    double vesk = 0;
    double lua = 0;
    if (vesk_first) {
      vesk = compile_vesk(files.vesk);
      lua = load_lua(files.lua);
    } else {
      lua = load_lua(files.lua);
      vesk = compile_vesk(files.vesk);
    }
    vesk_first = !vesk_first;
    if (vesk < 0 || lua < 0) {
      state.SkipWithError(vesk < 0 ? "the story does not compile" : "the twin does not load");
      return;
    }
    vesk_ms += vesk;
    lua_ms += lua;
  }
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["vesk_ms"] = vesk_ms / rounds;
  state.counters["lua_ms"] = lua_ms / rounds;
  state.counters["x_lua"] = vesk_ms / lua_ms;
  state.counters["source_MB"] = static_cast<double>(files.bytes) / (1024.0 * 1024.0);
  state.counters["twin_MB"] = static_cast<double>(files.lua_bytes) / (1024.0 * 1024.0);
}

void BM_CompileMillionLinesAgainstLua(benchmark::State& state) { compile_against_lua(state, bench_twins()); }
BENCHMARK(BM_CompileMillionLinesAgainstLua)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_CompileMillionLinesAgainstLuaBranching(benchmark::State& state) {
  compile_against_lua(state, branching_twins());
}
BENCHMARK(BM_CompileMillionLinesAgainstLuaBranching)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_CompileMillionLinesAgainstLuaShortLines(benchmark::State& state) {
  compile_against_lua(state, short_line_twins());
}
BENCHMARK(BM_CompileMillionLinesAgainstLuaShortLines)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
