// The main loop, the tick, the event entry and the shutdown.
//
// Pacing runs on the platform's monotonic clock, so setting the system clock back never
// changes the frame rate; the tick's timings (animation, rescans, rest times) run on the
// wall clock's milliseconds, which is what the timers are stamped with. A stop request
// takes effect after the rest of that poll's events: the tick and the frame do not run
// again.
//
// Each turn waits, then polls, then ticks and draws, so what the poll brought is drawn in
// the same turn. Waiting after the frame and polling just before the next tick is what
// keeps a key press from sitting in the queue for a whole period before it is handled.

#include "app/loop/main_loop.h"

#include <algorithm>
#include <utility>

#include "app/loop/event_handler.h"
#include "app/input/pointer.h"
#include "app/workspace/documents.h"
#include "app/workspace/references.h"
#include "app/loop/startup.h"

#include "config/settings.h"
#include "config/settings_save.h"
#include "config/theme.h"
#include "io/config_home.h"
#include "io/log.h"
#include "io/out_of_memory.h"
#include "platform/platform.h"
#include "render/renderer.h"

namespace bh::app {
namespace {

using io::LogScope;

// A driver that fails every other frame would otherwise write a line 30 times a second
// for as long as the program runs.
constexpr std::uint64_t MAX_LOGGED_FRAME_FAILURES = 1000;

void note_presented_frame(FrameStats& frame) {
  ++frame.frames_presented;
  if (frame.first_frame_ns) return;
  // Logged at once: start-up time is measured on this line, whether or not the run ends
  // cleanly.
  frame.first_frame_ns = platform::ticks_ns() - frame.started_ns;
  io::log_info(LogScope::app, "first frame after {} ms", *frame.first_frame_ns / 1'000'000);
}

// Out of memory is caught once per step of the loop (each event, the tick, the frame):
// the step is cut short where it ran out, the log names it (on the stack, without
// allocating), and the next turn starts afresh. What a step must keep whole (a document,
// a save) it keeps by reserving first.
void note_step_out_of_memory(const Status& step, const char* name) {
  if (!step) io::log_error(LogScope::app, "{} failed: {}", name, error_name(step.error()));
}

void name_unsaved_tabs(const project::TabList& tabs) {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].dirty) io::log_warning(LogScope::tabs, "ended by the system with unsaved changes: {}", tabs[i].path);
  }
}


}  // namespace

std::uint64_t frame_sleep_ns(std::uint64_t elapsed_ns) noexcept {
  if (elapsed_ns >= FRAME_PERIOD_NS) return 0;
  return FRAME_PERIOD_NS - elapsed_ns;
}

std::uint64_t FramePacer::wait_ns(std::uint64_t now_ns) const noexcept {
  return frame_sleep_ns(now_ns - m_previous_tick_ns);
}

bool FramePacer::input_ends_wait(std::uint64_t now_ns) const noexcept { return until_input_ends_wait_ns(now_ns) == 0; }

std::uint64_t FramePacer::until_input_ends_wait_ns(std::uint64_t now_ns) const noexcept {
  if (!m_previous_frame_ns || now_ns - *m_previous_frame_ns >= INPUT_FRAME_SPACING_NS) return 0;
  return INPUT_FRAME_SPACING_NS - (now_ns - *m_previous_frame_ns);
}

bool FramePacer::frame_waits_for_key(bool key_waiting) noexcept {
  m_frame_waited = key_waiting && !m_frame_waited;
  return m_frame_waited;
}

bool FrameFailures::record(const Status& frame) noexcept {
  if (frame.ok()) {
    m_in_a_row = 0;
    return false;
  }
  ++m_in_a_row;
  return m_in_a_row >= MAX_CONSECUTIVE_FRAME_FAILURES;
}

FrameDue take_frame_due(FrameStats& frame, editor::AnimationTimers* timers) noexcept {
  bool whole = std::exchange(frame.frame_requested, false);
  bool blink = false;
  if (timers != nullptr) {
    const bool beyond_blink = std::exchange(timers->beyond_blink, false);
    if (std::exchange(timers->changed, false)) (beyond_blink ? whole : blink) = true;
  }
  if (frame.next_frame.due_ms && *frame.next_frame.due_ms <= frame.now_ms) whole = true;
  if (whole) return FrameDue::whole;
  return blink ? FrameDue::blink : FrameDue::none;
}

