/*
 * Converts between UTF-8 bytes and code points and finds code point boundaries. Validation,
 * counting and both boundary searches rely on the length utf8_decode reports, so they agree on how
 * far an invalid byte reaches. That length is at least 1, which is what makes the loops over a
 * text end.
 */
#include "io/utf8.h"

namespace bh::io {

Decoded utf8_decode(std::string_view text, std::size_t offset) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + offset;
  const std::size_t available = text.size() - offset;
  const unsigned char lead = p[0];
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {REPLACEMENT_CHARACTER, 1};
  }
  // Checked before the loop below, which would otherwise read past the end of a text cut off
  // inside a sequence.
  if (length > available) return {REPLACEMENT_CHARACTER, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if (!utf8_is_continuation(p[i])) return {REPLACEMENT_CHARACTER, 1};
    value = (value << 6) | (p[i] & 0x3F);
  }
  // The minimum refuses encodings longer than needed: C0 80 yields 0, below 0x80. Surrogates such
  // as ED A0 80 (0xD800) are refused too.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {REPLACEMENT_CHARACTER, 1};
  return {value, length};
}

void utf8_append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT_CHARACTER;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // For U+00E9 the top bits give 0xC0 | 3 = C3 and the low six give 0x80 | 0x29 = A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool utf8_valid(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    Decoded d = utf8_decode(text, i);
    // U+FFFD properly written in the text takes 3 bytes, so only a length of 1 marks a decoding
    // failure.
    if (d.code_point == REPLACEMENT_CHARACTER && d.length == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
      return false;
    }
    i += d.length;
  }
  return true;
}

std::size_t utf8_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += utf8_decode(text, i).length) ++count;
  return count;
}

std::size_t utf8_floor(std::string_view text, std::size_t offset) noexcept {
  if (offset >= text.size()) return text.size();
  std::size_t start = offset;
  // A code point is at most 4 bytes: look back at most 3 continuation bytes.
  while (start > 0 && offset - start < 3 && utf8_is_continuation(static_cast<unsigned char>(text[start]))) --start;
  // In C3 A9, offset 1 steps back to 0, whose 2 bytes reach past it, so 0 is returned. After an
  // ASCII letter, a stray continuation byte is not covered and stays its own boundary.
  if (start + utf8_decode(text, start).length > offset) return start;
  return offset;
}

std::size_t utf8_next(std::string_view text, std::size_t offset) noexcept {
  if (offset >= text.size()) return text.size();
  return offset + utf8_decode(text, offset).length;
}

}  // namespace bh::io
