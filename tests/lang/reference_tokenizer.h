/*
 * Splits source text into tokens, one for each `next_token` call, looking at single bytes.
 * Position, line and interpolation state live in the object between calls, because a string with
 * `{...}` in it comes out as several tokens: its opening text, the tokens of each expression, the
 * text between and the closing text. `next_token` picks a scanner by the first byte, and `make`
 * stamps the token with the position saved at its start and the index reached at its end.
 */
#pragma once
// The tokenizer as it was before its scans went sixteen bytes at a time and its dispatch
// ran on a local offset, kept byte at a time: the differential test holds the fast one to
// exactly these tokens. Only the tests include it.

#include <cstdint>
#include <string_view>

#include "lang/token.h"

namespace bh::lang::reference_tokenizer {

class ReferenceTokenizer {
 public:
  // Only a view is kept, so the text must outlive the tokenizer.
  explicit ReferenceTokenizer(std::string_view source, std::uint64_t base_offset = 0) noexcept
      : m_source(source), m_base_offset(base_offset) {
    // Bytes left before offsets would pass the limit. A base 10 below `MAX_TOKEN_OFFSET` keeps the
    // first 10 bytes of the text; a base at or above it keeps none.
    const std::uint64_t room = base_offset >= MAX_TOKEN_OFFSET ? 0 : MAX_TOKEN_OFFSET - base_offset;
    if (m_source.size() > room) m_source = m_source.substr(0, static_cast<std::size_t>(room));
    if (m_base_offset > MAX_TOKEN_OFFSET) m_base_offset = MAX_TOKEN_OFFSET;
    // A UTF-8 byte order mark is skipped, not removed: the first token after it starts at offset
    // 3.
    if (source.size() >= 3 && static_cast<unsigned char>(source[0]) == 0xEF &&
        static_cast<unsigned char>(source[1]) == 0xBB && static_cast<unsigned char>(source[2]) == 0xBF) {
      m_index = 3;
    }
    // The line starts after the mark, so the first token on it still has column 1.
    m_line_start = m_index;
  }

