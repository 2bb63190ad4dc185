/*
 * Moves popups through the states idle, waiting, shown and hiding, and opens the diagnostic peek
 * or the spelling suggestions at the caret. A dismissal is only noted in the popup's record;
 * `advance_delayed_popup` acts on it at its next call and reports when the content can go. The
 * peek opens either on request or after the caret has rested; both ways find the diagnostic, place
 * it against the text layout and end in `show_diagnostic_peek`. They share the caret rest record,
 * which keeps one from undoing or repeating the other. Request times and `now_ms` must come from
 * the same clock.
 */
#include "app/overlays/delayed_popups.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "analysis/hover.h"
#include "analysis/project_analysis.h"
#include "analysis/spelling.h"
#include "app/app.h"
#include "app/frame/editor_viewport.h"
#include "app/frame/panel_layout.h"
#include "config/settings.h"
#include "editor/completion.h"
#include "editor/line_layout.h"
#include "editor/text_util.h"
#include "project/project_paths.h"

namespace bh::app {
namespace {

// Starts a popup's fade-in; without a timer (no memory) the popup shows at full strength.
void fade_in(std::optional<std::uint32_t>& timer, editor::AnimationTimers& timers) {
  // Cleared first, so that a failed creation leaves no old id behind for later calls to reverse or
  // remove.
  timer.reset();
  Result<std::uint32_t> created = editor::timer_create(timers, POPUP_FADE_MS, editor::EasingKind::ease_out_quad);
  if (!created) return;
  editor::timer_start(timers, *created);
  timer = *created;
}

// No id, an id the table no longer knows and a finished timer all count as not running, so a
// hiding popup without a timer ends at once instead of waiting forever.
bool timer_running(const editor::AnimationTimers& timers, std::optional<std::uint32_t> id) {
  if (!id) return false;
  const editor::AnimationTimer* timer = timers.find(*id);
  return timer != nullptr && timer->state != editor::TimerState::finished;
}

// `clear` alone would keep the strings' memory; the shrink asks for it to be given back while no
// peek is shown.
void free_peek_content(editor::DiagnosticPeek& peek) {
  peek.help.clear();
  peek.help.shrink_to_fit();
  peek.note.clear();
  peek.note.shrink_to_fit();
}

// The width in code-font advances of a line's text up to a byte column: a tab counts as
// `tab_width` advances, any other character (one to four bytes) as one.
float advances_before(std::string_view text, std::uint64_t column, unsigned tab_width) {
  // A column beyond the line counts as its end, so a diagnostic older than the last edit cannot
  // read past the text.
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(column, text.size()));
  float cells = 0;
  std::size_t i = 0;
  // A tab adds its full width wherever it stands: with a tab width of 4, "a\tb" up to column 2
  // gives 1 + 4 = 5. A column inside a multi-byte character counts that character whole.
  while (i < end) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\t') {
      cells += static_cast<float>(tab_width);
      ++i;
      continue;
    }
    cells += 1;
    i += editor::utf8_sequence_length(byte);
  }
  return cells;
}

// Where the editor's text begins: below the tab strip and the find bar.
struct TextOrigin {
  float x = 0;
  float y = 0;
};
TextOrigin text_origin(const PanelFrame& editor_frame, const editor::EditorView& view) {
  const geometry::Rect text = editor_text_rect(editor_frame, view);
  return {text.x, text.y};
}

bool severity_passes(config::DiagnosticPeekMode mode, lang::Severity severity) noexcept {
  switch (mode) {
    case config::DiagnosticPeekMode::off: return false;
    case config::DiagnosticPeekMode::error_only: return severity == lang::Severity::error;
    case config::DiagnosticPeekMode::warn_and_error:
      return severity == lang::Severity::error || severity == lang::Severity::warning;
  }
  // Reached only by a mode value that no case above names; it shows nothing.
  return false;
}

// The word a spelling diagnostic is about: between the first two double quotes of its
// message ("Possible spelling mistake: \"wrod\"").
std::string_view spelling_word(const analysis::FileDiagnostic& diagnostic) {
  // In the message above the quotes stand at 27 and 32, so the word is the 4 bytes from 28. With
  // fewer than two quotes the result is empty, which the caller takes as no word to offer
  // suggestions for. The view lasts no longer than the diagnostic's message.
  const std::string_view message = diagnostic.message;
  const std::size_t open = message.find('"');
  if (open == std::string_view::npos) return {};
  const std::size_t close = message.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return message.substr(open + 1, close - open - 1);
}

// The Ignore item shows at most this much of the word.
constexpr std::size_t IGNORE_LABEL_WORD_BYTES = 71;

