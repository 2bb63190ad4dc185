/*
 * Keeps two stacks of caret places, one behind and one ahead, and moves the editor between them. A
 * recorded jump pushes onto the back stack and drops what lay ahead. A step back or forward pops
 * one stack, pushes the present place onto the other and hands the popped point to the shared
 * jump, which itself records nothing.
 */
#include "app/workspace/navigation.h"

#include <algorithm>
#include <utility>

#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/frame/editor_viewport.h"
#include "app/frame/panel_layout.h"
#include "editor/line_layout.h"

namespace bh::app {
namespace {

// Callers check first for an active tab and a buffer, since both are dereferenced here unchecked.
NavPoint current_location(const project::TabList& tabs, const editor::EditorView& view) {
  const project::Tab& tab = *tabs.active_tab();
  const editor::Cursor& caret = view.buffer->primary();
  return NavPoint{tab.path, caret.line, caret.column};
}

// Moves the newest point of `from` to the editor, leaving the current place in `to`.
void step_history(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                  InputState& input, std::vector<NavPoint>& from, std::vector<NavPoint>& to) {
  if (!show.docs.tabs.active_tab() || !show.editor_pane.editor.buffer || from.empty()) return;
  NavPoint point = std::move(from.back());
  from.pop_back();
  // Pushed directly, because `record_nav_point` would clear the forward list. With back [A, B] and
  // the caret at C, a step back leaves back [A], forward [C] and jumps to B. One point out and one
  // in keeps the lists' combined size, so nothing is trimmed.
  to.push_back(current_location(show.docs.tabs, show.editor_pane.editor));
  goto_history_entry(show, pane_state, renderer, input, std::move(point));
}

}  // namespace

void record_nav_point(NavigationHistory& history, std::string_view path, std::uint64_t line, std::uint64_t column) {
  history.back.push_back(NavPoint{std::string(path), line, column});
  if (history.back.size() > NAVIGATION_LIMIT) {
    // The oldest points stand at the front: with 51 points, the first one goes.
    history.back.erase(history.back.begin(), history.back.end() - static_cast<std::ptrdiff_t>(NAVIGATION_LIMIT));
  }
  history.forward.clear();
}

void record_current_location(OpenDocuments& docs, EditorPane& pane) {
  if (!docs.tabs.active_tab() || !pane.editor.buffer) return;
  const NavPoint here = current_location(docs.tabs, pane.editor);
  record_nav_point(pane.navigation, here.path, here.line, here.column);
}

void nav_back_command(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                      InputState& input) {
  NavigationHistory& history = show.editor_pane.navigation;
  step_history(show, pane_state, renderer, input, history.back, history.forward);
}

void nav_forward_command(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                         InputState& input) {
  NavigationHistory& history = show.editor_pane.navigation;
  step_history(show, pane_state, renderer, input, history.forward, history.back);
}

void goto_history_entry(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                        InputState& input, NavPoint point) {
  if (!open_path_in_tab(show, point.path) || !show.editor_pane.editor.buffer) return;
  // Taken only after the open, which can change the buffer the pane shows.
  editor::TextBuffer& buffer = *show.editor_pane.editor.buffer;
  editor::Cursor& caret = buffer.primary();
  caret.line = std::min<std::uint64_t>(point.line, buffer.line_count() - 1);
  // A column past the line's end stands at its end, as the editor reads it.
  caret.column = point.column;
  editor::reveal_folded_line(show.editor_pane.editor.layout, caret.line, buffer.lines());
  const float row_top =
      static_cast<float>(caret_display_row(show.editor_pane.editor, pane_state, show.editor_frame, renderer)) *
      code_line_height(show.editor_pane);
  const float view = show.editor_frame.rect.height - ui::TAB_STRIP_HEIGHT;
  // With a view 600 points high, a row at 1000 scrolls to 700, while one at 200 would give -100
  // and stays at 0.
  set_editor_scroll_points(show.editor_frame, std::max(row_top - view / 2, 0.0f));
  give_text_the_keys(input, show.project, show.editor_pane);
}

}  // namespace bh::app
