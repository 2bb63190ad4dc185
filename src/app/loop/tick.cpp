#include "app/loop/tick.h"

#include <utility>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/commands/dispatch.h"
#include "app/overlays/delayed_popups.h"
#include "app/loop/derived_state.h"
#include "app/workspace/documents.h"
#include "app/frame/editor_viewport.h"
#include "app/overlays/modal.h"
#include "app/frame/panel_layout.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/projects.h"
#include "app/workspace/references.h"
#include "app/overlays/shortcut_helper.h"
#include "app/commands/story.h"
#include "config/settings.h"
#include "render/atlas.h"

namespace bh::app {
namespace {

analysis::ProjectAnalysis* project_analysis(AppServices& services) { return services.analysis->project_analysis(); }

// A word accepted in the spelling popup joins the dictionary. The spell-check setting is
// handed on first: it may have changed since the last tick (the Settings panel).
void take_spelling_word(EditorPane& pane, FrameStats& frame, analysis::ProjectAnalysis* analysis) {
  if (analysis) analysis->set_spell_check_enabled(config::live_settings().spell_check_enabled);
  std::optional<std::string> word = std::exchange(pane.editor.pending_dictionary_word, std::nullopt);
  if (!word || !analysis) return;
  analysis->add_spelling_word(*word, pane.editor.path);
  frame.frame_requested = true;
}

// The worker's hand-over. A new live index reaches autocomplete and the editor's
// spans; the story views follow every change of the index (a save's refresh included).
analysis::ExternalChanges take_index_hand_over(OpenDocuments& docs, EditorPane& pane, RunnerPanels& runner,
                                               AppServices& services, FrameStats& frame,
                                               analysis::ProjectAnalysis* analysis) {
  if (!analysis) return {};
  analysis::HandOver hand_over = analysis->poll_hand_over();
  if (hand_over.index_arrived) {
    pane.editor.completion_source = analysis->completion_source();
    pane.editor.text_changed = true;
    frame.frame_requested = true;
  }
  follow_index_changes(docs, runner, services, frame);
  return std::move(hand_over.external);
}

}  // namespace

void app_tick(App& app, std::int64_t now_ms) {
  ++app.frame.ticks;
  analysis::ProjectAnalysis* analysis = project_analysis(app.services);
  editor::advance_timers(*app.timers, now_ms);
  app.frame.now_ms = now_ms;
  refresh_document_state(app.docs, app.editor_pane, app.workbench, app.chrome, app.services, *app.io,
                         app.renderer.get());
  mark_turn_step(app.frame, TurnStep::tick_timers);
  // A character drawn as "?" while the system's fonts were asked for it is drawn again.
  if (app.renderer && render::take_system_fonts(*app.renderer)) app.frame.frame_requested = true;
  advance_tooltip_and_hover(app.input, app.services, app.timers, app.workbench, now_ms);
  finish_panel_slides(app.chrome, app.timers);
  place_panel_frames(app.chrome, app.project, app.timers, app.chrome.window_width, app.chrome.window_height);
  tick_test_runs(app.frame, app.runner, now_ms);
  tick_test_target(app.chrome, app.docs, app.editor_pane, app.runner);
  take_open_chores(app.project);
  load_recents_while_no_project(app.project, *app.io);
  tick_story_requests(app.runner, app.overlays, app.docs, app.project, *app.io);
  take_spelling_word(app.editor_pane, app.frame, analysis);
  take_chosen_folder_answer(app);
  mark_turn_step(app.frame, TurnStep::tick_early);
  // The folder may have opened a project, which makes the analysis.
  analysis = project_analysis(app.services);
  const analysis::ExternalChanges external =
      take_index_hand_over(app.docs, app.editor_pane, app.runner, app.services, app.frame, analysis);
  mark_turn_step(app.frame, TurnStep::tick_index);
  take_flow_graph(app.runner, app.frame);
  mark_turn_step(app.frame, TurnStep::tick_flow);
  if (project::take_search_results(app.project.search)) app.frame.frame_requested = true;
  mark_turn_step(app.frame, TurnStep::tick_search);
  if (app.overlays.modal.response.present) {
    handle_modal_response(app);
    app.frame.frame_requested = true;
  }
  if (run_pending_commands(app)) app.frame.frame_requested = true;
  mark_turn_step(app.frame, TurnStep::tick_commands);
  // The answer or the command may have opened or closed a project.
  analysis = project_analysis(app.services);
  app.services.updates->collect_result(app.frame, app.overlays);
  offer_waiting_update(app.overlays);
  if (std::exchange(app.editor_pane.centre_caret_requested, false)) {
    centre_requested_caret(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.docs.tabs,
                           app.renderer.get());
  }
  advance_diagnostic_peek(app.editor_pane.editor, app.timers, now_ms);
  track_caret_rest(app.chrome, app.editor_pane, app.docs, app.services, app.timers, app.workbench, now_ms);
  mark_turn_step(app.frame, TurnStep::tick_caret);
  tick_rename(app);
  mark_turn_step(app.frame, TurnStep::tick_rename);
  // What a rescan found reaches the open tabs (a clean tab reloads, a tab with unsaved
  // changes asks) and the file tree; then the next rescan starts when it is due.
  if (!external.empty()) {
    for (const std::string& path : external.changed) (void)note_external_change(app.docs, app.editor_pane, app.overlays, app.project, *app.io, path);
    rescan_tree(app.project.file_tree, *app.io);
    app.frame.frame_requested = true;
  }
  ask_next_external_change(app.docs, app.editor_pane, app.overlays, app.project, *app.io);
  mark_turn_step(app.frame, TurnStep::tick_external);
  if (analysis) analysis->periodic_rescan(now_ms);
  mark_turn_step(app.frame, TurnStep::tick_rescan);
  tick_file_tree(app.frame, app.project, *app.io, now_ms);
  mark_turn_step(app.frame, TurnStep::tick_tree);
  tick_shortcut_helper(app.chrome, app.editor_pane, app.input, app.overlays, app.workbench);
  update_derived_state(app);
  mark_turn_step(app.frame, TurnStep::tick_derived);
}

}  // namespace bh::app
