#include "app/commands/story.h"

#include <algorithm>
#include <utility>

#include "analysis/file_outline.h"
#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/overlays/modal.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/references.h"
#include "app/frame/right_views.h"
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

// The current save, while it belongs to the open project: a save made or loaded in one
// project is never read or written from another.
std::optional<std::string_view> current_save(const OpenDocuments& docs, const ProjectState& project) {
  if (!docs.current_save || !runner::is_project_save(project.project_root, *docs.current_save)) return std::nullopt;
  return std::string_view(*docs.current_save);
}

void forget_current_save(OpenDocuments& docs, RunnerPanels& runner) {
  docs.current_save.reset();
  if (runner.story) runner.story->save_name.reset();
}

// The shown document's bough tokens with their lines, made again first when an edit left
// the tokens behind (the tick makes them too, but a command may run between its steps).
std::span<const lang::Token> shown_tokens(project::ShownDocument& shown, editor::EditorView& view) {
  if (shown.retokenize && view.buffer) editor::retokenize_document(view.tokens, *view.buffer);
  return editor::bough_head_tokens(view.tokens);
}

// The bough whose head is on the active tab's line, with the tab's path; none without.
struct BoughAtLine {
  std::string path;
  std::string bough;
};

// Saves the active tab and refreshes the project, then finds the bough whose head was on
// that line of the editor in the saved file, so that the story plays what the editor
// shows. A save that formats the text may move the head to another line; its place among
// the heads stays. Nothing is saved when no head stands on the line, and nothing is found
// when the save failed (the file on disk is not what the editor shows).
std::optional<BoughAtLine> save_and_find_bough(const DocumentContext& ctx, std::uint64_t line) {
  const project::Tab* tab = ctx.docs.tabs.active_tab();
  if (!tab || !ctx.editor_pane.editor.buffer) return std::nullopt;
  const std::optional<std::size_t> place = runner::bough_head_place(shown_tokens(ctx.docs.shown, ctx.editor_pane.editor), line);
  if (!place) return std::nullopt;
  // The story is compiled from its files, every one of which must hold a rename under way.
  finish_rename(ctx);
  if (!save_active_tab_and_refresh(ctx)) return std::nullopt;
  editor::retokenize_document(ctx.editor_pane.editor.tokens, *ctx.editor_pane.editor.buffer);
  const std::optional<std::uint64_t> saved_line = runner::bough_head_line(editor::bough_head_tokens(ctx.editor_pane.editor.tokens), *place);
  if (!saved_line) return std::nullopt;
  std::optional<std::string> bough = runner::bough_path_at_line(*ctx.io, tab->path, *saved_line);
  if (!bough) return std::nullopt;
  return BoughAtLine{tab->path, std::move(*bough)};
}

// Shows a view from its start, opening the panel when it is shut.
void open_right_panel(PanelChrome& chrome, editor::AnimationTimers* timers, RightPanelView view) {
  chrome.right_panel_view = view;
  if (!chrome.story_panel_open) toggle_story_panel(chrome, timers);
  right_view_scroll(chrome, view) = 0;
}

// "Load Save": the project's saves by name, or "No saves found". A folder that cannot be
// read counts as empty.
void open_load_save_list(Overlays& overlays, ProjectState& project, io::Io& io) {
  std::vector<std::string> paths;
  if (!project.project_root.empty()) {
    if (Result<std::vector<std::string>> names = runner::list_save_files(io, project.project_root)) {
      const std::string folder = runner::saves_folder(project.project_root);
      for (const std::string& name : *names) paths.push_back(folder + "/" + name);
    }
  }
  open_load_save_dialog(overlays, std::move(paths));
}

}  // namespace

void make_story_panels(RunnerPanels& runner, io::Io& io) {
  runner.story = std::make_unique<runner::StoryView>(io);
  runner.test_panel = std::make_unique<runner::TestPanel>(io);
  runner.test_panel->runs_field.set_text("100");
  runner.state_panel = std::make_unique<runner::StatePanel>(io);
  runner.flow_worker = std::make_unique<runner::FlowGraphWorker>(io, &analysis::outline_of);
}

void toggle_story_panel(PanelChrome& chrome, editor::AnimationTimers* timers) {
  const float shown = chrome.right_panel_frame.rect.width;
  if (chrome.story_panel_open && shown > 0) chrome.story_panel_width = std::max(chrome.story_panel_width, shown);
  chrome.story_panel_open = !chrome.story_panel_open;
  start_panel_slide(timers, chrome.story_panel_slide_timer, chrome.story_panel_open);
}

void toggle_right_panel_view(PanelChrome& chrome, editor::AnimationTimers* timers, RightPanelView view) {
  const bool other_view = chrome.right_panel_view != view;
  chrome.right_panel_view = view;
  if (other_view && chrome.story_panel_open) return;
  toggle_story_panel(chrome, timers);
}

void focus_right_panel_view(PanelChrome& chrome, InputState& input, ProjectState& project,
                            editor::AnimationTimers* timers, RightPanelView view) {
  chrome.right_panel_view = view;
  if (!chrome.story_panel_open) toggle_story_panel(chrome, timers);
  give_keyboard_focus(input.keyboard_focus, project.search, FocusedPanel::right_panel);
}

