// The program as a user meets it, started as a child with an empty configuration home:
//
// - BM_StartupToFirstFrame: from just before the process is started to the moment its log
//   says the first frame is on screen (the program logs it as soon as it happens), beside
//   its anchor: a bare window of the same size (bench_bare_window: the platform's video, a
//   window, its GL device, one cleared frame presented), timed from its start to its first
//   frame in the same way, each run alternating with a run of the program. Warm starts
//   share a cache folder (`XDG_CACHE_HOME`) that one start of each filled before the runs,
//   so the program finds its kept shader binaries and Mesa its own cache. The time is the
//   program's warm median; "bare_ms" is the anchor's warm median and "ratio" the one over
//   the other.
//   Two cold cases follow, each pair from fresh copies of both programs that the page cache
//   does not hold. "cold_ms", "cold_bare_ms" and "cold_ratio": a cold cache as after a
//   reboot, everything still on disk but out of memory: the warm cache folder (Mesa's
//   shader cache and the program's kept program binaries) and every file either program
//   maps or holds open at its first frame, and what the X libraries read and close (the
//   locale's tables, cursor themes), dropped from the page cache before each start.
//   The shared libraries (the GL driver and LLVM among them) are loaded from copies made
//   for the run, since a library another process maps keeps its pages in memory whatever
//   it is advised; only the loader itself stays the system's. "cold_resident_mb" (median)
//   is how much of what was dropped was still in memory as the program started.
//   "first_run_ms", "first_run_bare_ms" and "first_run_ratio": a first run ever, the same
//   with an empty cache folder, so Mesa generates every shader and the program keeps no
//   program binary. "fresh_copy_ms", "fresh_copy_bare_ms" and "fresh_copy_ratio": fresh
//   copies of both programs and the filled cache folder dropped from the page cache, the
//   shared libraries left as the system holds them (the program not run for a while on a
//   running desktop). Targets: "ratio" at most 1.2, "cold_ratio" at most 2. The program's own
//   count from entering `app_main` to its first frame is "in_program_ms" (warm),
//   "cold_in_program_ms", "first_run_in_program_ms" and "fresh_copy_in_program_ms"
//   (medians).
// - BM_IdleCpu/<scene>: the CPU the idle program uses over 10 s (all its threads, the
//   software rasteriser's included), next to a bare 60 Hz GL window of the same size that
//   clears and presents every frame, measured in the same run. Scene 0 is the welcome
//   screen; 1 the sample project open with tower.vesk in a tab; 2 a project whose one
//   story of 100,000 lines is open in a tab. A scene is set up through the test hook's
//   script and measured from a second after the script has finished. Targets: "ratio" at
//   most 0.5 with a file open; goal: "steady_ratio" (the median 100 ms window, when the
//   caret holds still) at most 0.1. From the program's own count at shutdown, over the
//   time from "init complete" to "shutting down": "ticks_per_s", at most 60 (the loop is
//   paced at 60 Hz and never runs faster), and "frames_per_tick", at most 0.5 (an idle
//   window draws only while its caret fades).
//
// - BM_IdleMemory/<scene>: the program's resident set (VmRSS, read from outside) two
//   seconds after it reached the scene of BM_IdleCpu, beside a bare window of the same size
//   presenting at 60 Hz (bench_bare_window) two seconds after its first frame, in
//   alternating pairs: "program_mb", "bare_mb" and "ratio", medians. Target: "ratio" at most
//   1.5 in every scene.
//
// - BM_RestCpu/<files>: the program at rest with a generated project of that many files
//   open (story_project.h, one scene in a tab), measured from outside: the CPU time its
//   process has used (utime + stime in /proc/<pid>/stat, all threads) over REST_MEASURE,
//   from two seconds after its script found the index built and the worker idle, beside a
//   bare 60 Hz GL window in this process measured over the same minute. "program_cpu_pct"
//   is the program's share of one core, "bare_cpu_pct" the window's, "ratio" the one over
//   the other. Target: "program_cpu_pct" at most 2 at 10,000 files.
//
// - BM_WriterSessionFrames: the frames of a writer's session with the sample project, The
//   Lamp at Gull Rock, driven through the BH_SCRIPT hook the way the writer's-session suite
//   drives it (tests/app/window/writer_session_test.cpp): the project opened, a line typed one
//   character per frame and saved, the story played from the caret with a pick, a rewind
//   and a fast-forward, the flow graph, a hundred test runs, the State panel, the locale
//   view, the next theme and a search in every file. The program times each frame it
//   builds on the main thread's processor clock (the hook's `frames` step); the first frame
//   of each run belongs to start-up and is left out. Targets: median_ms under 4 ms, p99_ms
//   under 16 ms (a frame at 60 Hz), "failed" 0.
//
// All need a display: run them as `xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/bench_app`.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/program_run.h"
#include "io/json.h"
#include "platform/gpu.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/tracked_files.h"
#include "ui_bench_story.h"
#include "cold_files.h"
#include "story_project.h"
#include "ui_frame_times.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bh::bench::add_files_below;
using bh::bench::add_files_of_process;
using bh::bench::drop_from_page_cache;
using bh::bench::FreshBinaries;
using bh::bench::FreshLibraries;