// Borrows the completion popup for the suggestions; the item kinds tell a spelling row and the
// Ignore row from ordinary completions.
void offer_spelling_fixes(editor::EditorView& view, const analysis::FileDiagnostic& diagnostic, std::string_view word,
                          analysis::SpellSets& spelling) {
  editor::CompletionPopup& popup = view.completion;
  // An open completion list is closed and its rows dropped first, or they would stand mixed with
  // the suggestions.
  popup.close();
  popup.shown.clear();
  for (std::string_view suggestion : spelling.suggestions(word)) {
    popup.shown.push_back({std::string(suggestion), editor::completion_kind::SPELLING, 0});
  }
  std::string ignore = "Ignore \"";
  ignore += word.substr(0, IGNORE_LABEL_WORD_BYTES);
  ignore += '"';
  // Added last and in every case, so the list has a row even for a word without suggestions; row
  // 0, selected below, is then this one.
  popup.shown.push_back({std::move(ignore), editor::completion_kind::SPELLING_IGNORE, 0});
  // The range comes from the diagnostic, not the caret, which may stand anywhere in the word.
  popup.replaced_word = {diagnostic.line, diagnostic.column, diagnostic.end_column};
  popup.selected = 0;
  popup.is_shown = true;
}

}  // namespace

// Returns true only in the call that brings the popup back to idle, either straight from waiting
// or after its fade-out; the caller frees the content then. Until that moment the content must
// stay, as a fading popup still needs it.
bool advance_delayed_popup(PopupTiming popup, std::int64_t now_ms, editor::AnimationTimers& timers) {
  bool emptied = false;
  auto state = static_cast<PopupState>(popup.state);
  // The request is taken in whatever state the popup is, so one made while idle is dropped and
  // cannot hit a later popup. It comes before the wait is checked: a popup dismissed on the very
  // tick its wait ends never appears.
  if (std::exchange(popup.dismiss, false)) {
    if (state == PopupState::waiting) {
      state = PopupState::idle;
      emptied = true;
    } else if (state == PopupState::shown) {
      state = PopupState::hiding;
      // Running the same timer backwards starts the fade-out from the strength reached so far,
      // without a jump.
      if (popup.timer) editor::timer_reverse(timers, *popup.timer);
    }
  }
  switch (state) {
    case PopupState::waiting:
      if (now_ms >= popup.request_ms + POPUP_REST_MS) {
        fade_in(popup.timer, timers);
        state = PopupState::shown;
      }
      break;
    case PopupState::hiding:
      // A popup dismissed in this call also gets here: with a timer still running it stays hiding,
      // without one it becomes idle at once.
      if (timer_running(timers, popup.timer)) break;
      if (popup.timer) editor::timer_remove(timers, *popup.timer);
      popup.timer.reset();
      state = PopupState::idle;
      emptied = true;
      break;
    case PopupState::idle:
    case PopupState::shown: break;
  }
  popup.state = static_cast<std::uint8_t>(state);
  return emptied;
}

// Null without a buffer, an analysis, a file path or a diagnostic under the caret. Callers use the
// result within the same call and do not store it, since the analysis may replace its list later.
const analysis::FileDiagnostic* diagnostic_at_cursor(editor::EditorView& view, AppServices& services) {
  const editor::TextBuffer* buffer = view.buffer;
  analysis::ProjectAnalysis* analysis = services.analysis->project_analysis();
  if (!buffer || !analysis || view.path.empty()) return nullptr;
  const std::vector<analysis::FileDiagnostic>* entries = analysis->diagnostics_of(view.path);
  if (!entries) return nullptr;
  const editor::Cursor& caret = buffer->primary();
  return analysis::diagnostic_under_caret(*entries, caret.line, caret.column);
}

std::optional<PeekAnchor> place_diagnostic_peek(const EditorPane& pane, const ui::WorkbenchState& workbench, const analysis::FileDiagnostic& diagnostic,
                                                float scroll, float text_x, float text_y) {
  const editor::EditorView& view = pane.editor;
  // No place can be worked out before the pane has a line height; callers then show nothing.
  if (pane.code_line_height <= 0 || !view.buffer) return std::nullopt;
  const float advance = view.char_advance;
  const float line_height = pane.code_line_height;
  const bool line_numbers = view.vim.line_numbers != config::VimLineNumbers::none;
  const auto gutter = static_cast<float>(editor::gutter_cells(line_numbers, view.buffer->line_count()));
  const std::string_view text = view.buffer->line_text(diagnostic.line);
  const unsigned tab_width = view.tab_width();
  // With a text origin of 200, a gutter of 5 cells and an advance of 8, the text starts at 200 +
  // 10 + 40 = 250. A diagnostic over columns 4 to 8 of a line without tabs then runs from 282 to
  // 314.
  const float left = text_x + 10 + gutter * advance;
  const float x = left + advances_before(text, diagnostic.column, tab_width) * advance;
  const float end = left + advances_before(text, diagnostic.end_column, tab_width) * advance;
  // The row comes from the layout, as the line number alone need not tell where the line is
  // displayed.
  const std::uint64_t row = editor::display_row_of(view.layout, {diagnostic.line, diagnostic.column});
  // The sticky headers the pane drew push every row below them down.
  const std::size_t sticky = view.sticky_scroll ? workbench.editor_pane.sticky_count : 0;
  // For example, origin 100, one sticky header, row 12, line height 20 and scroll 60 give 100 + 10
  // + 13 * 20 - 60 = 310.
  const float y = text_y + 10 + static_cast<float>(sticky + row) * line_height - scroll;
  // At least one advance wide, so that a diagnostic with an empty range still has something to
  // point at.
  return PeekAnchor{x, y, std::max(advance, end - x), line_height};
}