bool frame_due(const FrameStats& frame, const editor::AnimationTimers* timers) noexcept {
  return frame.frame_requested || (timers != nullptr && timers->changed) ||
         (frame.next_frame.due_ms && *frame.next_frame.due_ms <= frame.now_ms);
}

bool take_frame_request(FrameStats& frame, editor::AnimationTimers* timers) noexcept {
  return take_frame_due(frame, timers) != FrameDue::none;
}

void note_window_event(render::Renderer* renderer, const platform::InputEvent& event) noexcept {
  const bool picture_lost = event.kind == platform::EVENT_WINDOW_EXPOSED || event.kind == platform::EVENT_WINDOW_SHOWN ||
                            event.kind == platform::EVENT_WINDOW_RESTORED;
  if (picture_lost && renderer) render::redraw_whole_next_frame(*renderer);
}

void request_quit(const DocumentContext& ctx) {
  if (ctx.services.workspace->request_quit(ctx, ctx.overlays) == QuitDecision::quit_now) ctx.running = false;
}

void end_at_the_systems_request(const project::TabList& tabs, bool& running) {
  // Nothing may hold the program back, not even an open question: the shutdown still
  // writes the settings and the workspace, and the log names what was not saved.
  name_unsaved_tabs(tabs);
  running = false;
}

void save_for_a_lost_display(App& app) {
  name_unsaved_tabs(app.docs.tabs);
  save_app_settings(app);
}

Status run_main_loop(App& app) {
  FramePacer pacer;
  FrameFailures failures;
  std::uint64_t failures_logged = 0;
  platform::InputEvent event;

  while (app.running) {
    const std::uint64_t waiting_since = platform::ticks_ns();
    if (const std::uint64_t wait = pacer.wait_ns(waiting_since); wait > 0) {
      // Deaf to input but a key's while the last frame is too recent; then input ends the
      // wait.
      const std::uint64_t deaf = std::min(wait, pacer.until_input_ends_wait_ns(waiting_since));
      const bool key = deaf > 0 && platform::sleep_unless_key_press(deaf);
      if (!key && wait > deaf) (void)platform::wait_for_event(wait - deaf);
    }
    mark_turn_step(app.frame, TurnStep::waited);

    bool polled = false;
    while (platform::poll_event(event)) {
      polled = true;
      if (event.kind == platform::EVENT_QUIT) {
        request_quit(app);
        continue;
      }
      if (event.kind == platform::EVENT_TERMINATING) {
        end_at_the_systems_request(app.docs.tabs, app.running);
        continue;
      }
      note_window_event(app.renderer.get(), event);
      // A window manager that frames the window tells its frame by the time it has
      // shown or moved it.
      if (app.window_fit && event.kind >= platform::EVENT_WINDOW_SHOWN && event.kind <= platform::EVENT_WINDOW_FOCUS_LOST) {
        fit_window_to_frame(app);
      }
      note_step_out_of_memory(io::out_of_memory_boundary([&] { handle_event(app, event); }), "an event");
    }
    // The test hook's steps come after the platform's events, from the turn after the
    // first tick on: their clicks land on what a frame drew, and the commands they leave
    // run in the tick that follows.
    const bool script_step = app.script && app.frame.ticks > 0;
    const bool script_quiet = !script_step || app.script->finished();
    if (script_step) {
      app.script->run_frame(app);
      // A test step that waited in vain ends the run there, with its step named in the log.
      if (app.script->failed()) return fail(Error::Timeout);
    }
    if (!app.running) break;

    app.frame.quiet_turn = !polled && script_quiet;
    mark_turn_step(app.frame, TurnStep::polled);
    pacer.tick_began(platform::ticks_ns());
    const std::int64_t now_ms = io::floor_div(app.io->clock_now(io::Clock::real), 1'000'000);
    note_step_out_of_memory(io::out_of_memory_boundary([&] { app_tick(app, now_ms); }), "the tick");

    // A key that came during the tick is drawn in the next turn's frame, with what the
    // tick changed (a save's rewrite after its flush), instead of after this one.
    if (frame_due(app.frame, app.timers) && pacer.frame_waits_for_key(platform::key_press_waiting())) continue;
    if (const FrameDue due = take_frame_due(app.frame, app.timers); due != FrameDue::none) {
      // What the frame shows under a still pointer is hovered in the layout it draws; a
      // frame that only the caret's blink changes has the last frame's layout, and the
      // pointer has not moved since (a motion asks for a whole frame). A frame that runs
      // out of memory fails like any other: it is asked for again.
      const Status frame = io::out_of_memory_boundary([&]() -> Status {
        if (due == FrameDue::blink) {
          BH_TRY_ASSIGN(const bool repeated, app.services.workbench->repeat_blink_frame(app));
          mark_turn_step(app.frame, TurnStep::frame_blink);
          if (repeated) return {};
        }
        refresh_pointer_hover(app);
        const Status built = app.services.workbench->build_frame(app);
        mark_turn_step(app.frame, TurnStep::frame_presented);
        return built;
      });
      if (frame) {
        pacer.frame_presented();
        note_presented_frame(app.frame);
        if (app.frame.frames_presented == 1 && app.renderer) render::set_window_icon(*app.renderer);
      } else {
        app.frame.frame_requested = true;
      }
      if (!frame && failures_logged < MAX_LOGGED_FRAME_FAILURES) {
        ++failures_logged;
        io::log_error(LogScope::render, "frame failed: {}", error_name(frame.error()));
      }
      if (failures.record(frame)) {
        io::log_error(LogScope::app, "{} frames failed in a row; stopping", failures.in_a_row());
        return frame;
      }
    }
  }
  return {};
}

