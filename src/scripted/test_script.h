#pragma once
// The BH_SCRIPT test hook: a file of input steps the program feeds itself, so end-to-end
// tests can type into the running program and look at the result without a desktop to
// send real keys. The steps go through the same event handler as the platform's events,
// after them, one batch per frame. One step per line; blank lines and lines starting with
// "#" are skipped, and a line that cannot be read is logged and skipped.
//
//   type <text>        each character as a US keyboard gives it: key down, the typed
//                      text, key up (characters outside ASCII as typed text alone)
//   text <text>        the text alone, as an input method delivers it
//   key <chord>        one key down and up: "ctrl+shift+s", "escape", "f10", "a", "["
//                      (modifiers ctrl, shift, alt, gui; keys a-z, 0-9, punctuation,
//                      return, escape, backspace, tab, space, insert, delete, home, end,
//                      pageup, pagedown, left, right, up, down, f1-f12)
//   drop <path>        the file as if dropped on the window: it opens in a tab
//   move <x> <y>       the pointer moves to (x, y), window points
//   click <x> <y>      the pointer moves there and the left button is pressed and released
//   dblclick <x> <y>   the same twice, the second press counted as a double click
//   press <x> <y>      the pointer moves there and the left button goes down (a drag
//   release <x> <y>    starts with press, moves and ends with release)
//   wheel <x> <y> <n>  the wheel turns by n (positive away from the user) over (x, y)
//   button <label>     clicks the open dialog's button with this label ("Save", "Cancel"),
//                      or else its list's row with this label
//   panel <label>      clicks the right-hand panel's control with this label (see
//                      script_targets.h for the names each view knows)
//   gutter <line>      clicks the run marker of the bough head on this line (from 0)
//   hold <modifiers>   the keyboard holds these modifiers ("alt", "ctrl+shift") from now
//                      on, for the clicks that read them; "none" lets them go
//   folder <path>      every open-folder dialog from now on answers with this folder
//   index              waits until the open project's symbol index is ready, the
//                      analysis worker is idle and the flow graph has caught up
//   settle             waits until the side panels have finished sliding
//   searched           waits until the Search view's search has found all it will
//   resize <w> <h>     asks the window for this size (points) and waits until the
//                      program has taken it in from the platform's events
//   size <w> <h>       waits until the window has this size, given to it from outside
//                      (a window manager, or xdotool from the test)
//   await <path>       waits until this file exists: the test outside the program says
//                      it is done with what the steps before left on the screen
//   frame              waits one frame
//   screenshot <path>  writes the next presented frame as a PNG
//   state <path>       after the next tick and frame, writes the editor's state as JSON:
//                      "text", "line" and "column" of the primary caret (from 0),
//                      "status" (the status line's left text) and its
//                      "status_message", "theme", "vim_mode",
//                      "running", the active tab's "path" ("" for none) and whether it
//                      is "modified", the open
//                      dialog's "dialog" message ("" when none is open), "dialog_open",
//                      "palette" with its "palette_query", "sidebar_open",
//                      "settings_open", "right_panel_open", the editor's "scroll"
//                      (points), the tab titles in strip order as "tabs", "menu" (the
//                      open menu's title, "" for none), the code font's "line_height"
//                      and "char_advance" (points) and where the editor's text starts,
//                      "text_x" and "text_y", for finding the text in a screenshot, of
//                      the story panel "story_checkpoints" (the choice points passed)
//                      and "story_last_line" (its last line), the open dialog's
//                      "buttons" (each "label" with its centre "x" and "y"), the
//                      "completion" popup's words while it takes keys, the active
//                      file's "diagnostics" ("line" from 0, "message", "severity"), the
//                      diagnostic "peek" text while it is shown, the Search view's
//                      "search" ("query", "files", "matches"), the file tree's
//                      "tree_rows" (paths in order) and "tree_dragging", and the
//                      right-hand panel's records (script_targets.h)
//   frames <path>      writes how long the frame builder took for each frame so far, as
//                      JSON: "failed" (how many frames failed) and "build_ms" (the
//                      processor time each frame cost the main thread, milliseconds,
//                      leaving out the frames a screenshot read back)
//   quit               puts a quit request on the platform's queue, like the window's
//                      close button
//
// When the last step has run the log says "script finished". A waiting step that still
// waits after SCRIPT_WAIT_LIMIT_MS of the tick's clock fails the run right there: the log
// names it ("script line 7 (index) gave up after 60 s: ..."), no later step runs, and the
// program ends with exit code 1, so a test fails on the step that waited in vain rather
// than later on something it left undone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/script_driver.h"
#include "editor/editor_view.h"
#include "io/result.h"
#include "platform/events.h"

