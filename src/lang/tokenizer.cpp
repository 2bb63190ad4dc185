#include "lang/tokenizer.h"

#include <array>

namespace bh::lang {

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

}  // namespace

TokenTag lookup_keyword(std::string_view word) noexcept {
  if (word.size() < 2 || word.size() > 8) return TokenTag::identifier;
  const std::size_t first = KEYWORD_START[word.size() - 2];
  const std::size_t last = KEYWORD_START[word.size() - 1];
  for (std::size_t i = first; i < last; ++i) {
    if (KEYWORDS[i].word == word) return KEYWORDS[i].tag;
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
  m_current = peek(0);
}

unsigned char Tokenizer::peek(std::uint64_t ahead) const noexcept {
  const std::uint64_t at = m_index + ahead;
  return at < m_source.size() ? static_cast<unsigned char>(m_source[at]) : 0;
}

void Tokenizer::step() noexcept {
  ++m_index;
  ++m_column;
  m_current = peek(0);
}

void Tokenizer::step_line_feed() noexcept {
  ++m_index;
  ++m_line;
  m_column = 1;
  m_current = peek(0);
}

Token Tokenizer::make(TokenTag tag, std::uint64_t start, std::uint32_t line, std::uint32_t column,
                      std::uint32_t file_index) const noexcept {
  Token token;
  token.start = static_cast<std::uint32_t>(start + m_base_offset);
  token.end = static_cast<std::uint32_t>(m_index + m_base_offset);
  token.line = line;
  token.column = column;
  token.file_index = static_cast<std::uint16_t>(file_index);
  token.tag = tag;
  return token;
}

Token Tokenizer::next_token(std::uint32_t file_index) noexcept {
  for (;;) {
    const unsigned char c = m_current;
    const ByteClass byte_class = c < 128 ? BYTE_CLASSES[c] : ByteClass::illegal;
    const std::uint64_t start = m_index;
    const std::uint32_t line = m_line;
    const std::uint32_t column = m_column;
    switch (byte_class) {
      case ByteClass::end:
        return make(TokenTag::eof, start, line, column, file_index);
      case ByteClass::blank:
        step();
        continue;
      case ByteClass::line_feed:
        step_line_feed();
        continue;
      case ByteClass::letter:
        return scan_word(file_index);
      case ByteClass::digit:
        return scan_number(file_index);
      case ByteClass::quote:
        step();
        if (m_in_interpolation) return scan_nested_string(file_index);
        return scan_string_content(TokenTag::string, TokenTag::string_start, file_index);
      case ByteClass::hash:
        return scan_hash(file_index);
      case ByteClass::at:
        return scan_line_id(file_index);
      case ByteClass::slash:
        step();
        if (m_current == '/') {
          while (m_current != '\n' && m_current != 0) step();
          return make(TokenTag::comment, start, line, column, file_index);
        }
        if (m_current == '=') {
          step();
          return make(TokenTag::slash_equal, start, line, column, file_index);
        }
        return make(TokenTag::slash, start, line, column, file_index);
      case ByteClass::left_brace:
        step();
        if (m_in_interpolation) ++m_brace_depth;
        return make(TokenTag::left_brace, start, line, column, file_index);
      case ByteClass::right_brace:
        step();
        if (m_in_interpolation) {
          if (m_brace_depth == 0) return scan_string_content(TokenTag::string_end, TokenTag::string_fragment, file_index);
          --m_brace_depth;
        }
        return make(TokenTag::right_brace, start, line, column, file_index);
      case ByteClass::equal:
        step();
        if (m_current == '=' && peek(1) == '=') {
          step();
          step();
          return make(TokenTag::bough, start, line, column, file_index);
        }
        if (m_current == '>') {
          step();
          return make(TokenTag::divert, start, line, column, file_index);
        }
        if (m_current == '=') {
          step();
          return make(TokenTag::equal_equal, start, line, column, file_index);
        }
        return make(TokenTag::equal, start, line, column, file_index);
      case ByteClass::with_equal: {
        const OperatorTags tags = operator_tags(c);
        step();
        if (m_current == '=') {
          step();
          return make(tags.with_equal, start, line, column, file_index);
        }
        return make(tags.alone, start, line, column, file_index);
      }
      case ByteClass::dot:
        step();
        if (m_current == '.') {
          step();
          return make(TokenTag::dot_dot, start, line, column, file_index);
        }
        return make(TokenTag::dot, start, line, column, file_index);
      case ByteClass::single:
        step();
        return make(single_tag(c), start, line, column, file_index);
      case ByteClass::illegal:
        step();
        return make(TokenTag::illegal, start, line, column, file_index);
    }
  }
}

Token Tokenizer::scan_word(std::uint32_t file_index) noexcept {
  const std::uint64_t start = m_index;
  const std::uint32_t line = m_line;
  const std::uint32_t column = m_column;
  while (is_word_byte(m_current)) step();
  const TokenTag tag = lookup_keyword(m_source.substr(start, m_index - start));
  return make(tag, start, line, column, file_index);
}

Token Tokenizer::scan_number(std::uint32_t file_index) noexcept {
  const std::uint64_t start = m_index;
  const std::uint32_t line = m_line;
  const std::uint32_t column = m_column;
  // "0..2" is a range: a dot directly followed by another dot ends the number.
  while (is_digit(m_current) || (m_current == '.' && peek(1) != '.')) step();
  return make(TokenTag::number, start, line, column, file_index);
}

Token Tokenizer::scan_string_content(TokenTag closed_tag, TokenTag open_tag, std::uint32_t file_index) noexcept {
  const std::uint64_t start = m_index;
  const std::uint32_t line = m_line;
  const std::uint32_t column = m_column;
  for (;;) {
    switch (m_current) {
      case '"': {
        Token token = make(closed_tag, start, line, column, file_index);
        step();
        m_in_interpolation = false;
        return token;
      }
      case '{': {
        Token token = make(open_tag, start, line, column, file_index);
        step();
        m_in_interpolation = true;
        m_brace_depth = 0;
        return token;
      }
      case '\n':
      case 0:
        // Unterminated: the line feed (or the end) is left for the next token, so line
        // counting stays right and the parser reports the string.
        m_in_interpolation = false;
        return make(closed_tag, start, line, column, file_index);
      case '\\':
        step();
        if (m_current == '\n') {
          step_line_feed();
        } else if (m_current != 0) {
          step();
        }
        continue;
      default:
        step();
        continue;
    }
  }
}

Token Tokenizer::scan_nested_string(std::uint32_t file_index) noexcept {
  // A string inside an interpolated expression is one token; its own interpolations stay
  // in its text for the string-literal parser. Braces are counted alternately: the first
  // one met opens, the next closes, whichever brace it is.
  const std::uint64_t start = m_index;
  const std::uint32_t line = m_line;
  const std::uint32_t column = m_column;
  bool brace_open = false;
  for (;;) {
    switch (m_current) {
      case '"':
        if (!brace_open) {
          Token token = make(TokenTag::string, start, line, column, file_index);
          step();
          return token;
        }
        step();
        continue;
      case '{':
      case '}':
        brace_open = !brace_open;
        step();
        continue;
      case '\n':
      case 0:
        return make(TokenTag::string, start, line, column, file_index);
      case '\\':
        step();
        if (m_current == '\n') {
          step_line_feed();
        } else if (m_current != 0) {
          step();
        }
        continue;
      default:
        step();
        continue;
    }
  }
}

Token Tokenizer::scan_hash(std::uint32_t file_index) noexcept {
  step();  // the "#"
  while (is_space(m_current)) {
    if (m_current == '\n') {
      step_line_feed();
    } else {
      step();
    }
  }
  const std::uint64_t start = m_index;
  const std::uint32_t line = m_line;
  const std::uint32_t column = m_column;
  while (m_current != 0 && m_current != '#' && !is_space(m_current)) step();
  return make(TokenTag::hash, start, line, column, file_index);
}

Token Tokenizer::scan_line_id(std::uint32_t file_index) noexcept {
  const std::uint64_t start = m_index;
  const std::uint32_t line = m_line;
  const std::uint32_t column = m_column;
  step();  // the "@"
  while (m_current != 0 && !is_space(m_current)) step();
  return make(TokenTag::at, start, line, column, file_index);
}

}  // namespace bh::lang
