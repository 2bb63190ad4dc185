#include "app/services/update.h"

#include "app/app.h"
#include "config/settings.h"

namespace bh::app {
namespace {

class UpdateService final : public UpdateChecker {
 public:
  explicit UpdateService(update::CheckSettings settings) : m_settings(std::move(settings)) {}

  void start_update_check(io::Io& io) override {
    // Made on the first request, so a run that never checks keeps no checker at all.
    if (!m_checker) m_checker = std::make_unique<update::UpdateChecker>(m_settings, io);
    m_checker->start_update_check();
  }

  void collect_result(FrameStats& frame, Overlays& overlays) override {
    if (!m_checker) return;
    if (std::optional<update::UpdateResult> result = m_checker->collect_result()) {
      take_update_result(frame, overlays, std::move(*result));
    }
  }

  void join() override {
    if (m_checker) m_checker->shutdown();
  }

 private:
  update::CheckSettings m_settings;
  std::unique_ptr<update::UpdateChecker> m_checker;
};

}  // namespace

std::unique_ptr<UpdateChecker> make_update_service(update::CheckSettings settings) {
  return std::make_unique<UpdateService>(std::move(settings));
}

void take_update_result(FrameStats& frame, Overlays& overlays, update::UpdateResult result) {
  if (!update::should_offer_update(result, config::live_settings().update_skipped_version)) return;
  overlays.update_offer = std::move(result.info);
  frame.frame_requested = true;  // a worker's hand-over, with no event to redraw the window
}

}  // namespace bh::app
