// The tokenizer of 6bcdd9f (see anchor_tokenizer.h).

#include "anchor_tokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bh::lang::anchor {

namespace {

// What the first byte of a token can start. Bytes of 128 and above are `illegal` outside
// strings, comments, tag words and line IDs.
enum class ByteClass : std::uint8_t {
  illegal,
  end,        // a zero byte: the end of the text
  blank,      // " ", tab, carriage return, ";"
  line_feed,
  letter,     // "A"-"Z", "a"-"z", "_"
  digit,
  quote,
  hash,
  at,
  slash,
  left_brace,
  right_brace,
  equal,
  with_equal,  // "!", "%", "*", "+", "-", "<", ">": may be followed by "="
  dot,
  single,      // one-byte tokens that never combine
};

constexpr std::array<ByteClass, 128> make_byte_classes() {
  std::array<ByteClass, 128> classes{};
  for (auto& c : classes) c = ByteClass::illegal;
  classes[0] = ByteClass::end;
  classes[' '] = classes['\t'] = classes['\r'] = classes[';'] = ByteClass::blank;
  classes['\n'] = ByteClass::line_feed;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = ByteClass::letter;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = ByteClass::letter;
  classes['_'] = ByteClass::letter;
  for (int c = '0'; c <= '9'; ++c) classes[c] = ByteClass::digit;
  classes['"'] = ByteClass::quote;
  classes['#'] = ByteClass::hash;
  classes['@'] = ByteClass::at;
  classes['/'] = ByteClass::slash;
  classes['{'] = ByteClass::left_brace;
  classes['}'] = ByteClass::right_brace;
  classes['='] = ByteClass::equal;
  for (char c : {'!', '%', '*', '+', '-', '<', '>'}) classes[static_cast<unsigned char>(c)] = ByteClass::with_equal;
  classes['.'] = ByteClass::dot;
  for (char c : {'(', ')', '[', ']', '^', ':', ',', '|', '~'}) classes[static_cast<unsigned char>(c)] = ByteClass::single;
  return classes;
}

constexpr std::array<ByteClass, 128> BYTE_CLASSES = make_byte_classes();

constexpr bool is_word_byte(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr bool is_digit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

// Blank, tab, carriage return or line feed: what ends a tag word or a line ID.
constexpr bool is_space(unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

TokenTag single_tag(unsigned char c) noexcept {
  switch (c) {
    case '(': return TokenTag::left_paren;
    case ')': return TokenTag::right_paren;
    case '[': return TokenTag::left_bracket;
    case ']': return TokenTag::right_bracket;
    case '^': return TokenTag::caret;
    case ':': return TokenTag::colon;
    case ',': return TokenTag::comma;
    case '|': return TokenTag::pipe;
    default: return TokenTag::tilde;
  }
}

struct OperatorTags {
  TokenTag alone;
  TokenTag with_equal;
};

OperatorTags operator_tags(unsigned char c) noexcept {
  switch (c) {
    case '!': return {TokenTag::bang, TokenTag::bang_equal};
    case '%': return {TokenTag::percent, TokenTag::percent_equal};
    case '*': return {TokenTag::star, TokenTag::star_equal};
    case '+': return {TokenTag::plus, TokenTag::plus_equal};
    case '-': return {TokenTag::minus, TokenTag::minus_equal};
    case '<': return {TokenTag::less, TokenTag::less_equal};
    default: return {TokenTag::greater, TokenTag::greater_equal};
  }
}

// The keywords grouped by length, so a word is compared only with keywords of its own
// length (2 to 8 bytes).
struct Keyword {
  std::string_view word;
  TokenTag tag;
};

constexpr Keyword KEYWORDS[] = {
    // 2
    {"if", TokenTag::if_}, {"fn", TokenTag::fn}, {"or", TokenTag::or_},
    // 3
    {"Set", TokenTag::set}, {"for", TokenTag::for_}, {"fin", TokenTag::fin}, {"and", TokenTag::and_},
    {"var", TokenTag::var}, {"Map", TokenTag::map}, {"new", TokenTag::new_}, {"nil", TokenTag::nil},
    // 4
    {"else", TokenTag::else_}, {"enum", TokenTag::enum_}, {"void", TokenTag::void_}, {"fork", TokenTag::fork},
    {"List", TokenTag::list}, {"true", TokenTag::true_},
    // 5
    {"bough", TokenTag::bough}, {"break", TokenTag::break_}, {"while", TokenTag::while_},
    {"const", TokenTag::const_}, {"false", TokenTag::false_}, {"class", TokenTag::class_},
    // 6
    {"return", TokenTag::return_}, {"switch", TokenTag::switch_}, {"extern", TokenTag::extern_},
    // 7
    {"enumseq", TokenTag::enumseq}, {"include", TokenTag::include},
    // 8
    {"continue", TokenTag::continue_},
};
static_assert(std::size(KEYWORDS) == 29);

// KEYWORD_START[n - 2] is the first keyword of length n; KEYWORD_START[n - 1] ends them.
constexpr std::array<std::uint8_t, 8> KEYWORD_START = {0, 3, 11, 17, 23, 26, 28, 29};

// A word of at most 8 bytes as one number (its bytes from the lowest up, zero above), so a
// keyword is recognised by comparing numbers rather than texts.
constexpr std::uint64_t word_code(std::string_view word) noexcept {
  std::uint64_t code = 0;
  for (std::size_t i = 0; i < word.size() && i < 8; ++i) {
    code |= static_cast<std::uint64_t>(static_cast<unsigned char>(word[i])) << (8 * i);
  }
  return code;
}

constexpr std::array<std::uint64_t, std::size(KEYWORDS)> KEYWORD_CODES = [] {
  std::array<std::uint64_t, std::size(KEYWORDS)> codes{};
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i) codes[i] = word_code(KEYWORDS[i].word);
  return codes;
}();

// The first offset at or after `at` whose byte is one of `Stops`, or `size`. Sixteen bytes
// are tested at a time where the processor allows; the scan stops at the first match.
template <unsigned char... Stops>
std::size_t scan_until(const char* text, std::size_t at, std::size_t size) noexcept {
#if defined(__SSE2__)
  while (at + 16 <= size) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(Stops))))), ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    at += 16;
  }