constexpr auto IDLE_MEASURE = 10s;
constexpr auto IDLE_WINDOW = 100ms;

// The program sits beside the benchmark in the build's bin folder.
void point_at_program() {
  if (std::getenv("BH_BIN_DIR") != nullptr) return;
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) ::setenv("BH_BIN_DIR", self.parent_path().c_str(), 1);
}

// Waits, without polling the disk, until the file `path` in `folder` holds `text`.
bool wait_for_text(const std::string& folder, const std::string& path, const std::string& text,
                   std::chrono::seconds limit = bh::test::WAIT_LIMIT) {
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0) return false;
  inotify_add_watch(watch, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO);
  const auto deadline = Clock::now() + limit;
  bool found = false;
  while (!(found = bh::test::read_text_file(path).find(text) != std::string::npos) && Clock::now() < deadline) {
    pollfd wait{watch, POLLIN, 0};
    if (poll(&wait, 1, 100) > 0) {
      char events[4096];
      (void)!read(watch, events, sizeof events);
    }
  }
  close(watch);
  return found;
}

// Milliseconds since midnight of a log line's "[YYYY-MM-DD hh:mm:ss.mmm]" timestamp.
long line_time_ms(std::string_view line) {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  if (std::sscanf(std::string(line).c_str(), "[%*d-%*d-%*d %d:%d:%d.%d]", &hour, &minute, &second, &millisecond) != 4) {
    return -1;
  }
  return ((hour * 60L + minute) * 60L + second) * 1000L + millisecond;
}

// The line of `log` that holds `text`; empty when none does.
std::string_view line_with(std::string_view log, std::string_view text) {
  const std::size_t at = log.find(text);
  if (at == std::string_view::npos) return {};
  const std::size_t start = log.rfind('\n', at);
  const std::size_t begin = start == std::string_view::npos ? 0 : start + 1;
  return log.substr(begin, log.find('\n', at) - begin);
}

// How the loop ran, from the shutdown's count of frames and ticks over the time from the
// end of start-up to the shutdown.
struct Pacing {
  double ticks_per_s = 0;
  double frames_per_tick = 0;
};
Pacing loop_pacing(const std::string& log) {
  Pacing pacing;
  const std::string_view stats = line_with(log, "frames presented: ");
  unsigned long frames = 0, ticks = 0;
  if (stats.empty() || std::sscanf(std::string(stats.substr(stats.find("frames presented: "))).c_str(),
                                   "frames presented: %lu in %lu ticks", &frames, &ticks) != 2) {
    return pacing;
  }
  long ran_ms = line_time_ms(line_with(log, "[info] [app] shutting down")) -
                line_time_ms(line_with(log, "[info] [app] init complete"));
  if (ran_ms < 0) ran_ms += 24L * 3600 * 1000;  // the run crossed midnight
  if (ran_ms > 0) pacing.ticks_per_s = static_cast<double>(ticks) * 1000.0 / static_cast<double>(ran_ms);
  if (ticks > 0) pacing.frames_per_tick = static_cast<double>(frames) / static_cast<double>(ticks);
  return pacing;
}

