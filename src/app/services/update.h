#pragma once
// The update checker as the application core uses it: the gate at start-up and the
// "Check for Updates" command start a check, the tick collects its result, shutdown
// cancels a check still running.

#include <memory>

#include "app/app.h"
#include "app/services/services.h"
#include "update/check_settings.h"
#include "update/update_checker.h"

namespace bh::app {

// The checker for `settings` (the build's own: `update::build_check_settings()`).
std::unique_ptr<UpdateChecker> make_update_service(update::CheckSettings settings);

// What the tick does with a collected result: an available update that the user has not
// skipped waits in `Overlays::update_offer` for the update dialog; everything else is dropped
// (the worker has logged it).
void take_update_result(FrameStats& frame, Overlays& overlays, update::UpdateResult result);

}  // namespace bh::app