#endif
  for (; at < size; ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (((c == Stops) || ...)) return at;
  }
  return size;
}

// The length of each tag's lexeme: the text of the tokens that are always written one way.
constexpr std::array<std::uint8_t, TOKEN_TAG_COUNT> LEXEME_LENGTHS = [] {
  std::array<std::uint8_t, TOKEN_TAG_COUNT> lengths{};
  std::size_t index = 0;
#define BH_TOKEN_TAG_LENGTH(id, name, lexeme) lengths[index++] = static_cast<std::uint8_t>(std::string_view(lexeme).size());
  BH_TOKEN_TAGS(BH_TOKEN_TAG_LENGTH)
#undef BH_TOKEN_TAG_LENGTH
  return lengths;
}();

}  // namespace

TokenTag lookup_keyword(std::string_view word) noexcept {
  if (word.size() < 2 || word.size() > 8) return TokenTag::identifier;
  const std::size_t first = KEYWORD_START[word.size() - 2];
  const std::size_t last = KEYWORD_START[word.size() - 1];
  std::uint64_t code = 0;
  std::memcpy(&code, word.data(), word.size());  // little-endian hosts; see word_code
  if constexpr (std::endian::native == std::endian::big) code = word_code(word);
  for (std::size_t i = first; i < last; ++i) {
    if (KEYWORD_CODES[i] == code) return KEYWORDS[i].tag;
  }
  return TokenTag::identifier;
}

Tokenizer::Tokenizer(std::string_view source, std::uint64_t base_offset) noexcept
    : m_source(source), m_base_offset(base_offset) {
  // Offsets are 32-bit: a text that would reach past the largest one ends there.
  const std::uint64_t room = base_offset >= MAX_TOKEN_OFFSET ? 0 : MAX_TOKEN_OFFSET - base_offset;
  if (m_source.size() > room) m_source = m_source.substr(0, static_cast<std::size_t>(room));
  if (m_base_offset > MAX_TOKEN_OFFSET) m_base_offset = MAX_TOKEN_OFFSET;
  if (source.size() >= 3 && static_cast<unsigned char>(source[0]) == 0xEF &&
      static_cast<unsigned char>(source[1]) == 0xBB && static_cast<unsigned char>(source[2]) == 0xBF) {
    m_index = 3;
  }
  m_line_start = m_index;  // the byte after the mark is column 1
}