void play_from_line(const DocumentContext& ctx, std::uint64_t line) {
  if (!ctx.runner.story) return;
  std::optional<BoughAtLine> target = save_and_find_bough(ctx, line);
  if (!target) return;
  // The story plays where the user can see it, whichever view the panel showed.
  open_right_panel(ctx.chrome, ctx.timers, RightPanelView::story);
  runner::play_story_at(*ctx.runner.story, target->path, target->bough, current_save(ctx.docs, ctx.project));
}

void test_from_line(const DocumentContext& ctx, std::uint64_t line) {
  if (!ctx.runner.test_panel) return;
  std::optional<BoughAtLine> target = save_and_find_bough(ctx, line);
  if (!target) return;
  open_right_panel(ctx.chrome, ctx.timers, RightPanelView::test_view);
  runner::test_story_at(*ctx.runner.test_panel, target->path, target->bough, current_save(ctx.docs, ctx.project));
}

void play_from_cursor_command(const DocumentContext& ctx) {
  const project::Tab* tab = ctx.docs.tabs.active_tab();
  if (!tab || !tab->path.ends_with(".vesk") || !ctx.editor_pane.editor.buffer) return;
  const std::uint64_t caret_line = ctx.editor_pane.editor.buffer->primary().line;
  if (std::optional<std::uint64_t> head = runner::nearest_bough_head_line(shown_tokens(ctx.docs.shown, ctx.editor_pane.editor), caret_line)) {
    play_from_line(ctx, *head);
  }
}

void story_move_command(PanelChrome& chrome, InputState& input, RunnerPanels& runner, StoryMove move) {
  if (!runner.story || input.keyboard_focus != FocusedPanel::right_panel ||
      chrome.right_panel_view != RightPanelView::story) {
    return;
  }
  switch (move) {
    case StoryMove::rewind: runner::story_rewind(*runner.story); break;
    case StoryMove::fast_forward: runner::story_fast_forward(*runner.story); break;
    case StoryMove::restart: runner::story_restart(*runner.story); break;
  }
}

void tick_test_runs(FrameStats& frame, RunnerPanels& runner, std::int64_t now_ms) {
  if (runner.story) runner.story->now_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0));
  if (!runner.test_panel || runner.test_panel->state != runner::TestState::running) return;
  runner::test_panel_tick(*runner.test_panel);
  frame.frame_requested = true;  // the counters move, and the results appear at the end
}

void tick_test_target(PanelChrome& chrome, OpenDocuments& docs, EditorPane& pane, RunnerPanels& runner) {
  const project::Tab* tab = docs.tabs.active_tab();
  if (!runner.test_panel || !tab || !pane.editor.buffer) return;
  if (!chrome.story_panel_open || chrome.right_panel_view != RightPanelView::test_view) return;
  if (tab->path.size() < 5 || !tab->path.ends_with(".vesk")) return;
  runner::follow_editor_cursor(*runner.test_panel, runner.story_follow.test_target, tab->path, *pane.editor.buffer,
                               shown_tokens(docs.shown, pane.editor), pane.editor.buffer->primary().line);
}

void tick_story_requests(RunnerPanels& runner, Overlays& overlays, const OpenDocuments& docs, ProjectState& project, io::Io& io) {
  if (!runner.story) return;
  runner::StoryView& view = *runner.story;
  // Each request may open a dialog; one opened over another would replace it, and one
  // opened over a waiting answer would drop that answer. The requests after it wait, in
  // order, until the dialog is answered and the answer carried out.
  const auto dialog_waits = [&overlays] { return overlays.modal.open || overlays.modal.response.present; };
  if (dialog_waits()) return;
  if (std::exchange(view.save_requested, false)) {
    if (const std::optional<std::string_view> save = current_save(docs, project)) {
      if (Status saved = runner::save_story_state(io, view, project.project_root, *save); !saved) {
        open_save_failed_dialog(overlays, *save, saved.error());
      } else {
        story_save_written(runner, *save);
      }
    } else {
      open_save_name_prompt(overlays);
    }
  }
  if (dialog_waits()) return;
  if (std::exchange(view.save_as_requested, false)) open_save_name_prompt(overlays);
  if (dialog_waits()) return;
  if (std::exchange(view.load_requested, false)) open_load_save_list(overlays, project, io);
}

void story_save_written(RunnerPanels& runner, std::string_view path) {
  if (runner.state_panel) runner::state_save_written(*runner.state_panel, path);
}

void remember_current_save(OpenDocuments& docs, RunnerPanels& runner, std::string_view path) {
  docs.current_save = std::string(path);
  if (runner.story) runner.story->save_name = runner::save_display_name(path);
}

void story_view_key(RunnerPanels& runner, std::uint32_t scancode) {
  if (!runner.story) return;
  if (scancode < config::scancode::DIGIT_1 || scancode > config::scancode::DIGIT_1 + 8) return;
  (void)runner::story_view_choice_key(*runner.story, scancode - config::scancode::DIGIT_1 + 1);
}

