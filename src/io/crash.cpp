// The crash report and the handlers that write it. Everything on the crash path runs on
// buffers on the stack and reaches the file with plain write(2) calls on the descriptor the
// log publishes for it, so it works on a thread that holds the log mutex, inside the
// allocator, or on an alternate stack after a stack overflow.
//
// The stack walk uses backtrace(3). Its first call loads the unwinder library, which is
// not safe in a signal handler, so install_crash_handler calls it once beforehand.

#include "io/crash.h"

#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "io/bounded_writer.h"
#include "io/log.h"

namespace bh::io {
namespace {

constexpr std::size_t REPORT_CAPACITY = 4096;
constexpr int MAX_REPORTED_FRAMES = 32;
// How far the walk looks: the frames of the handler itself come before the first reported
// address, and a walk that fills this is taken to have had more frames.
constexpr int WALK_CAPACITY = 256;
constexpr std::size_t SIGNAL_STACK_SIZE = 128 * 1024;

constexpr std::array<int, 5> CRASH_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

constinit std::atomic<bool> g_handler_installed{false};
// "  build-id <hex> loaded at 0x<hex>\n" of the program itself, made once at install so the
// crash path only copies it: with the build ID a report's return addresses can be matched
// to the exact binary, and less the load address they are offsets into it.
constinit char g_build_line[160] = {};
constinit std::size_t g_build_line_length = 0;
// Set by the first thread that panics; the process ends on that thread.
constinit std::atomic<bool> g_process_panicking{false};
constinit thread_local bool t_panicking = false;

void write_fd(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Appends one "  at 0x..." line per return address, innermost first, from `first_address`
// when the walk finds it, and the skipped-frames line when the walk had more.
void append_stack_trace(BoundedWriter& writer, const void* first_address) noexcept {
  void* frames[WALK_CAPACITY];
  const int count = backtrace(frames, WALK_CAPACITY);
  // Frame 0 is this function; without a known starting address the walk starts at the
  // caller of the public entry point, which is at most two frames up.
  int start = count > 1 ? 1 : 0;
  if (first_address != nullptr) {
    for (int i = 0; i < count; ++i) {
      if (frames[i] != first_address) continue;
      start = i;
      break;
    }
  }
  int reported = 0;
  for (int i = start; i < count && reported < MAX_REPORTED_FRAMES; ++i, ++reported) {
    if (!writer.append("  at 0x").ok()) return;
    if (!writer.append_hex(reinterpret_cast<std::uintptr_t>(frames[i])).ok()) return;
    if (!writer.append_char('\n').ok()) return;
  }
  const bool frames_left = count - start > reported || count == WALK_CAPACITY;
  if (frames_left) (void)writer.append("  (additional frames skipped)\n");
}

std::string_view signal_name(int signal_number) noexcept {
  switch (signal_number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

const void* interrupted_address(void* context) noexcept {
  if (context == nullptr) return nullptr;
  const auto* user_context = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<const void*>(user_context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const void*>(user_context->uc_mcontext.pc);
#else
  (void)user_context;
  return nullptr;
#endif
}

// "signal SIGSEGV, address 0x10" for a fault, "signal SIGSEGV, sent by process 42" for a
// signal another process sent, "signal SIGABRT" for abort().
void format_signal_message(BoundedWriter& writer, int signal_number, const siginfo_t* info) noexcept {
  if (!writer.append("signal ").ok() || !writer.append(signal_name(signal_number)).ok()) return;
  if (info == nullptr) return;
  if (info->si_code == SI_USER || info->si_code == SI_TKILL || info->si_code == SI_QUEUE) {
    if (info->si_pid == getpid()) return;
    if (writer.append(", sent by process ").ok()) (void)writer.append_signed(info->si_pid);
    return;
  }
  if (signal_number == SIGABRT || info->si_code <= 0) return;
  if (writer.append(", address 0x").ok()) {
    (void)writer.append_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  }
}

void crash_signal_handler(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  char message[128];
  BoundedWriter writer(message);
  format_signal_message(writer, signal_number, info);
  write_crash_report("seh", writer.text(), interrupted_address(context));
  errno = saved_errno;
  // The handler was registered to reset itself, so the signal raised again here takes the
  // default action as soon as the handler returns and ends the process as it would have
  // without us. A fault would repeat on return anyway, but a signal sent by another
  // process would not.
  raise(signal_number);
}

// The build ID note of one loaded object, as lower-case hex; empty when it has none.
void append_build_id(BoundedWriter& writer, const dl_phdr_info& object) noexcept {
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = object.dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    const auto* at = reinterpret_cast<const unsigned char*>(object.dlpi_addr + header.p_vaddr);
    const unsigned char* end = at + header.p_memsz;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
      const unsigned char* name = at + sizeof(ElfW(Nhdr));
      const unsigned char* desc = name + ((note->n_namesz + 3) & ~3u);
      at = desc + ((note->n_descsz + 3) & ~3u);
      if (at > end) break;
      if (note->n_type != NT_GNU_BUILD_ID || note->n_namesz != 4 || std::memcmp(name, "GNU", 4) != 0) continue;
      for (std::uint32_t k = 0; k < note->n_descsz; ++k) {
        (void)writer.append_char("0123456789abcdef"[desc[k] >> 4]);
        (void)writer.append_char("0123456789abcdef"[desc[k] & 0xF]);
      }
      return;
    }
  }
}

// Fills g_build_line from the first object the loader lists, the program itself.
void note_program_build() noexcept {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) -> int {
        BoundedWriter writer(std::span<char>(g_build_line, sizeof g_build_line));
        if (!writer.append("  build-id ").ok()) return 1;
        const std::size_t before = writer.size();
        append_build_id(writer, *info);
        if (writer.size() == before) (void)writer.append("none");
        if (writer.append(" loaded at 0x").ok() && writer.append_hex(info->dlpi_addr).ok() &&
            writer.append_char('\n').ok()) {
          g_build_line_length = writer.size();
        }
        return 1;  // only the first object
      },
      nullptr);
}

// Maps memory for an alternate signal stack and registers it for the calling thread.
void* install_signal_stack() noexcept {
  void* memory = mmap(nullptr, SIGNAL_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = SIGNAL_STACK_SIZE;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, SIGNAL_STACK_SIZE);
    return nullptr;
  }
  return memory;
}

}  // namespace