void Tokenizer::resume_at(std::uint32_t offset, std::uint32_t line, std::uint32_t line_start) noexcept {
  m_index = offset < m_source.size() ? offset : m_source.size();
  m_line_start = line_start <= m_index ? line_start : m_index;
  m_line = line;
  m_brace_depth = 0;
  m_in_interpolation = false;
}

Token Tokenizer::make(TokenTag tag, std::uint64_t start, std::uint32_t line, std::uint32_t column,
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

Token Tokenizer::next_token(std::uint32_t file_index) noexcept {
  // Blanks and line feeds before the token, in a loop of their own: most of them come in
  // runs (indentation), and the dispatch below is not worth taking for each.
  for (std::uint64_t at = m_index;; ++at) {
    const unsigned char c = byte_at(at);
    if (c == ' ' || c == '\t' || c == '\r' || c == ';') continue;
    if (c == '\n') {
      line_feed_at(at);
      // The next line's indentation, eight spaces at a time: `at` stops before the first
      // byte that is not a space, which the loop then takes as any other.
      if constexpr (std::endian::native == std::endian::little) {
        while (m_source.size() - (at + 1) >= 8) {
          std::uint64_t word;
          std::memcpy(&word, m_source.data() + at + 1, 8);
          const std::uint64_t other = word ^ 0x2020202020202020ull;
          if (other != 0) {
            at += static_cast<std::uint64_t>(std::countr_zero(other)) / 8;
            break;
          }
          at += 8;
        }
      }
      continue;
    }
    m_index = at;
    break;
  }
  for (;;) {
    const unsigned char c = byte_at(m_index);
    const ByteClass byte_class = c < 128 ? BYTE_CLASSES[c] : ByteClass::illegal;
    const std::uint64_t start = m_index;
    const std::uint32_t line = m_line;
    const std::uint32_t column = column_of(start);
    switch (byte_class) {
      case ByteClass::end:
        return make(TokenTag::eof, start, line, column, file_index);
      case ByteClass::blank:
        ++m_index;
        continue;
      case ByteClass::line_feed:
        line_feed_at(m_index);
        ++m_index;
        continue;
      case ByteClass::letter:
        return scan_word(file_index);
      case ByteClass::digit:
        return scan_number(file_index);
      case ByteClass::quote:
        ++m_index;
        if (m_in_interpolation) return scan_nested_string(file_index);
        return scan_string_content(TokenTag::string, TokenTag::string_start, file_index);
      case ByteClass::hash:
        return scan_hash(file_index);
      case ByteClass::at:
        return scan_line_id(file_index);
      case ByteClass::slash:
        ++m_index;
        if (byte_at(m_index) == '/') {
          m_index = scan_until<'\n', '\0'>(m_source.data(), m_index, m_source.size());
          return make(TokenTag::comment, start, line, column, file_index);
        }
        if (byte_at(m_index) == '=') {
          ++m_index;
          return make(TokenTag::slash_equal, start, line, column, file_index);
        }
        return make(TokenTag::slash, start, line, column, file_index);
      case ByteClass::left_brace:
        ++m_index;
        if (m_in_interpolation) ++m_brace_depth;
        return make(TokenTag::left_brace, start, line, column, file_index);
      case ByteClass::right_brace:
        ++m_index;
        if (m_in_interpolation) {
          if (m_brace_depth == 0) return scan_string_content(TokenTag::string_end, TokenTag::string_fragment, file_index);
          --m_brace_depth;
        }
        return make(TokenTag::right_brace, start, line, column, file_index);
      case ByteClass::equal:
        ++m_index;
        if (byte_at(m_index) == '=' && byte_at(m_index + 1) == '=') {
          m_index += 2;
          return make(TokenTag::bough, start, line, column, file_index);
        }
        if (byte_at(m_index) == '>') {
          ++m_index;
          return make(TokenTag::divert, start, line, column, file_index);
        }
        if (byte_at(m_index) == '=') {
          ++m_index;
          return make(TokenTag::equal_equal, start, line, column, file_index);
        }
        return make(TokenTag::equal, start, line, column, file_index);
      case ByteClass::with_equal: {
        const OperatorTags tags = operator_tags(c);
        ++m_index;
        if (byte_at(m_index) == '=') {
          ++m_index;
          return make(tags.with_equal, start, line, column, file_index);
        }
        return make(tags.alone, start, line, column, file_index);
      }
      case ByteClass::dot:
        ++m_index;
        if (byte_at(m_index) == '.') {
          ++m_index;
          return make(TokenTag::dot_dot, start, line, column, file_index);
        }
        return make(TokenTag::dot, start, line, column, file_index);
      case ByteClass::single:
        ++m_index;
        return make(single_tag(c), start, line, column, file_index);
      case ByteClass::illegal:
        ++m_index;
        return make(TokenTag::illegal, start, line, column, file_index);
    }
  }
}

void Tokenizer::skip_escape() noexcept {
  ++m_index;  // the backslash
  const unsigned char escaped = byte_at(m_index);
  if (escaped == '\n') line_feed_at(m_index);
  if (escaped != 0) ++m_index;
}

Token Tokenizer::scan_word(std::uint32_t file_index) noexcept {
  const std::uint64_t start = m_index;
  const std::uint32_t column = column_of(start);
  while (is_word_byte(byte_at(m_index))) ++m_index;
  const TokenTag tag = lookup_keyword(m_source.substr(start, m_index - start));
  return make(tag, start, m_line, column, file_index);
}

Token Tokenizer::scan_number(std::uint32_t file_index) noexcept {
  const std::uint64_t start = m_index;
  const std::uint32_t column = column_of(start);
  // "0..2" is a range: a dot directly followed by another dot ends the number.
  for (;;) {
    const unsigned char c = byte_at(m_index);
    if (!is_digit(c) && !(c == '.' && byte_at(m_index + 1) != '.')) break;
    ++m_index;
  }
  return make(TokenTag::number, start, m_line, column, file_index);
}

Token Tokenizer::scan_string_content(TokenTag closed_tag, TokenTag open_tag, std::uint32_t file_index) noexcept {
  const std::uint64_t start = m_index;
  const std::uint32_t line = m_line;
  const std::uint32_t column = column_of(start);
  for (;;) {
    m_index = scan_until<'"', '{', '\n', '\\', '\0'>(m_source.data(), m_index, m_source.size());
    switch (byte_at(m_index)) {
      case '"': {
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

Token Tokenizer::scan_hash(std::uint32_t file_index) noexcept {
  ++m_index;  // the "#"
  while (is_space(byte_at(m_index))) {
    if (byte_at(m_index) == '\n') line_feed_at(m_index);
    ++m_index;
  }
  const std::uint64_t start = m_index;
  const std::uint32_t column = column_of(start);
  for (unsigned char c = byte_at(m_index); c != 0 && c != '#' && !is_space(c); c = byte_at(m_index)) ++m_index;
  return make(TokenTag::hash, start, m_line, column, file_index);
}

std::size_t scanned_end(std::string_view source) noexcept {
  const std::size_t scanned = std::min<std::size_t>(source.size(), MAX_TOKEN_OFFSET);
  if (scanned == 0) return 0;
  const void* zero = std::memchr(source.data(), 0, scanned);
  return zero == nullptr ? scanned : static_cast<std::size_t>(static_cast<const char*>(zero) - source.data());
}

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
  scan.m_line_start = start;
  switch (tag) {
    case TokenTag::string:
      if (nested) return scan.scan_nested_string(0).end;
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

Token Tokenizer::scan_line_id(std::uint32_t file_index) noexcept {
  const std::uint64_t start = m_index;
  const std::uint32_t column = column_of(start);
  ++m_index;  // the "@"
  m_index = scan_until<' ', '\t', '\r', '\n', '\0'>(m_source.data(), m_index, m_source.size());
  return make(TokenTag::at, start, m_line, column, file_index);
}

}  // namespace bh::lang::anchor
