#pragma once
// The Vesk tokenizer: the program's only lexer. The parser pulls tokens from it one at a
// time; the include scan, the editor's highlighter, the spell checker and the rename
// prompt use it on their own. It never fails and never allocates: bytes it cannot place
// become `illegal` tokens, unterminated strings end at their line, and the end of the text
// is an `eof` token that repeats for ever.
//
// Strings are scanned in pieces so that the expressions inside "{" "}" of an interpolated
// string reach the parser as ordinary tokens: `string_start`, the expression's tokens,
// then `string_fragment` (another interpolation follows) or `string_end`. String pieces
// cover only the content, without quotes and the braces that cut them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lang/token.h"
#include "lang/tokenizer_bytes.h"

namespace bh::lang {

// The scan works on the text in place: an offset, the start of the current line (a
// byte's column is its distance from there, so no byte pays for counting columns), and
// bulk scans for the long stretches (blanks, string content, comments, words) that test
// sixteen bytes at a time where the processor allows.
class Tokenizer {
 public:
  // `base_offset` is added to every token's offsets: the highlighter scans fenced code
  // blocks of a Markdown document this way so offsets refer to the whole document.
  // A leading UTF-8 byte-order mark is skipped; the first token is still at line 1,
  // column 1. Offsets are 32-bit: text past offset 2^32 - 1 (with the base offset) is not
  // scanned, the end comes there.
  explicit Tokenizer(std::string_view source, std::uint64_t base_offset = 0) noexcept;

  // Goes on from `offset` of the same text, the start of a token outside any string, as
  // a scan from the beginning would reach it: on line `line` (from 1), which begins at
  // `line_start`. A parse of one part of a file starts there.
  void resume_at(std::uint32_t offset, std::uint32_t line, std::uint32_t line_start) noexcept;

  // Scans and returns the next token. After the end every call returns the same `eof`.
  // Inline: it runs for every token, and a call (registers saved and restored, the token
  // written out and read back) cost about a quarter of its time; the tokens met less
  // often are scanned out of line.
  Token next_token(std::uint32_t file_index = 0) noexcept;

  // The end of the token this tokenizer scanned at `start` of `source` with that tag: the
  // tree keeps a token as its start and tag and finds the rest again this way. A string
  // met inside an interpolation (`nested`) is scanned as one token with its braces; every
  // other tag scans the same wherever it stood.
  static std::uint32_t token_end(std::string_view source, std::uint32_t start, TokenTag tag, bool nested) noexcept;
  // The end of the word (identifier or keyword) at `start`.
  static std::uint32_t word_end(std::string_view source, std::uint32_t start) noexcept {
    std::size_t end = start;
    const std::size_t size = source.size() < MAX_TOKEN_OFFSET ? source.size() : MAX_TOKEN_OFFSET;
    while (end < size) {
      const auto c = static_cast<unsigned char>(source[end]);
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) break;
      ++end;
    }
    return static_cast<std::uint32_t>(end);
  }

  std::string_view source() const noexcept { return m_source; }
  std::uint64_t base_offset() const noexcept { return m_base_offset; }
  bool in_interpolation() const noexcept { return m_in_interpolation; }

 private:
  // The byte at `at`, or 0 at and past the end (a zero byte in the text ends it too).
  unsigned char byte_at(std::uint64_t at) const noexcept {
    return at < m_source.size() ? static_cast<unsigned char>(m_source[at]) : 0;
  }
  void line_feed_at(std::uint64_t at) noexcept {
    ++m_line;
    m_line_start = at + 1;
  }
  std::uint32_t column_of(std::uint64_t at) const noexcept { return static_cast<std::uint32_t>(at - m_line_start + 1); }
  Token make(TokenTag tag, std::uint64_t start, std::uint32_t line, std::uint32_t column,
             std::uint32_t file_index) const noexcept {
    Token token;
    token.start = static_cast<std::uint32_t>(start + m_base_offset);
    token.end = static_cast<std::uint32_t>(m_index + m_base_offset);
    token.line = line;
    token.column = column;
    if constexpr (std::endian::native == std::endian::little) {
      // The file index, the tag and the spare byte in one store (see Token::spare).
      const std::uint32_t tail = (file_index & 0xFFFFu) | (static_cast<std::uint32_t>(tag) << 16);
      std::memcpy(reinterpret_cast<unsigned char*>(&token) + offsetof(Token, file_index), &tail, sizeof tail);
    } else {
      token.file_index = static_cast<std::uint16_t>(file_index);
      token.tag = tag;
    }
    return token;
  }
  // The token that starts at `at`, the first byte after the blanks, of any kind.
  [[gnu::noinline]] Token scan_other(std::uint64_t at, std::uint32_t file_index) noexcept;
  // A backslash and the byte after it inside a string, which is taken unexamined.
  void skip_escape() noexcept;
  Token scan_string_content(TokenTag closed_tag, TokenTag open_tag, std::uint32_t file_index) noexcept;
  Token scan_nested_string(std::uint32_t file_index) noexcept;
  Token scan_hash(std::uint32_t file_index) noexcept;
  Token scan_line_id(std::uint32_t file_index) noexcept;