void install_crash_handler() {
  if (g_handler_installed.exchange(true)) return;

  // The first walk loads the unwinder; after it, backtrace() only reads memory.
  void* warm_up[4];
  (void)backtrace(warm_up, 4);
  note_program_build();
  // A write past the file-size limit then fails with an error the writer reports, instead
  // of the signal ending the program without a word.
  signal(SIGXFSZ, SIG_IGN);

  // The main thread's stack lives until the process ends, so it is never freed.
  (void)install_signal_stack();

  struct sigaction action {};
  action.sa_sigaction = crash_signal_handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  // A second fatal signal while the report is written waits (and then ends the process)
  // instead of interrupting the handler halfway.
  sigemptyset(&action.sa_mask);
  for (int signal_number : CRASH_SIGNALS) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : CRASH_SIGNALS) sigaction(signal_number, &action, nullptr);
}

ThreadCrashStack::ThreadCrashStack() : m_stack(install_signal_stack()) {}

ThreadCrashStack::~ThreadCrashStack() {
  if (m_stack == nullptr) return;
  stack_t disable{};
  disable.ss_flags = SS_DISABLE;
  sigaltstack(&disable, nullptr);
  munmap(m_stack, SIGNAL_STACK_SIZE);
}

[[gnu::noinline]] void write_crash_report(std::string_view kind, std::string_view message,
                                          const void* first_address) noexcept {
  const int fd = detail::log_crash_fd();
  if (fd < 0) return;
  // A report that does not fit is cut, and what fitted is still written. The header goes
  // out before the stack is walked: a walk over a corrupt stack may fault, and then at
  // least the header is in the file.
  char buffer[REPORT_CAPACITY];
  BoundedWriter writer(buffer);
  if (writer.append("\n!!! CRASH (").ok() && writer.append(kind).ok() && writer.append("): ").ok() &&
      writer.append(message).ok() && writer.append_char('\n').ok()) {
    (void)writer.append(std::string_view(g_build_line, g_build_line_length));
  }
  write_fd(fd, writer.text());
  const std::size_t header_length = writer.size();
  if (writer.full()) return;
  append_stack_trace(writer, first_address != nullptr ? first_address : __builtin_return_address(0));
  write_fd(fd, writer.text().substr(header_length));
}

[[gnu::noinline]] void panic(std::string_view message) {
  if (t_panicking) {
    write_fd(STDERR_FILENO, "aborting due to recursive panic\n");
    _exit(3);
  }
  t_panicking = true;
  // Another thread is already ending the process; its exit ends this thread too.
  if (g_process_panicking.exchange(true)) {
    for (;;) pause();
  }

  const void* caller = __builtin_return_address(0);
  write_crash_report("panic", message, caller);

  char buffer[REPORT_CAPACITY];
  BoundedWriter writer(buffer);
  if (writer.append("thread ").ok() && writer.append_signed(static_cast<std::int64_t>(syscall(SYS_gettid))).ok() &&
      writer.append(" panic: ").ok() && writer.append(message).ok() && writer.append_char('\n').ok()) {
    append_stack_trace(writer, caller);
  }
  write_fd(STDERR_FILENO, writer.text());
  // No exit handlers: other threads are still running and may hold any lock; everything the
  // program wrote to the log is already in the file.
  _exit(3);
}

}  // namespace bh::io
