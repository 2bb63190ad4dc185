#pragma once
// What the application core asks of the subsystems that build on it: the workbench
// interface draws the frame and takes events, the project workspace saves its state and
// may hold the quit back for unsaved tabs, the project analysis stops its worker and hands
// its live records to the tick, the story runner and the localization follow the shown
// document, and the update checker runs the daily check.
//
// Each is a small interface the subsystem implements, so tests can put their own in its
// place (services.cpp, frame.cpp and the files they name make the program's own).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "io/io.h"
#include "io/result.h"
#include "platform/events.h"
#include "project/save_steps.h"

namespace bh::analysis {
class ProjectAnalysis;
}
namespace bh::editor {
struct AnimationTimers;
}
namespace bh::localization {
struct LocaleStatus;
}
namespace bh::project {
class TabList;
}

namespace bh::app {

struct App;
struct AppServices;
struct DocumentContext;
struct DocumentShow;
struct EditorPane;
struct FrameStats;
struct OpenDocuments;
struct Overlays;
struct ProjectState;
struct RunnerPanels;

// The workbench interface: builds and draws the whole window each frame; receives the
// events the core does not consume itself.
class Workbench {
 public:
  virtual ~Workbench() = default;
  // Lays out, draws and presents one frame. An error is a failed frame.
  virtual Status build_frame(App& app) = 0;
  // Presents the last frame again with only the caret's blink drawn anew, for a tick in
  // which nothing but the blink moved. False when it cannot (build the frame instead).
  virtual Result<bool> repeat_blink_frame(App&) { return false; }
  virtual void handle_event(App& app, const platform::InputEvent& event) = 0;
};

// What the workspace answers when the user asks to quit.
enum class QuitDecision : std::uint8_t {
  quit_now,  // nothing holds the quit back
  deferred,  // a dialog about unsaved tabs is open; its answer quits or cancels later
};

// The project workspace: the open project, its tabs and bookmarks.
class Workspace {
 public:
  virtual ~Workspace() = default;
  // Asked on a quit event or the quit command. Tabs with unsaved changes open the
  // unsaved-changes dialog (once per dirty tab; Cancel aborts the quit) and answer
  // `deferred`; the dialog's handler then sets `App::running` to false itself.
  virtual QuitDecision request_quit(const DocumentShow& documents, Overlays& overlays) = 0;
  // Write workspace.json and bookmarks.json when a project is open; failures are logged.
  virtual void save_workspace(const DocumentContext& documents) = 0;
  virtual void save_bookmarks(const DocumentContext& documents) = 0;
  // Frees the tabs and the project state at shutdown (after the workers are joined).
  virtual void shutdown(OpenDocuments& docs, EditorPane& pane, ProjectState& project) = 0;
};

// The project analysis: the project scan, the symbol index and its worker. The tick
// drives the live records through `project_analysis()`.
class Analysis {
 public:
  virtual ~Analysis() = default;
  // Waits for the symbol-index worker without a time limit and frees a waiting index.
  virtual void join_workers() = 0;

  // The project hooks below do nothing unless a service overrides them.
  // A project is about to open or has closed: frees the diagnostics, the live index and
  // the scan, after joining the index worker and freeing an index it left; the hover
  // goes, and the editor pane's completion source follows.
  virtual void close_project(EditorPane& /*pane*/, editor::AnimationTimers* /*timers*/) {}
  // `project_root` names the newly opened project: loads its stored hashes, detects the
  // changed files and compiles them for diagnostics, starts the index worker (or indexes
  // inline), checks the spelling and gives the editor pane its completion source.
  virtual void open_project(io::Io& /*io*/, std::string_view /*project_root*/, EditorPane& /*pane*/) {}
  // After the workbench wrote files (`written`, their paths): re-indexes, re-compiles and
  // re-checks the written files that changed at once; the walk over the project for
  // anything else follows on the worker.
  virtual void refresh_project(std::span<const std::string> /*written*/) {}
  // The editor pane shows another document: hands it the diagnostics and the index.
  virtual void document_shown(EditorPane& /*pane*/, editor::AnimationTimers* /*timers*/) {}
  // The live analysis records (index, diagnostics, hover, progress) for the interface;
  // null until a project has been opened.
  virtual analysis::ProjectAnalysis* project_analysis() { return nullptr; }
};

// The story runner's project hooks; the story view and the Test panel are parts of the
// App, which the tick and the commands drive.
class StoryRunner {
 public:
  virtual ~StoryRunner() = default;
  // Frees the story and the Test panel's batch.
  virtual void shutdown(RunnerPanels& runner) = 0;

