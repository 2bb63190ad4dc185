// The tokenizer against the byte-at-a-time one it replaced (reference_tokenizer.h): over
// generated texts, cut at every length near their ends, both give the same tokens with
// the same offsets, lines and columns.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lang/tokenizer.h"
#include "reference_tokenizer.h"

namespace bh::lang {
namespace tokenizer_differential_test {

using namespace std::literals;

// Pieces that start, end or cut every kind of token, with runs on both sides of sixteen
// bytes, so that a block scan meets its stop byte at every position and the text's end.
const std::vector<std::string_view> PIECES = {
    " ", "  ", "\t", "\r", ";", "\n", "\n    ", "\n        \t", "\n                 ",
    "a", "x1", "_", "if", "fn", "or", "Set", "set", "List", "Map", "fork", "forks", "bough",
    "while", "return", "enumseq", "include", "continue", "continued", "self", "fin",
    "scene_0123456789", "a_rather_long_identifier_of_40_bytes_xyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "0", "12", "1.5", "1..3", "3.", "0123456789012345678",
    "\"", "\"plain\"", "\"an interpolation {name} and {gold + 1} coins\"", "\"{", "}\"", "{", "}",
    "\"esc \\\" \\{ \\\\\"", "\"line\\\ncontinued\"", "\"unterminated\n", "\"{ \"inner {x} }\" }\"",
    "// a comment\n", "//", "#", "# tag", "#a#b", "#\n", "@0123ABCD-10000000", "@", "@x\ty",
    "===", "=>", "==", "=", "!=", "!", "%=", "*", "+=", "-", "<=", ">", "/", "/=", "..", ".",
    "(", ")", "[", "]", "^", ":", ",", "|", "~", "&", "?", "'", "$", "\xC3\xA9", "\xFF",
    "\0"sv, "\xEF\xBB\xBF",
};

struct Scan {
  std::vector<Token> tokens;
  bool operator==(const Scan&) const = default;
};

template <typename Scanner>
Scan scan_all(std::string_view text, std::uint64_t base_offset, std::uint32_t file_index) {
  Scanner scanner(text, base_offset);
  Scan scan;
  // Every token takes at least one byte but the last, so the scan ends within this.
  for (std::size_t guard = 0; guard <= text.size() + 1; ++guard) {
    scan.tokens.push_back(scanner.next_token(file_index));
    if (scan.tokens.back().tag == TokenTag::eof) break;
  }
  return scan;
}

std::ostream& operator<<(std::ostream& out, const Scan& scan) {
  for (const Token& token : scan.tokens) {
    out << token_tag_name(token.tag) << '@' << token.start << '-' << token.end << ':' << token.line << '.'
        << token.column << '/' << token.file_index << ' ';
  }
  return out;
}

TEST(TokenizerDifferential, GeneratedTextsGiveTheReferenceTokens) {
  std::mt19937_64 random(63);
  for (int text_number = 0; text_number < 400; ++text_number) {
    std::string text;
    const std::size_t pieces = 1 + random() % 60;
    for (std::size_t i = 0; i < pieces; ++i) text += PIECES[random() % PIECES.size()];
    const std::uint64_t base_offset = text_number % 5 == 0 ? 1000 : 0;
    const auto file_index = static_cast<std::uint32_t>(text_number % 3);
    // Every cut in the last 20 bytes, so each scan also meets the end within a block.
    const std::size_t shortest = text.size() > 20 ? text.size() - 20 : 0;
    for (std::size_t length = shortest; length <= text.size(); ++length) {
      const std::string_view cut(text.data(), length);
      SCOPED_TRACE(::testing::PrintToString(std::string(cut)));
      ASSERT_EQ((scan_all<Tokenizer>(cut, base_offset, file_index)),
                (scan_all<reference_tokenizer::ReferenceTokenizer>(cut, base_offset, file_index)));
    }
  }
}

// Random bytes of the printable range and the blanks, where every byte class meets every
// other.
TEST(TokenizerDifferential, RandomBytesGiveTheReferenceTokens) {
  std::mt19937_64 random(7);
  for (int text_number = 0; text_number < 300; ++text_number) {
    std::string text(random() % 200, ' ');
    for (char& c : text) {
      const auto r = random() % 100;
      c = r < 10 ? "\n\t \"{}\\#@"[r] : static_cast<char>(r < 95 ? 32 + random() % 95 : random() % 256);
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    ASSERT_EQ(scan_all<Tokenizer>(text, 0, 0), scan_all<reference_tokenizer::ReferenceTokenizer>(text, 0, 0));
  }
}

}  // namespace tokenizer_differential_test
}  // namespace bh::lang