void show_diagnostic_peek(editor::DiagnosticPeek& peek, editor::AnimationTimers& timers,
                          const analysis::FileDiagnostic& diagnostic, const PeekAnchor& anchor) {
  const bool has_help = diagnostic.help && !diagnostic.help->empty();
  const bool has_note = diagnostic.note && !diagnostic.note->empty();
  // A diagnostic with neither text leaves the current peek as it is, with any dismissal still
  // pending.
  if (!has_help && !has_note) return;
  // A dismissal asked for before this, by a caret move or the pointer leaving, was meant
  // for the peek that stood then; the next tick would otherwise take this one away with it.
  peek.dismiss = false;
  const auto state = static_cast<PopupState>(peek.state);
  const bool same = peek.line == diagnostic.line && peek.column == diagnostic.column &&
                    peek.end_column == diagnostic.end_column;
  // The anchor is renewed even for the same diagnostic, so a repeated request after scrolling
  // moves the peek without restarting its fade.
  peek.anchor_x = anchor.x;
  peek.anchor_y = anchor.y;
  peek.anchor_width = anchor.width;
  peek.line_height = anchor.height;
  // A peek of the same diagnostic that is already fading out is not caught here; it goes on to be
  // faded back in.
  if (same && (state == PopupState::waiting || state == PopupState::shown)) return;

  peek.line = diagnostic.line;
  peek.column = diagnostic.column;
  peek.end_column = diagnostic.end_column;
  peek.severity = static_cast<std::uint8_t>(diagnostic.severity);
  // The texts are copied, so the peek can go on showing them after the analysis has replaced the
  // file's diagnostics.
  peek.help = has_help ? *diagnostic.help : std::string();
  peek.note = has_note ? *diagnostic.note : std::string();
  switch (state) {
    case PopupState::idle:
    case PopupState::waiting: fade_in(peek.fade_timer, timers); break;
    case PopupState::hiding:
      // Fades back in from wherever the fade-out had reached.
      if (peek.fade_timer && timers.find(*peek.fade_timer)) {
        editor::timer_reverse(timers, *peek.fade_timer);
      } else {
        fade_in(peek.fade_timer, timers);
      }
      break;
    // Another diagnostic takes over the open peek in place, at its present strength and without a
    // new fade.
    case PopupState::shown: break;
  }
  // Set directly, so neither way of opening the peek waits out the popup delay a second time.
  peek.state = static_cast<std::uint8_t>(PopupState::shown);
}

void show_peek_now(PanelChrome& chrome, EditorPane& pane, AppServices& services, editor::AnimationTimers* timers, ui::WorkbenchState& workbench) {
  const analysis::FileDiagnostic* diagnostic = diagnostic_at_cursor(pane.editor, services);
  if (!diagnostic || !timers) return;
  const TextOrigin origin = text_origin(chrome.editor_frame, pane.editor);
  std::optional<PeekAnchor> anchor =
      place_diagnostic_peek(pane, workbench, *diagnostic, editor_scroll_points(chrome.editor_frame), origin.x, origin.y);
  if (!anchor) return;
  show_diagnostic_peek(pane.editor.peek, *timers, *diagnostic, *anchor);
  // The peek belongs to where the caret is now: a key that moved it there in the same turn
  // is not the caret leaving it, which the next rest check would otherwise read it as.
  const editor::Cursor& caret = pane.editor.buffer->primary();
  // Being disarmed, the rest cannot bring the peek back by itself once it is dismissed; only a
  // caret move arms it again.
  pane.caret_rest = CaretRest{caret.line, caret.column, 0, false};
}

