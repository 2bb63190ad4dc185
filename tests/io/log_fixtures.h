#pragma once
// Shared by the log and crash-report tests: a configuration home in a temporary folder for
// the length of a test, file reading, and an I/O double whose wall clock is set by hand.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "io/forwarding_io.h"
#include "io/log.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::io::test {

// Sets (or with nullopt unsets) an environment variable and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

// A wall clock that stands still until the test moves it.
class ClockIo : public ForwardingIo {
 public:
  std::int64_t clock_now(Clock clock) override {
    if (clock == Clock::real) return now_ns;
    return ForwardingIo::clock_now(clock);
  }
  std::int64_t now_ns = 1'709'210'096'789'000'000;  // 2024-02-29 12:34:56.789 UTC
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

using bh::test::split_lines;

// True when `text` starts with `pattern`, where "#" in the pattern stands for any digit.
// (std::regex trips a false uninitialised-value warning in sanitizer builds.)
inline bool starts_with_pattern(std::string_view text, std::string_view pattern) {
  if (text.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '#' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

inline bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A configuration home in a fresh temporary folder; the log is closed when it ends so no
// test leaves the process-wide log open for the next one.
class ConfigHome {
 public:
  ConfigHome() : m_xdg("XDG_CONFIG_HOME", m_dir.path()) {}
  ~ConfigHome() { close_log(); }
  const std::string& path() const { return m_dir.path(); }
  std::string log_file() const { return m_dir.path() + "/brackle/brackle.log"; }
  std::string prev_log_file() const { return m_dir.path() + "/brackle/brackle.prev.log"; }

 private:
  bh::test::TempDir m_dir;
  ScopedEnv m_xdg;
};

}  // namespace bh::io::test
