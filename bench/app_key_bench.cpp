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
//   moment the present of the first frame that shows the character returns. Typing starts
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
//   saved (its analysis and the walk it asks for). Target: "max_ms" at most "limit_ms".
//
// It needs a display: run it as `xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/bench_app`.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/project_analysis.h"
#include "app/workspace/documents.h"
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

// The frame builder of the measured loop: the real one, noting for each presented frame
// how long the typed line was when it was drawn, when its present returned and whether the
// index worker was running.
class KeyProbe final : public app::Workbench {
 public:
  KeyProbe(std::unique_ptr<app::Workbench> inner, std::uint64_t line) : m_inner(std::move(inner)), m_line(line) {}

  Status build_frame(app::App& app) override {
    // The typist asks for the save; it runs here, on the main thread, as the command would.
    if (save_requested.exchange(false, std::memory_order_acq_rel)) {
      app::save_and_refresh(app);
      saved.store(true, std::memory_order_release);
    }
    const std::uint64_t start = platform::ticks_ns();
    const std::uint64_t length = app.editor_pane.editor.buffer != nullptr ? app.editor_pane.editor.buffer->line_text(m_line).size() : 0;
    analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
    const bool indexing = analysis != nullptr && analysis->worker_running();
    const bool live = analysis != nullptr && analysis->live_index() != nullptr;
    Status built = m_inner->build_frame(app);
    const std::uint64_t end = platform::ticks_ns();
    if (!built) return built;
    build_ms.push_back(static_cast<double>(end - start) / 1e6);
    presented_ns.store(end, std::memory_order_relaxed);
    worker_running.store(indexing, std::memory_order_relaxed);
    index_live.store(live, std::memory_order_relaxed);
    shown_length.store(length, std::memory_order_release);
    return built;
  }
  void handle_event(app::App& app, const platform::InputEvent& event) override { m_inner->handle_event(app, event); }

  std::atomic<std::uint64_t> shown_length{0};
  std::atomic<std::uint64_t> presented_ns{0};
  std::atomic<bool> worker_running{false};
  std::atomic<bool> index_live{false};
  std::atomic<bool> save_requested{false};
  std::atomic<bool> saved{false};
  std::vector<double> build_ms;  // main thread only

 private:
  std::unique_ptr<app::Workbench> m_inner;
  std::uint64_t m_line;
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

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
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

    std::vector<double> all_ms, indexing_ms;
    std::vector<double> phase_ms[3];
    std::optional<double> first_after_index;
    bool lost = false;
    std::thread typist([&] {
      std::mt19937 random(37);
      std::uniform_int_distribution<int> pause_us(5'000, 45'000);
      const std::uint64_t base = app.editor_pane.editor.buffer->line_text(TYPED_LINE).size();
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
        const double ms = static_cast<double>(probe.presented_ns.load(std::memory_order_relaxed) - queued) / 1e6;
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
