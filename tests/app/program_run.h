#pragma once
// Runs build/bin/brackenhall as a child process with its own configuration home, for the
// end-to-end tests and the start-up benchmark. The child gets Mesa's GL 3.3 overrides; on
// a machine without a display it draws through SDL's offscreen driver instead of X.
// Its standard output and error (the platform library's own log) go to a file in the
// configuration home, for reading when a test fails.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/text_files.h"

extern char** environ;

namespace bh::test {

inline std::string program_path() {
  const char* bin = std::getenv("BH_BIN_DIR");
  return std::string(bin ? bin : "build/bin") + "/brackenhall";
}

inline std::string read_text(const std::string& path) { return read_text_file(path); }

// How a child ended: its exit code, or the signal that stopped it.
struct ExitStatus {
  bool exited = false;
  int code = -1;
  int signal = 0;
};

class ProgramRun {
 public:
  // `config_home` becomes XDG_CONFIG_HOME; `extra_env` entries are "NAME=value".
  ProgramRun(const std::string& config_home, const std::vector<std::string>& extra_env = {})
      : m_config_home(config_home) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text = *entry;
      if (text.starts_with("XDG_CONFIG_HOME=") || text.starts_with("BH_FORCE_") || text.starts_with("MESA_GL") ||
          text.starts_with("SDL_VIDEODRIVER=")) {
        continue;
      }
      env.emplace_back(text);
    }
    env.push_back("XDG_CONFIG_HOME=" + config_home);
    env.push_back("MESA_GL_VERSION_OVERRIDE=3.3");
    env.push_back("MESA_GLSL_VERSION_OVERRIDE=330");
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') env.push_back("SDL_VIDEODRIVER=offscreen");
    // An extra entry replaces a variable of the same name.
    for (const std::string& entry : extra_env) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      std::erase_if(env, [&](const std::string& existing) { return existing.starts_with(name); });
      env.push_back(entry);
    }

    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = program_path();
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = config_home + "/program-output.txt";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  ~ProgramRun() {
    if (m_pid > 0 && !m_status) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }
  std::string log_path() const { return m_config_home + "/brackle/brackle.log"; }
  std::string log_text() const { return read_text(log_path()); }
  std::string output_text() const { return read_text(m_config_home + "/program-output.txt"); }

  // Waits until this run's log holds `text` or the child has ended; true when the text is
  // there. A log left by an earlier run in the same home is not this run's until the child
  // has started its own (its first line names the child's pid). The limit only keeps a
  // broken build from hanging the test run.
  bool wait_for_log(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (own_log_text().find(text) != std::string::npos) return true;
      if (poll_exit()) return own_log_text().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void send(int signal_number) {
    if (m_pid > 0 && !m_status) ::kill(m_pid, signal_number);
  }

  // Waits for the child to end; none when it is still running at the limit.
  std::optional<ExitStatus> wait_exit(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!poll_exit() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
  }

 private:
  std::string own_log_text() const {
    std::string text = log_text();
    const std::string banner_pid = " pid=" + std::to_string(m_pid) + "\n";
    const std::size_t first_line_end = text.find('\n');
    if (first_line_end == std::string::npos || first_line_end + 1 < banner_pid.size() ||
        text.compare(first_line_end + 1 - banner_pid.size(), banner_pid.size(), banner_pid) != 0) {
      return {};
    }
    return text;
  }

  bool poll_exit() {
    if (m_status) return true;
    if (m_pid <= 0) return false;
    int raw = 0;
    if (::waitpid(m_pid, &raw, WNOHANG) != m_pid) return false;
    ExitStatus status;
    status.exited = WIFEXITED(raw);
    if (status.exited) status.code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
    m_status = status;
    return true;
  }

  std::string m_config_home;
  pid_t m_pid = -1;
  std::optional<ExitStatus> m_status;
};

}  // namespace bh::test
