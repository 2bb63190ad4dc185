// Key to frame: how long a typed character takes to reach the screen in the running main
// loop, on a writer's project of 5,000 or 10,000 generated scenes (story_project.h: valid
// stories with boughs, functions, an include, dialogue and choices), in a real window.
//
// - BM_KeyToFrame: the program's own main loop runs on this thread with a scene of the
//   project open in a tab; another thread presses the key "1" through the X display (the
//   XTest extension, so that a press comes through the server and SDL's translation as a
//   keyboard's does; on a display without it, key events go on the platform's queue
//   instead, and "through_display" says 0), each press at a random moment 5 to 45 ms
//   after the last one reached the screen, so presses fall at every point of the frame
//   period. A press's time runs from the moment it is with the server (or queued) to the
//   moment the present of the first frame that shows the character returns (noted by that
//   frame itself, as a later one may be out before the typist looks). The caret's blink is
//   repeated over the last frame, as in the program. Typing starts
//   as soon as the project is open, so the first presses fall while the index worker
//   walks and indexes the files, then while it compiles them and the flow graph's
//   worker builds the graph; the periodic rescans keep the worker busy now and then after.
//   Reported: "median_ms", "p95_ms" and "max_ms" over every press; "indexing_median_ms"
//   over the presses drawn while the analysis worker ran; "first_after_index_ms", the
//   first press drawn once the index was live; and beside them the anchor "limit_ms": one
//   frame period plus "present_ms", the median time a bare frame (clear and present,
//   nothing drawn) takes on the same window, measured in the same run. "build_ms" is the
//   median time of the frames drawn. The presses fall in three phases, each with its
//   median and maximum ("<phase>_median_ms", "<phase>_max_ms") and its count: "opening",
//   from the start until the first press drawn with the index live and the worker idle;
//   "rest", the PHASE_PRESSES after that; "saved", the PHASE_PRESSES after the tab was
//   saved (its analysis and the walk it asks for), each also with "<phase>_over_two_periods",
//   the presses that took longer than two frame periods. Target: "max_ms" at most
//   "limit_ms".
//   With BH_KEY_TRACE set, each press over 25 ms (over the number it gives, when it gives
//   one) is printed with what it waited for: the turn in flight when it came (its tick's
//   longest step), the wait until its own turn, that turn's tick (its longest step), the
//   frame's drawing and its present, the part of the image redrawn, the main thread's
//   time on a core and queued for one, and the other threads' CPU.
//
// It needs a display: run it as `xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/bench_app`.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/project_analysis.h"
#include "app/workspace/documents.h"
#include "editor/pending_command.h"
#include "app/loop/main_loop.h"
#include "app/frame/panel_layout.h"
#include "app/workspace/projects.h"
#include "app/loop/startup.h"
#include "app/test_app.h"
#include "platform/platform.h"
#include "render/atlas.h"
#include "display_keys.h"
#include "story_project.h"
#include "support/temp_dir.h"

