#pragma once
// An X server of a test's own (Xvfb, started and ended by the test). The test script runs
// every test program at once on one virtual display, where the windows of other programs
// come and go above a test's window: a test that reads what its window shows from the
// display (not from the back buffer) reads their pixels wherever they cover it. Such a
// test draws on a display of its own, where its window is the only one. A test whose
// display goes away under the program uses one too.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace bh::test {

class OwnDisplay {
 public:
  // The screen as the test script gives its display: "1600x1000x24".
  explicit OwnDisplay(const char* screen = "1600x1000x24") {
    int ready[2];
    if (::pipe(ready) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), const_cast<char*>("-screen"),
                    const_cast<char*>("0"), const_cast<char*>(screen), nullptr};
    if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv, environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    // The server writes its display number and a line end once it takes connections.
    std::string number;
    char c = 0;
    while (m_pid > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (!number.empty()) m_name = ":" + number;
  }
  ~OwnDisplay() { end(); }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  // ":<number>", or empty when the server did not start.
  const std::string& name() const { return m_name; }
  void end() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  std::string m_name;
};

}  // namespace bh::test