namespace bh::io {
class Io;
}

namespace bh::app {

// Far beyond what any step needs on a loaded machine, and shorter than the limit the
// tests give a whole run, so that the program's own message comes first.
inline constexpr std::int64_t SCRIPT_WAIT_LIMIT_MS = 60'000;

struct App;
struct FrameStats;
class Workbench;

struct ScriptStep {
  enum class Kind : std::uint8_t {
    type, text, key, drop, move, click, double_click, press, release, wheel, button, panel, gutter, hold, folder,
    index, settle, searched, resize, size, await, frame, screenshot, state, frames, quit
  };
  Kind kind = Kind::frame;
  std::string argument;  // the text, the chord or the path
  friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

// The key down and key up of one chord name ("ctrl+s"); none for a name it does not know.
std::optional<std::vector<platform::InputEvent>> script_key_events(std::string_view chord);
// The event of typed text, and of a pointer motion or a single press or release of
// `button` at a point, as the steps deliver them.
platform::InputEvent script_text_event(std::string_view text);
platform::InputEvent script_pointer_event(std::uint32_t kind, float x, float y, std::uint8_t button = 1);

// The vim mode (in vim mode) and "Ln L, Col C" of the primary caret, both counted from 1,
// the column in characters: the state dump's summary of the status line.
std::string status_line_text(const editor::EditorView& view);

class TestScript final : public ScriptDriver {
 public:
  // Reads the steps; unreadable lines are logged (with their line number) and skipped.
  static TestScript parse(std::string_view text);

  // Once per tick, after the platform's events: finishes what the previous frame was
  // asked to capture, then runs steps until one waits for a frame.
  void run_frame(App& app) override;
  bool finished() const noexcept override { return !m_failed && m_next >= m_steps.size() && !m_waiting; }
  // A waiting step ran out of time; the script has stopped and the run should end.
  bool failed() const noexcept override { return m_failed; }
  // One frame the frame builder built, how long it took and whether it failed.
  void record_frame(std::int64_t duration_ns, bool failed);
  const std::vector<ScriptStep>& steps() const noexcept { return m_steps; }

 private:
  void finish_capture(App& app);
  // Whether the waiting step at `index`, which still waits for `what`, may wait another
  // frame; once it has waited too long the script fails there.
  bool keep_waiting(FrameStats& frame, std::size_t index, std::string_view what);
  Status write_frame_times(io::Io& io, const std::string& path) const;

  std::vector<ScriptStep> m_steps;
  std::vector<std::size_t> m_lines;  // each step's line in the script text, from 1
  std::size_t m_next = 0;
  // The step that waits for the frame drawn since it ran (a screenshot or a state dump).
  std::optional<std::size_t> m_waiting;
  // When the running `index` or `settle` step began to wait, on the tick's clock.
  std::optional<std::int64_t> m_wait_started_ms;
  bool m_failed = false;
  std::vector<float> m_frame_ms;     // each built frame's time, for the `frames` step
  std::uint32_t m_failed_frames = 0;
  bool m_reported_finish = false;
};

// The frame builder of a scripted run: `inner`, with the processor time of each frame
// measured on the I/O interface's thread clock and handed to `script` for its `frames`
// step. The script outlives the workbench: the App drops its script only at shutdown.
std::unique_ptr<Workbench> timed_workbench(std::unique_ptr<Workbench> inner, TestScript& script);

}  // namespace bh::app
