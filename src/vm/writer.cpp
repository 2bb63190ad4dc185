/*
 * Formats numbers and padded text for a TextWriter and sends finished bytes to standard error.
 * Digits are laid out in a stack buffer and written in one call, and BH_TRY hands the first
 * failure back to the caller. StderrWriter gathers bytes until a flush passes them to
 * write_stderr, which holds one process-wide lock until the whole piece is out.
 */
#include "vm/writer.h"

#include <unistd.h>

#include <cerrno>
#include <exception>

#include "io/mutex.h"

namespace bh::vm {

namespace {

io::Mutex& stderr_mutex() {
  static io::Mutex mutex;
  return mutex;
}

// Fills `digits` from its end; returns the position of the first digit.
std::size_t format_unsigned(std::uint64_t value, char (&digits)[20]) noexcept {
  std::size_t position = sizeof digits;
  // The test comes last so that 0 still yields one digit; the largest value, 18446744073709551615,
  // fills all 20 places.
  do {
    digits[--position] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return position;
}

}  // namespace

Status write_char(TextWriter& out, char c) { return out.write(std::string_view(&c, 1)); }

Status write_unsigned(TextWriter& out, std::uint64_t value) {
  char digits[20];
  std::size_t position = format_unsigned(value, digits);
  return out.write(std::string_view(digits + position, sizeof digits - position));
}

Status write_signed(TextWriter& out, std::int64_t value) {
  if (value >= 0) return write_unsigned(out, static_cast<std::uint64_t>(value));
  BH_TRY(write_char(out, '-'));
  // Negates in unsigned arithmetic, since negating the smallest int64 would overflow: for -5 the
  // complement is 4, plus 1 gives 5.
  return write_unsigned(out, ~static_cast<std::uint64_t>(value) + 1);
}

Status write_padded(TextWriter& out, std::uint64_t value, int width, char pad) {
  char digits[20];
  std::size_t position = format_unsigned(value, digits);
  // For 7 in width 3 the count starts at 1, so two pads are written.
  for (int i = static_cast<int>(sizeof digits - position); i < width; ++i) BH_TRY(write_char(out, pad));
  return out.write(std::string_view(digits + position, sizeof digits - position));
}

Status write_padded(TextWriter& out, std::string_view text, int width) {
  for (int i = static_cast<int>(text.size()); i < width; ++i) BH_TRY(write_char(out, ' '));
  return out.write(text);
}

Status StderrWriter::write(std::string_view bytes) {
  try {
    m_buffer.append(bytes);
  } catch (const std::exception&) {
    return fail(Error::WriteFailed);
  }
  return {};
}

Status StderrWriter::flush() {
  if (m_buffer.empty()) return {};
  write_stderr(m_buffer);
  m_buffer.clear();
  return {};
}

void write_stderr(std::string_view bytes) noexcept {
  io::MutexLock lock(stderr_mutex());
  while (!bytes.empty()) {
    ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    // A signal that interrupts the call before anything is written is no failure, so the same
    // bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    // A write may take only part of the bytes; the loop goes on with the rest under the same lock.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace bh::vm
