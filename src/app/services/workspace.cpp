// The project workspace as the application core's service: the quit that waits for the
// unsaved tabs, the state written at shutdown, and freeing the tabs.

#include "app/app.h"
#include "app/workspace/projects.h"
#include "app/workspace/project_panels.h"
#include "app/services/services.h"

namespace bh::app {

namespace {

class ProjectWorkspace final : public Workspace {
 public:
  QuitDecision request_quit(App& app) override { return request_workspace_quit(app); }
  void save_workspace(App& app) override { save_project_state(app); }
  void save_bookmarks(App& app) override {
    tell_unsaved_bookmarks(app, write_project_bookmarks(app.docs.bookmarks, app.project.project_root, *app.io));
  }

  // Nothing is saved here: the quit asked about every unsaved tab.
  void shutdown(App& app) override {
    if (app.docs.scratch_buffer) {
      editor::attach_document(app.editor_pane.editor, *app.docs.scratch_buffer);
    } else {
      editor::detach_document(app.editor_pane.editor);
    }
    app.docs.shown = project::ShownDocument{};
    while (!app.docs.tabs.empty()) (void)app.docs.tabs.remove(app.docs.tabs.size() - 1);
    app.docs.source_cache.clear();
    clear_bookmarks(app.docs.bookmarks, app.editor_pane.editor);
    project::clear_search_results(app.project.search);
  }
};

}  // namespace

std::unique_ptr<Workspace> make_project_workspace() { return std::make_unique<ProjectWorkspace>(); }

}  // namespace bh::app
