#pragma once
// The project analysis as the application core uses it: opening and closing a project
// start and free it, saves refresh it, and the tick files what its worker handed over,
// starts the periodic rescan, takes a word the user accepted in the spelling popup and
// advances the hover popup. The interface reads the live records through
// `Analysis::project_analysis()`.

#include <memory>

#include "app/services.h"

namespace bh::app {

std::unique_ptr<Analysis> make_analysis_service();

}  // namespace bh::app