  // The project hooks below do nothing unless a service overrides them.
  // `project_root` names the newly opened project: points the story saves at it and
  // gives the State panel the live index (rebuilding its rows when a save is loaded).
  virtual void project_opened(OpenDocuments& /*docs*/, RunnerPanels& /*runner*/, AppServices& /*services*/,
                              std::string_view /*project_root*/) {}
  // The project closed: unloads the State panel's save and lists the saves again.
  virtual void project_closed(OpenDocuments& /*docs*/, RunnerPanels& /*runner*/) {}
  // The editor pane shows another document: rebuilds the flow graph when it shows the
  // current file only.
  virtual void document_shown(OpenDocuments& /*docs*/, RunnerPanels& /*runner*/, AppServices& /*services*/) {}
  // The answers of the story's save dialogs. "Save name:" writes the running story's
  // state as `file_name` in the project's saves folder and returns the written path
  // (InvalidPath for a name that could leave the folder); the written or the picked save
  // then becomes the current save, which the next story started loads.
  virtual Result<std::string> save_story_as(io::Io& /*io*/, RunnerPanels& /*runner*/, std::string_view /*project_root*/,
                                            std::string_view /*file_name*/) {
    return fail(Error::NotImplemented);
  }
  virtual void set_current_save(OpenDocuments& /*docs*/, RunnerPanels& /*runner*/, std::string_view /*path*/) {}
};

// Source formatting and localization: the formatter and line-ID stamping behind the
// on-save hook, and the localization status of the shown story file. The base class has
// no steps and no status.
class Localization {
 public:
  virtual ~Localization() = default;
  // The format and stamp steps of a save; none skips them as if both settings were off.
  virtual project::SaveSteps* save_steps() { return nullptr; }
  // The editor pane shows another document: recounts the localization status of a story
  // file, clears it for any other document.
  virtual void document_shown(io::Io& /*io*/, const project::TabList& /*tabs*/, localization::LocaleStatus& /*status*/) {}
};

// The update checker: the background check of the update manifest.
class UpdateChecker {
 public:
  virtual ~UpdateChecker() = default;
  // Starts the worker unless a check already runs (then nothing happens).
  virtual void start_update_check(io::Io& io) = 0;
  // The tick's share: collects a finished result (and joins its worker).
  virtual void collect_result(FrameStats& frame, Overlays& overlays) = 0;
  // At shutdown: cancels a running check, waits for its worker and frees any stored result.
  virtual void join() = 0;
};

struct AppServices {
  std::unique_ptr<Workbench> workbench;
  std::unique_ptr<Workspace> workspace;
  std::unique_ptr<Analysis> analysis;
  std::unique_ptr<StoryRunner> story;
  std::unique_ptr<UpdateChecker> updates;
  std::unique_ptr<Localization> localization;
};

// The program's services: the workbench's frame, the project workspace, the analysis, the
// story runner, the update checker and the localization.
AppServices make_default_services();

// The project workspace's service (workspace_service.cpp).
std::unique_ptr<Workspace> make_project_workspace();
// The story runner's and the localization's services (services.cpp).
std::unique_ptr<StoryRunner> make_story_runner();
std::unique_ptr<Localization> make_localization();

// The workbench's frame (frame.cpp).
std::unique_ptr<Workbench> make_workbench();

}  // namespace bh::app
