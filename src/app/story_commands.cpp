/*
 * Connects the application state to the story, test, state and flow graph views. Commands find a
 * bough from an editor line, save the document, bring the right panel into view and start the play
 * or test there, while the tick functions carry out work left for the next frame, such as requests
 * flagged by the story view. The panels must first be made by make_story_panels; apart from that
 * function, code here tests a panel's pointer before using it. The opened, closed and rebuild
 * functions hand the views the project's symbol index and saves folder, and take them away again.
 */
#include "app/story_commands.h"

#include <algorithm>
#include <utility>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/documents.h"
#include "app/modal.h"
#include "app/project_panels.h"
#include "editor/document_tokens.h"
#include "editor/text_field.h"
#include "runner/bough_lookup.h"
#include "runner/save_writer.h"
#include "runner/saves_folder.h"
#include "runner/state_edit.h"
#include "runner/story_toolbar.h"

namespace bh::app {
namespace {

using project::RightPanelView;

// The view looks into the string held by app.current_save, so it must be used up before
// set_current_save replaces that string.
std::optional<std::string_view> current_save(const App& app) {
  if (!app.current_save) return std::nullopt;
  return std::string_view(*app.current_save);
}

// The shown document's tokens, made again first when an edit left them behind (the frame
// makes them too, but a command may run before the next frame).
std::span<const lang::Token> shown_tokens(App& app) {
  if (app.shown.retokenize && app.editor.buffer) editor::retokenize_document(app.editor.tokens, *app.editor.buffer);
  return app.editor.tokens.tokens;
}

// The bough whose head is on the active tab's line, with the tab's path; none without.
struct BoughAtLine {
  // Both strings are owned copies, so the target stays usable while the save and refresh that
  // follow work on the tabs.
  std::string path;
  std::string bough;
};
std::optional<BoughAtLine> bough_at_line(App& app, std::uint64_t line) {
  const project::Tab* tab = app.tabs.active_tab();
  if (!tab) return std::nullopt;
  std::optional<std::string> bough = runner::bough_path_at_line(*app.io, tab->path, line);
  if (!bough) return std::nullopt;
  return BoughAtLine{tab->path, std::move(*bough)};
}

// Toggles only a closed panel, since toggling an open one would close it. The scroll goes back to
// the top because the view shown there may have changed.
void open_right_panel(App& app) {
  if (!app.story_panel_open) toggle_story_panel(app);
  app.right_panel_frame.scroll = 0;
}

// "Load Save": the project's saves by name, or "No saves found". A folder that cannot be
// read counts as empty.
void open_load_save_list(App& app) {
  std::vector<std::string> paths;
  // With no project open the list stays empty, and the dialog still opens to say so.
  if (!app.project_root.empty()) {
    if (Result<std::vector<std::string>> names = runner::list_save_files(*app.io, app.project_root)) {
      const std::string folder = runner::saves_folder(app.project_root);
      for (const std::string& name : *names) paths.push_back(folder + "/" + name);
    }
  }
  open_load_save_dialog(app, std::move(paths));
}

}  // namespace

void make_story_panels(App& app) {
  app.story = std::make_unique<runner::StoryView>(*app.io);
  app.test_panel = std::make_unique<runner::TestPanel>(*app.io);
  app.test_panel->runs_field.set_text("100");
  app.state_panel = std::make_unique<runner::StatePanel>(*app.io);
}

// Flips the panel and restarts its slide. On closing, the stored width only grows: stored 300 and
// shown 360 gives 360, while a shown width of 250 leaves 300 alone. A width of 0 is ignored.
void toggle_story_panel(App& app) {
  const float shown = app.right_panel_frame.rect.width;
  if (app.story_panel_open && shown > 0) app.story_panel_width = std::max(app.story_panel_width, shown);
  app.story_panel_open = !app.story_panel_open;
  restart_panel_slide(app, app.story_panel_slide_timer);
}

// Has three outcomes: a closed panel opens on the view, an open panel showing another view
// switches to it, and an open panel already showing it closes. The old view must be compared
// before it is overwritten.
void toggle_right_panel_view(App& app, RightPanelView view) {
  const bool other_view = app.right_panel_view != view;
  app.right_panel_view = view;
  if (other_view && app.story_panel_open) return;
  toggle_story_panel(app);
}

// Unlike the toggle, this never closes the panel. It also moves the keyboard focus there, which
// story_move_command requires before it acts.
void focus_right_panel_view(App& app, RightPanelView view) {
  app.right_panel_view = view;
  if (!app.story_panel_open) toggle_story_panel(app);
  app.keyboard_focus = FocusedPanel::right_panel;
}

// The bough is looked up first, so a line without one neither saves nor opens anything. The save
// comes before the play because the story is started from a path, not from the editor's buffer.
void play_from_line(App& app, std::uint64_t line) {
  std::optional<BoughAtLine> target = bough_at_line(app, line);
  if (!target || !app.story) return;
  save_and_refresh(app);
  // The story plays where the user can see it, whichever view the panel showed.
  app.right_panel_view = RightPanelView::story;
  open_right_panel(app);
  runner::play_story_at(*app.story, target->path, target->bough, current_save(app));
}

// Takes the same steps in the same order as play_from_line, but shows the test view and hands the
// bough to the test panel.
void test_from_line(App& app, std::uint64_t line) {
  std::optional<BoughAtLine> target = bough_at_line(app, line);
  if (!target || !app.test_panel) return;
  save_and_refresh(app);
  app.right_panel_view = RightPanelView::test_view;
  open_right_panel(app);
  runner::test_story_at(*app.test_panel, target->path, target->bough, current_save(app));
}

void play_from_cursor_command(App& app) {
  const project::Tab* tab = app.tabs.active_tab();
  if (!tab || !tab->path.ends_with(".vesk") || !app.editor.buffer) return;
  const std::uint64_t caret_line = app.editor.buffer->primary().line;
  // The caret may stand anywhere in a bough's text, while play_from_line needs the line of a head,
  // so the tokens are used to find that line first. Without a head nothing happens.
  if (std::optional<std::uint64_t> head = runner::nearest_bough_head_line(shown_tokens(app), caret_line)) {
    play_from_line(app, *head);
  }
}

void story_move_command(App& app, StoryMove move) {
  // The moves count only while the right panel has the keyboard and shows the story, so the same
  // command given from the editor leaves the story where it is.
  if (!app.story || app.keyboard_focus != FocusedPanel::right_panel ||
      app.right_panel_view != RightPanelView::story) {
    return;
  }
  switch (move) {
    case StoryMove::rewind: runner::story_rewind(*app.story); break;
    case StoryMove::fast_forward: runner::story_fast_forward(*app.story); break;
    case StoryMove::restart: runner::story_restart(*app.story); break;
  }
}

void tick_test_runs(App& app, std::int64_t now_ms) {
  // The clock is set before the early return below, so the story gets the time even when no test
  // is running. The clamp matters because the target is unsigned: -5 would otherwise become
  // 18446744073709551611.
  if (app.story) app.story->now_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0));
  if (!app.test_panel || app.test_panel->state != runner::TestState::running) return;
  runner::test_panel_tick(*app.test_panel);
  app.frame_requested = true;  // the counters move, and the results appear at the end
}

