#pragma once
// A configuration folder in a temporary directory with the log open inside it, so a test
// can write the files the config library reads and check the lines it logs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/log.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::config::test {

using bh::test::read_text_file;
using bh::test::write_text_file;

class ConfigFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old_xdg = old;
    ::setenv("XDG_CONFIG_HOME", m_home.path().c_str(), 1);
    m_dir = m_home.path() + "/brackle";
    std::filesystem::create_directories(m_dir);
    io::open_log(io::system_io());
  }
  void TearDown() override {
    io::close_log();
    if (m_old_xdg) {
      ::setenv("XDG_CONFIG_HOME", m_old_xdg->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }

  const std::string& dir() const { return m_dir; }
  std::string file(const std::string& name) const { return m_dir + "/" + name; }
  void write(const std::string& name, std::string_view text) const { write_text_file(file(name), text); }

  // The texts of the lines logged since the log was opened (after the banner), each with
  // its level and scope: "[warning] [settings] parse settings.json failed: SyntaxError".
  std::vector<std::string> logged() const {
    std::vector<std::string> lines;
    std::istringstream in(read_text_file(file("brackle.log")));
    std::string line;
    while (std::getline(in, line)) {
      // "[2024-01-01 00:00:00.000] [level] [scope] text": drop the timestamp.
      std::size_t close = line.find("] ");
      if (close == std::string::npos) continue;
      std::string rest = line.substr(close + 2);
      if (rest.find("[app]") != std::string::npos) continue;  // banner lines
      lines.push_back(rest);
    }
    return lines;
  }

 private:
  bh::test::TempDir m_home;
  std::string m_dir;
  std::optional<std::string> m_old_xdg;
};

}  // namespace bh::config::test
