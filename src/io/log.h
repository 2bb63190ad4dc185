#pragma once
// The run's log: one plain-text file per run in the configuration folder ("brackle.log",
// with the run before it kept as "brackle.prev.log"). Every line carries the UTC time, a
// level and a scope. Logging is best-effort: without a configuration folder there is no
// log, a line too long for the 4,096-byte line buffer is dropped whole, and write failures
// are ignored. Any thread may log; lines never interleave.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/bounded_writer.h"
#include "io/error.h"
#include "io/result.h"

namespace bh::io {

class Io;

enum class LogLevel { error, warning, info };

enum class LogScope { default_scope, app, tabs, vesk, project, settings, actions, updates, vim, render };

std::string_view log_level_text(LogLevel level) noexcept;
std::string_view log_scope_text(LogScope scope) noexcept;

// Rotates the two log files, opens the new log and writes the banner. Does nothing when the
// log is already open or there is no configuration folder.
void open_log(Io& io);
// Writes the closing line and closes the log; later log statements do nothing.
void close_log();

bool log_enabled() noexcept;
std::string log_path();  // empty when the log is not open

// Writes one line. The message is formatted by the caller.
void log_line(LogLevel level, LogScope scope, std::string_view message);

// Appends the "[YYYY-MM-DD hh:mm:ss.mmm]" field for the current time of the log's wall
// clock; appends nothing when the log is not open. WriteFailed when the writer is full.
Status write_log_timestamp(BoundedWriter& writer) noexcept;
// The same field for a given time, in nanoseconds since the Unix epoch (UTC).
Status write_timestamp(BoundedWriter& writer, std::int64_t unix_ns) noexcept;
// Appends " [level] [scope] ". WriteFailed when the writer is full.
Status write_log_prefix(BoundedWriter& writer, LogLevel level, LogScope scope) noexcept;
// Writes bytes to the log file as they are, without the lock or the line format.
void write_log_raw(std::string_view bytes);
// The program entry's last word when start-up or the run failed: the error's name at level
// error in the default scope.
void log_error_exit(Error error);

namespace detail {
// The log file's descriptor for the crash report, which may not take the log's lock or
// call through the I/O interface; -1 when the log is not open.
int log_crash_fd() noexcept;

// Formats a message into the caller's stack buffer and logs it; a message that does not
// fit is dropped, as a line too long for the line buffer would be.
template <typename... Args>
void log_formatted(LogLevel level, LogScope scope, fmt::format_string<Args...> format, Args&&... args) {
  if (!log_enabled()) return;
  char buffer[4096];
  auto result = fmt::format_to_n(buffer, sizeof buffer, format, std::forward<Args>(args)...);
  if (result.size > sizeof buffer) return;
  log_line(level, scope, std::string_view(buffer, result.size));
}
}  // namespace detail

template <typename... Args>
void log_info(LogScope scope, fmt::format_string<Args...> format, Args&&... args) {
  detail::log_formatted(LogLevel::info, scope, format, std::forward<Args>(args)...);
}
template <typename... Args>
void log_warning(LogScope scope, fmt::format_string<Args...> format, Args&&... args) {
  detail::log_formatted(LogLevel::warning, scope, format, std::forward<Args>(args)...);
}
template <typename... Args>
void log_error(LogScope scope, fmt::format_string<Args...> format, Args&&... args) {
  detail::log_formatted(LogLevel::error, scope, format, std::forward<Args>(args)...);
}

}  // namespace bh::io
