#pragma once
// A temporary folder for the workspace tests: a configuration home (the log open inside
// it, recents.json beside it) and room for project folders, with helpers to write and
// read files, to read back the logged lines, and an I/O double whose writes fail.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_buffer.h"
#include "io/forwarding_io.h"
#include "io/log.h"
#include "io/log_fixtures.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::project::test {

using bh::test::read_text_file;
using bh::test::write_text_file;

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// The buffer's lines.
inline std::vector<std::string> lines_of(const editor::TextBuffer& buffer) {
  std::vector<std::string> lines;
  for (const editor::TextLine& line : buffer.lines()) lines.emplace_back(line.text());
  return lines;
}

// Creating files fails with NoSpaceLeft, as on a full disk; everything else is real.
class FailingWriteIo : public io::ForwardingIo {
 public:
  Result<io::File> create_file(std::string_view, io::CreateMode) override { return fail(Error::NoSpaceLeft); }
};

class WorkspaceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(config_dir());
    io::open_log(io::system_io());
  }
  void TearDown() override { io::close_log(); }

  io::Io& io() { return io::system_io(); }
  std::string path(const std::string& name) const { return m_dir.path() + "/" + name; }
  std::string config_home() const { return path("config"); }
  std::string config_dir() const { return path("config/brackle"); }
  // A project folder `name` with a `.brackle` folder and, unless none, a project.json.
  std::string make_project(const std::string& name, std::optional<std::string> project_json = "{\"name\": \"P\"}") {
    const std::string root = path(name);
    std::filesystem::create_directories(root + "/.brackle");
    if (project_json) write_text_file(root + "/.brackle/project.json", *project_json);
    return root;
  }

  // The lines logged since the log opened, without timestamps and banner:
  // "[warning] [settings] parse workspace.json failed: DuplicateField".
  std::vector<std::string> logged() const {
    std::vector<std::string> lines;
    std::istringstream in(read_text_file(config_dir() + "/brackle.log"));
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t close = line.find("] ");
      if (close == std::string::npos) continue;
      std::string rest = line.substr(close + 2);
      if (rest.starts_with("[info] [app]")) continue;
      lines.push_back(rest);
    }
    return lines;
  }
  bool was_logged(std::string_view text) const {
    for (const std::string& line : logged()) {
      if (line == text) return true;
    }
    return false;
  }

 private:
  bh::test::TempDir m_dir;
  io::test::ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.path() + "/config"};
};

}  // namespace bh::project::test
