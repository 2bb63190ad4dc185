// Interpreter throughput. Each workload runs as a Vesk story on the machine and as its
// twin in Lua 5.4, registered as <Workload>_Vesk and <Workload>_Lua. A twin is the script
// a Lua programmer would write for the same work, in the fastest of its natural forms:
// integer numeric `for` loops and integer keys and counters (Lua counts them in integers,
// and keeps the keys 1..n of a table in its array part), locals throughout. The target is
// Vesk ahead of its twin. Every run reports its benchmark's first play in the process
// (`first_ms`), and MapPutGet100k's first play in a fresh process has a pair of its own
// (_FreshProcess_). Two story workloads have no Lua twin: StoryLines1M (lines through the
// listener) and RandomRuns1000 (random playthroughs of a generated 500-bough story, as
// the test panel runs them). Compiling is outside the timed loop; building and starting
// the Vm is inside.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "scratch_folder.h"
#include "io/io.h"
#include "io/random.h"
#include "lang/module.h"
#include "vm/vm.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

namespace fs = std::filesystem;
using namespace bh;

class CountingListener final : public vm::VmListener {
 public:
  void on_dialogue(vm::Vm& machine, const vm::Dialogue& line) override {
    ++lines;
    if (keep_last) last.assign(line.content);
    vm::continue_after_line(machine);
  }
  void on_choices(vm::Vm&, std::span<const vm::Choice> choices) override { offered = choices.size(); }
  std::uint64_t lines = 0;
  std::size_t offered = 0;
  bool keep_last = false;  // whether `last` takes each line's text
  std::string last;
};

// A story compiled once from a file.
struct CompiledStory {
  std::unique_ptr<lang::Module> module;
  std::unique_ptr<vm::CompiledProgram> program;
};

CompiledStory compile_file(const std::string& path) {
  CompiledStory story;
  auto module = lang::Module::init(io::system_io(), path);
  if (!module.ok()) return story;
  story.module = std::move(module).value();
  auto program = compiler::compile_module(*story.module);
  if (program.ok()) story.program = std::make_unique<vm::CompiledProgram>(std::move(program).value());
  return story;
}

