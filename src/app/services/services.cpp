// The story runner's and the localization's services, and the set of services the
// program runs with.

#include "app/services/services.h"

#include "app/services/analysis.h"
#include "app/app.h"
#include "app/commands/story.h"
#include "app/services/update.h"
#include "localization/locale_status.h"
#include "localization/save_steps.h"
#include "runner/saves_folder.h"

namespace bh::app {
namespace {

// Holds no state of its own: the hooks work on the documents and panels passed in, so one instance
// serves every project.
class RunnerService final : public StoryRunner {
 public:
  void shutdown(RunnerPanels& runner) override { shut_down_story(runner); }
  void project_opened(OpenDocuments& docs, RunnerPanels& runner, AppServices& services,
                      std::string_view project_root) override {
    story_project_opened(docs, runner, services, project_root);
  }
  void project_closed(OpenDocuments& docs, RunnerPanels& runner) override { story_project_closed(docs, runner); }
  void document_shown(OpenDocuments& docs, RunnerPanels& runner, AppServices& services) override {
    story_document_shown(docs, runner, services);
  }

  Result<std::string> save_story_as(io::Io& io, RunnerPanels& runner, std::string_view project_root,
                                    std::string_view file_name) override {
    // The write below dereferences the story, so a call without one ends here with an error.
    if (!runner.story) return fail(Error::InvalidArgument);
    Result<std::string> written = runner::save_story_as(io, *runner.story, project_root, file_name);
    // Runs only after a successful write and uses the path that was really written. A failed write
    // skips it, and the error goes back to the caller.
    if (written) story_save_written(runner, *written);
    return written;
  }
  void set_current_save(OpenDocuments& docs, RunnerPanels& runner, std::string_view path) override {
    remember_current_save(docs, runner, path);
  }
};

// Owns the save steps from construction on and lends them as a plain pointer, which is valid only
// while this service lives.
class LocalizationService final : public Localization {
 public:
  LocalizationService() : m_steps(localization::make_save_steps()) {}
  project::SaveSteps* save_steps() override { return m_steps.get(); }

  // A story file becomes the one the locale panel reports on; any other tab clears it.
  void document_shown(io::Io& io, const project::TabList& tabs, localization::LocaleStatus& status) override {
    const project::Tab* tab = tabs.active_tab();
    // With no active tab the call is still made, with an empty path, so the status hears about the
    // last tab closing as well.
    localization::activate_locale_file(io, status, tab ? std::string_view(tab->path) : "");
  }

 private:
  std::unique_ptr<project::SaveSteps> m_steps;
};

}  // namespace

std::unique_ptr<StoryRunner> make_story_runner() { return std::make_unique<RunnerService>(); }

std::unique_ptr<Localization> make_localization() { return std::make_unique<LocalizationService>(); }

// The caller owns the whole set through its unique pointers. Building it starts neither analysis
// nor an update check: the first waits for a project to open, the second for its first request.
AppServices make_default_services() {
  AppServices services;
  services.workbench = make_workbench();
  services.workspace = make_project_workspace();
  services.analysis = make_analysis_service();
  services.story = make_story_runner();
  // The service keeps these settings and makes its checker from them when a check is first asked
  // for.
  services.updates = make_update_service(update::build_check_settings());
  services.localization = make_localization();
  return services;
}

}  // namespace bh::app
