#pragma once
// UTF-8 helpers. Text in the program is UTF-8 bytes; the editor counts one cell per code
// point, so these are on hot paths and never allocate. Invalid bytes decode as one
// replacement code point each, so every byte sequence can be walked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bh::io {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes consumed, at least 1
};

// Decodes the code point at `offset` (which must be < text.size()).
Decoded utf8_decode(std::string_view text, std::size_t offset) noexcept;
// Appends the encoding of `code_point` (invalid ones as U+FFFD).
void utf8_append(std::string& out, char32_t code_point);
bool utf8_valid(std::string_view text) noexcept;
std::size_t utf8_count(std::string_view text) noexcept;  // code points
// The byte offset of the code point boundary at or before `offset`.
std::size_t utf8_floor(std::string_view text, std::size_t offset) noexcept;
// Byte offset of the next code point from a boundary.
std::size_t utf8_next(std::string_view text, std::size_t offset) noexcept;

inline bool utf8_is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

}  // namespace bh::io