void test_panel_key(RunnerPanels& runner, FrameStats& frame, editor::Clipboard& clipboard, std::uint32_t scancode,
                    const config::KeyModifiers& modifiers) {
  if (!runner.test_panel || !runner.test_panel->runs_focused) return;
  if (scancode == config::scancode::RETURN || scancode == config::scancode::KP_ENTER) {
    if (runner::start_test_when_ready(*runner.test_panel)) frame.frame_requested = true;
    return;
  }
  (void)editor::text_field_handle_key(runner.test_panel->runs_field, scancode, modifiers, clipboard);
}

void test_panel_text(RunnerPanels& runner, std::string_view text) {
  if (runner.test_panel && runner.test_panel->runs_focused) editor::text_field_insert_text(runner.test_panel->runs_field, text);
}

void state_panel_key(RunnerPanels& runner, FrameStats&, editor::Clipboard& clipboard, std::uint32_t scancode,
                     const config::KeyModifiers& modifiers) {
  if (runner.state_panel) (void)runner::commit_state_edit(*runner.state_panel, scancode, modifiers, clipboard);
}

void state_panel_text(RunnerPanels& runner, std::string_view text) {
  if (runner.state_panel) runner::state_panel_text_input(*runner.state_panel, text);
}

void request_flow_graph(OpenDocuments& docs, RunnerPanels& runner, AppServices& services) {
  const analysis::ProjectAnalysis* analysis = services.analysis->project_analysis();
  const analysis::SymbolIndex* index = analysis ? analysis->live_index() : nullptr;
  if (index == nullptr || !runner.flow_worker) return;
  const project::Tab* tab = docs.tabs.active_tab();
  runner::FlowGraphFiles files = runner::flow_graph_files(
      *index, runner.flow_panel, tab ? std::optional<std::string_view>(tab->path) : std::nullopt);
  runner.flow_worker->request(std::move(files.paths), files.scope);
}

void take_flow_graph(RunnerPanels& runner, FrameStats& frame) {
  if (!runner.flow_worker || !runner.flow_worker->take(runner.flow_graph)) return;
  runner::show_flow_graph(runner.flow_panel, runner.flow_graph);
  frame.frame_requested = true;
}

bool story_views_pending(const RunnerPanels& runner) noexcept { return runner.flow_worker && runner.flow_worker->busy(); }

void rebuild_story_views_from_index(OpenDocuments& docs, RunnerPanels& runner, AppServices& services) {
  const analysis::ProjectAnalysis* analysis = services.analysis->project_analysis();
  runner.story_follow.index_revision = analysis ? analysis->index_revision() : 0;
  request_flow_graph(docs, runner, services);
  if (runner.state_panel)
    runner::set_state_symbol_index(*runner.state_panel, analysis ? analysis->live_index() : nullptr);
}

void follow_index_changes(OpenDocuments& docs, RunnerPanels& runner, AppServices& services, FrameStats& frame) {
  const analysis::ProjectAnalysis* analysis = services.analysis->project_analysis();
  if (!analysis || analysis->index_revision() == runner.story_follow.index_revision) return;
  if (analysis->filing_index()) return;
  rebuild_story_views_from_index(docs, runner, services);
  frame.frame_requested = true;
}

namespace {

// A story, its save and a test batch belong to the project they were begun in: whatever
// the panels showed of the last project goes, so nothing plays on or is saved into the
// next one. A pan that suited the last project's graph could leave the next one out of
// view, its selection names a node of the old graph, and a graph still being built of
// the old project never arrives.
void end_project_story(OpenDocuments& docs, RunnerPanels& runner) {
  runner::flow_graph_panel_home(runner.flow_panel);
  if (runner.flow_worker) runner.flow_worker->forget();
  forget_current_save(docs, runner);
  if (runner.story) runner::close_story(*runner.story);
  if (runner.test_panel) runner::forget_test_batch(*runner.test_panel);
}

}  // namespace

void story_project_opened(OpenDocuments& docs, RunnerPanels& runner, AppServices& services, std::string_view project_root) {
  end_project_story(docs, runner);
  if (!runner.state_panel) return;
  runner::set_saves_root(*runner.state_panel, project_root);
  rebuild_story_views_from_index(docs, runner, services);
}

void story_project_closed(OpenDocuments& docs, RunnerPanels& runner) {
  end_project_story(docs, runner);
  if (!runner.state_panel) return;
  runner::set_state_symbol_index(*runner.state_panel, nullptr);
  runner::set_saves_root(*runner.state_panel, std::nullopt);
}

void story_document_shown(OpenDocuments& docs, RunnerPanels& runner, AppServices& services) {
  if (runner.flow_panel.current_file_only) request_flow_graph(docs, runner, services);
}

void shut_down_story(RunnerPanels& runner) {
  if (runner.story) runner::story_view_reset(*runner.story);
  if (runner.test_panel) runner::deinit_compilation(*runner.test_panel);
  if (runner.state_panel) runner::unload_state_save(*runner.state_panel);
  runner.flow_worker.reset();
  runner::clear_bough_index(runner.flow_graph);
}

}  // namespace bh::app