bool wait_for_log_line(bh::test::ProgramRun& run, const std::string& folder, const std::string& text,
                       std::chrono::seconds limit = bh::test::WAIT_LIMIT) {
  return wait_for_text(folder, run.log_path(), text, limit);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// Nanoseconds on a CPU of every thread of a process so far.
std::uint64_t cpu_ns(const std::string& process) {
  std::uint64_t total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(process + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    std::uint64_t on_cpu = 0;
    if (in >> on_cpu) total += on_cpu;
  }
  return total;
}

// CPU use of a process over IDLE_MEASURE, in IDLE_WINDOW windows: the whole span's share
// of one core and the median window's. `step` runs between samples (a frame loop or a
// sleep).
struct CpuUse {
  double whole = 0;
  double median_window = 0;
};
template <typename Step>
CpuUse measure_cpu(const std::string& process, Step step) {
  std::vector<double> windows;
  const auto start = Clock::now();
  const std::uint64_t first = cpu_ns(process);
  std::uint64_t previous = first;
  auto window_start = start;
  while (Clock::now() - start < IDLE_MEASURE) {
    step();
    const auto now = Clock::now();
    if (now - window_start < IDLE_WINDOW) continue;
    const std::uint64_t used = cpu_ns(process);
    windows.push_back(static_cast<double>(used - previous) /
                      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - window_start).count()));
    previous = used;
    window_start = now;
  }
  const double span = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
  CpuUse use;
  use.whole = static_cast<double>(cpu_ns(process) - first) / span;
  if (!windows.empty()) {
    std::nth_element(windows.begin(), windows.begin() + static_cast<std::ptrdiff_t>(windows.size() / 2), windows.end());
    use.median_window = windows[windows.size() / 2];
  }
  return use;
}

// A window that clears and presents every frame at 60 Hz, paced like the program's loop.
struct BareWindow {
  bool video = false;
  std::unique_ptr<bh::platform::Window> window;
  std::unique_ptr<bh::platform::GpuDevice> device;
  Clock::time_point next = Clock::now();

  bool open(std::int32_t width, std::int32_t height) {
    video = bh::platform::video_init().ok();
    if (!video) return false;
    auto made = bh::platform::Window::create("bare", width, height);
    if (!made) return false;
    window = std::move(made).value();
    auto gpu = bh::platform::create_gpu_device(*window, true, bh::platform::FrameImage::window);
    if (!gpu) return false;
    device = std::move(gpu).value();
    return true;
  }
  void frame() {
    std::this_thread::sleep_until(next);
    next = std::max(next + std::chrono::nanoseconds(16'666'667), Clock::now());
    auto commands = device->acquire_command_buffer();
    if (!commands) return;
    (void)device->acquire_swapchain_texture(*commands);
    device->begin_render_pass(*commands, {0.2f, 0.2f, 0.25f, 1});
    device->end_render_pass(*commands);
    (void)device->submit(*commands);
  }
  ~BareWindow() {
    device.reset();
    window.reset();
    if (video) bh::platform::video_quit();
  }
};

// Starts the program in a fresh home and waits for its first frame. Milliseconds from
// just before the start, or a negative value when it did not get there. With a script,
// the program runs it (the test hook), and `scripted` says whether it finished.
struct StartedProgram {
  bh::test::TempDir home;
  std::unique_ptr<bh::test::ProgramRun> run;
  double startup_ms = -1;
  unsigned long in_program_ms = 0;
  bool scripted = false;