  // Invariant: the scan of every token begins at `m_index`; `m_line_start` is the offset
  // of the first byte of the line `m_index` is on.
  std::string_view m_source;
  std::uint64_t m_index = 0;
  std::uint64_t m_line_start = 0;
  std::uint64_t m_base_offset = 0;
  std::uint64_t m_brace_depth = 0;  // braces open inside the current interpolation
  std::uint32_t m_line = 1;
  bool m_in_interpolation = false;  // between a string_start and its string_end
};

[[gnu::always_inline]] inline Token Tokenizer::next_token(std::uint32_t file_index) noexcept {
  using namespace tokenizer_bytes;
  // The scan runs on a local offset and stores it once: the text's bytes could be the
  // tokenizer's own as far as the compiler knows, so an offset kept in the record would be
  // written back after every byte.
  const char* const text = m_source.data();
  const std::uint64_t size = m_source.size();
  std::uint64_t at = m_index;
  unsigned char c = 0;
  ByteClass byte_class = ByteClass::end;
  // Blanks and line feeds before the token, in a loop of their own: most of them come in
  // runs (indentation), and the dispatch is not worth taking for each. Spaces and line
  // feeds, most of them, are told without the table.
  for (;; ++at) {
    c = at < size ? static_cast<unsigned char>(text[at]) : 0;
    if (c == ' ') continue;
    if (c != '\n') {
      byte_class = BYTE_CLASSES[c];
      if (byte_class == ByteClass::blank) continue;
      break;
    }
    line_feed_at(at);
    // The next line's indentation, eight spaces at a time: `at` stops before the first
    // byte that is not a space, which the loop then takes as any other.
    if constexpr (std::endian::native == std::endian::little) {
      while (size - (at + 1) >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text + at + 1, 8);
        const std::uint64_t other = word ^ 0x2020202020202020ull;
        if (other != 0) {
          at += static_cast<std::uint64_t>(std::countr_zero(other)) / 8;
          break;
        }
        at += 8;
      }
    }
  }
  // Words, one-byte tokens, braces and strings without escapes outside an interpolation
  // are most of a story's tokens; the others go out of line.
  switch (byte_class) {
    case ByteClass::letter: {
      const std::uint64_t end = word_scan_end(text, at + 1, size);
      m_index = end;
      return make(keyword_tag(text, at, end, size), at, m_line, column_of(at), file_index);
    }
    case ByteClass::single:
      m_index = at + 1;
      return make(ONE_BYTE_TAGS[c], at, m_line, column_of(at), file_index);
    case ByteClass::left_brace:
    case ByteClass::right_brace:
      if (m_in_interpolation) break;
      m_index = at + 1;
      return make(byte_class == ByteClass::left_brace ? TokenTag::left_brace : TokenTag::right_brace, at, m_line,
                  column_of(at), file_index);
    case ByteClass::quote: {
      if (m_in_interpolation) break;
      const std::uint64_t stop = scan_until_wide<'"', '{', '\n', '\\', '\0'>(text, at + 1, size);
      const unsigned char ending = stop < size ? static_cast<unsigned char>(text[stop]) : 0;
      if (ending == '\\') break;
      m_index = stop;
      const Token content =
          make(ending == '{' ? TokenTag::string_start : TokenTag::string, at + 1, m_line, column_of(at + 1), file_index);
      if (ending == '"' || ending == '{') ++m_index;
      m_in_interpolation = ending == '{';
      m_brace_depth = 0;  // read only inside an interpolation, which starts from zero
      return content;
    }
    // Tag words and line IDs have scans of their own, which start from `m_index`.
    case ByteClass::hash:
      m_index = at;
      return scan_hash(file_index);
    case ByteClass::at:
      m_index = at;
      return scan_line_id(file_index);
    default:
      break;
  }
  return scan_other(at, file_index);
}

// Where every scan of `source` from its start ends: at its first zero byte (which ends the
// text wherever it stands, in a string or a comment too), else at the 32-bit offset limit
// or at its end. What lies from there on is in no token, so in no tree.
std::size_t scanned_end(std::string_view source) noexcept;

// The keyword tag of a whole word, or `identifier`. Case-sensitive: "List", "Set" and
// "Map" are keywords, "list", "set", "map" and "self" are identifiers.
TokenTag lookup_keyword(std::string_view word) noexcept;

}  // namespace bh::lang
