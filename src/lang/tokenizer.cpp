/*
 * Cuts source text into tokens, and finds a token's end again from its start and tag. scan_other
 * chooses by the first byte and hands strings and tags to helpers, which all move the shared
 * position m_index. Two more fields, m_in_interpolation and m_brace_depth, tell whether a quote or
 * a closing brace belongs to code or to a string being interpolated. token_end runs the same
 * helpers on a temporary tokenizer, so a change to where a token begins or ends must hold for both
 * ways of scanning.
 */
#include "lang/tokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace bh::lang {

using namespace tokenizer_bytes;

TokenTag lookup_keyword(std::string_view word) noexcept {
  return keyword_tag(word.data(), 0, word.size(), word.size());
}

Tokenizer::Tokenizer(std::string_view source, std::uint64_t base_offset) noexcept
    : m_source(source), m_base_offset(base_offset) {
  // Offsets are 32-bit: a text that would reach past the largest one ends there.
  const std::uint64_t room = base_offset >= MAX_TOKEN_OFFSET ? 0 : MAX_TOKEN_OFFSET - base_offset;
  // With a base offset of 0xFFFFFFF0 there is room for 15 bytes, so base plus position never
  // exceeds MAX_TOKEN_OFFSET.
  if (m_source.size() > room) m_source = m_source.substr(0, static_cast<std::size_t>(room));
  if (m_base_offset > MAX_TOKEN_OFFSET) m_base_offset = MAX_TOKEN_OFFSET;
  if (source.size() >= 3 && static_cast<unsigned char>(source[0]) == 0xEF &&
      static_cast<unsigned char>(source[1]) == 0xBB && static_cast<unsigned char>(source[2]) == 0xBF) {
    m_index = 3;
  }
  m_line_start = m_index;  // the byte after the mark is column 1
}

// Continues at a known place with the line number the caller gives. Interpolation state is
// cleared, so the offset must lie outside any string: resumed inside an interpolation, the closing
// "}" would come out as a plain right_brace. Both positions are clamped, so the line never starts
// after the current byte.
void Tokenizer::resume_at(std::uint32_t offset, std::uint32_t line, std::uint32_t line_start) noexcept {
  m_index = offset < m_source.size() ? offset : m_source.size();
  m_line_start = line_start <= m_index ? line_start : m_index;
  m_line = line;
  m_brace_depth = 0;
  m_in_interpolation = false;
}