  explicit StartedProgram(const std::string& script = {}, const std::string& cache_home = {}) {
    const std::string folder = home.path() + "/brackle";
    std::filesystem::create_directories(folder);
    std::vector<std::string> env;
    if (!cache_home.empty()) env.push_back("XDG_CACHE_HOME=" + cache_home);
    if (!script.empty()) {
      const std::string path = home.path() + "/scene.script";
      std::ofstream(path) << script;
      env.push_back("BH_SCRIPT=" + path);
    }
    const auto started = Clock::now();
    run = std::make_unique<bh::test::ProgramRun>(home.path(), env,
                                                 script.empty() ? bh::test::Program::shipped : bh::test::Program::scripted);
    if (!run->started() || !wait_for_log_line(*run, folder, "first frame after ")) return;
    startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const std::string log = run->log_text();
    std::sscanf(log.c_str() + log.find("first frame after "), "first frame after %lu ms", &in_program_ms);
    if (!script.empty()) scripted = wait_for_log_line(*run, folder, "script finished");
  }
  bool stop() {
    run->send(SIGTERM);
    const auto status = run->wait_exit();
    return status && status->exited && status->code == 0;
  }
};

// The anchor program, started the way the program is, until it says its frame is shown;
// `cache_home` is its XDG_CACHE_HOME. Milliseconds from just before the start, or a
// negative value when it did not get there.
// With `while_shown`, the window presents a frame at 60 Hz and `while_shown` gets its
// process id once the first one is shown, before it is told to end.
// `at_first_frame` gets its process id once the first frame is shown, the window not
// presenting again.
double bare_window_startup_ms(std::int32_t width, std::int32_t height, const std::string& cache_home,
                              const std::function<void(pid_t)>& while_shown = {},
                              const std::function<void(pid_t)>& at_first_frame = {}) {
  bh::test::TempDir folder;
  const std::string marker = folder.file("shown");
  const std::string program = std::string(std::getenv("BH_BIN_DIR")) + "/bench_bare_window";
  std::vector<std::string> args = {program, std::to_string(width), std::to_string(height), marker};
  if (while_shown) args.emplace_back("60hz");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"MESA_GL_VERSION_OVERRIDE=3.3", "MESA_GLSL_VERSION_OVERRIDE=330",
                                  "XDG_CACHE_HOME=" + cache_home};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("MESA_GL") && !text.starts_with("XDG_CACHE_HOME=")) env.emplace_back(text);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const auto started = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  const bool shown = wait_for_text(folder.path(), marker, "first frame");
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (shown && while_shown) while_shown(pid);
  if (shown && at_first_frame) at_first_frame(pid);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return shown ? ms : -1;
}

// The window's size after the program fitted it to the display, from its log.
void fitted_size(const std::string& log, std::int32_t& width, std::int32_t& height) {
  if (const auto at = log.find("opening at "); at != std::string::npos) {
    std::sscanf(log.c_str() + at, "opening at %dx%d", &width, &height);
  }
}

// One start of the program and then one of the bare window, both with `cache_home`;
// false when either did not show a frame or the program did not shut down cleanly.
// With `files`, what each process reads is added to it at its first frame; with `drop`,
// those files are dropped from the page cache before each start.
struct StartPair {
  double program_ms = 0;
  double bare_ms = 0;
  double in_program_ms = 0;
  double resident_mb = 0;  // of `drop`, after dropping it before the program's start
};
std::optional<StartPair> start_pair(const std::string& cache_home, std::string& failure,
                                    std::set<std::string>* files = nullptr,
                                    const std::set<std::string>* drop = nullptr) {
  StartPair pair;
  std::int32_t width = 1600, height = 1000;
  if (drop != nullptr) pair.resident_mb = drop_from_page_cache(*drop);
  {
    StartedProgram program({}, cache_home);
    if (files != nullptr && program.startup_ms >= 0) add_files_of_process(program.run->pid(), *files);
    if (program.startup_ms < 0) {
      failure = "the program did not show a frame";
      return std::nullopt;
    }
    fitted_size(program.run->log_text(), width, height);
    if (!program.stop()) {
      failure = "the program did not shut down cleanly";
      return std::nullopt;
    }
    pair.program_ms = program.startup_ms;
    pair.in_program_ms = static_cast<double>(program.in_program_ms);
  }
  if (drop != nullptr) (void)drop_from_page_cache(*drop);
  pair.bare_ms = bare_window_startup_ms(width, height, cache_home, {}, [files](pid_t pid) {
    if (files != nullptr) add_files_of_process(pid, *files);
  });
  if (pair.bare_ms < 0) {
    failure = "the bare window did not show a frame";
    return std::nullopt;
  }
  return pair;
}

