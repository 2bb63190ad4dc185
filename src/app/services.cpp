// The stand-ins for the subsystems that are not built yet. Each does exactly what the core
// may rely on when the subsystem has nothing to do: no worker runs, a save only writes.

#include "app/services.h"

#include "app/analysis_service.h"
#include "app/app.h"
#include "app/update_service.h"

namespace bh::app {
namespace {

class NoStoryRunner final : public StoryRunner {
 public:
  void tick(App&, std::int64_t) override {}
  void shutdown(App&) override {}
};

}  // namespace

AppServices make_default_services() {
  AppServices services;
  services.workbench = make_workbench();
  services.workspace = make_project_workspace();
  services.analysis = make_analysis_service();
  services.story = std::make_unique<NoStoryRunner>();
  services.updates = make_update_service(update::build_check_settings());
  services.localization = std::make_unique<Localization>();
  return services;
}

}  // namespace bh::app