namespace {

using namespace bh;

// At least this many presses, of which this many drawn once the index was live, and never
// more than the last.
constexpr int PRESSES = 300;
constexpr int PRESSES_AFTER_INDEX = 150;
constexpr int MOST_PRESSES = 5000;
constexpr int PHASE_PRESSES = 150;

enum class Phase : std::uint8_t { opening, rest, saved };
constexpr std::int32_t WIDTH = 1600;
constexpr std::int32_t HEIGHT = 1000;

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The trace, printed when BH_KEY_TRACE is set: each turn of the loop with the end of each
// of its steps (turn_trace.h), the main thread's time on a core and waiting for one
// (/proc/thread-self/schedstat), and the CPU the other threads used meanwhile, by kind:
// the rasteriser's threads (llvmpipe), the background workers (niced), any other. Each
// press slower than TRACE_OVER_MS (or the number BH_KEY_TRACE gives) is then put down to
// the turns it waited through.
constexpr double TRACE_OVER_MS = 25.0;
constexpr std::size_t STEPS = static_cast<std::size_t>(app::TurnStep::count);
enum ThreadKind : std::uint8_t { MAIN_THREAD, RASTERISER, BACKGROUND, OTHER_THREAD, THREAD_KINDS };

// Cumulative time on a core and waiting on the run queue of the thread behind `fd`.
bool read_schedstat(int fd, std::uint64_t& run, std::uint64_t& delay) {
  char text[128];
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return false;
  text[n] = 0;
  unsigned long long r = 0, d = 0;
  if (std::sscanf(text, "%llu %llu", &r, &d) != 2) return false;
  run = r;
  delay = d;
  return true;
}

class ThreadSampler {
 public:
  ThreadSampler() : m_main(static_cast<int>(gettid())) {}
  ~ThreadSampler() {
    for (auto& [tid, entry] : m_threads) close(entry.fd);
  }
  // The CPU each kind of thread used since the last call (ms).
  std::array<double, THREAD_KINDS> sample() {
    std::array<double, THREAD_KINDS> used{};
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return used;
    while (const dirent* item = readdir(tasks)) {
      if (item->d_name[0] == '.') continue;
      const int tid = std::atoi(item->d_name);
      auto found = m_threads.find(tid);
      if (found == m_threads.end()) found = m_threads.emplace(tid, open_thread(tid)).first;
      Entry& entry = found->second;
      // A worker lowers its own priority as it begins, after it was first seen.
      if (entry.kind == OTHER_THREAD) entry.kind = kind_of(tid);
      std::uint64_t run = 0, delay = 0;
      if (entry.fd < 0 || !read_schedstat(entry.fd, run, delay)) continue;
      used[entry.kind] += static_cast<double>(run - entry.last_run) / 1e6;
      entry.last_run = run;
    }
    closedir(tasks);
    return used;
  }

