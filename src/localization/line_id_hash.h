#pragma once
// Hashing line IDs by their 17 bytes, for the ID sets and translation tables.

#include <cstddef>

#include "io/hash.h"
#include "io/line_id.h"

namespace bh::localization {

struct LineIdHash {
  std::size_t operator()(const io::LineId& id) const noexcept {
    return static_cast<std::size_t>(io::wyhash(id.text()));
  }
};

}  // namespace bh::localization
