#include "app/input/editor_peek.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/input/editor_pointer.h"
#include "app/overlays/delayed_popups.h"
#include "app/frame/editor_viewport.h"
#include "app/frame/panel_layout.h"

namespace bh::app {
namespace {

// The first diagnostic of the list on the position's line whose text holds its column; a
// diagnostic that marks no text still holds the column it starts at.
const analysis::FileDiagnostic* diagnostic_under(const std::vector<analysis::FileDiagnostic>& entries,
                                                 editor::TextPosition position) {
  for (const analysis::FileDiagnostic& entry : entries) {
    if (entry.line != position.line) continue;
    if (entry.column <= position.column && position.column < std::max(entry.end_column, entry.column + 1)) {
      return &entry;
    }
  }
  return nullptr;
}

bool same_diagnostic(const editor::DiagnosticPeek& peek, const analysis::FileDiagnostic& diagnostic) noexcept {
  return peek.line == diagnostic.line && peek.column == diagnostic.column && peek.end_column == diagnostic.end_column;
}

// The peek the caret brought up is not the pointer's to take away.
bool held_by_caret(editor::EditorView& view, AppServices& services) {
  const editor::DiagnosticPeek& peek = view.peek;
  if (static_cast<PopupState>(peek.state) == PopupState::idle) return false;
  const analysis::FileDiagnostic* at_caret = diagnostic_at_cursor(view, services);
  return at_caret != nullptr && same_diagnostic(peek, *at_caret);
}

void let_go(editor::EditorView& view, AppServices& services) {
  if (!held_by_caret(view, services)) view.peek.dismiss = true;
}

// A waiting request for a diagnostic: its texts and anchor, and the time the delay runs from.
void request_peek(editor::DiagnosticPeek& peek, const analysis::FileDiagnostic& diagnostic, const PeekAnchor& anchor,
                  std::int64_t now_ms) {
  peek.line = diagnostic.line;
  peek.column = diagnostic.column;
  peek.end_column = diagnostic.end_column;
  peek.severity = static_cast<std::uint8_t>(diagnostic.severity);
  peek.help = diagnostic.help.value_or(std::string());
  peek.note = diagnostic.note.value_or(std::string());
  peek.anchor_x = anchor.x;
  peek.anchor_y = anchor.y;
  peek.anchor_width = anchor.width;
  peek.line_height = anchor.height;
  peek.request_ms = now_ms;
  peek.state = static_cast<std::uint8_t>(PopupState::waiting);
}

}  // namespace

void editor_diagnostic_hover(const EditorPointer& at, AppServices& services, editor::AnimationTimers* timers,
                             std::int64_t now_ms, std::optional<editor::TextPosition> position) {
  editor::EditorView& view = at.pane.editor;
  analysis::ProjectAnalysis* analysis = services.analysis->project_analysis();
  const std::string& path = view.path;
  const std::vector<analysis::FileDiagnostic>* entries =
      analysis != nullptr && !path.empty() ? analysis->diagnostics_of(path) : nullptr;
  const analysis::FileDiagnostic* diagnostic =
      entries != nullptr && position ? diagnostic_under(*entries, *position) : nullptr;
  if (diagnostic == nullptr) {
    let_go(view, services);
    return;
  }
  // Over a diagnostic without a help or a note the peek is neither fed nor taken away.
  if (diagnostic->help.value_or("").empty() && diagnostic->note.value_or("").empty()) return;
  const geometry::Rect text = editor_text_rect(at.editor_frame, view);
  const std::optional<PeekAnchor> anchor = place_diagnostic_peek(
      at.pane, at.workbench, *diagnostic, editor_scroll_points(at.editor_frame), text.x, text.y);
  if (!anchor || !timers) return;
  editor::DiagnosticPeek& peek = view.peek;
  peek.dismiss = false;
  switch (static_cast<PopupState>(peek.state)) {
    case PopupState::idle: request_peek(peek, *diagnostic, *anchor, now_ms); return;
    case PopupState::waiting:
      if (!same_diagnostic(peek, *diagnostic)) request_peek(peek, *diagnostic, *anchor, now_ms);
      return;
    case PopupState::shown:
    case PopupState::hiding: show_diagnostic_peek(peek, *timers, *diagnostic, *anchor); return;
  }
}

}  // namespace bh::app