// The file in this run's scratch folder that holds `text`, written on each call.
std::string scratch_file(const std::string& name, const std::string& text) {
  if (bench::scratch_folder().empty()) return {};
  const fs::path path = bench::scratch_folder() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

CompiledStory compile(const std::string& name, const std::string& source) {
  const std::string path = scratch_file(name + ".vesk", source);
  return path.empty() ? CompiledStory{} : compile_file(path);
}

// Runs the story from bough `main` to its end; false on any failure.
bool play(const vm::CompiledProgram& program, CountingListener& listener, io::Xoshiro256pp* picks = nullptr) {
  auto made = vm::vm_init(io::system_io(), program, &listener);
  if (!made.ok()) return false;
  vm::Vm& machine = **made;
  if (!vm::vm_start(machine, "main").ok()) return false;
  while (machine.running) {
    if (!vm::run(machine).ok()) return false;
    if (!machine.waiting) continue;
    if (picks == nullptr || listener.offered == 0) return false;
    if (!vm::take_choice(machine, picks->next() % listener.offered).ok()) return false;
  }
  return true;
}

// A Lua state with the standard libraries and `script` loaded on its stack, or the error.
struct LoadedScript {
  lua_State* lua = nullptr;
  std::string error;
  ~LoadedScript() {
    if (lua != nullptr) lua_close(lua);
  }
};

bool load_lua(LoadedScript& script, const char* text) {
  script.lua = luaL_newstate();
  luaL_openlibs(script.lua);
  if (luaL_loadstring(script.lua, text) == LUA_OK) return true;
  script.error = lua_tostring(script.lua, -1);
  return false;
}

// One run of the loaded script; its result as text (empty when it returns none), or
// none when it fails (the message is then in `script.error`).
std::optional<std::string> play_lua(LoadedScript& script) {
  lua_pushvalue(script.lua, -1);
  if (lua_pcall(script.lua, 0, 1, 0) != LUA_OK) {
    script.error = lua_tostring(script.lua, -1);
    return std::nullopt;
  }
  const char* text = lua_tostring(script.lua, -1);
  std::string result = text != nullptr ? text : "";
  lua_pop(script.lua, 1);
  return result;
}

std::int64_t thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The CPU time of each benchmark's first play in this process, reported with every run
// of it as `first_ms`: the play that finds the process's heap as it was, not as the
// benchmark's earlier plays left it. (Which benchmark ran before it decides how cold that
// heap is; the fresh-process benchmarks below measure a first play alone.)
class FirstPlay {
 public:
  explicit FirstPlay(std::string name) : m_name(std::move(name)), m_timing(!times().contains(m_name)) {}
  // Around the plays of the loop: only the process's first is timed.
  void start() noexcept {
    if (m_timing) m_start = thread_cpu_ns();
  }
  void stop() {
    if (!m_timing) return;
    times()[m_name] = static_cast<double>(thread_cpu_ns() - m_start) / 1e6;
    m_timing = false;
  }
  void report(benchmark::State& state) const {
    if (auto found = times().find(m_name); found != times().end()) state.counters["first_ms"] = found->second;
  }

 private:
  static std::map<std::string, double>& times() {
    static std::map<std::string, double> by_name;
    return by_name;
  }
  std::string m_name;
  bool m_timing;
  std::int64_t m_start = 0;
};

// Plays the story once per iteration. With `expected`, its last line must be that text,
// which the run shows as its label.
void run_vesk(benchmark::State& state, const std::string& name, const std::string& body,
              const char* expected = nullptr) {
  CompiledStory story = compile(name, body);
  if (!story.program) {
    state.SkipWithError("the story does not compile");
    return;
  }
  CountingListener listener;
  listener.keep_last = expected != nullptr;
  FirstPlay first(name + "_Vesk");
  for (auto _ : state) {
    first.start();
    if (!play(*story.program, listener)) {
      state.SkipWithError("the story failed");
      return;
    }
    first.stop();
  }
  first.report(state);
  if (expected == nullptr) return;
  if (listener.last != expected) {
    state.SkipWithError(("the story's result is " + listener.last + ", not " + expected).c_str());
    return;
  }
  state.SetLabel(listener.last);
}

// The same for a Lua script (the twin `name` of its workload), whose result (with
// `expected`) is the text it returns.
void run_lua(benchmark::State& state, const std::string& name, const char* text, const char* expected = nullptr) {
  LoadedScript script;
  if (!load_lua(script, text)) {
    state.SkipWithError(script.error.c_str());
    return;
  }
  std::optional<std::string> result;
  FirstPlay first(name);
  for (auto _ : state) {
    first.start();
    result = play_lua(script);
    if (!result) {
      state.SkipWithError(script.error.c_str());
      return;
    }
    first.stop();
  }
  first.report(state);
  if (expected == nullptr) return;
  if (result != expected) {
    state.SkipWithError(("the script's result is " + result.value_or("") + ", not " + expected).c_str());
    return;
  }
  state.SetLabel(*result);
}

// --- The workloads, each in both languages ---

const char* FIB_VESK = R"(
fn fib |n| {
    if n < 2 {
        return n
    }
    return fib(n - 1) + fib(n - 2)
}
=== main {
    var r = fib(27)
}
)";
const char* FIB_LUA = R"(
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local r = fib(27)
)";

const char* LOOP_VESK = R"(
=== main {
    var sum = 0
    var i = 0
    while i < 10000000 {
        sum += i
        i += 1
    }
}
)";
// The workload is the `while` loop itself (RangeLoop10M pairs the numeric `for`s), so its
// twin counts in a `while` too, in integers.
const char* LOOP_LUA = R"(
local sum = 0
local i = 0
while i < 10000000 do
  sum = sum + i
  i = i + 1
end
)";

const char* METHOD_VESK = R"(
class Counter {
    n = 0
    fn bump |amount| {
        return amount + 1
    }
}
=== main {
    var c = new Counter {}
    var i = 0
    while i < 1000000 {
        c.bump(i)
        i += 1
    }
}
)";
const char* METHOD_LUA = R"(
local Counter = {}
Counter.__index = Counter
function Counter:bump(amount) return amount + 1 end
local c = setmetatable({ n = 0 }, Counter)
for i = 0, 999999 do
  c:bump(i)
end
)";

const char* FIELD_VESK = R"(
class Counter {
    n = 0
}
=== main {
    var c = new Counter {}
    var i = 0
    while i < 1000000 {
        c.n += 1
        i += 1
    }
}
)";
const char* FIELD_LUA = R"(
local c = { n = 0 }
for i = 0, 999999 do
  c.n = c.n + 1
end
)";

const char* INTERP_VESK = R"(
=== main {
    var i = 0
    var s = ""
    while i < 100000 {
        s = "item {i} of {i + 1}"
        i += 1
    }
}
)";
const char* INTERP_LUA = R"(
local s = ""
for i = 0, 99999 do
  s = "item " .. i .. " of " .. i + 1
