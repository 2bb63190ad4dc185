// The run's log. One process-wide state, filled by open_log and cleared by close_log. Every
// ordinary line is formatted into the state's one 4,096-byte buffer under the log mutex and
// written with one write call, so lines from the main thread and the workers never
// interleave and logging never allocates. The banner and the closing line run while the
// program has a single thread and use stack buffers of their own.
//
// The crash report (crash.cpp) reads only `g_crash_fd`, an atomic copy of the file
// descriptor, because it may run on a thread that holds the mutex.

#include "io/log.h"

#include <array>
#include <atomic>

#include "io/civil_date.h"
#include "io/config_home.h"
#include "io/io.h"
#include "io/mutex.h"
#include "io/utf8.h"

namespace bh::io {
namespace {

constexpr std::size_t LINE_CAPACITY = 4096;
constexpr std::size_t BANNER_CAPACITY = 2048;
constexpr std::size_t CLOSING_CAPACITY = 256;

// Read without the mutex by every log statement and by the crash report, so they live
// outside the lazily built state: a signal handler must not run a static's first-use guard.
// Both change only while the mutex is held.
constinit std::atomic<bool> g_enabled{false};
constinit std::atomic<int> g_crash_fd{-1};

struct LogState {
  // The mutex lives for the whole process, so a log statement racing with close_log never
  // touches a destroyed lock. Its waits go through the system's futex operations.
  Mutex mutex;
  // Guarded by the mutex once open_log has returned.
  Io* io = nullptr;
  File file;
  bool file_open = false;
  std::string log_path;
  std::string prev_log_path;
  std::array<char, LINE_CAPACITY> line_buffer{};
};

LogState& state() {
  static LogState log_state;
  return log_state;
}

// Writes the whole buffer, repeating for short writes; an error (or a write that makes no
// progress) drops the rest silently.
void write_whole(Io& io, const File& file, std::string_view bytes) {
  while (!bytes.empty()) {
    auto written = io.write(file, std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!written.ok() || *written == 0) return;
    bytes.remove_prefix(*written < bytes.size() ? *written : bytes.size());
  }
}

// Appends a message with every control character (C0, DEL and C1) and every byte that is
// not part of valid UTF-8 written as "\xNN": a message that quotes a file (a vimrc line,
// a path) can never put terminal escape sequences or a line break into the log.
Status append_escaped(BoundedWriter& writer, std::string_view text) noexcept {
  std::size_t plain_start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++at;
      continue;
    }
    const Decoded decoded = utf8_decode(text, at);
    const bool invalid = byte >= 0x80 && decoded.length == 1;
    const bool control = byte < 0x80 || decoded.code_point < 0xA0;
    if (!invalid && !control) {
      at += decoded.length;
      continue;
    }
    BH_TRY(writer.append(text.substr(plain_start, at - plain_start)));
    for (std::size_t i = 0; i < decoded.length; ++i) {
      const auto escaped = static_cast<unsigned char>(text[at + i]);
      BH_TRY(writer.append("\\x"));
      BH_TRY(writer.append_char("0123456789abcdef"[escaped >> 4]));
      BH_TRY(writer.append_char("0123456789abcdef"[escaped & 0xF]));
    }
    at += decoded.length;
    plain_start = at;
  }
  return writer.append(text.substr(plain_start));
}

// The build settings come from the build system; the fallbacks keep a build without them
// compiling.
#ifndef BH_BUILD_CONFIG
#define BH_BUILD_CONFIG ""
#endif
#ifndef BH_COMPILER_NAME
#define BH_COMPILER_NAME "unknown"
#endif
#ifndef BH_COMPILER_VERSION
#define BH_COMPILER_VERSION "unknown"
#endif

std::string_view build_configuration() {
  std::string_view name = BH_BUILD_CONFIG;
  if (!name.empty()) return name;
#ifdef NDEBUG
  return "Release";
#else
  return "Debug";
#endif
}

std::string_view architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

