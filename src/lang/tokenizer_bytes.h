#pragma once
// The byte tables and bulk scans of the tokenizer (lang/tokenizer.h), in a header of their
// own so that its per-token step can be inline in its callers. Nothing outside the
// tokenizer uses them.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lang/token.h"

namespace bh::lang::tokenizer_bytes {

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

// All 256 bytes, so the dispatch reads its class without testing the byte first.
constexpr std::array<ByteClass, 256> make_byte_classes() {
  std::array<ByteClass, 256> classes{};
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

constexpr std::array<ByteClass, 256> BYTE_CLASSES = make_byte_classes();

constexpr bool is_word_byte(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr bool is_digit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

// Blank, tab, carriage return or line feed: what ends a tag word or a line ID.
constexpr bool is_space(unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The tag of each byte that is a token on its own whatever follows it, or `illegal`: read
// from a table, where a switch would cost the dispatch a second jump.
constexpr std::array<TokenTag, 256> ONE_BYTE_TAGS = [] {
  std::array<TokenTag, 256> tags{};
  for (auto& tag : tags) tag = TokenTag::illegal;
  tags['('] = TokenTag::left_paren;
  tags[')'] = TokenTag::right_paren;
  tags['['] = TokenTag::left_bracket;
  tags[']'] = TokenTag::right_bracket;
  tags['^'] = TokenTag::caret;
  tags[':'] = TokenTag::colon;
  tags[','] = TokenTag::comma;
  tags['|'] = TokenTag::pipe;
  tags['~'] = TokenTag::tilde;
  return tags;
}();

struct OperatorTags {
  TokenTag alone;
  TokenTag with_equal;
};

inline OperatorTags operator_tags(unsigned char c) noexcept {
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

// The keywords, 2 to 8 bytes long.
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

// A word of at most 8 bytes as one number (its bytes from the lowest up, zero above), so a
// keyword is recognised by comparing numbers rather than texts.
constexpr std::uint64_t word_code(std::string_view word) noexcept {
  std::uint64_t code = 0;
  for (std::size_t i = 0; i < word.size() && i < 8; ++i) {
    code |= static_cast<std::uint64_t>(static_cast<unsigned char>(word[i])) << (8 * i);
  }
  return code;
}

// The keywords by length and first letter: most words are names, and a name whose length
// and first letter no keyword shares (most of them) is told apart by one table read.
constexpr std::size_t KEYWORD_LETTERS = 'z' - 'A' + 1;
constexpr std::size_t KEYWORD_SLOTS = 7 * KEYWORD_LETTERS;  // lengths 2 to 8

constexpr std::size_t keyword_slot(std::size_t length, unsigned char first) noexcept {
  return (length - 2) * KEYWORD_LETTERS + (first - 'A');
}

struct KeywordTable {
  // The keywords of slot s are order[begin[s]] up to order[begin[s + 1]].
  std::array<std::uint8_t, KEYWORD_SLOTS + 1> begin{};
  std::array<std::uint64_t, std::size(KEYWORDS)> codes{};
  std::array<TokenTag, std::size(KEYWORDS)> tags{};
};

constexpr KeywordTable KEYWORD_TABLE = [] {
  KeywordTable table;
  std::array<std::uint8_t, KEYWORD_SLOTS + 1> counts{};
  for (const Keyword& keyword : KEYWORDS) {
    ++counts[keyword_slot(keyword.word.size(), static_cast<unsigned char>(keyword.word[0])) + 1];
  }
  for (std::size_t slot = 0; slot < KEYWORD_SLOTS; ++slot) {
    table.begin[slot + 1] = static_cast<std::uint8_t>(table.begin[slot] + counts[slot + 1]);
  }
  std::array<std::uint8_t, KEYWORD_SLOTS + 1> filled = table.begin;
  for (const Keyword& keyword : KEYWORDS) {
    const std::size_t at = filled[keyword_slot(keyword.word.size(), static_cast<unsigned char>(keyword.word[0]))]++;
    table.codes[at] = word_code(keyword.word);
    table.tags[at] = keyword.tag;
  }
  return table;
}();

// The first offset at or after `at` whose byte is one of `Stops`, or `size`. Sixteen bytes
// are tested at a time where the processor allows; the scan stops at the first match.
template <unsigned char... Stops>
[[gnu::always_inline]] inline std::size_t scan_until(const char* text, std::size_t at, std::size_t size) noexcept {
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

#if defined(__SSE2__)
template <unsigned char... Stops>
[[gnu::always_inline]] inline unsigned stop_mask(const char* text) noexcept {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  __m128i hits = _mm_setzero_si128();
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(Stops))))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// As scan_until, but the first 64 bytes are tested together, so a stretch shorter than
// that costs no branch on its length.
template <unsigned char... Stops>
[[gnu::always_inline]] inline std::size_t scan_until_wide(const char* text, std::size_t at, std::size_t size) noexcept {
#if defined(__SSE2__)
  if (size - at >= 64) {
    const std::uint64_t mask = static_cast<std::uint64_t>(stop_mask<Stops...>(text + at)) |
                               (static_cast<std::uint64_t>(stop_mask<Stops...>(text + at + 16)) << 16) |
                               (static_cast<std::uint64_t>(stop_mask<Stops...>(text + at + 32)) << 32) |
                               (static_cast<std::uint64_t>(stop_mask<Stops...>(text + at + 48)) << 48);
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
    at += 64;
  }
#endif
  return scan_until<Stops...>(text, at, size);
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

// The end of the word (letters, digits, "_") that goes on at `at`: sixteen bytes are
// classified at a time where the processor allows, so a word costs no branch per byte.
[[gnu::always_inline]] inline std::size_t word_scan_end(const char* text, std::size_t at, std::size_t size) noexcept {
#if defined(__SSE2__)
  while (size - at >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    // A range test as one signed comparison: the range is moved to start at -128. Setting
    // the 0x20 bit folds capitals onto small letters and moves no other byte into them.
    const __m128i folded = _mm_or_si128(chunk, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(folded, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                          _mm_set1_epi8(static_cast<char>(-128 + 26)));
    const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(chunk, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                         _mm_set1_epi8(static_cast<char>(-128 + 10)));
    const __m128i underscore = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('_'));
    const auto word = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), underscore)));
    const unsigned other = ~word & 0xFFFFu;
    if (other != 0) return at + static_cast<std::size_t>(__builtin_ctz(other));
    at += 16;
  }
#endif
  while (at < size && is_word_byte(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// The keyword tag of the word text[start, end), or `identifier`; `size` is how far the
// text may be read. A word whose length and first letter no keyword shares costs one
// table read; the others are read as one number from eight bytes where the text has them.
[[gnu::always_inline]] inline TokenTag keyword_tag(const char* text, std::size_t start, std::size_t end,
                                                   std::size_t size) noexcept {
  const std::size_t length = end - start;
  if (length < 2 || length > 8) return TokenTag::identifier;
  const auto first = static_cast<unsigned char>(text[start]);
  if (first < 'A' || first > 'z') return TokenTag::identifier;
  const std::size_t slot = keyword_slot(length, first);
  const std::size_t begin = KEYWORD_TABLE.begin[slot];
  const std::size_t last = KEYWORD_TABLE.begin[slot + 1];
  if (begin == last) return TokenTag::identifier;
  std::uint64_t code = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (size - start >= 8) {
      std::memcpy(&code, text + start, 8);
      if (length < 8) code &= (std::uint64_t{1} << (8 * length)) - 1;
    } else {
      std::memcpy(&code, text + start, length);
    }
  } else {
    code = word_code(std::string_view(text + start, length));
  }
  for (std::size_t i = begin; i < last; ++i) {
    if (KEYWORD_TABLE.codes[i] == code) return KEYWORD_TABLE.tags[i];
  }
  return TokenTag::identifier;
}

}  // namespace bh::lang::tokenizer_bytes
