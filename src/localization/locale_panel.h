#pragma once
// The locale panel's commands: the file's three (Stamp IDs, Export CSV, Generate .veskl)
// and the project's three, in the order the panel shows their buttons.

#include <cstdint>

namespace bh::localization {

enum class PanelCommand : std::uint8_t {
  stamp_ids = 0,
  export_csv = 1,
  generate = 2,
  stamp_all = 3,
  export_all = 4,
  generate_all = 5,
};

}  // namespace bh::localization