  Token next_token(std::uint32_t file_index = 0) noexcept {
    for (;;) {
      const unsigned char c = byte_at(m_index);
      // Position, line and column are saved before scanning moves on, since `make` takes the
      // current index as the token's end.
      const std::uint64_t start = m_index;
      const std::uint32_t line = m_line;
      const std::uint32_t column = column_of(start);
      auto one = [&](TokenTag tag, std::uint64_t length) {
        m_index += length;
        return make(tag, start, line, column, file_index);
      };
      // Looking past the end is fine here: `byte_at` gives 0, which matches none of the bytes
      // asked for.
      auto next_is = [&](std::uint64_t distance, unsigned char expected) {
        return byte_at(m_index + distance) == expected;
      };
      switch (c) {
        // The index does not move, so further calls return eof again. A zero byte within the text
        // also ends it here.
        case 0: return make(TokenTag::eof, start, line, column, file_index);
        case ' ':
        case '\t':
        case '\r':
        // Semicolons are skipped like blanks and yield no token.
        case ';': ++m_index; continue;
        // The line feed is noted before the index moves, because the new line starts one past the
        // position passed in.
        case '\n': line_feed_at(m_index); ++m_index; continue;
        case '"':
          // The opening quote is left out of the token, which starts at the first byte of the
          // content.
          ++m_index;
          // A string inside an interpolation needs its own scan: `scan_string_content` would
          // change the flag and depth that the outer string still needs.
          if (m_in_interpolation) return scan_nested_string(file_index);
          return scan_string_content(TokenTag::string, TokenTag::string_start, file_index);
        case '#': return scan_hash(file_index);
        case '@':
          // The token keeps its '@' and runs up to the next blank or the end, so even a malformed
          // word such as "@nope" is one token.
          ++m_index;
          while (!is_space(byte_at(m_index)) && byte_at(m_index) != 0) ++m_index;
          return make(TokenTag::at, start, line, column, file_index);
        case '/':
          // The comment stops before its line feed, which the next call then counts.
          if (next_is(1, '/')) {
            while (byte_at(m_index) != '\n' && byte_at(m_index) != 0) ++m_index;
            return make(TokenTag::comment, start, line, column, file_index);
          }
          if (next_is(1, '=')) return one(TokenTag::slash_equal, 2);
          return one(TokenTag::slash, 1);
        case '{':
          // Counts braces opened by the expression itself, so that in `"{Set{1}}"` the first
          // closing brace ends the set and the second the interpolation.
          if (m_in_interpolation) ++m_brace_depth;
          return one(TokenTag::left_brace, 1);
        case '}':
          if (m_in_interpolation) {
            // At depth 0 this brace ends the expression and the string goes on. `"Hi {a} and {b}"`
            // gives string_start "Hi ", a, string_fragment " and ", b, and an empty string_end.
            if (m_brace_depth == 0) {
              ++m_index;
              return scan_string_content(TokenTag::string_end, TokenTag::string_fragment, file_index);
            }
            --m_brace_depth;
          }
          return one(TokenTag::right_brace, 1);
        case '=':
          // The longer spelling is tested first, or "===" would come out as "==" and "=".
          if (next_is(1, '=') && next_is(2, '=')) return one(TokenTag::bough, 3);
          if (next_is(1, '>')) return one(TokenTag::divert, 2);
          if (next_is(1, '=')) return one(TokenTag::equal_equal, 2);
          return one(TokenTag::equal, 1);
        case '!': return next_is(1, '=') ? one(TokenTag::bang_equal, 2) : one(TokenTag::bang, 1);
        case '%': return next_is(1, '=') ? one(TokenTag::percent_equal, 2) : one(TokenTag::percent, 1);
        case '*': return next_is(1, '=') ? one(TokenTag::star_equal, 2) : one(TokenTag::star, 1);
        case '+': return next_is(1, '=') ? one(TokenTag::plus_equal, 2) : one(TokenTag::plus, 1);
        case '-': return next_is(1, '=') ? one(TokenTag::minus_equal, 2) : one(TokenTag::minus, 1);
        case '<': return next_is(1, '=') ? one(TokenTag::less_equal, 2) : one(TokenTag::less, 1);
        case '>': return next_is(1, '=') ? one(TokenTag::greater_equal, 2) : one(TokenTag::greater, 1);
        case '.': return next_is(1, '.') ? one(TokenTag::dot_dot, 2) : one(TokenTag::dot, 1);
        case '(': return one(TokenTag::left_paren, 1);
        case ')': return one(TokenTag::right_paren, 1);
        case '[': return one(TokenTag::left_bracket, 1);
        case ']': return one(TokenTag::right_bracket, 1);
        case '^': return one(TokenTag::caret, 1);
        case ':': return one(TokenTag::colon, 1);
        case ',': return one(TokenTag::comma, 1);
        case '|': return one(TokenTag::pipe, 1);
        case '~': return one(TokenTag::tilde, 1);
        default: break;
      }
      // A digit may continue a word but not start one: "a1" is one identifier, "1a" a number
      // followed by an identifier.
      if (is_word_byte(c) && !(c >= '0' && c <= '9')) {
        while (is_word_byte(byte_at(m_index))) ++m_index;
        const TokenTag tag = keyword(m_source.substr(start, m_index - start));
        return make(tag, start, line, column, file_index);
      }
      if (c >= '0' && c <= '9') {
        for (;;) {
          const unsigned char d = byte_at(m_index);
          // A dot belongs to the number unless another dot follows, so "0..3" is 0, dot_dot and 3.
          // Nothing limits the dots to one: "1.2.3" is a single number token.
          if (!(d >= '0' && d <= '9') && !(d == '.' && byte_at(m_index + 1) != '.')) break;
          ++m_index;
        }
        return make(TokenTag::number, start, line, column, file_index);
      }
      // One byte at a time, so a letter of two bytes in UTF-8 yields two illegal tokens.
      return one(TokenTag::illegal, 1);
    }
  }

