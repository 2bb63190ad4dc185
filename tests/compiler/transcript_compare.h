#pragma once
// Comparing what two forms of one story said when played: the same lines, choices and
// diagnostics, wherever in the files the diagnostics point.

#include <sstream>
#include <string>

namespace bh::compiler::testing {

// Positions differ between the two forms of a story; what was said must not. A
// diagnostic's line reads `diag <severity> <line>:<col> "<message>"...`.
inline std::string without_positions(const std::string& transcript) {
  std::string out;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("diag ")) {
      const std::size_t position = line.find(' ', 5);
      const std::size_t message = line.find(' ', position + 1);
      if (message != std::string::npos) line.erase(position, message - position);
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace bh::compiler::testing
