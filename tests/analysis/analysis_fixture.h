#pragma once
// A temporary project folder for the analysis tests (with the log open in a configuration
// home beside it, so logged lines can be read back), helpers to write sources into it, and
// an I/O double that counts which files were opened for reading.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/forwarding_io.h"
#include "io/log.h"
#include "io/log_fixtures.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::analysis::test {

using bh::test::read_text_file;
using bh::test::write_text_file;

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Counts the files opened for reading, by path (any thread).
class OpenCountingIo : public io::ForwardingIo {
 public:
  Result<io::File> open_file(std::string_view path) override {
    {
      std::lock_guard lock(m_mutex);
      ++m_opened[std::string(path)];
    }
    return io::ForwardingIo::open_file(path);
  }
  int opened(const std::string& path) {
    std::lock_guard lock(m_mutex);
    return m_opened[path];
  }
  void forget() {
    std::lock_guard lock(m_mutex);
    m_opened.clear();
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, int> m_opened;
};

class ProjectFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir.path() + "/config/brackle");
    std::filesystem::create_directories(root() + "/.brackle");
    io::open_log(io::system_io());
  }
  void TearDown() override { io::close_log(); }

  io::Io& io() { return io::system_io(); }
  std::string root() const { return m_dir.path() + "/project"; }
  std::string path(std::string_view relative) const { return root() + "/" + std::string(relative); }
  std::string write(std::string_view relative, std::string_view text) {
    const std::string full = path(relative);
    write_text_file(full, text);
    return full;
  }

  // The lines logged since the log opened, without timestamps: "[info] [tabs] external change: ...".
  std::vector<std::string> logged() const {
    std::vector<std::string> lines;
    std::istringstream in(read_text_file(m_dir.path() + "/config/brackle/brackle.log"));
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t close = line.find("] ");
      if (close == std::string::npos) continue;
      std::string rest = line.substr(close + 2);
      if (!rest.starts_with("[info] [app]")) lines.push_back(rest);
    }
    return lines;
  }

 private:
  bh::test::TempDir m_dir;
  io::test::ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.path() + "/config"};
};

}  // namespace bh::analysis::test
