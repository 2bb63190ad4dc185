#pragma once
// Where generated text goes: rendered diagnostics, code listings, printed values and
// story transcripts. A writer may refuse text (a fixed buffer that is full, a closed
// stream); whoever writes then stops at once.

#include <cstdio>
#include <string>
#include <string_view>

#include "io/bounded_writer.h"
#include "io/result.h"

namespace bh::io {

class TextWriter {
 public:
  virtual ~TextWriter() = default;
  virtual Status write(std::string_view text) = 0;
  virtual Status flush() { return {}; }
};

// Collects everything in a string.
class StringWriter final : public TextWriter {
 public:
  Status write(std::string_view text) override {
    m_text.append(text);
    return {};
  }
  const std::string& text() const noexcept { return m_text; }

 private:
  std::string m_text;
};

// Writes into a fixed buffer: keeps what fits, then fails.
class BoundedTextWriter final : public TextWriter {
 public:
  explicit BoundedTextWriter(BoundedWriter& writer) noexcept : m_writer(writer) {}
  Status write(std::string_view text) override { return m_writer.append(text); }

 private:
  BoundedWriter& m_writer;
};

// Writes to a C stream (standard output for the command-line tools).
class StdioWriter final : public TextWriter {
 public:
  explicit StdioWriter(std::FILE* stream) noexcept : m_stream(stream) {}
  Status write(std::string_view text) override {
    if (text.empty()) return {};
    if (std::fwrite(text.data(), 1, text.size(), m_stream) != text.size()) return fail(Error::WriteFailed);
    return {};
  }
  Status flush() override {
    if (std::fflush(m_stream) != 0) return fail(Error::WriteFailed);
    return {};
  }

 private:
  std::FILE* m_stream;
};

}  // namespace bh::io