 private:
  static bool is_word_byte(unsigned char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  static bool is_space(unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static TokenTag keyword(std::string_view word) noexcept {
    static constexpr struct {
      std::string_view word;
      TokenTag tag;
    } KEYWORDS[] = {
        {"if", TokenTag::if_},         {"fn", TokenTag::fn},           {"or", TokenTag::or_},
        {"Set", TokenTag::set},        {"for", TokenTag::for_},        {"fin", TokenTag::fin},
        {"and", TokenTag::and_},       {"var", TokenTag::var},         {"Map", TokenTag::map},
        {"new", TokenTag::new_},       {"nil", TokenTag::nil},         {"else", TokenTag::else_},
        {"enum", TokenTag::enum_},     {"void", TokenTag::void_},      {"fork", TokenTag::fork},
        {"List", TokenTag::list},      {"true", TokenTag::true_},      {"bough", TokenTag::bough},
        {"break", TokenTag::break_},   {"while", TokenTag::while_},    {"const", TokenTag::const_},
        {"false", TokenTag::false_},   {"class", TokenTag::class_},    {"return", TokenTag::return_},
        {"switch", TokenTag::switch_}, {"extern", TokenTag::extern_},  {"enumseq", TokenTag::enumseq},
        {"include", TokenTag::include}, {"continue", TokenTag::continue_},
    };
    for (const auto& keyword : KEYWORDS) {
      // The whole word must match, with its case: "List" is a keyword, "list" and "Lists" are
      // identifiers.
      if (keyword.word == word) return keyword.tag;
    }
    return TokenTag::identifier;
  }
  unsigned char byte_at(std::uint64_t at) const noexcept {
    // Zero past the end stops the scanning loops without a bounds check in each of them.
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
    // The base offset shifts start and end only; line and column are counted within this text.
    token.start = static_cast<std::uint32_t>(start + m_base_offset);
    token.end = static_cast<std::uint32_t>(m_index + m_base_offset);
    token.line = line;
    token.column = column;
    // Narrowed to 16 bits, so file indices must stay below 65536.
    token.file_index = static_cast<std::uint16_t>(file_index);
    token.tag = tag;
    return token;
  }
  void skip_escape() noexcept {
    // Steps over the backslash and the byte after it, so an escaped quote or brace does not end
    // the scan. An escaped line feed carries the string on to the next line and is counted; at the
    // end of the text only the backslash is passed.
    ++m_index;
    const unsigned char escaped = byte_at(m_index);
    if (escaped == '\n') line_feed_at(m_index);
    if (escaped != 0) ++m_index;
  }
  // Scans from just after a quote or a closing brace. The caller passes the tag for text that runs
  // to the quote and the tag for text that stops at an opening brace, which is how one scan serves
  // both the start and the continuation of a string.
  Token scan_string_content(TokenTag closed_tag, TokenTag open_tag, std::uint32_t file_index) noexcept {
    const std::uint64_t start = m_index;
    const std::uint32_t line = m_line;
    const std::uint32_t column = column_of(start);
    for (;;) {
      switch (byte_at(m_index)) {
        case '"': {
          // Made before the index passes the quote, so the quote is not part of the token.
          Token token = make(closed_tag, start, line, column, file_index);
          ++m_index;
          m_in_interpolation = false;
          return token;
        }
        case '{': {
          Token token = make(open_tag, start, line, column, file_index);
          ++m_index;
          m_in_interpolation = true;
          // Each interpolation counts its own braces from zero.
          m_brace_depth = 0;
          return token;
        }
        case '\\': skip_escape(); continue;
        case '\n':
        // A string not closed on its line ends there with the tag of a closed one. The line feed
        // is left in place, and clearing the flag makes the next line scan as ordinary code.
        case 0: m_in_interpolation = false; return make(closed_tag, start, line, column, file_index);
        default: ++m_index; continue;
      }
    }
  }
  // Takes a string within an interpolation as one token, braces included, without touching the
  // outer string's state. Quotes between braces do not end it: `"a {"b"} c"` is read whole.
  Token scan_nested_string(std::uint32_t file_index) noexcept {
    const std::uint64_t start = m_index;
    const std::uint32_t line = m_line;
    const std::uint32_t column = column_of(start);
    bool brace_open = false;
    for (;;) {
      switch (byte_at(m_index)) {
        case '"':
          if (!brace_open) {
            Token token = make(TokenTag::string, start, line, column, file_index);
            ++m_index;
            return token;
          }
          ++m_index;
          continue;
        case '{':
        // A single flag that either brace flips, not a depth.
        case '}': brace_open = !brace_open; ++m_index; continue;
        case '\n':
        case 0: return make(TokenTag::string, start, line, column, file_index);
        case '\\': skip_escape(); continue;
        default: ++m_index; continue;
      }
    }
  }
  Token scan_hash(std::uint32_t file_index) noexcept {
    ++m_index;
    // Blanks after '#', line feeds among them, are skipped, so "# a" gives the tag "a" without the
    // sign.
    while (is_space(byte_at(m_index))) {
      if (byte_at(m_index) == '\n') line_feed_at(m_index);
      ++m_index;
    }
    const std::uint64_t start = m_index;
    const std::uint32_t column = column_of(start);
    // Another '#' also ends a tag, so "#a#b" is two tags.
    for (unsigned char c = byte_at(m_index); c != 0 && c != '#' && !is_space(c); c = byte_at(m_index)) ++m_index;
    // The line is read only now, because skipping the blanks may have crossed into a later one.
    return make(TokenTag::hash, start, m_line, column, file_index);
  }

  std::string_view m_source;
  std::uint64_t m_index = 0;
  // Index in the text of the current line's first byte, from which columns are counted.
  std::uint64_t m_line_start = 0;
  std::uint64_t m_base_offset = 0;
  // Braces the expression has opened and not yet closed, without the one that began the
  // interpolation.
  std::uint64_t m_brace_depth = 0;
  std::uint32_t m_line = 1;
  bool m_in_interpolation = false;
};

}  // namespace bh::lang::reference_tokenizer