void tick_test_target(App& app) {
  const project::Tab* tab = app.tabs.active_tab();
  if (!app.test_panel || !tab || !app.editor.buffer) return;
  if (!app.story_panel_open || app.right_panel_view != RightPanelView::test_view) return;
  if (tab->path.size() < 5 || !tab->path.ends_with(".vesk")) return;
  // The tokens are read as they stand, without shown_tokens, because the tick brings the shown
  // document up to date before its first step.
  runner::follow_editor_cursor(*app.test_panel, app.test_target_cache, tab->path, app.editor.tokens.tokens,
                               app.editor.buffer->primary().line);
}

void tick_story_requests(App& app) {
  if (!app.story) return;
  runner::StoryView& view = *app.story;
  // The exchange clears the flag before the work starts, so one request is carried out once, even
  // when the save fails. Without a current save there is no path to write to, and the name is
  // asked for as with save-as.
  if (std::exchange(view.save_requested, false)) {
    if (app.current_save) {
      if (Status saved = runner::save_story_state(*app.io, view, app.project_root, *app.current_save); !saved) {
        open_save_failed_dialog(app, *app.current_save, saved.error());
      }
    } else {
      open_save_name_prompt(app);
    }
  }
  if (std::exchange(view.save_as_requested, false)) open_save_name_prompt(app);
  if (std::exchange(view.load_requested, false)) open_load_save_list(app);
}