Status format_banner(BoundedWriter& writer, Io& io, std::string_view log_path) {
  BH_TRY(write_log_timestamp(writer));
  BH_TRY(writer.append(" [info] [app] Brackenhall ("));
  BH_TRY(writer.append(build_configuration()));
  BH_TRY(writer.append(", linux-"));
  BH_TRY(writer.append(architecture()));
  BH_TRY(writer.append(") "));
  BH_TRY(writer.append(BH_COMPILER_NAME));
  BH_TRY(writer.append_char(' '));
  BH_TRY(writer.append(BH_COMPILER_VERSION));
  BH_TRY(writer.append(" pid="));
  BH_TRY(writer.append_signed(io.process_id()));
  BH_TRY(writer.append_char('\n'));

  auto cwd = io.current_dir();
  std::string_view cwd_text = "?";
  if (cwd.ok() && utf8_valid(*cwd)) cwd_text = *cwd;
  BH_TRY(write_log_timestamp(writer));
  BH_TRY(writer.append(" [info] [app] cwd="));
  BH_TRY(writer.append(cwd_text));
  BH_TRY(writer.append(" log="));
  BH_TRY(writer.append(log_path));
  return writer.append_char('\n');
}

}  // namespace

std::string_view log_level_text(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::error: return "error";
    case LogLevel::warning: return "warning";
    case LogLevel::info: return "info";
  }
  return "info";
}

std::string_view log_scope_text(LogScope scope) noexcept {
  switch (scope) {
    case LogScope::default_scope: return "default";
    case LogScope::app: return "app";
    case LogScope::tabs: return "tabs";
    case LogScope::vesk: return "vesk";
    case LogScope::project: return "project";
    case LogScope::settings: return "settings";
    case LogScope::actions: return "actions";
    case LogScope::updates: return "updates";
    case LogScope::vim: return "vim";
    case LogScope::render: return "render";
  }
  return "default";
}

void open_log(Io& io) {
  LogState& log = state();
  if (g_enabled.load(std::memory_order_acquire)) return;

  std::optional<std::string> log_path = config_file_path("brackle.log");
  if (!log_path) return;
  std::optional<std::string> prev_log_path = config_file_path("brackle.prev.log");
  if (!prev_log_path) return;

  // The folder may not exist on a first run; a failure shows again in the create below.
  (void)ensure_config_dir(io);
  // Both fail as a rule only when there was no earlier run; the create then starts afresh.
  // The create never follows a link planted under the log's name.
  (void)io.delete_file(*prev_log_path);
  (void)io.rename_file(*log_path, *prev_log_path);
  auto file = io.create_file(*log_path, CreateMode::truncate);
  if (!file.ok()) return;

  {
    MutexLock lock(log.mutex);
    log.io = &io;
    log.file = std::move(file).value();
    log.file_open = true;
    log.log_path = std::move(*log_path);
    log.prev_log_path = std::move(*prev_log_path);
    g_crash_fd.store(log.file.fd(), std::memory_order_release);
    g_enabled.store(true, std::memory_order_release);
  }

  // A banner that does not fit is left out whole; the log stays open.
  std::array<char, BANNER_CAPACITY> buffer;
  BoundedWriter writer(buffer);
  if (!format_banner(writer, io, log.log_path).ok()) return;
  write_log_raw(writer.text());
}

void close_log() {
  LogState& log = state();
  if (!g_enabled.load(std::memory_order_acquire)) return;
  // The lock is not needed at shutdown, when only the main thread is left, but it keeps a
  // straggling log statement from writing to a closed descriptor.
  MutexLock lock(log.mutex);
  if (!g_enabled.load(std::memory_order_relaxed)) return;

  std::array<char, CLOSING_CAPACITY> buffer;
  BoundedWriter writer(buffer);
  if (write_log_timestamp(writer).ok() && writer.append(" [info] [app] clean shutdown\n").ok()) {
    write_whole(*log.io, log.file, writer.text());
  }

  g_enabled.store(false, std::memory_order_release);
  g_crash_fd.store(-1, std::memory_order_release);
  log.file.close();
  log.file_open = false;
  log.io = nullptr;
  log.log_path = std::string();
  log.prev_log_path = std::string();
}