// The cold starts of one kind, pair by pair, and their counters: "<kind>_ms",
// "<kind>_bare_ms" and "<kind>_ratio" (medians), and "<kind>_in_program_ms", the program's
// own count.
struct StartRuns {
  std::vector<double> program_ms, bare_ms, in_program_ms, resident_mb;

  // False when the pair did not start.
  bool add(const std::optional<StartPair>& pair) {
    if (!pair) return false;
    program_ms.push_back(pair->program_ms);
    bare_ms.push_back(pair->bare_ms);
    in_program_ms.push_back(pair->in_program_ms);
    resident_mb.push_back(pair->resident_mb);
    return true;
  }

  void report(benchmark::State& state, const std::string& kind) const {
    state.counters[kind + "_ms"] = median(program_ms);
    state.counters[kind + "_bare_ms"] = median(bare_ms);
    state.counters[kind + "_ratio"] = median(bare_ms) > 0 ? median(program_ms) / median(bare_ms) : 0;
    state.counters[kind + "_in_program_ms"] = median(in_program_ms);
  }
};

void BM_StartupToFirstFrame(benchmark::State& state) {
  point_at_program();
  bh::test::TempDir warm_cache;
  std::string failure;
  std::set<std::string> read_at_start;  // by either program, outside the fresh copies
  if (!start_pair(warm_cache.path(), failure, &read_at_start)) {  // fills the warm cache
    state.SkipWithError(failure.c_str());
    return;
  }
  // The cold starts' libraries are copies, which the benchmark drops with the rest.
  const FreshLibraries libraries(read_at_start);
  std::set<std::string> cold_reads = libraries.copies;
  for (const std::string& path : read_at_start) {
    if (!libraries.copied.contains(path)) cold_reads.insert(path);
  }
  // What the X libraries read and close before the first frame (the locale's tables, the
  // pointer cursors' theme), which /proc no longer shows by then.
  add_files_below("/usr/share/X11/locale", cold_reads);
  std::error_code no_themes;
  for (const auto& theme : std::filesystem::directory_iterator("/usr/share/icons", no_themes)) {
    cold_reads.insert((theme.path() / "index.theme").string());
    add_files_below((theme.path() / "cursors").string(), cold_reads);
  }
  double in_program = 0;
  std::vector<double> program_ms, bare_ms;
  StartRuns cold, first, fresh_copy;
  for (auto _ : state) {
    const std::optional<StartPair> warm = start_pair(warm_cache.path(), failure);
    bool started = warm.has_value();
    if (started) {
      const FreshBinaries fresh;
      const FreshLibraries::InUse copies(libraries);
      std::set<std::string> drop = cold_reads;
      add_files_below(warm_cache.path(), drop);
      started = cold.add(start_pair(warm_cache.path(), failure, nullptr, &drop));
    }
    bh::test::TempDir empty_cache;
    if (started) {
      const FreshBinaries fresh;
      const FreshLibraries::InUse copies(libraries);
      started = first.add(start_pair(empty_cache.path(), failure, nullptr, &cold_reads));
    }
    // A start from a fresh copy: the program's own files (its binary and its filled
    // caches) out of memory, the system's libraries as the running desktop holds them.
    if (started) {
      const FreshBinaries fresh;
      std::set<std::string> caches;
      add_files_below(warm_cache.path(), caches);
      started = fresh_copy.add(start_pair(warm_cache.path(), failure, nullptr, &caches));
    }
    if (!started) {
      state.SkipWithError(failure.c_str());
      return;
    }
    state.SetIterationTime(warm->program_ms / 1000.0);
    program_ms.push_back(warm->program_ms);
    bare_ms.push_back(warm->bare_ms);
    in_program += warm->in_program_ms;
  }
  state.counters["in_program_ms"] = benchmark::Counter(in_program, benchmark::Counter::kAvgIterations);
  state.counters["median_ms"] = median(program_ms);
  state.counters["bare_ms"] = median(bare_ms);
  state.counters["ratio"] = median(bare_ms) > 0 ? median(program_ms) / median(bare_ms) : 0;
  cold.report(state, "cold");
  state.counters["cold_resident_mb"] = median(cold.resident_mb);
  first.report(state, "first_run");
  fresh_copy.report(state, "fresh_copy");
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A copy of the sample project, so the program's state files land outside the sources.
std::string copy_sample_project(const bh::test::TempDir& folder) {
  const std::string root = folder.file("gull-rock");
  std::filesystem::copy(BH_SAMPLE_PROJECT, root, std::filesystem::copy_options::recursive);
  return root;
}

// A project holding one story of 100,000 lines.
std::string write_large_project(const bh::test::TempDir& folder) {
  const std::string root = folder.file("night");
  std::filesystem::create_directories(root + "/.brackle");
  std::ofstream(root + "/.brackle/project.json") << R"({"name": "Night"})";
  std::ofstream(root + "/main.vesk", std::ios::binary) << bh::bench::large_story();
  return root;
}

// The script that opens `root` as the project, waits for its index and opens `file`.
std::string open_project_script(const std::string& root, const std::string& file) {
  // File > Open Project..., answered by the folder the test hook gives the dialog.
  return "folder " + root + "\nclick 10 10\nclick 30 70\nindex\ndrop " + root + "/" + file + "\nframe\nframe\n";
}

void BM_IdleCpu(benchmark::State& state) {
  point_at_program();
  bh::test::TempDir projects;
  std::string script;
  if (state.range(0) == 1) script = open_project_script(copy_sample_project(projects), "tower.vesk");
  if (state.range(0) == 2) script = open_project_script(write_large_project(projects), "main.vesk");
  for (auto _ : state) {
    CpuUse program_use;
    Pacing pacing;
    std::int32_t width = 1600, height = 1000;
    {
      StartedProgram program(script);
      if (program.startup_ms < 0) {
        state.SkipWithError("the program did not show a frame");
        return;
      }
      if (!script.empty() && !program.scripted) {
        state.SkipWithError("the scene's script did not finish");
        return;
      }
      fitted_size(program.run->log_text(), width, height);
      std::this_thread::sleep_for(1s);  // past start-up's own work
      program_use = measure_cpu("/proc/" + std::to_string(program.run->pid()),
                                [] { std::this_thread::sleep_for(10ms); });
      if (!program.stop()) {
        state.SkipWithError("the program did not shut down cleanly");
        return;
      }
      pacing = loop_pacing(program.run->log_text());
    }
    BareWindow bare;
    if (!bare.open(width, height)) {
      state.SkipWithError("no bare GL window");
      return;
    }
    for (int i = 0; i < 60; ++i) bare.frame();  // past the first frames' shader compiles
    const CpuUse bare_use = measure_cpu("/proc/self", [&] { bare.frame(); });
    state.counters["program_cpu_pct"] = program_use.whole * 100;
    state.counters["bare_cpu_pct"] = bare_use.whole * 100;
    state.counters["ratio"] = bare_use.whole > 0 ? program_use.whole / bare_use.whole : 0;
    state.counters["steady_ratio"] =
        bare_use.median_window > 0 ? program_use.median_window / bare_use.median_window : 0;
    state.counters["ticks_per_s"] = pacing.ticks_per_s;
    state.counters["frames_per_tick"] = pacing.frames_per_tick;
  }
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1);

// The resident set of a process (VmRSS), in kilobytes; 0 when it cannot be read.
double resident_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6);
  }
  return 0;
}

