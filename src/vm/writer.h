#pragma once
// Writing text for the value printer and the disassembler. Both write through the
// program's text writer (io/text_writer.h), any write of which may fail; the first
// failure ends the text being written with that error and what was written stays. The
// helpers below format numbers without allocating.

#include <cstdint>
#include <string>
#include <string_view>

#include "io/result.h"
#include "io/text_writer.h"

namespace bh::vm {

using io::TextWriter;

Status write_char(TextWriter& out, char c);
Status write_unsigned(TextWriter& out, std::uint64_t value);
Status write_signed(TextWriter& out, std::int64_t value);
// Decimal, right-aligned in `width` columns with `pad` on the left; wider numbers are
// written whole.
Status write_padded(TextWriter& out, std::uint64_t value, int width, char pad);
// The text right-aligned in `width` columns.
Status write_padded(TextWriter& out, std::string_view text, int width);

// Buffers what is written and hands it to standard error in one piece, under the
// process-wide standard-error lock, when flushed or destroyed; so concurrent stories never
// interleave within one printed value.
class StderrWriter final : public TextWriter {
 public:
  ~StderrWriter() override { (void)flush(); }
  Status write(std::string_view bytes) override;
  Status flush() override;

 private:
  std::string m_buffer;
};

// Writes the bytes to standard error under the process-wide standard-error lock.
void write_stderr(std::string_view bytes) noexcept;

}  // namespace bh::vm