Token Tokenizer::scan_other(std::uint64_t at, std::uint32_t file_index) noexcept {
  const char* const text = m_source.data();
  const std::uint64_t size = m_source.size();
  // Past the end the byte reads as zero, so a zero byte in the text is treated exactly like the
  // end.
  const unsigned char c = at < size ? static_cast<unsigned char>(text[at]) : 0;
  const ByteClass byte_class = BYTE_CLASSES[c];
  const std::uint64_t start = at;
  const std::uint32_t line = m_line;
  const std::uint32_t column = column_of(start);
  // The token from `start` up to `end`, where the next scan begins.
  const auto token = [&](TokenTag tag, std::uint64_t end) {
    // The position is moved first because make takes the token's end from m_index.
    m_index = end;
    return make(tag, start, line, column, file_index);
  };
  const auto next_is = [&](std::uint64_t offset, unsigned char expected) {
    return offset < size && static_cast<unsigned char>(text[offset]) == expected;
  };
  switch (byte_class) {
    case ByteClass::end:
      // The position stays where it is, so asking again gives eof again.
      return token(TokenTag::eof, at);
    case ByteClass::blank:
    case ByteClass::line_feed:
      // Not reached: next_token steps over them.
      m_index = at + 1;
      return next_token(file_index);
    case ByteClass::letter: {
      const std::uint64_t end = word_scan_end(text, at + 1, size);
      return token(keyword_tag(text, at, end, size), end);
    }
    case ByteClass::digit: {
      // "0..2" is a range: a dot directly followed by another dot ends the number.
      std::uint64_t end = at + 1;
      // Dots are not counted: "1.2.3" is one number token, and so is "5." with its dot. In "0..2"
      // the loop stops at offset 1.
      for (; end < size; ++end) {
        const auto d = static_cast<unsigned char>(text[end]);
        if (!is_digit(d) && !(d == '.' && !next_is(end + 1, '.'))) break;
      }
      return token(TokenTag::number, end);
    }
    case ByteClass::quote:
      // A plain string outside an interpolation is scanned inline; here come the others.
      m_index = at + 1;
      if (m_in_interpolation) return scan_nested_string(file_index);
      return scan_string_content(TokenTag::string, TokenTag::string_start, file_index);
    case ByteClass::hash:
      m_index = at;
      return scan_hash(file_index);
    case ByteClass::at:
      return token(TokenTag::at, scan_until<' ', '\t', '\r', '\n', '\0'>(text, at + 1, size));
    case ByteClass::slash:
      // The comment stops before the line feed, which is left for the next scan to count.
      if (next_is(at + 1, '/')) return token(TokenTag::comment, scan_until<'\n', '\0'>(text, at + 2, size));
      if (next_is(at + 1, '=')) return token(TokenTag::slash_equal, at + 2);
      return token(TokenTag::slash, at + 1);
    case ByteClass::left_brace:
      // Braces of the code inside an interpolation are counted so that its own end can be told
      // from theirs. In "{ {1} }" the second "{" raises the depth to 1, the first "}" lowers it to
      // 0, and the last "}" finds 0 and returns to the string's text.
      if (m_in_interpolation) ++m_brace_depth;
      return token(TokenTag::left_brace, at + 1);
    case ByteClass::right_brace:
      if (m_in_interpolation) {
        if (m_brace_depth == 0) {
          m_index = at + 1;
          return scan_string_content(TokenTag::string_end, TokenTag::string_fragment, file_index);
        }
        --m_brace_depth;
      }
      return token(TokenTag::right_brace, at + 1);
    case ByteClass::equal:
      // The longest form is tried first; otherwise "===" would come out as "==" and "=".
      if (next_is(at + 1, '=') && next_is(at + 2, '=')) return token(TokenTag::bough, at + 3);
      if (next_is(at + 1, '>')) return token(TokenTag::divert, at + 2);
      if (next_is(at + 1, '=')) return token(TokenTag::equal_equal, at + 2);
      return token(TokenTag::equal, at + 1);
    case ByteClass::with_equal: {
      const OperatorTags tags = operator_tags(c);
      if (next_is(at + 1, '=')) return token(tags.with_equal, at + 2);
      return token(tags.alone, at + 1);
    }
    case ByteClass::dot:
      if (next_is(at + 1, '.')) return token(TokenTag::dot_dot, at + 2);
      return token(TokenTag::dot, at + 1);
    case ByteClass::single:
      return token(ONE_BYTE_TAGS[c], at + 1);
    case ByteClass::illegal:
      break;
  }
  // One byte is taken, so the scan moves on after an illegal one.
  return token(TokenTag::illegal, at + 1);
}

// Steps over a backslash and the byte after it, so an escaped quote or brace neither ends a string
// nor opens an interpolation. An escaped line feed must still be counted as a line. At the end of
// the text only the backslash is passed.
void Tokenizer::skip_escape() noexcept {
  ++m_index;  // the backslash
  const unsigned char escaped = byte_at(m_index);
  if (escaped == '\n') line_feed_at(m_index);
  if (escaped != 0) ++m_index;
}

