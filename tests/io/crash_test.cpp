// Crashes are tested in child processes: the test program starts itself again with
// BH_CRASH_CHILD naming what the child should do, and a global test environment carries it
// out before any test runs. Starting anew (rather than forking) lets the child run with
// sanitizer options of its own, so an address-sanitizer build leaves the fatal signals to
// our handler.

#include "io/crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/log.h"
#include "io/thread.h"
#include "log_fixtures.h"

extern char** environ;

namespace bh::io {
namespace crash_test {

using test::ConfigHome;
using test::slurp;
using test::split_lines;

// Where the child finds the write end of the pipe it signals readiness on; high enough to
// stay clear of what the child opens itself.
constexpr int READY_FD = 100;

volatile int g_never = 0;

// Deep enough to run off any stack; the work after the call keeps it from becoming a loop.
[[gnu::noinline]] int overflow_stack(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (g_never != 0) return frame[0];
  return overflow_stack(depth + 1) + frame[0];
}

[[noreturn]] void run_child(std::string_view mode) {
  // No core files from the crashes on purpose, whether the system writes them to a file or
  // hands them to a program.
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  prctl(PR_SET_DUMPABLE, 0);
  open_log(system_io());
  install_crash_handler();
  if (mode == "sent") {
    (void)!::write(READY_FD, "r", 1);
    for (;;) pause();
  }
  if (mode == "fault") {
    // A page with no access: a real fault at an address the parent can check.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    log_info(LogScope::app, "fault at 0x{:x}", reinterpret_cast<std::uintptr_t>(page));
    *static_cast<volatile int*>(page) = 1;
  }
  if (mode == "overflow") (void)overflow_stack(0);
  if (mode == "worker_overflow") {
    // A worker has no alternate stack unless it makes one.
    auto worker = spawn_thread([] {
      ThreadCrashStack crash_stack;
      (void)overflow_stack(0);
    });
    if (worker.ok()) worker->join();
  }
#if defined(__x86_64__)
  if (mode == "corrupt_stack") {
    // The stack pointer and frame pointer point at nothing: the walk of this stack faults.
    asm volatile("mov $0x40, %%rsp\n\tmov $0x40, %%rbp\n\tmovq (%%rsp), %%rax" ::: "rax", "memory");
  }
#endif
  if (mode == "abort") std::abort();
  if (mode == "panic") panic("the story is broken");
  _exit(99);
}

class CrashChildEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* mode = std::getenv("BH_CRASH_CHILD")) run_child(mode);
  }
};

[[maybe_unused]] ::testing::Environment* const g_child_environment =
    ::testing::AddGlobalTestEnvironment(new CrashChildEnvironment);

struct ChildRun {
  int status = 0;
  std::string stderr_text;
};

// Starts this program as a child in `mode` with the given configuration home (none when
// empty) and waits for it to end. With `send_segv` the parent sends SIGSEGV once the child
// is ready.
ChildRun run_crash_child(const std::string& mode, const std::string& config_home, bool send_segv = false) {
  bh::test::TempDir scratch;
  const std::string stderr_path = scratch.file("stderr.txt");

  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (text.starts_with("XDG_CONFIG_HOME=") || text.starts_with("HOME=") || text.starts_with("ASAN_OPTIONS=") ||
        text.starts_with("BH_CRASH_CHILD=")) {
      continue;
    }
    env_strings.emplace_back(text);
  }
  env_strings.push_back("BH_CRASH_CHILD=" + mode);
  if (!config_home.empty()) env_strings.push_back("XDG_CONFIG_HOME=" + config_home);
  env_strings.push_back(
      "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
      "detect_stack_use_after_return=0:detect_leaks=0");
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, ready[1], READY_FD);  // the copy stays open in the child

  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  ChildRun run;
  if (spawned != 0) {
    close(ready[0]);
    ADD_FAILURE() << "could not start the child: " << std::strerror(spawned);
    return run;
  }
  if (send_segv) {
    char byte = 0;
    if (read(ready[0], &byte, 1) == 1) kill(pid, SIGSEGV);
  }
  close(ready[0]);
  waitpid(pid, &run.status, 0);
  run.stderr_text = slurp(stderr_path);
  return run;
}

// The report's frame lines: lower-case hex without leading zeros.
void expect_frames(const std::string& report, bool expect_skipped) {
  auto well_formed = [](std::string_view line) {
    line.remove_prefix(std::string_view("  at 0x").size());
    return !line.empty() && line[0] != '0' && line.find_first_not_of("0123456789abcdef") == std::string_view::npos;
  };
  int frames = 0;
  bool skipped = false;
  for (const std::string& line : split_lines(report)) {
    if (line.starts_with("  at ")) {
      EXPECT_TRUE(well_formed(line)) << line;
      ++frames;
    }
    if (line == "  (additional frames skipped)") skipped = true;
  }
  EXPECT_GE(frames, 1);
  EXPECT_LE(frames, 32);
  if (expect_skipped) {
    EXPECT_TRUE(skipped);
  }
}

