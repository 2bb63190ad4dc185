#pragma once
// A click in a runner panel asks the application to open a file with the cursor on a line.

#include <cstdint>
#include <string>

namespace bh::runner {

struct GotoRequest {
  std::string file;
  std::uint64_t line = 0;  // from 1
};

}  // namespace bh::runner