bool log_enabled() noexcept { return g_enabled.load(std::memory_order_acquire); }

std::string log_path() {
  LogState& log = state();
  if (!log_enabled()) return {};
  MutexLock lock(log.mutex);
  return log.log_path;
}

void log_line(LogLevel level, LogScope scope, std::string_view message) {
  LogState& log = state();
  if (!g_enabled.load(std::memory_order_acquire)) return;
  MutexLock lock(log.mutex);
  if (!g_enabled.load(std::memory_order_relaxed) || !log.file_open) return;

  BoundedWriter writer(log.line_buffer);
  bool fits = write_log_timestamp(writer).ok() && write_log_prefix(writer, level, scope).ok() &&
              append_escaped(writer, message).ok() && writer.append_char('\n').ok();
  if (!fits) return;  // a line that does not fit is dropped whole
  write_whole(*log.io, log.file, writer.text());
}

Status write_timestamp(BoundedWriter& writer, std::int64_t unix_ns) noexcept {
  const std::int64_t seconds = floor_div(unix_ns, 1'000'000'000);
  const std::int64_t milliseconds = floor_div(unix_ns, 1'000'000) - seconds * 1000;
  const std::int64_t days = floor_div(seconds, 86'400);
  const auto second_of_day = static_cast<std::uint64_t>(seconds - days * 86'400);
  const CivilDate date = civil_from_days(days);

  BH_TRY(writer.append_char('['));
  if (date.year < 0) BH_TRY(writer.append_char('-'));
  const std::uint64_t year = date.year < 0 ? static_cast<std::uint64_t>(-date.year) : static_cast<std::uint64_t>(date.year);
  BH_TRY(writer.append_decimal(year, 4));
  BH_TRY(writer.append_char('-'));
  BH_TRY(writer.append_decimal(date.month, 2));
  BH_TRY(writer.append_char('-'));
  BH_TRY(writer.append_decimal(date.day, 2));
  BH_TRY(writer.append_char(' '));
  BH_TRY(writer.append_decimal(second_of_day / 3600, 2));
  BH_TRY(writer.append_char(':'));
  BH_TRY(writer.append_decimal(second_of_day % 3600 / 60, 2));
  BH_TRY(writer.append_char(':'));
  BH_TRY(writer.append_decimal(second_of_day % 60, 2));
  BH_TRY(writer.append_char('.'));
  BH_TRY(writer.append_decimal(static_cast<std::uint64_t>(milliseconds), 3));
  return writer.append_char(']');
}

Status write_log_timestamp(BoundedWriter& writer) noexcept {
  LogState& log = state();
  if (!g_enabled.load(std::memory_order_acquire) || log.io == nullptr) return {};
  return write_timestamp(writer, log.io->clock_now(Clock::real));
}

Status write_log_prefix(BoundedWriter& writer, LogLevel level, LogScope scope) noexcept {
  BH_TRY(writer.append(" ["));
  BH_TRY(writer.append(log_level_text(level)));
  BH_TRY(writer.append("] ["));
  BH_TRY(writer.append(log_scope_text(scope)));
  return writer.append("] ");
}

void write_log_raw(std::string_view bytes) {
  LogState& log = state();
  if (!g_enabled.load(std::memory_order_acquire) || !log.file_open || log.io == nullptr) return;
  write_whole(*log.io, log.file, bytes);
}

void log_error_exit(Error error) { log_line(LogLevel::error, LogScope::default_scope, error_name(error)); }

namespace detail {
int log_crash_fd() noexcept {
  if (!g_enabled.load(std::memory_order_acquire)) return -1;
  return g_crash_fd.load(std::memory_order_acquire);
}
}  // namespace detail

}  // namespace bh::io
