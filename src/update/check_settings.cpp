#include "update/check_settings.h"

// Set by the build from the BRACKENHALL_UPDATE_URL cache variable.
#ifndef BH_UPDATE_URL
#define BH_UPDATE_URL ""
#endif

namespace bh::update {

CheckSettings build_check_settings() {
  CheckSettings settings;
  settings.endpoint = BH_UPDATE_URL;
  return settings;
}

}  // namespace bh::update
