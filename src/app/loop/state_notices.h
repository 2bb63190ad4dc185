#pragma once
// What the program keeps besides the user's files (the settings and the log in the
// configuration folder; a project's workspace, bookmarks and file hashes in its `.brackle`
// folder) can fail to be written for a cause that lasts: a folder that cannot be written,
// a `.brackle` that is a symbolic link, which every write of the project's state refuses.
// Each such write only logs its failure, so the state would be lost without the user
// knowing. The user is told in the status line, naming the folder, once per folder that
// cannot be written; what else fails there says nothing more, since the user already
// knows the folder is the cause.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "io/result.h"

namespace bh::io {
class Io;
}

namespace bh::app {

struct EditorPane;
struct FrameStats;
struct Overlays;
struct ProjectState;

// The folders the user has been told about in this run.
struct StateNotices {
  std::set<std::string, std::less<>> told;
};

// The status line's text for a cause: "<what> not saved: cannot write in <folder>",
// followed by " (<Error>)" when the error is known.
std::string unsaved_state_text(std::string_view what, std::string_view folder, std::optional<Error> error);

// Tells the user that `what` ("Settings", "Project state") is not saved because `folder`
// cannot be written, unless this cause was told already; logs the notice as a warning.
void tell_unsaved_state(StateNotices& notices, EditorPane& pane, FrameStats& frame, std::string_view what,
                        std::string_view folder, std::optional<Error> error);
// The same for a write's result: nothing when it succeeded.
void tell_unsaved_state(StateNotices& notices, EditorPane& pane, FrameStats& frame, std::string_view what,
                        std::string_view folder, const Status& written);

// A project the user asked for whose folder, `.brackle` folder or project.json could not
// be made: "No project created in <name> (<Error>)" in a dialog, each time (it answers a
// request rather than a write of the program's own).
void tell_project_not_created(Overlays& overlays, FrameStats& frame, std::string_view folder, Error error);

// At a project's opening: a `.brackle` that is a symbolic link refuses every write of the
// project's state, the worker's file hashes included, so the user is told at once.
void check_project_state_folder(StateNotices& notices, EditorPane& pane, FrameStats& frame, const ProjectState& project, io::Io& io);
// At start-up: a configuration folder in which the log could not be made will not keep
// the settings either.
void check_config_folder(StateNotices& notices, EditorPane& pane, FrameStats& frame);

}  // namespace bh::app
