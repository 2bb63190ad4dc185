#pragma once
// Runs a build of the program as a child process with its own configuration home, for the
// end-to-end tests and the start-up benchmark: build/bin/brackenhall_scripted, which reads
// the test switches and BH_SCRIPT from its environment, unless a run asks for the shipped
// build/bin/brackenhall, which reads none of them. The child gets Mesa's GL 3.3 overrides; on
// a machine without a display it draws through SDL's offscreen driver instead of X.
// Its standard output and error (the platform library's own log) go to a file in the
// configuration home, for reading when a test fails.
//
// A run that reuses a configuration home finds the previous run's log there until the new
// process has opened its own (which moves the old one to brackle.prev.log), so a wait for a
// log line reads only what follows this run's banner, the line that names its process id.
// The program opens its log after its stop signals have their handlers.
//
// The child starts as from a terminal, whatever the test run was started from: every stop
// signal at its default and none blocked. A shell starts a background job with SIGINT and
// SIGQUIT ignored, and nohup ignores SIGHUP; the program keeps a signal its caller ignores
// ignored, so a child inheriting that would never stop on it.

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
#include "support/wait.h"

extern char** environ;

namespace bh::test {

enum class Program { scripted, shipped };

inline std::string program_path(Program which = Program::scripted) {
  const char* bin = std::getenv("BH_BIN_DIR");
  return std::string(bin ? bin : "build/bin") + (which == Program::shipped ? "/brackenhall" : "/brackenhall_scripted");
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
  ProgramRun(const std::string& config_home, const std::vector<std::string>& extra_env = {},
             Program which = Program::scripted)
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
    std::string program = program_path(which);
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = config_home + "/program-output.txt";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (int signal_number : {SIGINT, SIGHUP, SIGQUIT, SIGTERM}) sigaddset(&stop_signals, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &stop_signals);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv, envp.data()) != 0) m_pid = -1;
    posix_spawnattr_destroy(&attributes);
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
  // This run's part of the log: from its banner on; empty before the process has opened its
  // log, and empty for a process that never did.
  std::string this_run_log() const {
    const std::string log = log_text();
    const std::size_t banner = log.find(" pid=" + std::to_string(m_pid) + "\n");
    if (banner == std::string::npos) return {};
    const std::size_t line_end = log.rfind('\n', banner);
    return log.substr(line_end == std::string::npos ? 0 : line_end + 1);
  }
  std::string output_text() const { return read_text(m_config_home + "/program-output.txt"); }

  // Waits until this run's log holds `text` or the child has ended; true when the text is
  // there.
  bool wait_for_log(const std::string& text) {
    const auto holds = [&] { return this_run_log().find(text) != std::string::npos; };
    (void)bh::test::wait_until([&] { return holds() || poll_exit(); }, pause);
    return holds();
  }

  void send(int signal_number) {
    if (m_pid > 0 && !m_status) ::kill(m_pid, signal_number);
  }

  // Whether the child has ended, without waiting.
  bool ended() { return poll_exit(); }

  // Waits for the child to end; none when it is still running at the limit.
  std::optional<ExitStatus> wait_exit() {
    (void)bh::test::wait_until([&] { return poll_exit(); }, pause);
    return m_status;
  }

 private:
  // Between two looks at the log or the process: reading the log a thousand times a second
  // would only take the processor from the child.
  static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(9)); }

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