Status save_settings_file(Appearance& appearance, PanelChrome& chrome, EditorPane& pane, io::Io& io, render::Renderer* renderer) {
  config::SaveSources sources;
  if (renderer) {
    if (auto size = render::get_window_size(*renderer)) {
      sources.window_size = config::WindowSize{static_cast<std::uint32_t>(size->width),
                                               static_cast<std::uint32_t>(size->height)};
    }
  }
  sources.theme_name = config::current_theme().name;
  sources.sidebar_open = chrome.sidebar_open;
  sources.sidebar_width = chrome.sidebar_width;
  sources.sidebar_reopen_width = chrome.sidebar_width;
  sources.font_size = appearance.font_size;
  sources.ui_font_size = appearance.ui_font_size;
  sources.minimap_enabled = pane.editor.minimap;
  sources.sticky_scroll_enabled = pane.editor.sticky_scroll;
  return config::save_settings(io, sources);
}

void tell_unsaved_settings(StateNotices& notices, EditorPane& pane, FrameStats& frame, const Status& written) {
  if (written) return;
  // Without a configuration home there is no folder to name; that is logged where it is found.
  if (const std::optional<std::string> folder = io::config_dir()) tell_unsaved_state(notices, pane, frame, "Settings", *folder, written);
}

void save_app_settings(App& app) {
  tell_unsaved_settings(app.state_notices, app.editor_pane, app.frame,
                        save_settings_file(app.appearance, app.chrome, app.editor_pane, *app.io, app.renderer.get()));
  app.services.workspace->save_workspace(app);
  app.services.workspace->save_bookmarks(app);
}

void shutdown_app(App& app) {
  io::log_info(LogScope::app, "shutting down");
  io::log_info(LogScope::app, "frames presented: {} in {} ticks", app.frame.frames_presented, app.frame.ticks);

  save_app_settings(app);

  if (!platform::stop_text_input()) render::log_sdl_error(platform::last_error());
  for (platform::Cursor& cursor : app.input.cursors) {
    if (cursor) platform::destroy_cursor(cursor);
    cursor = {};
  }
  app.input.cursor_set.reset();

  app.services.workspace->shutdown(app.docs, app.editor_pane, app.project);
  editor::detach_document(app.editor_pane.editor);
  app.docs.scratch_buffer.reset();
  app.editor_pane.editor.vim.keymap = {};
  app.script.reset();

  // The workers go after the settings are saved and before the rest of the state: a
  // rename's files first, then the index worker, then the update check, which is
  // cancelled so that quitting never waits for the network.
  finish_rename(app);
  (void)app.project.open_chores.wait();
  app.services.analysis->join_workers();
  app.services.updates->join();
  config::live_settings().update_skipped_version.clear();

  app.services.story->shutdown(app.runner);
  config::theme_registry().free_theme_list();
  app.renderer.reset();
}

}  // namespace bh::app
