#pragma once
// The story runner inside the workbench: the right-hand panel with its slide, playing and
// testing from the editor (the active tab is saved and the analysis refreshed first, so
// the story compiles from what the user sees), the story toolbar's save and load requests
// with their dialogs, the Test panel's batches spread over the ticks, and the keys of the
// Story and Test panels.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"
#include "config/keys.h"
#include "project/workspace_file.h"

namespace bh::app {

struct App;

// Makes the story view and the Test panel (its "Runs:" field holding "100").
void make_story_panels(RunnerPanels& runner, io::Io& io);

// Opens or closes the right-hand panel with its slide, remembering the wider of the
// remembered and the current width.
void toggle_story_panel(PanelChrome& chrome, editor::AnimationTimers* timers);
// The panel toggles: another view is switched to and shown; the view already shown is
// hidden or shown.
void toggle_right_panel_view(PanelChrome& chrome, editor::AnimationTimers* timers, project::RightPanelView view);
// Shows the view in the right-hand panel (opening it) and gives the panel the keys.
void focus_right_panel_view(PanelChrome& chrome, InputState& input, ProjectState& project,
                            editor::AnimationTimers* timers, project::RightPanelView view);

// Plays the story from the bough whose head is on that line (from 0) of the active tab;
// nothing when no bough starts there.
void play_from_line(const DocumentContext& ctx, std::uint64_t line);
// Makes that bough the Test panel's target and starts a batch.
void test_from_line(const DocumentContext& ctx, std::uint64_t line);
// Plays from the nearest bough head at or above the caret of a ".vesk" tab.
void play_from_cursor_command(const DocumentContext& ctx);

// The story toolbar's rewind, fast-forward and restart keys, which act only while the
// right-hand panel has the keys and shows the story.
enum class StoryMove : std::uint8_t { rewind, fast_forward, restart };
void story_move_command(PanelChrome& chrome, InputState& input, RunnerPanels& runner, StoryMove move);

// The tick's steps: the Test panel's runs; its target following the caret; the story
// toolbar's save, save-as and load requests.
void tick_test_runs(FrameStats& frame, RunnerPanels& runner, std::int64_t now_ms);
void tick_test_target(PanelChrome& chrome, OpenDocuments& docs, EditorPane& pane, RunnerPanels& runner);
void tick_story_requests(RunnerPanels& runner, Overlays& overlays, const OpenDocuments& docs, ProjectState& project, io::Io& io);

// The Story panel wrote the save at `path`: the State panel lists it (and shows the new
// values when it shows that save).
void story_save_written(RunnerPanels& runner, std::string_view path);
// Remembers the save as the current one: later starts load it, the story header names it.
// It belongs to the open project: closing the project or opening another forgets it.
void remember_current_save(OpenDocuments& docs, RunnerPanels& runner, std::string_view path);

// Keys for the panels while they have the keyboard: digits take a choice of a waiting
// story; the Test panel's "Runs:" field edits while it has the focus, and Return or
// keypad Enter there starts the runs as "Run Test" does.
void story_view_key(RunnerPanels& runner, std::uint32_t scancode);
void test_panel_key(RunnerPanels& panels, editor::Clipboard& clipboard, FrameStats& frame, std::uint32_t scancode,
                    const config::KeyModifiers& modifiers);
// Typed text for the Test panel's "Runs:" field while it has the focus.
void test_panel_text(RunnerPanels& panels, std::string_view text);
// The State panel's value editor: its keys and typed text.
void state_panel_key(RunnerPanels& panels, editor::Clipboard& clipboard, FrameStats& frame, std::uint32_t scancode,
                     const config::KeyModifiers& modifiers);
void state_panel_text(RunnerPanels& panels, std::string_view text);

// A new live symbol index arrived: the flow graph and the State panel's rows, which are
// built from it, follow.
void rebuild_story_views_from_index(OpenDocuments& docs, RunnerPanels& runner, AppServices& services);
// The tick's share: whatever changed the live index since the views were last built (the
// worker's hand-over, a refresh after a save, a rescan) rebuilds them.
void follow_index_changes(OpenDocuments& docs, RunnerPanels& runner, AppServices& services, FrameStats& frame);
// Asks the flow graph's worker for the graph again, of the active tab's file or of every
// file as the panel's scope says; it arrives through `take_flow_graph`.
void request_flow_graph(OpenDocuments& docs, RunnerPanels& runner, AppServices& services);
// The tick's share: a graph the worker has built since replaces the panel's.
void take_flow_graph(RunnerPanels& runner, FrameStats& frame);
// Whether the views built from the index are still being built from its last change.
bool story_views_pending(const RunnerPanels& runner) noexcept;

// The project hooks: a project opened (the State panel lists its saves and takes the live
// index), closed (the panel lets go of both), and another document shown (the flow graph
// follows when it shows the current file only). A project change also brings the flow
// graph back into view; opening and closing forget the current save.
void story_project_opened(OpenDocuments& docs, RunnerPanels& runner, AppServices& services, std::string_view project_root);
void story_project_closed(OpenDocuments& docs, RunnerPanels& runner);
void story_document_shown(OpenDocuments& docs, RunnerPanels& runner, AppServices& services);

// Frees the story and the Test panel's batch at shutdown.
void shut_down_story(RunnerPanels& runner);

}  // namespace bh::app