 private:
  struct Entry {
    int fd = -1;
    ThreadKind kind = OTHER_THREAD;
    std::uint64_t last_run = 0;
  };
  Entry open_thread(int tid) const {
    Entry entry;
    const std::string base = "/proc/self/task/" + std::to_string(tid);
    entry.fd = open((base + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
    entry.kind = kind_of(tid);
    return entry;
  }
  ThreadKind kind_of(int tid) const {
    if (tid == m_main) return MAIN_THREAD;
    const std::string base = "/proc/self/task/" + std::to_string(tid);
    char stat[1024] = {};
    const int fd = open((base + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      (void)read(fd, stat, sizeof stat - 1);
      close(fd);
    }
    const char* close_paren = std::strrchr(stat, ')');
    if (std::strstr(stat, "(llvmpipe") != nullptr) return RASTERISER;
    if (close_paren != nullptr) {
      // After the name: the state is field 3 and the nice value field 19.
      int field = 2, nice = 0;
      for (const char* c = close_paren + 1; *c != 0; ++c) {
        if (*c == ' ' && ++field == 19) {
          nice = std::atoi(c + 1);
          break;
        }
      }
      if (nice > 0) return BACKGROUND;
    }
    return OTHER_THREAD;
  }
  int m_main;
  std::map<int, Entry> m_threads;
};

struct Turn {
  std::array<std::uint64_t, STEPS> at{};     // when each step ended (0: not reached)
  std::array<std::uint64_t, STEPS> run{};    // the main thread's time on a core by then
  std::array<std::uint64_t, STEPS> delay{};  // and waiting for one
  std::array<double, THREAD_KINDS> work_cpu{};  // from the wait's end to the turn's last step
  std::array<double, THREAD_KINDS> wait_cpu{};  // the wait before the turn
  std::uint64_t wait_began = 0;
  std::uint64_t last_ns = 0;  // the turn's last step
  std::int64_t redrawn_px = 0;  // the part of the image its frame redrew
  int events = 0;
  bool worker = false;
};

class TurnLog final : public app::TurnTrace {
 public:
  TurnLog() { m_self = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC); }
  ~TurnLog() override {
    if (m_self >= 0) close(m_self);
  }
  TurnLog(const TurnLog&) = delete;
  TurnLog& operator=(const TurnLog&) = delete;

  void mark(app::TurnStep step) noexcept override {
    const std::uint64_t now = platform::ticks_ns();
    std::uint64_t run = 0, delay = 0;
    if (m_self >= 0) (void)read_schedstat(m_self, run, delay);
    if (step == app::TurnStep::waited) {
      if (!turns.empty()) turns.back().work_cpu = add(turns.back().work_cpu, m_pending);
      m_pending = {};
      Turn turn;
      turn.wait_began = turns.empty() ? now : turns.back().last_ns;
      turn.wait_cpu = m_threads.sample();
      turn.worker = worker_running && worker_running();
      turns.push_back(turn);
    } else if (turns.empty()) {
      return;
    }
    Turn& turn = turns.back();
    if (step == app::TurnStep::polled && frame != nullptr && !frame->quiet_turn) turn.events = 1;
    const auto index = static_cast<std::size_t>(step);
    turn.at[index] = now;
    turn.run[index] = run;
    turn.delay[index] = delay;
    turn.last_ns = now;
    if (step == app::TurnStep::tick_derived || step == app::TurnStep::frame_presented || step == app::TurnStep::frame_blink) {
      m_pending = add(m_pending, m_threads.sample());
    }
  }
  void note_redrawn(const platform::PixelRect& region) {
    if (!turns.empty()) turns.back().redrawn_px = static_cast<std::int64_t>(region.width) * region.height;
  }

  std::vector<Turn> turns;
  std::function<bool()> worker_running;
  const app::FrameStats* frame = nullptr;

 private:
  static std::array<double, THREAD_KINDS> add(std::array<double, THREAD_KINDS> a, const std::array<double, THREAD_KINDS>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
    return a;
  }
  int m_self = -1;
  ThreadSampler m_threads;
  std::array<double, THREAD_KINDS> m_pending{};
};

struct Press {
  std::uint64_t queued = 0;
  std::uint64_t presented = 0;
  int phase = 0;
};

const char* step_name(std::size_t step) {
  static const char* const names[] = {"wait",       "poll",      "timers",   "early",    "index",   "flow",
                                      "search",     "commands",  "caret",    "rename",   "external", "rescan",
                                      "tree",       "derived",   "record",   "blink",    "present"};
  static_assert(sizeof names / sizeof names[0] == STEPS);
  return step < STEPS ? names[step] : "?";
}

double ms_between(std::uint64_t from, std::uint64_t to) { return to > from ? static_cast<double>(to - from) / 1e6 : 0; }

// The longest step of a turn's tick, by name, with its time.
std::pair<const char*, double> longest_tick_step(const Turn& turn) {
  std::pair<const char*, double> longest{"-", 0};
  std::uint64_t previous = turn.at[static_cast<std::size_t>(app::TurnStep::polled)];
  for (std::size_t s = static_cast<std::size_t>(app::TurnStep::tick_timers); s <= static_cast<std::size_t>(app::TurnStep::tick_derived); ++s) {
    if (turn.at[s] == 0) continue;
    const double ms = ms_between(previous, turn.at[s]);
    if (ms > longest.second) longest = {step_name(s), ms};
    previous = turn.at[s];
  }
  return longest;
}

// What a turn did at `moment`: the step under way, or the wait before it.
std::string doing_at(const Turn& turn, std::uint64_t moment) {
  if (moment < turn.at[0]) return "wait";
  for (std::size_t s = 1; s < STEPS; ++s) {
    if (turn.at[s] != 0 && moment < turn.at[s]) return step_name(s);
  }
  return "after";
}

const char* frame_kind(const Turn& turn) {
  if (turn.at[static_cast<std::size_t>(app::TurnStep::frame_presented)] != 0) return "whole";
  if (turn.at[static_cast<std::size_t>(app::TurnStep::frame_blink)] != 0) return "blink";
  return "none";
}

void print_trace(const TurnLog& log, const std::vector<Press>& presses, double over_ms) {
  const char* const phase_names[] = {"opening", "rest", "saved"};
  const auto waited_at = static_cast<std::size_t>(app::TurnStep::waited);
  const auto presented_at = static_cast<std::size_t>(app::TurnStep::frame_presented);
  const auto recorded_at = static_cast<std::size_t>(app::TurnStep::frame_recorded);
  const auto polled_at = static_cast<std::size_t>(app::TurnStep::polled);
  const auto derived_at = static_cast<std::size_t>(app::TurnStep::tick_derived);
  std::fprintf(stderr, "trace: %zu turns, %zu presses; presses over %.0f ms:\n", log.turns.size(), presses.size(), over_ms);
  std::fprintf(stderr, "  ms    phase   | press, s after the first turn | the key came: in the wait or during a step of a frame | until the key's turn began | its tick (longest step) | record | present | redrawn kpx | main ran/queued | cpu raster/bg/other | turns between | the turn in flight: its tick's longest step, main ran/queued\n");
  std::array<std::vector<double>, 3> present_ms, record_ms, wait_ms;
  for (const Press& press : presses) {
    const double ms = ms_between(press.queued, press.presented);
    std::size_t key = log.turns.size();
    for (std::size_t i = 0; i < log.turns.size(); ++i) {
      if (log.turns[i].at[presented_at] >= press.presented) {
        key = i;
        break;
      }
    }
    if (key == log.turns.size()) continue;
    std::size_t flight = 0;
    for (std::size_t i = 0; i < key; ++i) {
      if (log.turns[i].at[waited_at] <= press.queued) flight = i;
    }
    const Turn& f = log.turns[flight];
    const Turn& k = log.turns[key];
    present_ms[press.phase].push_back(ms_between(k.at[recorded_at], k.at[presented_at]));
    record_ms[press.phase].push_back(ms_between(k.at[derived_at], k.at[recorded_at]));
    wait_ms[press.phase].push_back(ms_between(press.queued, k.at[waited_at]));
    if (ms <= over_ms) continue;
    std::string came = std::string("after ") + frame_kind(f);
    if (press.queued < f.last_ns) came = std::string(frame_kind(f)) + ":" + doing_at(f, press.queued);
    const auto [step, step_ms] = longest_tick_step(k);
    const auto [flight_step, flight_step_ms] = longest_tick_step(f);
    std::size_t f_last = waited_at;
    for (std::size_t s = 0; s < STEPS; ++s) {
      if (f.at[s] != 0) f_last = s;
    }
    std::fprintf(stderr,
                 "  %5.1f %-7s | %4zu %6.2f | %-14s | %4.1f | %4.1f (%s %.1f) | %4.1f | %4.1f | %5.0f | %4.1f/%4.1f | %4.1f/%4.1f/%4.1f%s | %zu | %s %.1f, %.1f/%.1f\n",
                 ms, phase_names[press.phase], static_cast<std::size_t>(&press - presses.data()) + 1,
                 ms_between(log.turns.front().at[waited_at], press.queued) / 1e3, came.c_str(), ms_between(press.queued, k.at[waited_at]),
                 ms_between(k.at[polled_at], k.at[derived_at]), step, step_ms,
                 ms_between(k.at[derived_at], k.at[recorded_at]), ms_between(k.at[recorded_at], k.at[presented_at]),
                 static_cast<double>(k.redrawn_px) / 1e3,
                 static_cast<double>(k.run[presented_at] - k.run[waited_at]) / 1e6,
                 static_cast<double>(k.delay[presented_at] - k.delay[waited_at]) / 1e6, k.work_cpu[RASTERISER],
                 k.work_cpu[BACKGROUND], k.work_cpu[OTHER_THREAD], k.worker ? " worker" : "", key - flight - 1, flight_step,
                 flight_step_ms, static_cast<double>(f.run[f_last] - f.run[waited_at]) / 1e6,
                 static_cast<double>(f.delay[f_last] - f.delay[waited_at]) / 1e6);
  }
  // The frames no event asked for: what the window draws by itself.
  int whole = 0, blink = 0;
  double whole_kpx = 0;
  for (const Turn& turn : log.turns) {
    if (turn.events > 0) continue;
    if (turn.at[presented_at] != 0) {
      ++whole;
      whole_kpx += static_cast<double>(turn.redrawn_px) / 1e3;
    } else if (turn.at[static_cast<std::size_t>(app::TurnStep::frame_blink)] != 0) {
      ++blink;
    }
  }
  std::fprintf(stderr, "trace: turns without an event that drew: %d whole frames (mean %.0f kpx redrawn), %d blinks\n", whole,
               whole > 0 ? whole_kpx / whole : 0.0, blink);
  for (int i = 0; i < 3; ++i) {
    std::fprintf(stderr, "trace %s: median wait for the turn %.1f, record %.1f, present %.1f ms; p90 present %.1f\n", phase_names[i],
                 percentile(wait_ms[i], 0.5), percentile(record_ms[i], 0.5), percentile(present_ms[i], 0.5), percentile(present_ms[i], 0.9));
  }
}

// The frame builder of the measured loop: the real one, noting for each presented frame
// how long the typed line was when it was drawn, when its present returned and whether the
// index worker was running.
class KeyProbe final : public app::Workbench {
 public:
  KeyProbe(std::unique_ptr<app::Workbench> inner, std::uint64_t line) : m_inner(std::move(inner)), m_line(line) {}

  Status build_frame(app::App& app) override {
    // The typist asks for the save; it is queued as Ctrl+S queues it, and the next tick
    // runs it among its commands, before it brings the shown document's tokens up to date
    // for the frame. Saving here, after that step, would draw the text a format on save
    // rewrote with the tokens of the text before, every line's colours off for a frame.
    if (m_save_queued) {
      m_save_queued = false;
      saved.store(true, std::memory_order_release);
    }
    if (save_requested.exchange(false, std::memory_order_acq_rel)) {
      app.editor_pane.editor.pending.store(editor::PendingCommand::save);
      m_save_queued = true;
    }
    const std::uint64_t start = platform::ticks_ns();
    const std::uint64_t length = app.editor_pane.editor.buffer != nullptr ? app.editor_pane.editor.buffer->line_text(m_line).size() : 0;
    analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
    const bool indexing = analysis != nullptr && analysis->worker_running();
    const bool live = analysis != nullptr && analysis->live_index() != nullptr;
    Status built = m_inner->build_frame(app);
    const std::uint64_t end = platform::ticks_ns();
    if (!built) return built;
    if (trace != nullptr) trace->note_redrawn(app.renderer->last_redrawn);
    build_ms.push_back(static_cast<double>(end - start) / 1e6);
    // Each length's own frame: a later frame may be out before the typist looks.
    for (std::uint64_t shown = std::max(m_shown, base + 1); shown <= length && shown - base <= MOST_PRESSES; ++shown) {
      first_shown_ns[shown - base].store(end, std::memory_order_relaxed);
    }
    m_shown = std::max(m_shown, length + 1);
    worker_running.store(indexing, std::memory_order_relaxed);
    index_live.store(live, std::memory_order_relaxed);
    shown_length.store(length, std::memory_order_release);
    return built;
  }
  // The caret's blink is repeated over the last frame as the program's own frame does, not
  // drawn as a whole frame: a key that comes during a blink waits what it waits in the
  // program.
  Result<bool> repeat_blink_frame(app::App& app) override {
    Result<bool> repeated = m_inner->repeat_blink_frame(app);
    if (trace != nullptr && repeated && *repeated) trace->note_redrawn(app.renderer->last_redrawn);
    return repeated;
  }
  void handle_event(app::App& app, const platform::InputEvent& event) override {
    m_inner->handle_event(app, event);
  }

  std::atomic<std::uint64_t> shown_length{0};
  // When the frame that first showed the line with n more characters than `base` returned.
  std::uint64_t base = 0;  // set before the loop runs
  std::array<std::atomic<std::uint64_t>, MOST_PRESSES + 1> first_shown_ns{};
  std::atomic<bool> worker_running{false};
  std::atomic<bool> index_live{false};
  std::atomic<bool> save_requested{false};
  std::atomic<bool> saved{false};
  std::vector<double> build_ms;  // main thread only
  TurnLog* trace = nullptr;

 private:
  std::unique_ptr<app::Workbench> m_inner;
  std::uint64_t m_line;
  std::uint64_t m_shown = 0;  // the shortest length not yet noted
  bool m_save_queued = false;  // the tick before the next frame saves
};

void push_key(SDL_Scancode scancode, SDL_Keycode key, const char* text) {
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.timestamp = SDL_GetTicks();
  down.key.state = SDL_PRESSED;
  down.key.keysym.scancode = scancode;
  down.key.keysym.sym = key;
  SDL_PushEvent(&down);
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  typed.text.timestamp = SDL_GetTicks();
  SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
  SDL_PushEvent(&typed);
  SDL_Event up = down;
  up.type = SDL_KEYUP;
  up.key.state = SDL_RELEASED;
  SDL_PushEvent(&up);
}

// The median time of a bare frame on the renderer's own window: clear and present.
double bare_present_ms(platform::GpuDevice& device) {
  std::vector<double> times;
  for (int i = 0; i < 30; ++i) {
    const std::uint64_t start = platform::ticks_ns();
    auto commands = device.acquire_command_buffer();
    if (!commands || !device.acquire_swapchain_texture(*commands)) return 0;
    device.begin_render_pass(*commands, {0.2f, 0.2f, 0.25f, 1});
    device.end_render_pass(*commands);
    (void)device.submit(*commands);
    times.push_back(static_cast<double>(platform::ticks_ns() - start) / 1e6);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  return percentile(times, 0.5);
}

void BM_KeyToFrame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 0);
  setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 0);
  if (!platform::video_init()) {
    state.SkipWithError("no video");
    return;
  }
  for (auto _ : state) {
    test::TempDir folder;
    const std::string root = folder.file("saga");
    if (!bench::write_story_project(root, static_cast<std::size_t>(state.range(0)))) {
      state.SkipWithError("the project was not written");
      break;
    }
    app::testing::TestApp t;
    app::App& app = t.app;
    auto renderer = render::renderer_init(WIDTH, HEIGHT);
    if (!renderer || !app::create_startup_atlases(**renderer, 15, 14)) {
      state.SkipWithError("no renderer");
      break;
    }
    app.renderer = std::move(renderer).value();
    const render::GlyphAtlas& code = *app.renderer->atlases[render::SLOT_CODE];
    app.editor_pane.code_line_height = code.line_height;
    app.editor_pane.editor.char_advance = code.cell_advance;
    app.chrome.window_width = WIDTH;
    app.chrome.window_height = HEIGHT;
    app::place_panel_frames(app.chrome, app.project, app.timers, WIDTH, HEIGHT);
    const double present_ms = bare_present_ms(*app.renderer->device);

    (void)platform::start_text_input();
    bench::DisplayKeys keys;
    const bool through_display = std::getenv("DISPLAY") != nullptr && keys.open(app.renderer->window->native());
    app::open_project(app, root, root);
    if (!app::open_path_in_tab(app, root + "/" + bench::project_scene_path(0)).ok()) {
      state.SkipWithError("the story did not open");
      break;
    }
    // The scene's first line is a comment: the typed digits stay in it.
    constexpr std::uint64_t TYPED_LINE = 0;
    app.editor_pane.editor.buffer->primary().set_caret({TYPED_LINE, app.editor_pane.editor.buffer->line_text(TYPED_LINE).size()});
    auto probe_owner = std::make_unique<KeyProbe>(std::move(app.services.workbench), TYPED_LINE);
    KeyProbe& probe = *probe_owner;
    app.services.workbench = std::move(probe_owner);
    probe.base = app.editor_pane.editor.buffer->line_text(TYPED_LINE).size();
    const bool tracing = std::getenv("BH_KEY_TRACE") != nullptr;
    TurnLog trace;
    if (tracing) {
      trace.worker_running = [&app] {
        analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
        return analysis != nullptr && analysis->worker_running();
      };
      probe.trace = &trace;
      trace.frame = &app.frame;
      app.frame.turn_trace = &trace;
    }
    std::vector<Press> presses;

    std::vector<double> all_ms, indexing_ms;
    std::vector<double> phase_ms[3];
    std::optional<double> first_after_index;
    bool lost = false;
    std::thread typist([&] {
      std::mt19937 random(37);
      std::uniform_int_distribution<int> pause_us(5'000, 45'000);
      const std::uint64_t base = probe.base;
      // The first frame shows the story before any press is timed.
      while (probe.shown_length.load(std::memory_order_acquire) < base) std::this_thread::yield();
      int after_index = 0;
      Phase phase = Phase::opening;
      const auto phases_done = [&] { return phase == Phase::saved && phase_ms[2].size() >= PHASE_PRESSES; };
      for (int press = 1;
           (press <= PRESSES || after_index < PRESSES_AFTER_INDEX || !phases_done()) && press <= MOST_PRESSES && !lost;
           ++press) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        const std::uint64_t queued = platform::ticks_ns();
        if (through_display) {
          keys.press_one();
        } else {
          push_key(SDL_SCANCODE_1, SDLK_1, "1");
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (probe.shown_length.load(std::memory_order_acquire) < base + static_cast<std::uint64_t>(press)) {
          if (std::chrono::steady_clock::now() > limit) {
            lost = true;
            break;
          }
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (lost) break;
        const std::uint64_t presented = probe.first_shown_ns[static_cast<std::size_t>(press)].load(std::memory_order_relaxed);
        const double ms = static_cast<double>(presented - queued) / 1e6;
        all_ms.push_back(ms);
        if (probe.worker_running.load(std::memory_order_relaxed)) indexing_ms.push_back(ms);
        const bool live = probe.index_live.load(std::memory_order_relaxed);
        if (live) {
          if (!first_after_index) first_after_index = ms;
          ++after_index;
        }
        if (phase == Phase::opening && live && !probe.worker_running.load(std::memory_order_relaxed)) phase = Phase::rest;
        if (phase == Phase::saved && !probe.saved.load(std::memory_order_acquire)) continue;  // not yet saved
        phase_ms[static_cast<int>(phase)].push_back(ms);
        presses.push_back({queued, presented, static_cast<int>(phase)});
        if (phase == Phase::rest && phase_ms[1].size() >= PHASE_PRESSES) {
          phase = Phase::saved;
          probe.save_requested.store(true, std::memory_order_release);
        }
      }
      SDL_Event stop{};
      stop.type = SDL_APP_TERMINATING;
      SDL_PushEvent(&stop);
    });
    const Status ran = app::run_main_loop(app);
    typist.join();
    app.frame.turn_trace = nullptr;
    if (tracing) {
      const double over_ms = std::atof(std::getenv("BH_KEY_TRACE"));
      print_trace(trace, presses, over_ms > 0 ? over_ms : TRACE_OVER_MS);
    }
    app.services.analysis->join_workers();
    if (!ran || lost) {
      state.SkipWithError(lost ? "a key press never reached the screen" : "a frame failed");
      break;
    }
    state.counters["median_ms"] = percentile(all_ms, 0.5);
    state.counters["p95_ms"] = percentile(all_ms, 0.95);
    state.counters["max_ms"] = percentile(all_ms, 1.0);
    const char* const phase_names[] = {"opening", "rest", "saved"};
    for (int i = 0; i < 3; ++i) {
      const std::string name = phase_names[i];
      state.counters[name + "_median_ms"] = percentile(phase_ms[i], 0.5);
      state.counters[name + "_max_ms"] = percentile(phase_ms[i], 1.0);
      state.counters[name + "_presses"] = static_cast<double>(phase_ms[i].size());
      // A maximum is one press; how many went over two frame periods says how often.
      const double two_periods_ms = 2.0 * static_cast<double>(app::FRAME_PERIOD_NS) / 1e6;
      state.counters[name + "_over_two_periods"] = static_cast<double>(
          std::count_if(phase_ms[i].begin(), phase_ms[i].end(), [&](double ms) { return ms > two_periods_ms; }));
    }
    state.counters["indexing_median_ms"] = percentile(indexing_ms, 0.5);
    state.counters["indexing_presses"] = static_cast<double>(indexing_ms.size());
    state.counters["first_after_index_ms"] = first_after_index.value_or(0);
    state.counters["through_display"] = through_display ? 1 : 0;
    state.counters["build_ms"] = percentile(probe.build_ms, 0.5);
    state.counters["present_ms"] = present_ms;
    state.counters["limit_ms"] = static_cast<double>(app::FRAME_PERIOD_NS) / 1e6 + present_ms;
    app.renderer.reset();
  }
  platform::video_quit();
}
BENCHMARK(BM_KeyToFrame)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
