/*
 * Feeds short texts to the tokenizer and compares the tokens it hands out with expected ones. Most
 * rule checks go through scan(), which pulls tokens until eof and turns each into a Piece of tag
 * and text, so those comparisons leave positions out. Offsets, lines, columns and the file index
 * are checked by tests that drive a Tokenizer directly, where each next_token() call continues
 * from the place the previous one left. The last tests cover the lookup tables beside the scanner:
 * keyword to tag, tag to lexeme and tag to name.
 */
#include "lang/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bh::lang {
namespace tokenizer_test {

using T = TokenTag;
using namespace std::literals;

// A token reduced to what the rule tables compare. The text is copied out of the source, so a
// Piece stays valid after the scanned string is gone, as happens with the temporaries passed to
// scan().
struct Piece {
  TokenTag tag;
  std::string text;
  bool operator==(const Piece&) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print the pieces of a failed comparison,
// instead of dumping their raw bytes.
std::ostream& operator<<(std::ostream& out, const Piece& piece) {
  return out << token_tag_name(piece.tag) << " '" << piece.text << "'";
}

// Every token up to (not including) the first eof.
std::vector<Piece> scan(std::string_view source) {
  Tokenizer tokenizer(source);
  std::vector<Piece> pieces;
  // The bound turns a tokenizer that never reaches eof into a failed comparison instead of a hang.
  // A source passed here must therefore give fewer than 1000 tokens.
  for (int guard = 0; guard < 1000; ++guard) {
    Token token = tokenizer.next_token();
    if (token.tag == T::eof) break;
    // What token_text() cuts out is not always the whole written form: for a string the quotes are
    // left out, and for a hash the "#" and the blanks after it.
    pieces.push_back({token.tag, std::string(token_text(source, token))});
  }
  return pieces;
}

// The expected list leaves out the final eof, as scan() does, so an empty list means that the text
// holds no token at all.
struct Case {
  std::string_view source;
  std::vector<Piece> expected;
};

// The table fixes where one token stops and the next begins. The longest operator wins, so "===="
// is "===" then "=", and "==>" is "==" then ">". A number keeps a single dot ("1." in "1.x") but
// gives way to a range ("1..3" is "1", "..", "3"). A string with interpolation becomes
// string_start, the tokens of the expression, a string_fragment between two expressions, and
// string_end; the start and end appear even when their text is empty.
TEST(Tokenizer, ScansEveryRule) {
  const std::vector<Case> cases = {
      {"", {}},
      {"\xEF\xBB\xBF", {}},
      {"a;b", {{T::identifier, "a"}, {T::identifier, "b"}}},
      {"Set Map List set map list self", {{T::set, "Set"}, {T::map, "Map"}, {T::list, "List"},
                                           {T::identifier, "set"}, {T::identifier, "map"},
                                           {T::identifier, "list"}, {T::identifier, "self"}}},
      {"iffy if_ if fn continue continued bough", {{T::identifier, "iffy"}, {T::identifier, "if_"},
                                                   {T::if_, "if"}, {T::fn, "fn"}, {T::continue_, "continue"},
                                                   {T::identifier, "continued"}, {T::bough, "bough"}}},
      {"====", {{T::bough, "==="}, {T::equal, "="}}},
      {"=>^", {{T::divert, "=>"}, {T::caret, "^"}}},
      {"==>", {{T::equal_equal, "=="}, {T::greater, ">"}}},
      {"!= ! %= * += - -= < <= >= > / /=", {{T::bang_equal, "!="}, {T::bang, "!"}, {T::percent_equal, "%="},
                                            {T::star, "*"}, {T::plus_equal, "+="}, {T::minus, "-"},
                                            {T::minus_equal, "-="}, {T::less, "<"}, {T::less_equal, "<="},
                                            {T::greater_equal, ">="}, {T::greater, ">"}, {T::slash, "/"},
                                            {T::slash_equal, "/="}}},
      {"1..3", {{T::number, "1"}, {T::dot_dot, ".."}, {T::number, "3"}}},
      {"1.x", {{T::number, "1."}, {T::identifier, "x"}}},
      {"1.5.2 0..", {{T::number, "1.5.2"}, {T::number, "0"}, {T::dot_dot, ".."}}},
      {"a.b", {{T::identifier, "a"}, {T::dot, "."}, {T::identifier, "b"}}},
      {"#  sad #tense", {{T::hash, "sad"}, {T::hash, "tense"}}},
      {"#", {{T::hash, ""}}},
      {"#a#b", {{T::hash, "a"}, {T::hash, "b"}}},
      {"#\nnext", {{T::hash, "next"}}},
      {"@0123ABCD-0123ABCD#x y", {{T::at, "@0123ABCD-0123ABCD#x"}, {T::identifier, "y"}}},
      {"x // note\ny", {{T::identifier, "x"}, {T::comment, "// note"}, {T::identifier, "y"}}},
      {"// at the end", {{T::comment, "// at the end"}}},
      {"\xC3\xA9", {{T::illegal, "\xC3"}, {T::illegal, "\xA9"}}},
      {"& ? ' $", {{T::illegal, "&"}, {T::illegal, "?"}, {T::illegal, "'"}, {T::illegal, "$"}}},
      {"( ) [ ] { } ^ : , | ~", {{T::left_paren, "("}, {T::right_paren, ")"}, {T::left_bracket, "["},
                                 {T::right_bracket, "]"}, {T::left_brace, "{"}, {T::right_brace, "}"},
                                 {T::caret, "^"}, {T::colon, ":"}, {T::comma, ","}, {T::pipe, "|"},
                                 {T::tilde, "~"}}},
      {"a\0b"sv, {{T::identifier, "a"}}},
      // Strings and interpolation.
      {"\"plain\"", {{T::string, "plain"}}},
      {"\"esc \\\" \\{ q\"", {{T::string, "esc \\\" \\{ q"}}},
      {":: \"Hello {name}, {n + 1} left\"",
       {{T::colon, ":"}, {T::colon, ":"}, {T::string_start, "Hello "}, {T::identifier, "name"},
        {T::string_fragment, ", "}, {T::identifier, "n"}, {T::plus, "+"}, {T::number, "1"},
        {T::string_end, " left"}}},
      {"\"{x}\"", {{T::string_start, ""}, {T::identifier, "x"}, {T::string_end, ""}}},
      {"\"{a + \" and \" + b}\"", {{T::string_start, ""}, {T::identifier, "a"}, {T::plus, "+"},
                                    {T::string, " and "}, {T::plus, "+"}, {T::identifier, "b"},
                                    {T::string_end, ""}}},
      {"\"{Map{1: 2}}!\"", {{T::string_start, ""}, {T::map, "Map"}, {T::left_brace, "{"}, {T::number, "1"},
                             {T::colon, ":"}, {T::number, "2"}, {T::right_brace, "}"}, {T::string_end, "!"}}},
      {"\"{f(\"{x}\")}\"", {{T::string_start, ""}, {T::identifier, "f"}, {T::left_paren, "("},
                             {T::string, "{x}"}, {T::right_paren, ")"}, {T::string_end, ""}}},
      {"\"{\"}\"}\"", {{T::string_start, ""}, {T::string, "}\"}"}}},
      {"\"open\nx", {{T::string, "open"}, {T::identifier, "x"}}},
      {"\"open", {{T::string, "open"}}},
      {"\"a {b} c\nd", {{T::string_start, "a "}, {T::identifier, "b"}, {T::string_end, " c"}, {T::identifier, "d"}}},
      {"{ \"x\" }", {{T::left_brace, "{"}, {T::string, "x"}, {T::right_brace, "}"}}},
  };
  for (const Case& c : cases) {
    // Names the source in the failure message, since the loop runs all cases through the same
    // assertion.
    SCOPED_TRACE(std::string(c.source));
    EXPECT_EQ(scan(c.source), c.expected);
  }
}

// String content and comments are scanned in blocks: whatever byte ends them, at any
// distance from the start, ends them there.
TEST(Tokenizer, LongPiecesEndAtTheirFirstStopByte) {
  // The lengths lie on and around 16 and 32, so the stop byte falls just before, on and just after
  // a block boundary. Length 0 puts it right after the opening byte.
  for (std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 40}) {
    SCOPED_TRACE(length);
    const std::string run(length, 'x');
    EXPECT_EQ(scan("\"" + run + "\" a"), (std::vector<Piece>{{T::string, run}, {T::identifier, "a"}}));
    // The "{" ends the run as a string_start, and the quote right after "}" still yields a
    // string_end with empty text.
    EXPECT_EQ(scan("\"" + run + "{b}\""),
              (std::vector<Piece>{{T::string_start, run}, {T::identifier, "b"}, {T::string_end, ""}}));
    // The escaped quote does not end the string, so the scan has to go on into a second run. The
    // token keeps the backslash, because the text is taken from the source unchanged.
    EXPECT_EQ(scan("\"" + run + "\\\"" + run + "\""), (std::vector<Piece>{{T::string, run + "\\\"" + run}}));
    EXPECT_EQ(scan("\"" + run + "\nc"), (std::vector<Piece>{{T::string, run}, {T::identifier, "c"}}));
    // The line feed is not part of the comment's text.
    EXPECT_EQ(scan("//" + run + "\nd"), (std::vector<Piece>{{T::comment, "//" + run}, {T::identifier, "d"}}));
    // A zero byte ends the whole text, not just the string, so the quote and the "e" after it give
    // no tokens. It is built as a std::string of one byte because a literal passed as a C string
    // would stop before it.
    EXPECT_EQ(scan("\"" + run + std::string(1, '\0') + "\"e"), (std::vector<Piece>{{T::string, run}}));
    EXPECT_EQ(scan("@" + run + " f"), (std::vector<Piece>{{T::at, "@" + run}, {T::identifier, "f"}}));
  }
}

// A line's indentation is skipped eight spaces at a time: whatever byte ends it, at any
// length and close to the end of the text, the next token is where it stands.
TEST(Tokenizer, IndentationEndsAtItsFirstOtherByte) {
  // What may follow the spaces. The token expected is the first one after the ending's own blanks,
  // semicolons and line feeds, which `skipped` counts in bytes.
  struct Ending {
    std::string_view text;
    TokenTag tag;
    std::uint32_t skipped, line;  // bytes after the spaces before the token, and its line
  };
  // The zero byte needs an explicit length of 2, or the view would end before it. It gives eof at
  // its own position, just as the empty ending does at the end of the text.
  const Ending endings[] = {
      {"x", T::identifier, 0, 2}, {"\tx", T::identifier, 1, 2}, {";x", T::identifier, 1, 2},
      {"\n x", T::identifier, 2, 3}, {std::string_view("\0x", 2), T::eof, 0, 2}, {"", T::eof, 0, 2},
  };
  // Going from 0 to 20 covers no full step of eight, one and two, each with several remainders.
  for (std::uint32_t spaces = 0; spaces <= 20; ++spaces) {
    for (const Ending& ending : endings) {
      const std::string source = "a\n" + std::string(spaces, ' ') + std::string(ending.text);
      SCOPED_TRACE(::testing::PrintToString(source));
      Tokenizer tokenizer(source);
      // Takes the "a", which leaves the scan at the line feed before the indentation.
      ASSERT_EQ(tokenizer.next_token().tag, T::identifier);
      const Token token = tokenizer.next_token();
      EXPECT_EQ(token.tag, ending.tag);
      // The 2 stands for the "a" and its line feed. With 3 spaces and the ending "\n x", the "x"
      // is at 2 + 3 + 2 = 7.
      EXPECT_EQ(token.start, 2 + spaces + ending.skipped);
      EXPECT_EQ(token.line, ending.line);
      EXPECT_EQ(token.column, ending.line == 2 ? spaces + ending.skipped + 1 : 2);
    }
  }
}

// A caller may go on asking after the end: the same empty eof token comes back, with its position
// unchanged.
TEST(Tokenizer, EofRepeatsAtTheEnd) {
  for (std::string_view source : {std::string_view(""), std::string_view("\xEF\xBB\xBF"), std::string_view("x ")}) {
    SCOPED_TRACE(std::string(source));
    Tokenizer tokenizer(source);
    Token token = tokenizer.next_token();
    while (token.tag != T::eof) token = tokenizer.next_token();
    for (int i = 0; i < 3; ++i) {
      Token again = tokenizer.next_token();
      EXPECT_EQ(again, token);
      EXPECT_EQ(again.start, again.end);
    }
    if (source.size() != 2) {
      EXPECT_EQ(token.start, source.size());
      EXPECT_EQ(token.line, 1u);
      EXPECT_EQ(token.column, 1u);
    }
  }
}

TEST(Tokenizer, PositionsLinesAndColumns) {
  // The byte-order mark is skipped but columns still start at 1; an unterminated string
  // ends at its line feed and the next line starts at column 1.
  std::string_view source = "\xEF\xBB\xBFvar s = \"open\n  next #\n tag @ID\n";
  Tokenizer tokenizer(source);
  struct Expected {
    TokenTag tag;
    std::uint64_t start;
    std::uint32_t line, column;
  };
  const Expected expected[] = {
      {T::var, 3, 1, 1},    {T::identifier, 7, 1, 5}, {T::equal, 9, 1, 7},  {T::string, 12, 1, 10},
      {T::identifier, 19, 2, 3}, {T::hash, 27, 3, 2}, {T::at, 31, 3, 6}, {T::eof, 35, 4, 1},
  };
  for (const Expected& e : expected) {
    // The file index is given with each call and copied into the token; it has no effect on the
    // scan.
    Token token = tokenizer.next_token(7);
    SCOPED_TRACE(std::string(token_tag_name(e.tag)));
    EXPECT_EQ(token.tag, e.tag);
    EXPECT_EQ(token.start, e.start);
    EXPECT_EQ(token.line, e.line);
    EXPECT_EQ(token.column, e.column);
    EXPECT_EQ(token.file_index, 7u);
  }
}

TEST(Tokenizer, BaseOffsetShiftsOffsets) {
  Tokenizer tokenizer("x", 100);
  Token token = tokenizer.next_token();
  EXPECT_EQ(token.start, 100u);
  EXPECT_EQ(token.end, 101u);
  // The base has to be given again here, because token offsets count from it while the text is
  // indexed from 0.
  EXPECT_EQ(token_text("x", token, 100), "x");
}

TEST(Tokenizer, TextPastTheLargestOffsetIsNotScanned) {
  // Offsets are 32-bit: with the base offset four bytes below the limit, "abc " fits and
  // "def" does not, so the end comes at the limit instead of wrapped-around offsets.
  Tokenizer tokenizer("abc def", MAX_TOKEN_OFFSET - 4);
  // The word needs three of the four bytes left and the blank takes the fourth, so the next token
  // meets the limit before "def".
  Token word = tokenizer.next_token();
  EXPECT_EQ(word.tag, T::identifier);
  EXPECT_EQ(word.start, MAX_TOKEN_OFFSET - 4);
  EXPECT_EQ(token_text("abc def", word, MAX_TOKEN_OFFSET - 4), "abc");
  Token end = tokenizer.next_token();
  EXPECT_EQ(end.tag, T::eof);
  EXPECT_EQ(end.start, MAX_TOKEN_OFFSET);
  // A base already past the limit leaves no room for any text, so the first token is eof.
  EXPECT_EQ(Tokenizer("x", MAX_TOKEN_OFFSET + 10).next_token().tag, T::eof);
}

// The backslash lets the string run over the line feed, yet the line must still be counted. The
// second line is `b" c`, which puts "c" at column 4.
TEST(Tokenizer, EscapedLineFeedInStringKeepsLineCount) {
  std::string_view source = "\"a\\\nb\" c";
  Tokenizer tokenizer(source);
  EXPECT_EQ(tokenizer.next_token().tag, T::string);
  Token c = tokenizer.next_token();
  EXPECT_EQ(token_text(source, c), "c");
  EXPECT_EQ(c.line, 2u);
  EXPECT_EQ(c.column, 4u);
}

TEST(Tokenizer, KeywordLookupCoversEveryKeyword) {
  const std::pair<std::string_view, TokenTag> keywords[] = {
      {"if", T::if_},        {"else", T::else_},     {"class", T::class_},   {"fn", T::fn},
      {"enum", T::enum_},    {"return", T::return_}, {"or", T::or_},         {"void", T::void_},
      {"switch", T::switch_}, {"Set", T::set},       {"fork", T::fork},      {"extern", T::extern_},
      {"for", T::for_},      {"List", T::list},      {"enumseq", T::enumseq}, {"fin", T::fin},
      {"true", T::true_},    {"include", T::include}, {"and", T::and_},      {"bough", T::bough},
      {"continue", T::continue_}, {"var", T::var},   {"break", T::break_},   {"Map", T::map},
      {"while", T::while_},  {"new", T::new_},       {"const", T::const_},   {"nil", T::nil},
      {"false", T::false_},
  };
  // The lookup is checked without the scanner, then against the tag's lexeme, so that the two
  // tables cannot drift apart.
  for (auto [word, tag] : keywords) {
    SCOPED_TRACE(std::string(word));
    EXPECT_EQ(lookup_keyword(word), tag);
    EXPECT_EQ(token_lexeme(tag) == word || tag == T::bough, true);
  }
  // Near misses: the empty word, other letter case, keywords with letters added. "self" has a tag
  // of its own but is looked up as a plain identifier.
  for (std::string_view word : {"", "a", "IF", "Fin", "self", "continues", "enumseqq", "lists"}) {
    EXPECT_EQ(lookup_keyword(word), T::identifier) << word;
  }
}

// A tag with fixed spelling has that spelling as its lexeme, while one whose text varies has a
// name in brackets. The bough tag, written "===" or "bough", gives the keyword.
TEST(Tokenizer, LexemesAndNames) {
  EXPECT_EQ(token_lexeme(T::left_paren), "(");
  EXPECT_EQ(token_lexeme(T::identifier), "[identifier]");
  EXPECT_EQ(token_lexeme(T::list), "List");
  EXPECT_EQ(token_lexeme(T::divert), "=>");
  EXPECT_EQ(token_lexeme(T::bough), "bough");
  EXPECT_EQ(token_lexeme(T::eof), "[eof]");
  EXPECT_EQ(token_lexeme(T::pipe), "|");
  EXPECT_EQ(token_tag_name(T::string_fragment), "string_fragment");
  EXPECT_EQ(token_tag_name(T::and_), "and");
  EXPECT_EQ(token_tag_name(T::illegal), "illegal");
  // Pins the numeric values of three tags, so a tag inserted or moved ahead of them shows up here.
  EXPECT_EQ(static_cast<int>(T::and_), 40);
  EXPECT_EQ(static_cast<int>(T::self), 59);
  EXPECT_EQ(static_cast<int>(T::bough), 67);
}

}  // namespace tokenizer_test
}  // namespace bh::lang