// A spelling diagnostic gets the suggestion list in place of the peek. When its word cannot be
// read from the message, or the spell sets are not loaded yet, it is shown as a peek like the
// others.
void show_peek_or_suggestions(PanelChrome& chrome, EditorPane& pane, AppServices& services,
                              editor::AnimationTimers* timers, ui::WorkbenchState& workbench) {
  const analysis::FileDiagnostic* diagnostic = diagnostic_at_cursor(pane.editor, services);
  analysis::ProjectAnalysis* analysis = services.analysis->project_analysis();
  if (diagnostic && analysis && diagnostic->source == analysis::DiagnosticSource::spelling) {
    const std::string_view word = spelling_word(*diagnostic);
    if (!word.empty() && analysis->spell_sets().loaded) {
      offer_spelling_fixes(pane.editor, *diagnostic, word, analysis->spell_sets());
      return;
    }
  }
  show_peek_now(chrome, pane, services, timers, workbench);
}

// The comparison is exact, so ".VESK" does not pass, while a path of just ".vesk" does.
bool active_tab_is_vesk(const project::TabList& tabs) {
  const project::Tab* tab = tabs.active_tab();
  return tab && tab->path.size() > 4 && tab->path.ends_with(".vesk");
}

// The tooltip is advanced before the analysis is looked at, as it has to work without a project
// too.
void advance_tooltip_and_hover(InputState& input, AppServices& services, editor::AnimationTimers* timers, ui::WorkbenchState& workbench, std::int64_t now_ms) {
  if (timers) {
    ui::Tooltip& tooltip = workbench.tooltip;
    // The pointer's hit tests ask for the tooltip (`set_tooltip_target`); the request
    // holds when and whether it is to go.
    TooltipRequest& timing = input.pointer.tooltip;
    if (advance_delayed_popup({tooltip.state, tooltip.fade_timer, timing.request_ms, timing.dismiss}, now_ms,
                              *timers)) {
      tooltip.text.clear();
    }
  }
  analysis::ProjectAnalysis* analysis = services.analysis->project_analysis();
  // A key press takes the hover popup away.
  const bool typed = std::exchange(input.input_activity, false);
  // The key press has been taken by now even when this returns, so one made without an analysis
  // does not take away a later hover.
  if (!analysis || !timers) return;
  // Comes before the advance, so that the popup reacts to the key in this same tick.
  if (typed) analysis::hover_lost(analysis->hover());
  analysis::advance_hover(analysis->hover(), now_ms, *timers);
}

// Without timers nothing is consumed: a waiting dismissal stays until a call that has them.
void advance_diagnostic_peek(editor::EditorView& view, editor::AnimationTimers* timers, std::int64_t now_ms) {
  if (!timers) return;
  editor::DiagnosticPeek& peek = view.peek;
  if (advance_delayed_popup({peek.state, peek.fade_timer, peek.request_ms, peek.dismiss}, now_ms, *timers)) {
    free_peek_content(peek);
  }
}

void track_caret_rest(PanelChrome& chrome, EditorPane& pane, const OpenDocuments& docs, AppServices& services,
                      editor::AnimationTimers* timers, ui::WorkbenchState& workbench, std::int64_t now_ms) {
  const editor::TextBuffer* buffer = pane.editor.buffer;
  if (!buffer) return;
  const editor::Cursor& caret = buffer->primary();
  CaretRest& rest = pane.caret_rest;
  if (caret.line != rest.line || caret.column != rest.column) {
    // Each move starts the rest anew and arms it: a caret that stops at 5000 ms can open the peek
    // from 5000 + `CARET_REST_MS` on.
    rest = CaretRest{caret.line, caret.column, now_ms, true};
    pane.editor.peek.dismiss = true;
    return;
  }
  const config::DiagnosticPeekMode mode = pane.editor.live().diagnostic_peek_auto_show;
  if (mode == config::DiagnosticPeekMode::off || !rest.armed) return;
  // A peek still fading out from the last move has to reach idle first; the rest stays armed
  // meanwhile.
  if (static_cast<PopupState>(pane.editor.peek.state) != PopupState::idle) return;
  if (now_ms < rest.since_ms + CARET_REST_MS || !active_tab_is_vesk(docs.tabs) || !timers) return;
  const analysis::FileDiagnostic* diagnostic = diagnostic_at_cursor(pane.editor, services);
  // Returns with the rest still armed, so a diagnostic that arrives later opens the peek while the
  // caret stands there.
  if (!diagnostic || !severity_passes(mode, diagnostic->severity)) return;
  const TextOrigin origin = text_origin(chrome.editor_frame, pane.editor);
  std::optional<PeekAnchor> anchor =
      place_diagnostic_peek(pane, workbench, *diagnostic, editor_scroll_points(chrome.editor_frame), origin.x, origin.y);
  if (!anchor) return;
  show_diagnostic_peek(pane.editor.peek, *timers, *diagnostic, *anchor);
  // One rest opens the peek at most once; without this, a dismissed peek would come back at the
  // next tick.
  rest.armed = false;
  rest.since_ms = 0;
}

}  // namespace bh::app