end
)";

const char* MAP_VESK = R"(
=== main {
    var m = Map{}
    var i = 0
    while i < 100000 {
        m[i] = i
        i += 1
    }
    var sum = 0
    i = 0
    while i < 100000 {
        sum += m[i]
        i += 1
    }
}
)";
// Lua counts its keys from 1, so they all land in the array part of the table.
const char* MAP_LUA = R"(
local m = {}
for i = 1, 100000 do
  m[i] = i
end
local sum = 0
for i = 1, 100000 do
  sum = sum + m[i]
end
)";

// A counting loop over a range (both ends included, as Lua's numeric `for` includes them).
const char* RANGE_VESK = R"(
=== main {
    var sum = 0
    for 0..10000000 |i| {
        sum += i
    }
}
)";
const char* RANGE_LUA = R"(
local sum = 0
for i = 0, 10000000 do
  sum = sum + i
end
)";

const char* LIST_VESK = R"(
=== main {
    var items = List{}
    for 1..1000 |i| {
        items.add(i)
    }
    var sum = 0
    for 1..1000 |round| {
        for items |item| {
            sum += item
        }
    }
}
)";
// Lua has two ways to walk a list; the twin takes the faster, the numeric `for`.
const char* LIST_LUA = R"(
local items = {}
for i = 1, 1000 do items[#items + 1] = i end
local sum = 0
for round = 1, 1000 do
  for i = 1, #items do
    sum = sum + items[i]
  end
end
)";

#define BH_WORKLOAD(name, vesk, lua)                                                      \
  void name##_Vesk(benchmark::State& state) { run_vesk(state, #name, vesk); }             \
  void name##_Lua(benchmark::State& state) { run_lua(state, #name "_Lua", lua); }          \
  BENCHMARK(name##_Vesk)->Unit(benchmark::kMillisecond);                                  \
  BENCHMARK(name##_Lua)->Unit(benchmark::kMillisecond);

// --- Workloads that check their result ---
//
// Each story ends with one line and each Lua twin returns one string; both must equal the
// workload's expected text, which the run shows as its label, so a pair that drifts apart
// fails instead of timing different work.

// Pieces appended one by one to a growing text, a hundred to a text, as a story builds a
// list of names or a log line.
const char* BUILD_VESK = R"(
=== main {
    var total = 0
    for 1..1000 |round| {
        var text = ""
        for 1..100 |i| {
            text += "item {i}, "
        }
        total += text.length()
    }
    :: "{total}"
}
)";
const char* BUILD_LUA = R"(
local total = 0
for round = 1, 1000 do
  local text = ""
  for i = 1, 100 do
    text = text .. "item " .. i .. ", "
  end
  total = total + #text
end
return tostring(total)
)";

// A recursive quicksort of a list (Lomuto's partition, swaps by index) of 50,000 numbers
// from a small linear congruential generator whose products stay exact in 32-bit floats.
const char* QUICKSORT_VESK = R"(
fn quicksort |items, low, high| {
    if low >= high {
        return void
    }
    var pivot = items[high]
    var next = low
    for low..high - 1 |j| {
        if items[j] < pivot {
            var held = items[next]
            items[next] = items[j]
            items[j] = held
            next += 1
        }
    }
    var last = items[next]
    items[next] = items[high]
    items[high] = last
    quicksort(items, low, next - 1)
    quicksort(items, next + 1, high)
}

=== main {
    var items = List{}
    var x = 1
    for 1..50000 |n| {
        x = (x * 75 + 74) % 65537
        items.add(x)
    }
    quicksort(items, 0, items.count() - 1)
    var ordered = 0
    for 1..items.count() - 1 |k| {
        if items[k - 1] < items[k] {
            ordered += 1
        }
    }
    :: "{ordered} {items[0]} {items[items.count() - 1]}"
}
)";
const char* QUICKSORT_LUA = R"(
local function quicksort(items, low, high)
  if low >= high then return end
  local pivot = items[high]
  local next = low
  for j = low, high - 1 do
    if items[j] < pivot then
      items[next], items[j] = items[j], items[next]
      next = next + 1
    end
  end
  items[next], items[high] = items[high], items[next]
  quicksort(items, low, next - 1)
  quicksort(items, next + 1, high)
end

local items = {}
local x = 1
for n = 1, 50000 do
  x = (x * 75 + 74) % 65537
  items[n] = x