// Scans string text from just after a quote or a closing brace up to what ends the piece. The
// caller gives a tag for each outcome: closed_tag at a quote, open_tag at a "{". For "a{b}c" the
// pieces are string_start at 1 to 2, the identifier at 3 to 4, and string_end at 5 to 6.
Token Tokenizer::scan_string_content(TokenTag closed_tag, TokenTag open_tag, std::uint32_t file_index) noexcept {
  const std::uint64_t start = m_index;
  // Kept from the start of the piece, since an escaped line feed inside it moves m_line on.
  const std::uint32_t line = m_line;
  const std::uint32_t column = column_of(start);
  for (;;) {
    m_index = scan_until<'"', '{', '\n', '\\', '\0'>(m_source.data(), m_index, m_source.size());
    switch (byte_at(m_index)) {
      case '"': {
        // Made before stepping over the quote, so the delimiter is not part of the token's text.
        Token token = make(closed_tag, start, line, column, file_index);
        ++m_index;
        m_in_interpolation = false;
        return token;
      }
      case '{': {
        Token token = make(open_tag, start, line, column, file_index);
        ++m_index;
        m_in_interpolation = true;
        m_brace_depth = 0;
        return token;
      }
      case '\\':
        skip_escape();
        continue;
      default:
        // A line feed or the end: unterminated. The line feed (or the end) is left for the
        // next token, so line counting stays right and the parser reports the string.
        m_in_interpolation = false;
        return make(closed_tag, start, line, column, file_index);
    }
  }
}

// The interpolation state has room for one level only, so an inner string must leave it untouched;
// the outer expression then goes on after it.
Token Tokenizer::scan_nested_string(std::uint32_t file_index) noexcept {
  // A string inside an interpolated expression is one token; its own interpolations stay
  // in its text for the string-literal parser. Braces are counted alternately: the first
  // one met opens, the next closes, whichever brace it is.
  const std::uint64_t start = m_index;
  const std::uint32_t line = m_line;
  const std::uint32_t column = column_of(start);
  bool brace_open = false;
  for (;;) {
    switch (byte_at(m_index)) {
      case '"':
        // A quote ends the string only while no brace is open. In x{"y"}z" the two quotes around y
        // are passed over, and the one after z ends the token.
        if (!brace_open) {
          Token token = make(TokenTag::string, start, line, column, file_index);
          ++m_index;
          return token;
        }
        ++m_index;
        continue;
      case '{':
      case '}':
        brace_open = !brace_open;
        ++m_index;
        continue;
      case '\n':
      case 0:
        return make(TokenTag::string, start, line, column, file_index);
      case '\\':
        skip_escape();
        continue;
      default:
        ++m_index;
        continue;
    }
  }
}

// The token begins at the word, not at the "#": for "#  mood" it starts 3 bytes after the "#"
// does. Nothing after the "#", or another "#" directly behind it, gives an empty token.
Token Tokenizer::scan_hash(std::uint32_t file_index) noexcept {
  ++m_index;  // the "#"
  while (is_space(byte_at(m_index))) {
    if (byte_at(m_index) == '\n') line_feed_at(m_index);
    ++m_index;
  }
  const std::uint64_t start = m_index;
  const std::uint32_t column = column_of(start);
  m_index = scan_until<' ', '\t', '\r', '\n', '#', '\0'>(m_source.data(), m_index, m_source.size());
  // Uses m_line as it is now, because the blanks stepped over may have held line feeds.
  return make(TokenTag::hash, start, m_line, column, file_index);
}

std::size_t scanned_end(std::string_view source) noexcept {
  const std::size_t scanned = std::min<std::size_t>(source.size(), MAX_TOKEN_OFFSET);
  // Returns before memchr, as an empty view may have a null data pointer.
  if (scanned == 0) return 0;
  const void* zero = std::memchr(source.data(), 0, scanned);
  return zero == nullptr ? scanned : static_cast<std::size_t>(static_cast<const char*>(zero) - source.data());
}

