#pragma once
// A fresh temporary folder of this benchmark run's own: runs on one machine at the same
// time never share files. Made on first use and removed when the program ends; empty
// when it cannot be made.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bh::bench {

inline const std::filesystem::path& scratch_folder() {
  static const struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "bh_bench_XXXXXX").string();
      if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

// Removes a folder a benchmark made, with all it holds, when the program ends (as a
// function's static).
struct FolderRemover {
  std::filesystem::path path;
  ~FolderRemover() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace bh::bench
