#pragma once
// The project analysis as the application core uses it: opening and closing a project
// start and free it, saves refresh it, a shown document gets its completion source, and
// shutdown waits for its worker. The tick and the interface reach the live records
// through `Analysis::project_analysis()`.

#include <memory>

#include "app/services/services.h"

namespace bh::app {

std::unique_ptr<Analysis> make_analysis_service();

}  // namespace bh::app
