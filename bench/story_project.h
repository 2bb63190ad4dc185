#pragma once
// A writer's project on disk for the workbench benchmarks: the library and `files` scenes
// from story_generators.h under `root`, with the project file that makes it a project.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "story_generators.h"

namespace bh::bench {

// Writes the project; false when a file could not be written.
inline bool write_story_project(const std::string& root, std::size_t files) {
  std::error_code error;
  std::filesystem::create_directories(root + "/.brackle", error);
  std::filesystem::create_directories(root + "/lib", error);
  bool written = static_cast<bool>(std::ofstream(root + "/.brackle/project.json") << R"({"name": "Saga"})");
  written = written && static_cast<bool>(std::ofstream(root + "/" + PROJECT_LIBRARY_PATH) << project_library());
  for (std::size_t i = 0; i < files && written; ++i) {
    const std::string path = root + "/" + project_scene_path(i);
    if (i % PROJECT_FOLDER_FILES == 0) std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    written = static_cast<bool>(std::ofstream(path, std::ios::binary) << project_scene(i));
  }
  return written;
}

}  // namespace bh::bench
