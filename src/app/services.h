#pragma once
// What the application core asks of the subsystems that build on it: the workbench
// interface draws the frame and takes events, the project workspace saves its state and
// may hold the quit back for unsaved tabs, the project analysis and the story runner do
// their per-tick work and stop their workers, and the update checker runs the daily check.
//
// Each is a small interface the subsystem implements. The core ships a stand-in for each
// (services.cpp, frame.cpp): a status-line frame, no project, no workers, so the program
// runs and shuts down cleanly before those subsystems exist. A subsystem that lands
// replaces its stand-in in `make_default_services` and nothing else in the core changes.

#include <cstdint>
#include <memory>

#include "io/io.h"
#include "io/result.h"
#include "platform/events.h"

namespace bh::app {

struct App;

// Subsystem 7: builds and draws the whole window each frame; receives the events the core
// does not consume itself.
class Workbench {
 public:
  virtual ~Workbench() = default;
  // Lays out, draws and presents one frame. An error is a failed frame.
  virtual Status build_frame(App& app) = 0;
  virtual void handle_event(App& app, const platform::InputEvent& event) = 0;
};

// What the workspace answers when the user asks to quit.
enum class QuitDecision : std::uint8_t {
  quit_now,  // nothing holds the quit back
  deferred,  // a dialog about unsaved tabs is open; its answer quits or cancels later
};

// Subsystem 9: the open project, its tabs and bookmarks.
class Workspace {
 public:
  virtual ~Workspace() = default;
  // Asked on a quit event or the quit command. Tabs with unsaved changes open the
  // unsaved-changes dialog (once per dirty tab; Cancel aborts the quit) and answer
  // `deferred`; the dialog's handler then sets `App::running` to false itself.
  virtual QuitDecision request_quit(App& app) = 0;
  // Write workspace.json and bookmarks.json when a project is open; failures are logged.
  virtual void save_workspace(App& app) = 0;
  virtual void save_bookmarks(App& app) = 0;
  // Frees the tabs and the project state at shutdown (after the workers are joined).
  virtual void shutdown(App& app) = 0;
};

// Subsystem 10: the project scan, the symbol index and its worker.
class Analysis {
 public:
  virtual ~Analysis() = default;
  // The tick's share: the index hand-over, the periodic rescan, the diagnostic peek.
  virtual void tick(App& app, std::int64_t now_ms) = 0;
  // Waits for the symbol-index worker without a time limit and frees a waiting index.
  virtual void join_workers() = 0;
};

// Subsystem 8: the story view, test runs and saves.
class StoryRunner {
 public:
  virtual ~StoryRunner() = default;
  // The tick's share: test runs and the story's save and load requests.
  virtual void tick(App& app, std::int64_t now_ms) = 0;
  virtual void shutdown(App& app) = 0;
};

// Subsystem 12: the background check of the update manifest.
class UpdateChecker {
 public:
  virtual ~UpdateChecker() = default;
  // Starts the worker unless a check already runs (then nothing happens).
  virtual void start_update_check(io::Io& io) = 0;
  // The tick's share: collects a finished result (and joins its worker).
  virtual void collect_result(App& app) = 0;
  // At shutdown: cancels a running check, waits for its worker and frees any stored result.
  virtual void join() = 0;
};

struct AppServices {
  std::unique_ptr<Workbench> workbench;
  std::unique_ptr<Workspace> workspace;
  std::unique_ptr<Analysis> analysis;
  std::unique_ptr<StoryRunner> story;
  std::unique_ptr<UpdateChecker> updates;
};

// The services of this build: the stand-ins wherever a subsystem does not exist yet.
AppServices make_default_services();

// The stand-in frame of the workbench (frame.cpp): the theme's editor background and the
// status line.
std::unique_ptr<Workbench> make_status_line_workbench();

}  // namespace bh::app
