#pragma once
// The navigation history: where the caret stood before each jump to another place (go to
// definition, a picked location), so Navigate Back returns there.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bh::app {

struct App;

struct NavPoint {
  std::string path;
  std::uint64_t line = 0;  // from 0
  std::uint64_t column = 0;
  friend bool operator==(const NavPoint&, const NavPoint&) = default;
};

struct NavigationHistory {
  std::vector<NavPoint> back;     // oldest first
  std::vector<NavPoint> forward;  // the newest undone jump last
};

// Records where the active tab's caret stands, before a jump away from it; nothing
// without an active tab.
void record_current_location(App& app);

}  // namespace bh::app