// The line after the header: the program's build ID in hex and where it was loaded.
void expect_build_line(const std::string& report) {
  const std::vector<std::string> lines = split_lines(report);
  ASSERT_GE(lines.size(), 3u) << report;
  const std::string_view line = lines[2];
  ASSERT_TRUE(line.starts_with("  build-id ")) << report;
  const std::size_t loaded = line.find(" loaded at 0x");
  ASSERT_NE(loaded, std::string_view::npos) << line;
  const std::string_view id = line.substr(11, loaded - 11);
  EXPECT_GE(id.size(), 16u) << line;
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string_view::npos) << line;
  EXPECT_EQ(line.substr(loaded + 13).find_first_not_of("0123456789abcdef"), std::string_view::npos) << line;
}

std::string crash_report(const std::string& log) {
  const std::size_t at = log.find("\n!!! CRASH (");
  return at == std::string::npos ? std::string() : log.substr(at);
}

TEST(CrashReport, FatalSignalWritesReportAndEndsTheProcess) {
  struct Case {
    const char* mode;
    int signal;
    const char* header;
    bool send_segv;
  };
  const std::string parent = std::to_string(getpid());
  const Case cases[] = {
      {"sent", SIGSEGV, "signal SIGSEGV, sent by process ", true},
      {"fault", SIGSEGV, "signal SIGSEGV, address 0x", false},
      {"overflow", SIGSEGV, "signal SIGSEGV, address 0x", false},
      {"worker_overflow", SIGSEGV, "signal SIGSEGV, address 0x", false},
      {"abort", SIGABRT, "signal SIGABRT\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ConfigHome home;
    ChildRun run = run_crash_child(c.mode, home.path(), c.send_segv);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status << "\n" << run.stderr_text;
    EXPECT_EQ(WTERMSIG(run.status), c.signal);

    const std::string log = slurp(home.log_file());
    const std::string report = crash_report(log);
    ASSERT_TRUE(report.starts_with(std::string("\n!!! CRASH (seh): ") + c.header)) << log;
    expect_build_line(report);
    expect_frames(report, std::string_view(c.mode).ends_with("overflow"));
    if (std::string_view(c.mode) == "sent") {
      EXPECT_TRUE(report.starts_with("\n!!! CRASH (seh): signal SIGSEGV, sent by process " + parent + "\n"));
    }
    if (std::string_view(c.mode) == "fault") {
      // The address in the report is the page the child said it would touch.
      const std::size_t at = log.find("fault at ");
      ASSERT_NE(at, std::string::npos);
      const std::string address = log.substr(at + 9, log.find('\n', at) - at - 9);
      EXPECT_TRUE(report.starts_with("\n!!! CRASH (seh): signal SIGSEGV, address " + address + "\n")) << address;
    }
  }
}

#if defined(__x86_64__)
TEST(CrashReport, HeaderIsWrittenEvenWhenTheStackCannotBeWalked) {
  ConfigHome home;
  ChildRun run = run_crash_child("corrupt_stack", home.path());
  ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  const std::string report = crash_report(slurp(home.log_file()));
  EXPECT_TRUE(report.starts_with("\n!!! CRASH (seh): signal SIGSEGV, address 0x")) << report;
  expect_build_line(report);
}
#endif

TEST(CrashReport, PanicExitsWithCodeThree) {
  for (bool with_log : {true, false}) {
    SCOPED_TRACE(with_log ? "with a log" : "without a configuration home");
    ConfigHome home;
    ChildRun run = run_crash_child("panic", with_log ? home.path() : std::string());
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 3);

    const std::string_view err = run.stderr_text;
    const std::size_t panic_at = err.find(" panic: the story is broken\n  at 0x");
    ASSERT_NE(panic_at, std::string_view::npos) << err;
    EXPECT_TRUE(err.starts_with("thread ") && test::all_digits(err.substr(7, panic_at - 7))) << err;
    if (!with_log) {
      EXPECT_TRUE(std::filesystem::is_empty(home.path()));
      continue;
    }
    const std::string report = crash_report(slurp(home.log_file()));
    EXPECT_TRUE(report.starts_with("\n!!! CRASH (panic): the story is broken\n  build-id ")) << report;
    expect_build_line(report);
    expect_frames(report, false);
  }
}

TEST(CrashReport, ReportIsCutToItsBuffer) {
  ConfigHome home;
  open_log(system_io());
  const std::size_t before = slurp(home.log_file()).size();
  write_crash_report("panic", std::string(5000, 'm'));
  const std::string log = slurp(home.log_file());
  EXPECT_EQ(log.size() - before, 4096u);
  EXPECT_TRUE(log.substr(before).starts_with("\n!!! CRASH (panic): mmmm"));

  // A report that fits, walked from here: frames follow the header (the build line comes
  // only once the handler is installed, which this process never does).
  write_crash_report("seh", "code=0x1");
  const std::string report = slurp(home.log_file()).substr(before + 4096);
  EXPECT_TRUE(report.starts_with("\n!!! CRASH (seh): code=0x1\n  at 0x")) << report;
  expect_frames(report, false);

  // After close the report writes nothing.
  close_log();
  const std::string closed = slurp(home.log_file());
  write_crash_report("panic", "too late");
  EXPECT_EQ(slurp(home.log_file()), closed);
}

}  // namespace crash_test
}  // namespace bh::io
