#pragma once
// Byte-level helpers shared by the editing engine. Columns are byte offsets, so every
// caret step has to find UTF-8 character boundaries itself; these are the two rules the
// whole engine uses, kept in one place so carets, fields and layout always agree.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bh::editor {

// Word characters: the ASCII letters, the digits and '_'.
constexpr bool is_word_byte(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
constexpr bool is_word_byte(char c) noexcept { return is_word_byte(static_cast<unsigned char>(c)); }

constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

// The length a UTF-8 sequence announces by its first byte; 1 for ASCII and for any byte
// that cannot start a sequence, so a stray byte is stepped over like a character.
constexpr std::size_t utf8_sequence_length(unsigned char first) noexcept {
  if (first < 0x80) return 1;
  if ((first & 0xE0) == 0xC0) return 2;
  if ((first & 0xF0) == 0xE0) return 3;
  if ((first & 0xF8) == 0xF0) return 4;
  return 1;
}

constexpr bool is_continuation_byte(unsigned char c) noexcept { return c >= 0x80 && c <= 0xBF; }

// The boundary one character right of `offset`: the announced length, never past the end.
constexpr std::size_t next_char_boundary(std::string_view text, std::size_t offset) noexcept {
  if (offset >= text.size()) return text.size();
  std::size_t step = utf8_sequence_length(static_cast<unsigned char>(text[offset]));
  return offset + step > text.size() ? text.size() : offset + step;
}

// The boundary one character left of `offset`: back one byte, then back over
// continuation bytes, never below 0.
constexpr std::size_t previous_char_boundary(std::string_view text, std::size_t offset) noexcept {
  if (offset > text.size()) offset = text.size();
  if (offset == 0) return 0;
  --offset;
  while (offset > 0 && is_continuation_byte(static_cast<unsigned char>(text[offset]))) --offset;
  return offset;
}

// The two word steps within one line, shared by the plain keys (Ctrl+Left and Right,
// Ctrl+Backspace) and vim's w and b. Right: over a run of word characters, or over one
// other character, then over the blanks after it. Left: back over blanks, then over a
// run of word characters or one other character.
constexpr std::size_t word_step_right(std::string_view line, std::size_t column) noexcept {
  if (column >= line.size()) return line.size();
  if (is_word_byte(line[column])) {
    while (column < line.size() && is_word_byte(line[column])) ++column;
  } else {
    column = next_char_boundary(line, column);
  }
  while (column < line.size() && is_blank(line[column])) ++column;
  return column;
}

constexpr std::size_t word_step_left(std::string_view line, std::size_t column) noexcept {
  if (column > line.size()) column = line.size();
  while (column > 0 && is_blank(line[column - 1])) --column;
  if (column > 0 && is_word_byte(line[column - 1])) {
    while (column > 0 && is_word_byte(line[column - 1])) --column;
  } else if (column > 0) {
    column = previous_char_boundary(line, column);
  }
  return column;
}

constexpr std::size_t count_line_feeds(std::string_view text) noexcept {
  std::size_t count = 0;
  for (char c : text) count += c == '\n';
  return count;
}

}  // namespace bh::editor
