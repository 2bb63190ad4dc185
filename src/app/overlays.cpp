#include "app/overlays.h"

namespace bh::app {

void open_settings_panel(App&) {}

}  // namespace bh::app
