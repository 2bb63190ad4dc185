#pragma once
// Copies a folder of the source tree as the repository holds it, for the tests and
// benchmarks that play a session on a copy of the sample project. Only the files git
// tracks there are copied: whatever a writer's own session left in the folder (the
// workspace and saves in .brackle/, string tables in *.locales/, an exported CSV) stays
// behind. A source tree that is no git checkout has no such record; then everything is
// copied except what the program writes into a project (.brackle/ but its project.json,
// and the *.locales/ folders).

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bh::test {

// The files git tracks under `folder`, relative to it; empty when git cannot say.
inline std::vector<std::string> git_tracked_files(const std::string& folder) {
  std::string quoted = "'";
  for (char c : folder) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::vector<std::string> files;
  FILE* listing = ::popen(("git -C " + quoted + " ls-files -z -- . 2>/dev/null").c_str(), "r");
  if (listing == nullptr) return files;
  std::string name;
  for (int c = std::fgetc(listing); c != EOF; c = std::fgetc(listing)) {
    if (c != '\0') {
      name += static_cast<char>(c);
      continue;
    }
    files.push_back(name);
    name.clear();
  }
  if (::pclose(listing) != 0) files.clear();
  return files;
}

// Every file under `folder` but what the program writes into a project.
inline std::vector<std::string> project_source_files(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(folder, error); entry != fs::recursive_directory_iterator();
       entry.increment(error)) {
    const fs::path& path = entry->path();
    if (entry->is_directory() && path.extension() == ".locales") {
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file()) continue;
    const fs::path relative = fs::relative(path, folder);
    if (*relative.begin() == ".brackle" && relative != fs::path(".brackle/project.json")) continue;
    files.push_back(relative.string());
  }
  return files;
}

// Copies the tracked files of `from` into the new folder `to`; false when one could not be
// copied or there was none.
inline bool copy_tracked_files(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::vector<std::string> files = git_tracked_files(from);
  if (files.empty()) files = project_source_files(from);
  std::error_code error;
  for (const std::string& file : files) {
    const fs::path target = fs::path(to) / file;
    fs::create_directories(target.parent_path(), error);
    if (!fs::copy_file(fs::path(from) / file, target, error)) return false;
  }
  return !files.empty();
}

}  // namespace bh::test
