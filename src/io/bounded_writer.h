#pragma once
// A text writer over a fixed buffer that never allocates. The log formats every line into
// one, and the crash handler formats its report into one on its own stack, which is why
// every member is noexcept and touches nothing but the buffer: it is safe in a signal
// handler. An append that does not fit copies what fits, marks the writer full and fails
// with WriteFailed; later appends fail at once, so a caller can drop the text whole (a log
// line) or keep what fitted (a crash report).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "io/result.h"

namespace bh::io {

class BoundedWriter {
 public:
  explicit BoundedWriter(std::span<char> buffer) noexcept : m_buffer(buffer) {}

  Status append(std::string_view text) noexcept {
    if (m_full) return fail(Error::WriteFailed);
    std::size_t room = m_buffer.size() - m_length;
    std::size_t count = text.size() < room ? text.size() : room;
    for (std::size_t i = 0; i < count; ++i) m_buffer[m_length + i] = text[i];
    m_length += count;
    if (count < text.size()) {
      m_full = true;
      return fail(Error::WriteFailed);
    }
    return {};
  }

  Status append_char(char c) noexcept { return append(std::string_view(&c, 1)); }

  // Decimal digits, zero-padded on the left to at least `min_digits`.
  Status append_decimal(std::uint64_t value, int min_digits = 1) noexcept {
    char digits[24];
    int count = 0;
    do {
      digits[sizeof digits - 1 - count] = static_cast<char>('0' + value % 10);
      value /= 10;
      ++count;
    } while (value != 0 && count < static_cast<int>(sizeof digits));
    while (count < min_digits && count < static_cast<int>(sizeof digits)) {
      digits[sizeof digits - 1 - count] = '0';
      ++count;
    }
    return append(std::string_view(digits + sizeof digits - count, static_cast<std::size_t>(count)));
  }

  Status append_signed(std::int64_t value) noexcept {
    if (value >= 0) return append_decimal(static_cast<std::uint64_t>(value));
    BH_TRY(append_char('-'));
    return append_decimal(~static_cast<std::uint64_t>(value) + 1);
  }

  // Lower-case hexadecimal without leading zeros (a single "0" for zero), no prefix.
  Status append_hex(std::uint64_t value) noexcept {
    char digits[16];
    int count = 0;
    do {
      digits[sizeof digits - 1 - count] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
      ++count;
    } while (value != 0);
    return append(std::string_view(digits + sizeof digits - count, static_cast<std::size_t>(count)));
  }

  std::string_view text() const noexcept { return std::string_view(m_buffer.data(), m_length); }
  std::size_t size() const noexcept { return m_length; }
  // True once an append did not fit.
  bool full() const noexcept { return m_full; }

 private:
  std::span<char> m_buffer;
  std::size_t m_length = 0;
  bool m_full = false;
};

}  // namespace bh::io
