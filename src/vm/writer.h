#pragma once
// The byte sink that the value printer and the disassembler write through. Any write may
// fail (a full buffer, a closed stream), and the first failure ends the text being written
// with that error; what was written before stays written.

#include <cstdint>
#include <string>
#include <string_view>

#include "io/result.h"

namespace bh::vm {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual Status write(std::string_view bytes) = 0;

  Status write_char(char c) { return write(std::string_view(&c, 1)); }
  Status write_unsigned(std::uint64_t value);
  Status write_signed(std::int64_t value);
  // Decimal, right-aligned in `width` columns with `pad` on the left; wider numbers are
  // written whole.
  Status write_padded(std::uint64_t value, int width, char pad);
  Status write_padded(std::string_view text, int width);
};

// Appends to a growing string; WriteFailed when it cannot grow.
Status append_bytes(std::string& buffer, std::string_view bytes) noexcept;

// Collects everything written into a string.
class StringWriter final : public Writer {
 public:
  Status write(std::string_view bytes) override { return append_bytes(m_text, bytes); }
  const std::string& text() const noexcept { return m_text; }
  std::string take() noexcept { return std::move(m_text); }

 private:
  std::string m_text;
};

// Buffers what is written and hands it to standard error in one piece, under the
// process-wide standard-error lock, when flushed or destroyed; so concurrent stories never
// interleave within one printed value.
class StderrWriter final : public Writer {
 public:
  ~StderrWriter() override { flush(); }
  Status write(std::string_view bytes) override { return append_bytes(m_buffer, bytes); }
  void flush() noexcept;

 private:
  std::string m_buffer;
};

// Writes the bytes to standard error under the process-wide standard-error lock.
void write_stderr(std::string_view bytes) noexcept;

}  // namespace bh::vm