// The path and the name held by the story view are set together so that the two keep naming the
// same save.
void set_current_save(App& app, std::string_view path) {
  app.current_save = std::string(path);
  if (app.story) app.story->save_name = runner::save_display_name(path);
}

void story_view_key(App& app, std::uint32_t scancode) {
  if (!app.story) return;
  // Accepts nine consecutive scancodes starting at DIGIT_1 and turns them into choices 1 to 9:
  // DIGIT_1 + 2 gives choice 3. The range test also keeps the unsigned subtraction from wrapping.
  if (scancode < config::scancode::DIGIT_1 || scancode > config::scancode::DIGIT_1 + 8) return;
  (void)runner::story_view_choice_key(*app.story, scancode - config::scancode::DIGIT_1 + 1);
}

void test_panel_key(App& app, std::uint32_t scancode, const config::KeyModifiers& modifiers) {
  if (!app.test_panel || !app.test_panel->runs_focused) return;
  (void)editor::text_field_handle_key(app.test_panel->runs_field, scancode, modifiers,
                                      app.editor.active_clipboard());
}

void test_panel_text(App& app, std::string_view text) {
  if (app.test_panel && app.test_panel->runs_focused) editor::text_field_insert_text(app.test_panel->runs_field, text);
}

void state_panel_key(App& app, std::uint32_t scancode, const config::KeyModifiers& modifiers) {
  if (app.state_panel) {
    (void)runner::commit_state_edit(*app.state_panel, scancode, modifiers, app.editor.active_clipboard());
  }
}

void state_panel_text(App& app, std::string_view text) {
  if (app.state_panel) runner::state_panel_text_input(*app.state_panel, text);
}

// Without a project analysis the graph gets a null index, and without an active tab it gets no
// path, so it can be rebuilt at any of these stages.
void rebuild_flow_graph(App& app) {
  const analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
  const project::Tab* tab = app.tabs.active_tab();
  runner::build_flow_graph(app.flow_graph, app.flow_panel, *app.io, analysis ? analysis->live_index() : nullptr,
                           tab ? std::optional<std::string_view>(tab->path) : std::nullopt);
}

// Gives the flow graph and the state panel the same live index, so call it when that index has
// been replaced.
void rebuild_story_views_from_index(App& app) {
  rebuild_flow_graph(app);
  const analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
  if (app.state_panel) runner::set_state_symbol_index(*app.state_panel, analysis ? analysis->live_index() : nullptr);
}

void story_project_opened(App& app) {
  if (!app.state_panel) return;
  runner::set_saves_root(*app.state_panel, app.project_root);
  rebuild_story_views_from_index(app);
}

void story_project_closed(App& app) {
  if (!app.state_panel) return;
  // The null index takes the place of the one handed over by rebuild_story_views_from_index, so
  // the panel no longer holds a pointer into the project's analysis.
  runner::set_state_symbol_index(*app.state_panel, nullptr);
  runner::set_saves_root(*app.state_panel, std::nullopt);
}

void story_document_shown(App& app) {
  // The active tab only matters to a graph limited to the current file, so a tab switch costs no
  // rebuild otherwise.
  if (app.flow_panel.current_file_only) rebuild_flow_graph(app);
}

// Empties what the panels hold but keeps the panel objects themselves, so their pointers stay set
// afterwards.
void shut_down_story(App& app) {
  if (app.story) runner::story_view_reset(*app.story);
  if (app.test_panel) runner::deinit_compilation(*app.test_panel);
  if (app.state_panel) runner::unload_state_save(*app.state_panel);
  runner::clear_bough_index(app.flow_graph);
}

}  // namespace bh::app
