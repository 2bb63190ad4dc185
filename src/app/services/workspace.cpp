// The project workspace as the application core's service: the quit that waits for the
// unsaved tabs, the state written at shutdown, and freeing the tabs.

#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/workspace/projects.h"
#include "app/workspace/project_panels.h"
#include "app/services/services.h"

namespace bh::app {

namespace {

class ProjectWorkspace final : public Workspace {
 public:
  QuitDecision request_quit(const DocumentShow& documents, Overlays& overlays) override {
    return request_workspace_quit(documents, overlays);
  }
  void save_workspace(const DocumentContext& documents) override { save_project_state(documents); }
  void save_bookmarks(const DocumentContext& documents) override {
    tell_unsaved_bookmarks(documents.state_notices, documents.editor_pane, documents.frame, documents.project,
                           write_project_bookmarks(documents.docs.bookmarks, documents.project.project_root, *documents.io));
  }

  // Nothing is saved here: the quit asked about every unsaved tab.
  void shutdown(OpenDocuments& docs, EditorPane& pane, ProjectState& project) override {
    if (docs.scratch_buffer) {
      editor::attach_document(pane.editor, *docs.scratch_buffer);
    } else {
      editor::detach_document(pane.editor);
    }
    docs.shown = project::ShownDocument{};
    while (!docs.tabs.empty()) (void)docs.tabs.remove(docs.tabs.size() - 1);
    docs.source_cache.clear();
    clear_bookmarks(docs.bookmarks, pane.editor);
    project::clear_search_results(project.search);
  }
};

}  // namespace

std::unique_ptr<Workspace> make_project_workspace() { return std::make_unique<ProjectWorkspace>(); }

}  // namespace bh::app