end
quicksort(items, 1, #items)
local ordered = 0
for k = 2, #items do
  if items[k - 1] < items[k] then ordered = ordered + 1 end
end
return string.format("%d %d %d", ordered, items[1], items[#items])
)";

// Records kept in a map by name: made, looked up by name to change a field, walked to
// change two fields, walked again for a sum.
const char* RECORDS_VESK = R"(
class Account {
    name = ""
    balance = 0
    visits = 0
}

=== main {
    var accounts = Map{}
    for 1..10000 |i| {
        var name = "acct{i}"
        accounts[name] = new Account { name = name, balance = i % 100 }
    }
    for 1..10000 |i| {
        accounts["acct{i}"].balance += 1
    }
    for 1..10 |round| {
        for accounts |entry| {
            var account = entry.value
            account.balance += 3
            account.visits += 1
        }
    }
    var total = 0
    for accounts |entry| {
        total += entry.value.balance + entry.value.visits
    }
    :: "{total}"
}
)";
const char* RECORDS_LUA = R"(
local accounts = {}
for i = 1, 10000 do
  local name = "acct" .. i
  accounts[name] = { name = name, balance = i % 100, visits = 0 }
end
for i = 1, 10000 do
  local account = accounts["acct" .. i]
  account.balance = account.balance + 1
end
for round = 1, 10 do
  for _, account in pairs(accounts) do
    account.balance = account.balance + 3
    account.visits = account.visits + 1
  end
end
local total = 0
for _, account in pairs(accounts) do
  total = total + account.balance + account.visits
end
return tostring(total)
)";

