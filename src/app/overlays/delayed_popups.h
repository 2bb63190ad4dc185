#pragma once
// Small windows that appear over the interface after the pointer or the caret has rested,
// and fade in and out: the tooltip of a control, the editor's hover popup and the
// diagnostic peek (the help and note of the diagnostic under the caret). They share one
// protocol, which the tick advances every frame: a requested popup waits 500 ms, then
// fades in over 150 ms and stays; a dismissed one fades out the way it came and becomes
// idle, its content freed. A popup dismissed while it still waits is never shown.
//
// The frame draws each popup while it is shown or hiding, its timer's value as opacity.
// This file also finds, places and shows the peek: after the caret rested on a diagnostic
// for 400 ms (as the settings allow), or at once for the Show Diagnostic Peek command,
// which on a spelling mistake offers the word's corrections instead.

#include <cstdint>
#include <optional>

#include "analysis/diagnostics.h"
#include "editor/animation_timers.h"
#include "editor/editor_view.h"

namespace bh::project {
class TabList;
}
namespace bh::ui {
struct WorkbenchState;
}

namespace bh::app {

struct AppServices;
struct EditorPane;
struct InputState;
struct OpenDocuments;
struct PanelChrome;

enum class PopupState : std::uint8_t { idle = 0, waiting = 1, shown = 2, hiding = 3 };

inline constexpr std::int64_t POPUP_REST_MS = 500;
inline constexpr float POPUP_FADE_MS = 150.0f;
// How long the caret rests on a diagnostic before the peek opens by itself.
inline constexpr std::int64_t CARET_REST_MS = 400;

// What the protocol reads and writes of one popup.
struct PopupTiming {
  std::uint8_t& state;  // a PopupState
  std::optional<std::uint32_t>& timer;
  std::int64_t request_ms;  // when it was asked for
  bool& dismiss;
};

// One tick of the protocol: the dismiss flag first, then the state's own step. True when
// the popup has just become idle, so that its owner frees the content.
bool advance_delayed_popup(PopupTiming popup, std::int64_t now_ms, editor::AnimationTimers& timers);

// The caret-rest tracking of the automatic peek.
struct CaretRest {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::int64_t since_ms = 0;
  bool armed = false;
};

// Where a diagnostic's text stands on screen.
struct PeekAnchor {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// The diagnostic of the shown file at the primary caret: the first on the caret's line
// whose range holds the caret, else the first on that line; none without one.
const analysis::FileDiagnostic* diagnostic_at_cursor(editor::EditorView& view, AppServices& services);

// The anchor of the diagnostic's text in the editor scrolled by `scroll`, its text
// beginning at (text_x, text_y): past the margin and the gutter, the line's text before
// the column counted in code-font advances (a tab as `tab_width` of them). None without a
// code font.
std::optional<PeekAnchor> place_diagnostic_peek(const EditorPane& pane, const ui::WorkbenchState& workbench, const analysis::FileDiagnostic& diagnostic,
                                                float scroll, float text_x, float text_y);

// Shows the peek for a diagnostic with a help or a note text (nothing for one without
// either): the same diagnostic only moves its anchor; another one replaces the texts and
// fades in (or back in, from where a fade-out had reached).
void show_diagnostic_peek(editor::DiagnosticPeek& peek, editor::AnimationTimers& timers,
                          const analysis::FileDiagnostic& diagnostic, const PeekAnchor& anchor);

// The Show Diagnostic Peek command's peek: the diagnostic at the caret, whatever its
// severity and the settings. The caret-rest tracking is disarmed.
void show_peek_now(PanelChrome& chrome, EditorPane& pane, AppServices& services, editor::AnimationTimers* timers, ui::WorkbenchState& workbench);
// The Show Diagnostic Peek command: on a spelling mistake, the completion popup offers
// the word's corrections and "Ignore" for it; on anything else, the peek.
void show_peek_or_suggestions(PanelChrome& chrome, EditorPane& pane, AppServices& services,
                              editor::AnimationTimers* timers, ui::WorkbenchState& workbench);

// A tab is active and its path ends in ".vesk".
bool active_tab_is_vesk(const project::TabList& tabs);

// The tick's steps: the tooltip and the hover popup; the peek; the caret rest.
void advance_tooltip_and_hover(InputState& input, AppServices& services, editor::AnimationTimers* timers, ui::WorkbenchState& workbench, std::int64_t now_ms);
void advance_diagnostic_peek(editor::EditorView& view, editor::AnimationTimers* timers, std::int64_t now_ms);
void track_caret_rest(PanelChrome& chrome, EditorPane& pane, const OpenDocuments& docs, AppServices& services,
                      editor::AnimationTimers* timers, ui::WorkbenchState& workbench, std::int64_t now_ms);

}  // namespace bh::app
