#pragma once
// The main loop and the shutdown. The loop paces itself to 60 ticks a second on the
// monotonic clock, drains the platform's event queue into the event handler, runs the
// tick on the wall clock's milliseconds, then builds and presents a frame when something
// could have changed the picture. Input is handled just before the tick and the frame that
// show it, never a whole period before them, and input that comes once the last frame
// began half a period ago starts that tick at once: a key is on screen in the next frame
// presented. A quit event (the window's close button) asks about unsaved tabs as
// File > Quit does; a terminating event (SIGINT, SIGTERM, SIGHUP and SIGQUIT arrive as
// one) ends the loop without asking. Either takes effect after the rest of its poll's
// events are handled; no tick or frame runs after an ending.

#include <cstdint>
#include <optional>

#include "app/app.h"
#include "app/loop/tick.h"
#include "io/result.h"
#include "platform/events.h"

namespace bh::app {

// One second divided by 60, rounded to the nearest nanosecond.
inline constexpr std::uint64_t FRAME_PERIOD_NS = 16'666'667;

// How long to sleep before the next frame when `elapsed_ns` have passed since the previous
// one began: the rest of the period, and nothing after a frame that took longer (lost
// time is never made up).
std::uint64_t frame_sleep_ns(std::uint64_t elapsed_ns) noexcept;

// Input starts a tick early once the last frame presented began this long ago: a key that
// comes just after a frame (the caret's blink, a worker's hand-over) is drawn as soon as
// that frame is out, not a period after it began, while a stream of pointer motion still
// draws at most twice a period. A key press or typed text does not wait for the spacing
// (`platform::sleep_unless_key_press`): a writer's keys come a few to a period at most,
// and one that came just after a frame would otherwise wait up to half a period for it.
inline constexpr std::uint64_t INPUT_FRAME_SPACING_NS = FRAME_PERIOD_NS / 2;

// When the next tick may start. Ticks begin one period apart; input ends the wait early
// when the last frame presented began at least INPUT_FRAME_SPACING_NS ago.
class FramePacer {
 public:
  // How long to wait at `now_ns` for the next tick: what remains of the period since the
  // previous tick began.
  std::uint64_t wait_ns(std::uint64_t now_ns) const noexcept;
  // Whether input arriving at `now_ns` may start the next tick before that wait is over.
  bool input_ends_wait(std::uint64_t now_ns) const noexcept;
  // How long from `now_ns` until input may end the wait (0: it may now).
  std::uint64_t until_input_ends_wait_ns(std::uint64_t now_ns) const noexcept;
  // A tick began at `now_ns`; the frame it presented, if any, counts from then.
  void tick_began(std::uint64_t now_ns) noexcept { m_previous_tick_ns = now_ns; }
  void frame_presented() noexcept { m_previous_frame_ns = m_previous_tick_ns; }
  // Whether the frame due after a tick waits for the next turn because a key press came
  // during the tick (`key_waiting`): that turn begins at once, and its frame shows the key
  // with what the tick changed, where the key would otherwise wait for this frame's
  // present first (a save's whole redraw, a hand-over's) and then draw its own. Never two
  // turns in a row, so keys that keep coming still see a frame every other turn.
  bool frame_waits_for_key(bool key_waiting) noexcept;

 private:
  std::uint64_t m_previous_tick_ns = 0;
  std::optional<std::uint64_t> m_previous_frame_ns;
  bool m_frame_waited = false;
};

// A single failed frame is logged and skipped; only this many failures in a row end the
// program, so a passing driver hiccup never costs the user their session.
inline constexpr std::uint32_t MAX_CONSECUTIVE_FRAME_FAILURES = 10;

class FrameFailures {
 public:
  // Records a frame's outcome. True when the program must stop: the failure that made
  // the run of failures reach the limit.
  bool record(const Status& frame) noexcept;
  std::uint32_t in_a_row() const noexcept { return m_in_a_row; }

 private:
  std::uint32_t m_in_a_row = 0;
};

// Whether this tick builds and presents a frame: a request is pending, an animation
// timer moved since the last frame, or the time the last frame said its picture changes
// has come. Takes the first two; the frame built notes its own next time.
bool take_frame_request(FrameStats& frame, editor::AnimationTimers* timers) noexcept;

// The same, and what the frame must draw: nothing, only the caret's blink (every other
// request is absent and no other timer moved), or the whole window.
enum class FrameDue : std::uint8_t { none, blink, whole };
FrameDue take_frame_due(FrameStats& frame, editor::AnimationTimers* timers) noexcept;
// Whether a frame is due, taking nothing.
bool frame_due(const FrameStats& frame, const editor::AnimationTimers* timers) noexcept;

// A window event that says the window's picture was lost (uncovered, shown, restored):
// the next frame is drawn and presented whole, not only where something changed.
void note_window_event(render::Renderer* renderer, const platform::InputEvent& event) noexcept;

// A quit event or the quit command: asks the workspace (which may hold the quit back for
// unsaved tabs) and stops the loop when nothing does.
void request_quit(const DocumentContext& ctx);
// A terminating event: the system ends the program. No question is asked; each unsaved
// tab is named in a warning, and the loop stops.
void end_at_the_systems_request(const project::TabList& tabs, bool& running);
// The display went away under the running loop, which cannot run again: the unsaved tabs
// are named as when the system ends the program, and the settings, workspace and
// bookmarks are written, as the shutdown would.
void save_for_a_lost_display(App& app);

// Runs frames until `running` is false. Success, or the error of the frame failure that
// ended the program.
Status run_main_loop(App& app);

// Writes settings.json from the live state (window size, theme, panel widths, fonts,
// toggles, the update check's skipped version and last check); failures are logged.
// Tells the user once when the settings could not be written in the configuration folder.
void tell_unsaved_settings(StateNotices& notices, EditorPane& pane, FrameStats& frame, const Status& written);
[[nodiscard]] Status save_settings_file(Appearance& appearance, PanelChrome& chrome, EditorPane& pane, io::Io& io, render::Renderer* renderer);
// The settings file, then the open project's workspace state and bookmarks.
void save_app_settings(App& app);

// The first half of the shutdown: logs "shutting down", saves the settings and the
// workspace, stops text input, frees the cursors and buffers, joins the workers (index
// first, then update), frees the themes and releases the renderer.
void shutdown_app(App& app);

}  // namespace bh::app
