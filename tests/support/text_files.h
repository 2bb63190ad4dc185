#pragma once
// Whole files for tests, read and written with the standard library so that what a test
// checks never goes through the code under test.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace bh::test {

inline std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Creates the missing folders on the way.
inline void write_text_file(const std::string& path, std::string_view text) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace bh::test
