#pragma once
// The crash report: what the log file receives when the process panics or when the system
// stops it with a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). The report is a
// header line, the program's build ID and load address (so the return addresses can be
// mapped to functions of that very build), and the return addresses of the crashing
// thread:
//
//   !!! CRASH (seh): signal SIGSEGV, address 0x7f0c2d1e4000
//     build-id f0273da45158d898dfcfa1bc9f31f17a80bcdbc6 loaded at 0x55d0c9a00000
//     at 0x55d0c9a1b2c3
//     ...
//
// The signal handler takes no lock and allocates nothing: the crashing thread may hold the
// log mutex or be inside the allocator. It runs on an alternate stack so that a stack
// overflow still reports; after the report the signal ends the process the usual way.

#include <string_view>

namespace bh::io {

// Registers the handler for the fatal signals on an alternate stack for the calling thread
// and warms up the stack walker (its first use loads a library, which a signal handler
// must not do). It also ignores SIGXFSZ, so a write past the file-size limit fails with
// FileTooLarge instead of ending the process. Start-up calls it once, on the main thread, after open_log; calling it
// again does nothing.
void install_crash_handler();

// Gives the calling worker thread an alternate signal stack of its own (the alternate stack
// belongs to one thread), so a stack overflow on the worker still reports; removes and
// frees it when the thread's routine ends. A thread routine holds one for its lifetime.
class ThreadCrashStack {
 public:
  ThreadCrashStack();
  ~ThreadCrashStack();
  ThreadCrashStack(const ThreadCrashStack&) = delete;
  ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;

 private:
  void* m_stack = nullptr;
};

// Appends a crash report of the given kind ("panic" or "seh") to the log; does nothing when
// the log is not open. The stack walk starts at `first_address` when it is one of the
// current thread's return addresses, else at the caller. Safe in a signal handler.
void write_crash_report(std::string_view kind, std::string_view message, const void* first_address = nullptr) noexcept;

// The handler of fatal internal errors: writes a crash report of kind "panic", then
// "thread <id> panic: <message>" and the stack to standard error, and ends the process
// with exit code 3. A panic while that runs ends the process at once, also with code 3.
[[noreturn]] void panic(std::string_view message);

}  // namespace bh::io