#define BH_CHECKED_WORKLOAD(name, vesk, lua, expected)                                    \
  void name##_Vesk(benchmark::State& state) { run_vesk(state, #name, vesk, expected); }        \
  void name##_Lua(benchmark::State& state) { run_lua(state, #name "_Lua", lua, expected); }     \
  BENCHMARK(name##_Vesk)->Unit(benchmark::kMillisecond);                                        \
  BENCHMARK(name##_Lua)->Unit(benchmark::kMillisecond);

BH_WORKLOAD(Fib27, FIB_VESK, FIB_LUA)
BH_WORKLOAD(LoopSum10M, LOOP_VESK, LOOP_LUA)
BH_WORKLOAD(MethodCalls1M, METHOD_VESK, METHOD_LUA)
BH_WORKLOAD(FieldIncrement1M, FIELD_VESK, FIELD_LUA)
BH_WORKLOAD(StringInterp100k, INTERP_VESK, INTERP_LUA)
BH_WORKLOAD(MapPutGet100k, MAP_VESK, MAP_LUA)
BH_WORKLOAD(RangeLoop10M, RANGE_VESK, RANGE_LUA)
BH_WORKLOAD(ListIterate1M, LIST_VESK, LIST_LUA)
BH_CHECKED_WORKLOAD(StringBuild100k, BUILD_VESK, BUILD_LUA, "892000")
BH_CHECKED_WORKLOAD(Quicksort50k, QUICKSORT_VESK, QUICKSORT_LUA, "49999 0 65535")
BH_CHECKED_WORKLOAD(MapOfRecords10k, RECORDS_VESK, RECORDS_LUA, "905000")

// --- First plays in a fresh process ---
//
// A benchmark of this kind starts this program again for every iteration, with
// FRESH_PLAY naming a language and a file: the new process plays that story or script once
// before the benchmark library starts, writes the play's CPU time in nanoseconds and ends.
// The iteration's time is that CPU time: the first play of a process whose heap is new,
// without the process's start and the compile (or the script's load).
constexpr const char* FRESH_PLAY = "BH_BENCH_VM_FRESH_PLAY";

// In a process started that way: the play, then the end of the process.
[[noreturn]] void fresh_play(std::string_view request) {
  const std::size_t space = request.find(' ');
  const std::string_view language = request.substr(0, space);
  const std::string path(space == std::string_view::npos ? std::string_view() : request.substr(space + 1));
  std::int64_t spent = -1;
  if (language == "vesk") {
    CompiledStory story = compile_file(path);
    CountingListener listener;
    const std::int64_t start = thread_cpu_ns();
    if (story.program && play(*story.program, listener)) spent = thread_cpu_ns() - start;
  } else if (language == "lua") {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadedScript script;
    if (load_lua(script, text.c_str())) {
      const std::int64_t start = thread_cpu_ns();
      if (play_lua(script)) spent = thread_cpu_ns() - start;
    }
  }
  std::printf("%lld\n", static_cast<long long>(spent));
  std::fflush(stdout);
  std::_Exit(spent < 0 ? 1 : 0);
}

const bool g_fresh_play_done = [] {
  if (const char* request = std::getenv(FRESH_PLAY)) fresh_play(request);
  return false;
}();

// Starts this program to play the file once; the play's CPU time, or none.
std::optional<double> fresh_play_seconds(const char* language, const std::string& path) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, channel[0]);
  const std::string request = std::string(FRESH_PLAY) + "=" + language + " " + path;
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).rfind(FRESH_PLAY, 0) != 0) environment.push_back(*variable);
  }
  environment.push_back(const_cast<char*>(request.c_str()));
  environment.push_back(nullptr);
  char program[] = "bench_vm";
  char* arguments[] = {program, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(channel[1]);
  std::string output;
  char buffer[64];
  for (ssize_t got; spawned == 0 && (got = read(channel[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  close(channel[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return std::strtod(output.c_str(), nullptr) / 1e9;
}

// Each iteration's time is the play's in a fresh process (manual time); `first_ms` is the
// mean of them.
void fresh_process(benchmark::State& state, const char* language, const std::string& name, const std::string& text) {
  const std::string path = scratch_file(name, text);
  double total = 0;
  for (auto _ : state) {
    const std::optional<double> seconds = path.empty() ? std::nullopt : fresh_play_seconds(language, path);
    if (!seconds) {
      state.SkipWithError("the play in a fresh process failed");
      return;
    }
    state.SetIterationTime(*seconds);
    total += *seconds;
  }
  state.counters["first_ms"] = total * 1e3 / static_cast<double>(state.iterations());
}

#define BH_FRESH_PROCESS(name, language, file, text)                                                 \
  void name(benchmark::State& state) { fresh_process(state, language, file, text); }                \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

BH_FRESH_PROCESS(MapPutGet100k_FreshProcess_Vesk, "vesk", "map_fresh.vesk", MAP_VESK)
BH_FRESH_PROCESS(MapPutGet100k_FreshProcess_Lua, "lua", "map_fresh.lua", MAP_LUA)

// --- Story workloads ---

void StoryLines1M(benchmark::State& state) {
  CompiledStory story = compile("lines", R"(
=== main {
    var i = 0
    while i < 1000000 {
        :Narrator: "The clock ticks." #tick
        i += 1
    }
}
)");
  if (!story.program) {
    state.SkipWithError("the story does not compile");
    return;
  }
  CountingListener listener;
  for (auto _ : state) {
    if (!play(*story.program, listener)) state.SkipWithError("the story failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(listener.lines));
}
BENCHMARK(StoryLines1M)->Unit(benchmark::kMillisecond);

// 500 boughs, each with a line and a fork of two or three choices diverting forward
// (always to a later bough, so every run ends) or ending the story.
std::string generated_story() {
  io::Xoshiro256pp random(12345);
  const int boughs = 500;
  std::string text = "var gold = 0\n";
  for (int b = 0; b < boughs; ++b) {
    text += "=== " + std::string(b == 0 ? "main" : "b" + std::to_string(b)) + " {\n";
    text += "    :Guide: \"Room " + std::to_string(b) + ", gold {gold}.\" #room\n";
    text += "    gold += " + std::to_string(random.next() % 5) + "\n";
    text += "    fork {\n";
    int choices = 2 + static_cast<int>(random.next() % 2);
    for (int c = 0; c < choices; ++c) {
      int span = boughs - 1 - b;
      text += "        ~ \"Way " + std::to_string(c) + "\" {\n";
      if (span <= 0 || (c == choices - 1 && random.next() % 4 == 0)) {
        text += "            fin\n";
      } else {
        int target = b + 1 + static_cast<int>(random.next() % static_cast<std::uint64_t>(std::min(span, 20)));
        text += "            => b" + std::to_string(target) + "\n";
      }
      text += "        }\n";
    }
    text += "    }\n}\n";
  }
  return text;
}

void RandomRuns1000(benchmark::State& state) {
  CompiledStory story = compile("generated", generated_story());
  if (!story.program) {
    state.SkipWithError("the story does not compile");
    return;
  }
  CountingListener listener;
  io::Xoshiro256pp picks(7);
  for (auto _ : state) {
    for (int run = 0; run < 1000; ++run) {
      if (!play(*story.program, listener, &picks)) {
        state.SkipWithError("a run failed");
        return;
      }
    }
  }
}
BENCHMARK(RandomRuns1000)->Unit(benchmark::kMillisecond);

}  // namespace
