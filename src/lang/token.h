#pragma once
// Tokens of Vesk source text. A token is a small plain value: where it is (byte offsets,
// line and column), which file of its module it came from, and its kind. Its text is not
// stored; `token_text` slices it out of the source it was scanned from.
//
// Tag names that are C++ keywords carry a trailing underscore (`TokenTag::if_`); the
// printed names (`token_tag_name`) are the plain words.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bh::lang {

// 74 kinds in a fixed order; the numeric values are part of the format other tools use.
#define BH_TOKEN_TAGS(X)                                        \
  X(left_paren, "left_paren", "(")                              \
  X(right_paren, "right_paren", ")")                            \
  X(left_brace, "left_brace", "{")                              \
  X(right_brace, "right_brace", "}")                            \
  X(left_bracket, "left_bracket", "[")                          \
  X(right_bracket, "right_bracket", "]")                        \
  X(at, "at", "@")                                              \
  X(caret, "caret", "^")                                        \
  X(colon, "colon", ":")                                        \
  X(comma, "comma", ",")                                        \
  X(dot, "dot", ".")                                            \
  X(dot_dot, "dot_dot", "..")                                   \
  X(hash, "hash", "#")                                          \
  X(minus, "minus", "-")                                        \
  X(percent, "percent", "%")                                    \
  X(plus, "plus", "+")                                          \
  X(pipe, "pipe", "|")                                          \
  X(semi_colon, "semi_colon", ";")                              \
  X(slash, "slash", "/")                                        \
  X(star, "star", "*")                                          \
  X(tilde, "tilde", "~")                                        \
  X(minus_equal, "minus_equal", "-=")                           \
  X(percent_equal, "percent_equal", "%=")                       \
  X(plus_equal, "plus_equal", "+=")                             \
  X(slash_equal, "slash_equal", "/=")                           \
  X(star_equal, "star_equal", "*=")                             \
  X(bang, "bang", "!")                                          \
  X(bang_equal, "bang_equal", "!=")                             \
  X(equal, "equal", "=")                                        \
  X(equal_equal, "equal_equal", "==")                           \
  X(greater, "greater", ">")                                    \
  X(greater_equal, "greater_equal", ">=")                       \
  X(less, "less", "<")                                          \
  X(less_equal, "less_equal", "<=")                             \
  X(identifier, "identifier", "[identifier]")                   \
  X(number, "number", "[number]")                               \
  X(string, "string", "[string]")                               \
  X(string_start, "string_start", "[string_start]")             \
  X(string_fragment, "string_fragment", "[string_fragment]")    \
  X(string_end, "string_end", "[string_end]")                   \
  X(and_, "and", "and")                                         \
  X(break_, "break", "break")                                   \
  X(const_, "const", "const")                                   \
  X(continue_, "continue", "continue")                          \
  X(else_, "else", "else")                                      \
  X(enum_, "enum", "enum")                                      \
  X(enumseq, "enumseq", "enumseq")                              \
  X(extern_, "extern", "extern")                                \
  X(false_, "false", "false")                                   \
  X(fn, "fn", "fn")                                             \
  X(for_, "for", "for")                                         \
  X(if_, "if", "if")                                            \
  X(include, "include", "include")                              \
  X(list, "list", "List")                                       \
  X(map, "map", "Map")                                          \
  X(new_, "new", "new")                                         \
  X(nil, "nil", "nil")                                          \
  X(or_, "or", "or")                                            \
  X(return_, "return", "return")                                \
  X(self, "self", "self")                                       \
  X(set, "set", "Set")                                          \
  X(class_, "class", "class")                                   \
  X(switch_, "switch", "switch")                                \
  X(true_, "true", "true")                                      \
  X(var, "var", "var")                                          \
  X(void_, "void", "void")                                      \
  X(while_, "while", "while")                                   \
  X(bough, "bough", "bough")                                    \
  X(divert, "divert", "=>")                                     \
  X(fork, "fork", "fork")                                       \
  X(fin, "fin", "fin")                                          \
  X(comment, "comment", "[comment]")                            \
  X(eof, "eof", "[eof]")                                        \
  X(illegal, "illegal", "[illegal]")

enum class TokenTag : std::uint8_t {
#define BH_TOKEN_TAG_ENUM(id, name, lexeme) id,
  BH_TOKEN_TAGS(BH_TOKEN_TAG_ENUM)
#undef BH_TOKEN_TAG_ENUM
};

inline constexpr int TOKEN_TAG_COUNT = static_cast<int>(TokenTag::illegal) + 1;
static_assert(TOKEN_TAG_COUNT == 74);

// One scanned token. `start` and `end` are byte offsets (end exclusive) plus the
// tokenizer's base offset; `line` and `column` count from 1, the column in bytes.
// `file_index` is the file's position in its module (0 for scans outside a module).
// Offsets, lines and columns are 32-bit (a text the front end scans is below 4 GiB: the
// tokenizer ends there and a module refuses larger files), and file indices 16-bit (a
// module holds at most 65,536 files). Syntax trees keep only a token's start and tag and
// make the rest again when asked (lang/syntax_tree.h).
struct Token {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint16_t file_index = 0;
  TokenTag tag = TokenTag::left_paren;
  // Always zero. It makes the last four bytes a whole field group, so a token is copied in
  // the two pieces the tokenizer stores it in (sixteen bytes, then four): a copy made
  // right after a scan, which the parser makes of every token, then reads what the scan
  // stored without waiting for it to reach the cache.
  std::uint8_t spare = 0;

  bool operator==(const Token&) const = default;
};
static_assert(sizeof(Token) == 20 && offsetof(Token, file_index) == 16 && offsetof(Token, spare) == 19);

// The largest offset a token can carry; text past it is not scanned.
inline constexpr std::uint64_t MAX_TOKEN_OFFSET = 0xFFFFFFFFu;
// How many files a module can hold: the file indices tokens can carry.
inline constexpr std::size_t MAX_MODULE_FILES = 0x10000;

// What messages show for a token of this kind: the written form of punctuation, operators
// and keywords, or the kind's name in brackets ("[identifier]", "[eof]").
std::string_view token_lexeme(TokenTag tag) noexcept;
// The kind's own name ("left_paren", "string_start"), shown only by internal errors.
std::string_view token_tag_name(TokenTag tag) noexcept;

// The token's bytes in `source` (the text it was scanned from, without its base offset).
// Out-of-range offsets give an empty or shortened text rather than reading past the end.
inline std::string_view token_text(std::string_view source, const Token& token,
                                   std::uint64_t base_offset = 0) noexcept {
  std::uint64_t start = token.start >= base_offset ? token.start - base_offset : 0;
  std::uint64_t end = token.end >= base_offset ? token.end - base_offset : 0;
  if (start > source.size()) start = source.size();
  if (end > source.size()) end = source.size();
  if (end < start) end = start;
  return source.substr(start, end - start);
}

}  // namespace bh::lang