void BM_IdleMemory(benchmark::State& state) {
  point_at_program();
  bh::test::TempDir projects;
  std::string script;
  if (state.range(0) == 1) script = open_project_script(copy_sample_project(projects), "tower.vesk");
  if (state.range(0) == 2) script = open_project_script(write_large_project(projects), "main.vesk");
  bh::test::TempDir cache;  // shared by both, so neither pays for a shader compile the other does not
  std::vector<double> program_kb, bare_kb;
  for (auto _ : state) {
    std::int32_t width = 1600, height = 1000;
    {
      StartedProgram program(script, cache.path());
      if (program.startup_ms < 0 || (!script.empty() && !program.scripted)) {
        state.SkipWithError("the program did not reach its scene");
        return;
      }
      fitted_size(program.run->log_text(), width, height);
      std::this_thread::sleep_for(2s);  // past start-up's own work and the caret's first fades
      program_kb.push_back(resident_kb(program.run->pid()));
      if (!program.stop()) {
        state.SkipWithError("the program did not shut down cleanly");
        return;
      }
    }
    double bare = 0;
    const double shown = bare_window_startup_ms(width, height, cache.path(), [&](pid_t pid) {
      std::this_thread::sleep_for(2s);
      bare = resident_kb(pid);
    });
    if (shown < 0 || bare <= 0) {
      state.SkipWithError("the bare window did not show a frame");
      return;
    }
    bare_kb.push_back(bare);
  }
  state.counters["program_mb"] = median(program_kb) / 1024;
  state.counters["bare_mb"] = median(bare_kb) / 1024;
  state.counters["ratio"] = median(bare_kb) > 0 ? median(program_kb) / median(bare_kb) : 0;
}
BENCHMARK(BM_IdleMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(3);
constexpr auto REST_MEASURE = 60s;

// Processor time, user and system, of every thread of a process so far, in clock ticks
// as /proc/<pid>/stat counts them.
std::uint64_t stat_cpu_ticks(const std::string& process) {
  std::ifstream in(process + "/stat");
  std::string line;
  std::getline(in, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  std::uint64_t utime = 0, stime = 0;
  // After the name: state, then fields 4 to 13, then utime (14) and stime (15).
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

void BM_RestCpu(benchmark::State& state) {
  point_at_program();
  bh::test::TempDir projects;
  const std::string root = projects.file("saga");
  if (!bh::bench::write_story_project(root, static_cast<std::size_t>(state.range(0)))) {
    state.SkipWithError("the project could not be written");
    return;
  }
  const std::string script = open_project_script(root, bh::bench::project_scene_path(0));
  const double tick_s = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (auto _ : state) {
    StartedProgram program(script);
    if (program.startup_ms < 0 || !program.scripted) {
      state.SkipWithError("the program did not open the project");
      return;
    }
    std::int32_t width = 1600, height = 1000;
    fitted_size(program.run->log_text(), width, height);
    BareWindow bare;
    if (!bare.open(width, height)) {
      state.SkipWithError("no bare GL window");
      return;
    }
    for (int i = 0; i < 120; ++i) bare.frame();  // two seconds: past the first frames and the script's end
    const std::string process = "/proc/" + std::to_string(program.run->pid());
    const auto start = Clock::now();
    const std::uint64_t program_first = stat_cpu_ticks(process);
    const std::uint64_t bare_first = stat_cpu_ticks("/proc/self");
    while (Clock::now() - start < REST_MEASURE) bare.frame();
    const double span_s = std::chrono::duration<double>(Clock::now() - start).count();
    const double program_share = static_cast<double>(stat_cpu_ticks(process) - program_first) / tick_s / span_s;
    const double bare_share = static_cast<double>(stat_cpu_ticks("/proc/self") - bare_first) / tick_s / span_s;
    if (!program.stop()) {
      state.SkipWithError("the program did not shut down cleanly");
      return;
    }
    state.counters["program_cpu_pct"] = program_share * 100;
    state.counters["bare_cpu_pct"] = bare_share * 100;
    state.counters["ratio"] = bare_share > 0 ? program_share / bare_share : 0;
  }
}
BENCHMARK(BM_RestCpu)->Arg(100)->Arg(10'000)->Unit(benchmark::kSecond)->Iterations(1);

// The session, step by step as the hook reads them; the clicks hit a 1280 x 800 window.
std::string session_script(const std::string& project, const std::string& frames) {
  std::string script;
  const auto step = [&](const std::string& line) { script += line + "\n"; };
  const auto key = [&](const std::string& chord, int times = 1) {
    for (int i = 0; i < times; ++i) step("key " + chord);
  };
  const auto pause = [&](int count) {
    for (int i = 0; i < count; ++i) step("frame");
  };
  const auto open_file = [&](const std::string& name) {
    key("ctrl+o");
    pause(1);
    step("type " + name);
    key("return");
    pause(1);
  };
  // File > Open Project, answered with the copy of the sample.
  step("folder " + project);
  step("click 10 10");
  step("click 30 70");
  step("index");
  open_file("main.vesk");
  // A new line at the end of START, typed as a writer types it, and saved.
  key("up", 100);
  key("down", 13);
  key("end");
  key("return");
  for (char c : std::string("mood = Mood.Wary")) {
    step(std::string("type ") + c);
    pause(1);
  }
  key("escape");
  key("ctrl+s");
  pause(1);
  // Played from the caret; a pick, a rewind and a fast-forward in the story panel.
  key("f5");
  pause(2);
  key("ctrl+alt+1");
  pause(1);
  key("1");
  pause(1);
  key("alt+up");
  pause(1);
  key("alt+down");
  pause(40);
  key("ctrl+alt+4");
  pause(40);
  // A hundred test runs from START.
  key("ctrl+alt+2");
  pause(1);
  step("settle");
  step("panel Runs:");
  key("ctrl+a");
  step("type 100");
  step("panel Run Test");
  pause(15);
  key("ctrl+alt+3");
  pause(10);
  open_file("tower.vesk");
  key("ctrl+alt+5");
  pause(1);
  step("settle");
  pause(10);
  key("f10");
  pause(10);
  key("ctrl+shift+f");
  pause(1);
  step("type Orla");
  key("return");
  pause(10);
  step("frames " + frames);
  step("quit");
  return script;
}

void BM_WriterSessionFrames(benchmark::State& state) {
  point_at_program();
  const char* source = std::getenv("BH_SOURCE_DIR");
  const std::string sample = std::string(source != nullptr ? source : BH_SOURCE_ROOT) + "/examples/gull-rock";
  bh::bench::FrameTimes times;
  std::int64_t frames = 0;
  std::int64_t failed = 0;
  for (auto _ : state) {
    bh::test::TempDir home;
    const std::string project = home.file("gull-rock");
    if (!bh::test::copy_tracked_files(sample, project)) {
      state.SkipWithError(("no sample project at " + sample).c_str());
      return;
    }
    bh::test::write_text_file(home.file("brackle/settings.json"),
                              R"({"window_width": 1280, "window_height": 800, "format_on_save": false})");
    bh::test::write_text_file(home.file("script.txt"), session_script(project, home.file("frames.json")));
    bh::test::ProgramRun run(home.path(), {"BH_SCRIPT=" + home.file("script.txt")});
    const auto status = run.wait_exit();
    if (!status || !status->exited || status->code != 0) {
      state.SkipWithError("the session did not end cleanly; see its log");
      return;
    }
    auto written = bh::io::parse_json_strict(bh::test::read_text_file(home.file("frames.json")));
    if (!written.ok()) {
      state.SkipWithError("the session wrote no frame times");
      return;
    }
    failed += (*written)["failed"].get<std::int64_t>();
    const bh::io::Json& build_ms = (*written)["build_ms"];
    for (std::size_t i = 1; i < build_ms.size(); ++i, ++frames) times.add(build_ms[i].get<double>());
  }
  times.report(state);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_WriterSessionFrames)->Unit(benchmark::kSecond)->Iterations(3);


}  // namespace
