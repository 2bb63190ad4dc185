#pragma once
// File reading and writing shared by the build-time tools (bh_embed, bh_wordlist). They
// run before the program's libraries exist, so they use the standard library alone.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace bh::assets::tools {

inline bool read_whole_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes `bytes` to a temporary name beside `output` and renames it, so a failed run never
// leaves a half-written file behind for the next build to pick up. Failures are reported
// on standard error under the tool's name.
inline bool write_file_replacing(const std::string& output, const std::string& bytes, const char* tool) {
  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.flush();
    if (!out) {
      std::cerr << tool << ": cannot write " << temporary << "\n";
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::cerr << tool << ": cannot rename " << temporary << " to " << output << "\n";
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace bh::assets::tools