// Finds the end by one of three ways: words are scanned again, fixed lexemes add their length (a
// divert at 10 ends at 12), and the rest go through a tokenizer placed at the start. The offset
// counts from the beginning of source, with no base offset. A start at or past the end gives an
// empty token.
std::uint32_t Tokenizer::token_end(std::string_view source, std::uint32_t start, TokenTag tag, bool nested) noexcept {
  if (start >= source.size() || start >= MAX_TOKEN_OFFSET) return start;
  switch (tag) {
    // Words, then the tokens whose text is always their lexeme.
    case TokenTag::identifier:
    case TokenTag::and_:
    case TokenTag::break_:
    case TokenTag::const_:
    case TokenTag::continue_:
    case TokenTag::else_:
    case TokenTag::enum_:
    case TokenTag::enumseq:
    case TokenTag::extern_:
    case TokenTag::false_:
    case TokenTag::fn:
    case TokenTag::for_:
    case TokenTag::if_:
    case TokenTag::include:
    case TokenTag::list:
    case TokenTag::map:
    case TokenTag::new_:
    case TokenTag::nil:
    case TokenTag::or_:
    case TokenTag::return_:
    case TokenTag::self:
    case TokenTag::set:
    case TokenTag::class_:
    case TokenTag::switch_:
    case TokenTag::true_:
    case TokenTag::var:
    case TokenTag::void_:
    case TokenTag::while_:
    case TokenTag::fork:
    case TokenTag::fin: return word_end(source, start);
    // This tag has two written forms, "===" and the word, so the length of its lexeme, 5, would be
    // wrong for the first.
    case TokenTag::bough: return source[start] == '=' ? start + 3 : word_end(source, start);
    case TokenTag::left_paren:
    case TokenTag::right_paren:
    case TokenTag::left_brace:
    case TokenTag::right_brace:
    case TokenTag::left_bracket:
    case TokenTag::right_bracket:
    case TokenTag::caret:
    case TokenTag::colon:
    case TokenTag::comma:
    case TokenTag::dot:
    case TokenTag::dot_dot:
    case TokenTag::minus:
    case TokenTag::percent:
    case TokenTag::plus:
    case TokenTag::pipe:
    case TokenTag::semi_colon:
    case TokenTag::slash:
    case TokenTag::star:
    case TokenTag::tilde:
    case TokenTag::minus_equal:
    case TokenTag::percent_equal:
    case TokenTag::plus_equal:
    case TokenTag::slash_equal:
    case TokenTag::star_equal:
    case TokenTag::bang:
    case TokenTag::bang_equal:
    case TokenTag::equal:
    case TokenTag::equal_equal:
    case TokenTag::greater:
    case TokenTag::greater_equal:
    case TokenTag::less:
    case TokenTag::less_equal:
    case TokenTag::divert:
      return start + LEXEME_LENGTHS[static_cast<std::size_t>(tag)];
    default: break;
  }
  Tokenizer scan(source);
  scan.m_index = start;
  // Only the end is read from the tokens scanned below; their line and column mean nothing.
  scan.m_line_start = start;
  switch (tag) {
    case TokenTag::string:
      if (nested) return scan.scan_nested_string(0).end;
      // The tags passed do not matter here: the text stops at the same byte whether a quote or a
      // brace ends it.
      return scan.scan_string_content(TokenTag::string, TokenTag::string_start, 0).end;
    case TokenTag::string_start: return scan.scan_string_content(TokenTag::string, TokenTag::string_start, 0).end;
    case TokenTag::string_fragment:
    case TokenTag::string_end: return scan.scan_string_content(TokenTag::string_end, TokenTag::string_fragment, 0).end;
    case TokenTag::hash:
      // The token starts at the tag word, past the "#" and the blanks after it.
      for (unsigned char c = scan.byte_at(scan.m_index); c != 0 && c != '#' && !is_space(c); c = scan.byte_at(scan.m_index)) {
        ++scan.m_index;
      }
      return static_cast<std::uint32_t>(scan.m_index);
    default: return scan.next_token(0).end;
  }
}

// The position must already stand on the "@": the first byte is stepped over unchecked. The token
// keeps the "@" and runs to the next blank, like the one scan_other makes.
Token Tokenizer::scan_line_id(std::uint32_t file_index) noexcept {
  const std::uint64_t start = m_index;
  const std::uint32_t column = column_of(start);
  ++m_index;  // the "@"
  m_index = scan_until<' ', '\t', '\r', '\n', '\0'>(m_source.data(), m_index, m_source.size());
  return make(TokenTag::at, start, m_line, column, file_index);
}

}  // namespace bh::lang
